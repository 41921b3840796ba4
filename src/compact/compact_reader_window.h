#pragma once

#include "compact/compact_state.h"
#include "lesson/services.h"
#include "platform/database.h"

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTimer;

namespace platform {
class ListView;
class PictureBox;
} // namespace platform

// Tallowby's strip: one item of the current lesson's basic text or words at a
// time, Japanese above Chinese, read aloud RepeatCount times each from the
// first item to the last while the learner works in other windows. Everything
// the learner does goes through the popup menu `Tallowby`, opened by a right
// button press anywhere on the strip.
//
// The reading loop is in one of four states that follow from the poll timer
// and the variables: reading (timer at 1500 ms), paused (timer stopped, player
// stopped), finished (timer stopped on the last item) and empty (no items).
// Construction runs OnCompactReaderWindowCreated, so reading has begun before
// the window is first shown.
class CompactReaderWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1500;

    // endProgram ends the program with the given exit code; by default it leaves
    // the application's event loops. state and services must outlive the window.
    CompactReaderWindow(CompactState& state, const Services& services,
                        std::function<void(int)> endProgram = {}, QWidget* parent = nullptr);
    ~CompactReaderWindow() override;

    void OnCompactReaderWindowCreated();

    // The reading loop.
    void LoadStudySet();
    void LoadCurrentItem();
    void PlayCurrentSound();
    void OnPollTimerTick();
    void StepReading();

    // The popup menu and its items.
    // Pops the menu up at the pointer, where the press was.
    void OnBackgroundRightClick(const QPoint& pointer);
    void OnStartReadingMenu();
    void OnPauseReadingMenu();
    void OnRestartMenu();
    void OnLessonSentencesMenu();
    void OnLessonWordsMenu();
    void OnJapaneseOnlyMenu();
    void OnChineseOnlyMenu();
    void OnJapaneseChineseMenu();
    void OpenCourseWindow();
    void OnAlwaysOnTopMenu();
    void SwitchToOtherProgram();
    void ExitProgram();

    platform::PictureBox* Tallowby图片框;
    QLabel* 日文显示标签;
    QLabel* 中文显示标签;
    QLabel* 朗读进度标签1;
    QComboBox* 朗读次数组合框;
    QGroupBox* 分组框1; // hidden: the window's non-visual controls
    QGroupBox* 分组框2;
    platform::ListView* 逐句跟读顺序列表框;
    QTimer* 逐句跟读自动下一题时钟;

    QMenu* Tallowby;
    QAction* 开始朗读;
    QAction* 暂停朗读;
    QAction* 重新开始;
    QMenu* 学习主题;
    QAction* 课文句子;
    QAction* 课文单词;
    QMenu* 显示主题;
    QAction* 仅显示日文;
    QAction* 仅显示中文;
    QAction* 显示中日文;
    QAction* 选择课程;
    QAction* 总在最前面;
    QAction* 返回主窗口;
    QAction* 退出软件;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createHiddenControls();
    void createMenu();
    void setTheme(bool isSentences);
    void setDisplay(QAction* chosen);
    void closeDatabase();

    CompactState& m_state;
    const Services& m_services;
    std::function<void(int)> m_endProgram;

    platform::DbConnection 数据库连接1;
    platform::Recordset 记录集1{&数据库连接1};
};
