// Temporary bodies so that the main window links while the pages are built.
#include "study/sentence_follow_page.h"
#include "study/study_list_page.h"

StudyListPage::StudyListPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                             platform::Recordset& recordset, QWidget* parent)
    : platform::PictureBox(parent), m_state(state), m_services(services), m_connection(connection),
      m_recordset(recordset)
{
    // Lookups go by objectName, so the name is set here even though the page has no controls yet.
    setObjectName("单词强化显示框");
}
// The empty loads read no rows, so listRecordCount() keeps its initial 0.
void StudyListPage::LoadStudyLists() {}
void StudyListPage::LoadRecallList() {}
void StudyListPage::EnterWordPointReadMode() {}
void StudyListPage::FillRepeatCountCombo() {}
// Gives the value that the header promises after FillRepeatCountCombo, without asking a combo box,
// as none has been filled.
int StudyListPage::currentRepeatCountChoice() const { return 1; }
void StudyListPage::resetRepeatCountChoice() {}

SentenceFollowPage::SentenceFollowPage(ProgramState& state, const Services& services,
                                       platform::DbConnection& connection, platform::Recordset& recordset,
                                       QWidget* parent)
    : platform::PictureBox(parent), m_state(state), m_services(services), m_connection(connection),
      m_recordset(recordset)
{
    // As with the list page, the container can be found by this name.
    setObjectName("句子跟读容器");
}
void SentenceFollowPage::LoadStudySet() {}
// Nothing in these bodies starts an advance, so there is none to cancel.
void SentenceFollowPage::cancelPendingAdvance() {}
