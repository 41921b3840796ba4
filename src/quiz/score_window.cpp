/*
 * Shows the stored results of one quiz set in a modal window and turns the learner's choice on
 * leaving into an action. The constructor only builds and connects the controls;
 * OnScoreWindowCreated then has to run before the window is shown, since it loads the rows and the
 * wrong count. OK clears the stored answers, calls the start callback or just closes, depending on
 * the checked radio and that count. RedoWrongOnly in the shared ProgramState carries a redo to the
 * quiz page, so the ways out that are not a redo set it back to 0.
 */
#include "quiz/score_window.h"

#include "lesson/drawn_look.h"
#include "platform/ui/frameless_window.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window_caption.h"
#include "platform/ui/picture_box.h"
#include "quiz/quiz_data.h"
#include "lesson/form_look.h"
#include "quiz/quiz_rules.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <utility>

namespace {

using form_look::place;

// These are positions in the image list that createList builds with exactly two entries, so a
// further mark needs a larger list there.
constexpr int kWrongImage = 0;
constexpr int kRightImage = 1;

// The widths add up to 242 + 160 + 160 + 45 = 607, just inside the list's 608. The question width
// is also the upper limit in fitColumnsToVisibleWidth.
constexpr int kQuestionColumnWidth = 242;
constexpr std::pair<const char*, int> kOtherColumns[] = {{"正确答案", 160}, {"您的答案", 160}, {"结果", 45}};

constexpr int kHeaderHeight = 30;

// The line at y 72 separates the count labels, which end at 56, from the list, which starts at 96.
// At a width of 640 it runs from 16 to 624, the list's own left and right edges.
QPixmap drawBackground(QSize size)
{
    QPixmap picture = drawn_look::dialogBackground(size, QStringLiteral("得分统计"), kHeaderHeight, 16);
    QPainter painter(&picture);
    painter.setPen(QPen(drawn_look::kPaperDeep, 1));
    painter.drawLine(16, 72, size.width() - 16, 72);
    return picture;
}

} // namespace

ScoreWindow::ScoreWindow(ProgramState& state, const Services& services, std::function<void()> startQuiz,
                         QWidget* parent)
    : QDialog(parent), m_state(state), m_services(services), m_startQuiz(std::move(startQuiz))
{
    setObjectName("ScoreWindow");
    setFixedSize(640, 480);
    setModal(true);
    platform::setCaption(*this, QString());
    createControls();
    // This needs the picture box, so it follows createControls. The rectangle has the height of
    // the header that drawBackground paints.
    platform::makeFrameless(*this, *得分统计图片框, QRect(0, 0, width(), kHeaderHeight));
    connect(错题重做单选框, &QAbstractButton::clicked, this, [this] { OnRedoWrongChosen(); });
    connect(确定按钮, &QAbstractButton::clicked, this, [this] { OnScoreOk(); });
    connect(取消按钮, &QAbstractButton::clicked, this, [this] { CloseScoreWindow(); });
    connect(退出软件按钮, &QAbstractButton::clicked, this, [this] { CloseScoreWindow(); });
}

