#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/database.h"

#include <QDialog>

#include <functional>

class QLabel;
class QRadioButton;

namespace platform {
class ImageButton;
class ListView;
class PictureBox;
} // namespace platform

// The score of the quiz set loaded last (`QuizSetId`): the total, right and
// wrong counts and one result row per question of the set, as stored in the
// practice database. OK clears the set's answer records (the default) or,
// with "错题重做" chosen and some answer wrong, restarts the quiz page on the
// wrong questions only. The window reads and writes through a connection of
// its own, open only while it fills or clears; the quiz page's connection is
// open on the same file meanwhile, and every store completed by either is
// seen by the other's next query.
class ScoreWindow : public QDialog
{
    Q_OBJECT
public:
    // startQuiz is the quiz page's StartQuiz.
    ScoreWindow(ProgramState& state, const Services& services, std::function<void()> startQuiz,
                QWidget* parent = nullptr);

    void OnScoreWindowCreated();
    void FillScoreWindow();
    void OnRedoWrongChosen();
    void OnScoreOk();
    void ClearAnswerRecords();
    void RedoWrongQuestions();
    // Cancel, the small close button, the frame's close box and Escape.
    void CloseScoreWindow();

    // `WrongCount`: the set's wrong answers when the window opened.
    int wrongCount() const { return m_wrongCount; }

    platform::PictureBox* 得分统计图片框;
    QLabel* 题数显示标签;
    QLabel* 正确题数量显示标签;
    QLabel* 错题数量显示标签;
    platform::ListView* 题目列表框;
    QRadioButton* 清空答题记录单选框;
    QRadioButton* 错题重做单选框;
    platform::ImageButton* 确定按钮;
    platform::ImageButton* 取消按钮;
    platform::ImageButton* 退出软件按钮;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createList();
    void fitColumnsToVisibleWidth();

    ProgramState& m_state;
    const Services& m_services;
    std::function<void()> m_startQuiz;
    int m_wrongCount = 0;
    platform::DbConnection 数据库连接1;
    platform::Recordset 记录集1{&数据库连接1};
};

// Builds a fresh ScoreWindow, runs its created handler, shows it modally and
// returns when it has been destroyed.
void OpenScoreWindow(QWidget* parent, ProgramState& state, const Services& services,
                     const std::function<void()>& startQuiz);
