#pragma once

#include "lesson/main_window_page.h"
#include "study/study_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QTimer;

namespace platform {
class DbConnection;
class ImageButton;
class ListView;
class Recordset;
} // namespace platform

// The lesson list page (`单词强化显示框`): texts and words of the current lesson,
// point and follow reading, the recall modes. The controls the navigation
// touches are found by their objectName (全文学习选项框, 全文强化列表显示框,
// 单词强化列表显示框, 单词强化标题图片框).
//
// Point reading plays a chosen row RepeatCount times; follow reading reads every
// row RepeatCount times from the first to the last and returns to point reading.
// The page timer (`单词强化时钟`, 1200 ms) asks the media player whether a play
// has ended and only then acts. Rows made current by code never run the
// row-chosen handlers.
class StudyListPage : public MainWindowPage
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

    // The handlers of the page's events; the events call them, and so can the
    // main window's tests.
    void OnWordListKindChanged();
    void OnVocabularyListChosen();
    void StartWordFollowReading();
    void OnWordRowChosen();
    void OnTextRowChosen();
    void OnWordTimerTick();

    // The number of rows of the last load: the end mark of follow reading.
    int listRecordCount() const { return m_listRecordCount; }

    platform::PictureBox* 单词强化标题图片框;
    platform::PictureBox* 全文学习选项框;
    QRadioButton* 单词强化基本课文;
    QRadioButton* 单词强化应用课文;
    QRadioButton* 单词强化单词表S;
    QRadioButton* 单词强化单词表;
    QPlainTextEdit* 单词显示框;
    QPlainTextEdit* 发音显示框;
    QPlainTextEdit* 中文显示框;
    QCheckBox* 单词显示日文选择框;
    QCheckBox* 单词显示发音选择框;
    QCheckBox* 单词显示译文选择框;
    platform::ImageButton* 单词跟读按钮;
    platform::PictureBox* 图片框9;
    platform::ImageButton* 单词点读按钮;
    platform::PictureBox* 图片框10;
    QLabel* 朗读进度标签1;
    QComboBox* 朗读次数组合框;
    platform::ListView* 全文强化列表显示框;
    platform::ListView* 单词强化列表显示框;
    platform::PictureBox* 图片框8;
    platform::ListView* 单词强化列表框;
    QTimer* 单词强化时钟;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void followStripCover();
    void createKindStrip();
    void createDisplays();
    void createReadingControls();
    void createLists();
    void connectEvents();

    StudyKind checkedKind() const;
    int openSet(const QString& studySetId);
    void showFollowDisplay(bool isFollowReading);
    void clearDisplays();
    void showRow(int row, bool isRevealing);
    void revealRow(int row);
    void PlayWordSound();
    void WordFollowStep();
    void focusVisibleList();

    int m_listRecordCount = 0;
    int m_playRepeatCounter = kFirstRepeatCounter;
    int m_wordFollowRow = 0;
    QString m_wordSoundName;
};