void ScoreWindow::createControls()
{
    得分统计图片框 = place(new platform::PictureBox(this), "得分统计图片框", 0, 0, 640, 480);
    得分统计图片框->setPicture(drawBackground(得分统计图片框->size()));
    题数显示标签 = place(new QLabel("共计：  题", 得分统计图片框), "题数显示标签", 24, 40, 96, 16);
    正确题数量显示标签 =
        place(new QLabel("正确：  题", 得分统计图片框), "正确题数量显示标签", 112, 40, 72, 16);
    错题数量显示标签 = place(new QLabel("错误：  题", 得分统计图片框), "错题数量显示标签", 192, 40, 104, 16);
    for (QLabel* label : {题数显示标签, 正确题数量显示标签, 错题数量显示标签})
        label->setTextFormat(Qt::PlainText);
    createList();
    清空答题记录单选框 =
        place(new QRadioButton("清空答题记录", 得分统计图片框), "清空答题记录单选框", 24, 448, 112, 16);
    错题重做单选框 = place(new QRadioButton("错题重做", 得分统计图片框), "错题重做单选框", 144, 448, 112, 16);
    // The two radios exclude each other because they share a parent. setChecked emits no clicked
    // signal, so the default never passes through OnRedoWrongChosen.
    清空答题记录单选框->setChecked(true);

    确定按钮 = place(new platform::ImageButton(得分统计图片框), "确定按钮", 456, 445, 70, 24);
    drawn_look::setButtonImages(*确定按钮, "确定");
    取消按钮 = place(new platform::ImageButton(得分统计图片框), "取消按钮", 544, 445, 70, 24);
    drawn_look::setButtonImages(*取消按钮, "取消");
    退出软件按钮 = place(new platform::ImageButton(得分统计图片框), "退出软件按钮", 610, 6, 26, 18);
    drawn_look::setButtonImages(*退出软件按钮, "×");
    // OK and cancel carry their own click, which they play when pressed.
    for (platform::ImageButton* button : {确定按钮, 取消按钮})
        button->setPressSound(m_services.effects, m_services.dir.path("\\效果\\click.wav"));
}

void ScoreWindow::createList()
{
    题目列表框 = place(new platform::ListView(得分统计图片框), "题目列表框", 16, 96, 608, 336);
    题目列表框->setFont(form_look::songFont(题目列表框->font()));
    // The four columns fill the list, so it needs no horizontal scroll bar.
    题目列表框->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    题目列表框->addColumn("题目", kQuestionColumnWidth);
    for (const auto& [title, width] : kOtherColumns)
        题目列表框->addColumn(title, width);
    // The filter sits on the viewport because a vertical scroll bar narrows the viewport while the
    // list itself keeps its 608 pixels.
    题目列表框->viewport()->installEventFilter(this);
    QList<QIcon> marks(2);
    marks[kWrongImage] = QIcon(":/design/mark_wrong.png");
    marks[kRightImage] = QIcon(":/design/mark_right.png");
    题目列表框->setImageList(marks);
}

bool ScoreWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed and still goes on to the base class.
    if (watched == 题目列表框->viewport() && event->type() == QEvent::Resize)
        fitColumnsToVisibleWidth();
    return QDialog::eventFilter(watched, event);
}

// The question column gives up what the frame and a vertical scroll bar take
// from the list's width, so that the answers and the result marks stay whole
// and in sight however long the list is.
void ScoreWindow::fitColumnsToVisibleWidth()
{
    int otherWidths = 0;
    for (const auto& column : kOtherColumns)
        otherWidths += column.second;
    // The other columns take 160 + 160 + 45 = 365. A viewport of 590 leaves 225 for the question;
    // one of 608 would leave 243, which is clamped to 242. std::clamp needs its lower limit, the
    // header's minimum section size, to be no larger than 242.
    const int available = 题目列表框->viewport()->width() - otherWidths;
    题目列表框->setColumnWidth(
        0, std::clamp(available, 题目列表框->header()->minimumSectionSize(), kQuestionColumnWidth));
}

void ScoreWindow::OnScoreWindowCreated()
{
    // The flag lives in the shared state and may still be 1 from an earlier redo, while this
    // window opens with the clear radio checked.
    m_state.RedoWrongOnly = 0;
    FillScoreWindow();
}

