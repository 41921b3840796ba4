#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/ui/picture_box.h"

namespace platform {
class DbConnection;
class Recordset;
} // namespace platform

// The lesson list page (`单词强化显示框`): texts and words of the current lesson,
// point and follow reading, the recall modes. The controls the navigation
// touches are found by their objectName (全文学习选项框, 全文强化列表显示框,
// 单词强化列表显示框, 单词强化标题图片框).
class StudyListPage : public platform::PictureBox
{
    Q_OBJECT
public:
    StudyListPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                  platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadStudyLists();
    void LoadRecallList();
    void EnterWordPointReadMode();
    void FillRepeatCountCombo();
    // The integer value of the current repeat-count item (1 after FillRepeatCountCombo).
    int currentRepeatCountChoice() const;
    // After a lesson change the choice shows "1" again, matching RepeatCount.
    void resetRepeatCountChoice();

private:
    ProgramState& m_state;
    const Services& m_services;
    platform::DbConnection& m_connection;
    platform::Recordset& m_recordset;
};