void ScoreWindow::FillScoreWindow()
{
    数据库连接1.open(practiceDatabasePath(m_services.dir));
    // This first open serves only for its count. The same recordset is opened again below without
    // the restriction to supply the list rows.
    m_wrongCount = openQuizSetRows(记录集1, m_state.QuizSetId, true, m_state.SqlText);
    const ScoreCaptions captions = scoreCaptions(m_state.QuestionCount, m_wrongCount);
    错题数量显示标签->setText(captions.wrong);
    正确题数量显示标签->setText(captions.right);
    题数显示标签->setText(captions.total);

    openQuizSetRows(记录集1, m_state.QuizSetId, false, m_state.SqlText);
    // Old rows go first, so that filling the window again does not list the set twice.
    题目列表框->deleteAllRows();
    for (; !记录集1.isEof(); 记录集1.moveNext()) {
        const int row = 题目列表框->insertRow();
        题目列表框->setCell(row, 0, 记录集1.field("timu"));
        题目列表框->setCell(row, 1, 记录集1.field("daan"));
        题目列表框->setCell(row, 2, 记录集1.field("shuru"));
        // The last column holds either an image or a text; for Empty the new row's cell is left as
        // it is.
        switch (resultCell(记录集1.field("nin"))) {
        case ResultCell::RightMark:
            题目列表框->setCellImage(row, 3, kRightImage);
            break;
        case ResultCell::WrongMark:
            题目列表框->setCellImage(row, 3, kWrongImage);
            break;
        case ResultCell::NotDoneText:
            题目列表框->setCell(row, 3, "未做");
            break;
        case ResultCell::Empty:
            break;
        }
    }
    记录集1.close();
    数据库连接1.close();
}

void ScoreWindow::OnRedoWrongChosen()
{
    // This only notes the choice. The quiz restarts on OK at the earliest, and closing the window
    // any other way takes the choice back.
    m_state.RedoWrongOnly = 1;
}

void ScoreWindow::OnScoreOk()
{
    // The clear radio is tested first, so it wins whatever RedoWrongOnly holds. m_wrongCount is
    // the value from the last fill and is not queried again here. On the redo branch the flag
    // keeps the 1 set by the radio's click, and the callback returns before the dialog is
    // accepted.
    if (清空答题记录单选框->isChecked()) {
        ClearAnswerRecords();
        // A redo chosen and then given up for the clear must not narrow the next load.
        m_state.RedoWrongOnly = 0;
    } else if (m_wrongCount != 0) {
        RedoWrongQuestions();
    } else {
        m_state.RedoWrongOnly = 0;
    }
    accept();
}

void ScoreWindow::ClearAnswerRecords()
{
    数据库连接1.open(practiceDatabasePath(m_services.dir));
    // The unrestricted open takes in the whole set, so right answers are reset along with the
    // wrong ones.
    openQuizSetRows(记录集1, m_state.QuizSetId, false, m_state.SqlText);
    for (; !记录集1.isEof(); 记录集1.moveNext()) {
        记录集1.setField("shuru", QString());
        记录集1.setField("nin", kAnswerNotDone);
        // Each row is written back before moving on, as the two fields were set on the current
        // record only. The marker stored in `nin` is the one that resultCell later turns into
        // "未做".
        记录集1.update();
    }
    记录集1.close();
    数据库连接1.close();
}

void ScoreWindow::RedoWrongQuestions()
{
    // Calling an empty std::function throws std::bad_function_call, so without a callback a redo
    // just closes the window.
    if (m_startQuiz)
        m_startQuiz();
}

void ScoreWindow::CloseScoreWindow()
{
    reject();
}

// QDialog brings Escape and the closing of its window here too, not just CloseScoreWindow. The
// reset therefore belongs in this override; in the button handler alone, Escape would leave a redo
// pending.
void ScoreWindow::reject()
{
    // Given up without OK: a redo chosen here must not narrow the next load.
    m_state.RedoWrongOnly = 0;
    QDialog::reject();
}

void OpenScoreWindow(QWidget* parent, ProgramState& state, const Services& services,
                     const std::function<void()>& startQuiz)
{
    // exec blocks until the dialog is accepted or rejected, so the rows have to be loaded before
    // it. The window keeps references to state and services, which must outlive it.
    auto* window = new ScoreWindow(state, services, startQuiz, parent);
    window->OnScoreWindowCreated();
    window->exec();
    delete window;
}
