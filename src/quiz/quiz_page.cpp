#include "quiz/quiz_page.h"

#include "lesson/drawn_look.h"
#include "lesson/lesson_audio.h"
#include "platform/database.h"
#include "platform/message_boxes.h"
#include "platform/sound_effects.h"
#include "platform/ui/click_guard.h"
#include "platform/ui/click_label.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "quiz/quiz_data.h"
#include "lesson/form_look.h"
#include "quiz/quiz_rules.h"
#include "quiz/score_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

namespace {

using form_look::place;
using form_look::setPixelFontSize;

constexpr int kAutoNextDelay = 1000;

// A label that shows a text of the practice database as it is, never as markup.
template <typename Label> Label* textLabel(Label* label, int pixelSize)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Top-aligned, so that an option's first line stands level with its marker.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPixelFontSize(*label, pixelSize);
    return label;
}

std::uint32_t randomDeviceSeed()
{
    std::random_device device;
    return device();
}

// What the learner sees of a question: its text, the four options and the
// answer they are graded against, in this order.
QStringList questionTexts(const platform::Recordset& recordset)
{
    QStringList texts;
    for (const char* column : {"timu", "a", "b", "c", "d", "daan"})
        texts << recordset.field(column);
    return texts;
}

} // namespace

QuizPage::QuizPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                   platform::Recordset& recordset, QWidget* parent)
    : MainWindowPage(state, services, connection, recordset, parent), m_seedSource(randomDeviceSeed)
{
    setObjectName("练习容器");
    setGeometry(0, 0, 696, 525);
    setPicture(QPixmap(":/design/page_background.png"));
    createControls();
    connectEvents();
    // Start and submit lie in one place: the second click of a double click
    // on start would land on submit, which the first click has just shown.
    // The guard keeps every later click of a multi-click on its first control.
    platform::installClickGuard();
}

void QuizPage::createControls()
{
    练习标题图片框 = place(new platform::PictureBox(this), "练习标题图片框", 189, 5, 248, 29);
    createSettingsStrip();
    createQuestion();
    createButtons();
    createHiddenPanel();
}

void QuizPage::createSettingsStrip()
{
    练习句子单选框 = place(new QRadioButton("句子", this), "练习句子单选框", 13, 45, 48, 16);
    练习单词单选框 = place(new QRadioButton("单词", this), "练习单词单选框", 69, 45, 56, 16);
    练习句子单选框->setChecked(true);
    打乱顺序选择框 = place(new QCheckBox("打乱顺序", this), "打乱顺序选择框", 141, 45, 72, 16);
    练习自动模式选择框 = place(new QCheckBox("自动模式", this), "练习自动模式选择框", 224, 45, 72, 16);
    练习自动模式选择框->setChecked(true);
    练习显示答案选择框 =
        place(new QCheckBox("做完题后显示正确答案", this), "练习显示答案选择框", 304, 45, 149, 16);
    练习显示答案选择框->setChecked(true);
    答题进度标签 = place(new QLabel("当前答题进度：", this), "答题进度标签", 453, 45, 120, 16);
    答题进度标签->setTextFormat(Qt::PlainText);
    答题进度条 = place(new QProgressBar(this), "答题进度条", 581, 45, 104, 16);
    答题进度条->setTextVisible(false);
}

void QuizPage::createQuestion()
{
    练习题目标签 = textLabel(place(new QLabel(this), "练习题目标签", 85, 102, 560, 40), 18);
    练习声音播放按钮 = place(new platform::ImageButton(this), "练习声音播放按钮", 624, 104, 20, 20);
    练习声音播放按钮->setImages(QPixmap(":/design/button_sound.png"),
                                QPixmap(":/design/button_sound_hover.png"),
                                QPixmap(":/design/button_sound_pressed.png"));
    练习声音播放按钮->hide();

    static const char* const markerNames[] = {"透明标签1", "透明标签2", "透明标签3", "透明标签4"};
    static const char* const optionNames[] = {"选项A标签", "选项B标签", "选项C标签", "选项D标签"};
    static const char* const markers[] = {"A：", "B：", "C：", "D："};
    const int tops[] = {173, 240, 320, 384};
    std::array<platform::ClickLabel*, 4> options{};
    for (size_t i = 0; i < options.size(); ++i) {
        auto* marker = place(new platform::ClickLabel(this), markerNames[i], 53, tops[i], 24, 24);
        marker->setTransparent(true);
        marker->setTextFormat(Qt::PlainText);
        marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        marker->setText(QString::fromUtf8(markers[i]));
        setPixelFontSize(*marker, 16);
        透明标签[i] = marker;
        options[i] =
            textLabel(place(new platform::ClickLabel(this), optionNames[i], 85, tops[i], 530, 40), 16);
        options[i]->setEnabled(false);
    }
    选项A标签 = options[0];
    选项B标签 = options[1];
    选项C标签 = options[2];
    选项D标签 = options[3];

    显示正确错误图片框 = place(new platform::PictureBox(this), "显示正确错误图片框", 45, 437, 24, 24);
    显示正确错误图片框->hide();
    练习正确答案标签 = textLabel(place(new QLabel(this), "练习正确答案标签", 85, 440, 568, 29), 16);
    练习正确答案标签->hide();
}

void QuizPage::createButtons()
{
    练习上一题按钮 = place(new platform::ImageButton(this), "练习上一题按钮", 360, 488, 80, 24);
    drawn_look::setButtonImages(*练习上一题按钮, "上一题");
    练习下一题按钮 = place(new platform::ImageButton(this), "练习下一题按钮", 456, 488, 80, 24);
    drawn_look::setButtonImages(*练习下一题按钮, "下一题");
    练习上一题按钮->hide();
    练习下一题按钮->hide();
    // Start and submit share one place; start lies on top until the first start.
    交卷按钮 = place(new platform::ImageButton(this), "交卷按钮", 552, 488, 90, 24);
    drawn_look::setButtonImages(*交卷按钮, "交卷");
    开始按钮 = place(new platform::ImageButton(this), "开始按钮", 552, 488, 90, 24);
    drawn_look::setButtonImages(*开始按钮, "开始");
    开始按钮->raise();
    // The page's buttons carry their own click, which they play when pressed.
    for (platform::ImageButton* button :
         {练习声音播放按钮, 练习上一题按钮, 练习下一题按钮, 开始按钮, 交卷按钮})
        button->setPressSound(m_services.effects, m_services.dir.path("\\效果\\click.wav"));
}

void QuizPage::createHiddenPanel()
{
    练习打乱顺序图片框 = place(new platform::PictureBox(this), "练习打乱顺序图片框", 0, 0, 240, 160);
    练习打乱顺序图片框->hide();
    顺序对照列表框 = place(new platform::ListView(练习打乱顺序图片框), "顺序对照列表框", 8, 8, 104, 144);
    顺序对照列表框->addColumn("顺序对照表", 100);
    打乱顺序列表框 = place(new platform::ListView(练习打乱顺序图片框), "打乱顺序列表框", 120, 8, 104, 144);
    打乱顺序列表框->addColumn("打乱顺序", 100);
    自动下一题时钟 = new QTimer(练习打乱顺序图片框);
    自动下一题时钟->setObjectName("自动下一题时钟");
    自动下一题时钟->setSingleShot(true);
}

void QuizPage::connectEvents()
{
    connect(开始按钮, &QAbstractButton::clicked, this, [this] { StartQuiz(); });
    connect(交卷按钮, &QAbstractButton::clicked, this, [this] { SubmitQuiz(); });
    connect(练习下一题按钮, &QAbstractButton::clicked, this, [this] { NextQuestion(); });
    connect(练习上一题按钮, &QAbstractButton::clicked, this, [this] { PreviousQuestion(); });
    connect(练习声音播放按钮, &QAbstractButton::clicked, this, [this] { OnQuizSoundClick(); });
    for (platform::ClickLabel* label : optionLabels())
        connect(label, &platform::ClickLabel::leftReleased, this,
                [this, label] { OnOptionLabelClick(label); });
    connect(自动下一题时钟, &QTimer::timeout, this, [this] { OnQuizAutoNextTick(); });
}

std::array<platform::ClickLabel*, 4> QuizPage::optionLabels() const
{
    return {选项A标签, 选项B标签, 选项C标签, 选项D标签};
}

void QuizPage::setSeedSource(SeedSource source)
{
    m_seedSource = source ? std::move(source) : SeedSource(randomDeviceSeed);
}

void QuizPage::cancelPendingAdvance()
{
    自动下一题时钟->stop();
}

void QuizPage::LoadQuizSet()
{
    m_state.QuizSetId = quizSetId(m_state.LessonIndex, m_state.QuizModeCode, 练习句子单选框->isChecked());
    const bool isWrongOnly = m_state.RedoWrongOnly == 1;
    // The wrong questions are the redo's own load; every later load takes the whole set.
    m_state.RedoWrongOnly = 0;
    m_state.QuestionCount = openQuizSet(m_connection, m_recordset, m_services.dir, m_state.QuizSetId,
                                        isWrongOnly, m_state.SqlText);
    顺序对照列表框->deleteAllRows();
    for (; !m_recordset.isEof(); m_recordset.moveNext())
        顺序对照列表框->setCell(顺序对照列表框->insertRow(), 0, m_recordset.field("biaoshi"));
    BuildShuffledOrder();
    m_state.QuestionIndex = 0;
    ShowQuizProgress();
    hideAnswer();
    ShowQuestion();
}

void QuizPage::BuildShuffledOrder()
{
    打乱顺序列表框->deleteAllRows();
    std::mt19937 generator(m_seedSource());
    for (const int number : shuffledOrder(m_state.QuestionCount, generator))
        打乱顺序列表框->setCell(打乱顺序列表框->insertRow(), 0, QString::number(number));
}

void QuizPage::ShowQuizProgress()
{
    const QuizProgress progress = quizProgress(m_state.QuestionIndex, m_state.QuestionCount);
    答题进度标签->setText(progress.caption);
    if (progress.maximum > 0) {
        答题进度条->setRange(0, progress.maximum);
        答题进度条->setValue(progress.position);
    } else {
        // A range of 0 to 0 would make the bar a busy indicator; an empty set shows an empty bar.
        答题进度条->setRange(0, 1);
        答题进度条->setValue(0);
    }
}

QString QuizPage::currentQuestionKey() const
{
    if (!打乱顺序选择框->isChecked())
        return 顺序对照列表框->cell(m_state.QuestionIndex, 0);
    bool isNumber = false;
    const int position = 打乱顺序列表框->cell(m_state.QuestionIndex, 0).toInt(&isNumber);
    return isNumber ? 顺序对照列表框->cell(position - 1, 0) : QString();
}

void QuizPage::ShowQuestion()
{
    const QString key = currentQuestionKey();
    m_state.CurrentKey = key;
    // An empty set has no question, and a question that cannot be read or is
    // no longer in the file has none to show: its texts are empty, nothing
    // plays, and it cannot be answered.
    m_shownQuestion.reset();
    if (!key.isEmpty() && openQuestion(m_recordset, key, m_state.SqlText) && !m_recordset.isEof())
        m_shownQuestion = ShownQuestion{key, questionTexts(m_recordset)};
    const QStringList texts = m_shownQuestion ? m_shownQuestion->texts : QStringList(6, QString());
    练习题目标签->setText(texts[0]);
    选项A标签->setText(texts[1]);
    选项B标签->setText(texts[2]);
    选项C标签->setText(texts[3]);
    选项D标签->setText(texts[4]);
    练习正确答案标签->setText(correctAnswerCaption(texts[5]));
    m_state.CurrentSoundName = m_shownQuestion ? m_recordset.field("sound") : QString();
    enableOptions();
    if (m_shownQuestion && !练习声音播放按钮->isHidden())
        PlayCurrentSound(m_state, m_services);
}

void QuizPage::enableOptions()
{
    const bool isAnswerable = m_isAnswering && m_shownQuestion.has_value();
    for (platform::ClickLabel* label : optionLabels())
        label->setEnabled(isAnswerable);
}

void QuizPage::OnOptionLabelClick(platform::ClickLabel* label)
{
    m_chosenAnswerText = label->text();
    CheckQuizAnswer();
}

void QuizPage::CheckQuizAnswer()
{
    // Without a question there is nothing to grade, signal or record.
    if (!m_shownQuestion)
        return;
    // The answer belongs to the question shown, whatever another page has put
    // into the shared key slot since.
    const ShownQuestion shown = *m_shownQuestion;
    m_state.CurrentKey = shown.key;
    if (!openQuestion(m_recordset, shown.key, m_state.SqlText)) {
        // The database layer has told why the file cannot be read.
        refuseAnswers();
        return;
    }
    // The file may have been replaced since the question was shown: the answer
    // is graded and stored only on the row the learner saw.
    if (m_recordset.isEof() || questionTexts(m_recordset) != shown.texts) {
        refuseAnswers();
        platform::reportDbFailure(
            practiceDatabasePath(m_services.dir),
            {platform::DbFailure::Step::Store, platform::DbFailure::Reason::RowChanged});
        return;
    }
    const bool isRight = isChosenAnswerRight(m_chosenAnswerText, 练习正确答案标签->text());
    if (isRight) {
        m_services.effects->play(m_services.dir.path("\\效果\\WordRight.wav"));
        显示正确错误图片框->setPictureFile(m_services.dir.path("\\图片\\输入正确.jpg"));
    } else {
        显示正确错误图片框->setPictureFile(m_services.dir.path("\\图片\\输入错误.jpg"));
        m_services.effects->play(m_services.dir.path("\\效果\\wrong.wav"));
    }
    显示正确错误图片框->show();
    storeAnswer(isRight ? kAnswerRight : kAnswerWrong);
    ShowAnswerAndArmAutoNext();
}

// An answer that cannot be recorded gets no mark, no answer and no advance,
// and the question stays unanswerable until a question is shown again: its
// texts are no longer those of the course.
void QuizPage::refuseAnswers()
{
    m_shownQuestion.reset();
    hideAnswer();
    enableOptions();
}

void QuizPage::storeAnswer(const QString& nin)
{
    m_recordset.setField("nin", nin);
    m_recordset.setField("shuru", m_chosenAnswerText);
    // A store the file refuses leaves it as it was; the database layer tells
    // the learner once that practice goes on without records, and the quiz
    // goes on.
    m_recordset.update();
}

void QuizPage::ShowAnswerAndArmAutoNext()
{
    练习正确答案标签->setVisible(练习显示答案选择框->isChecked());
    if (练习自动模式选择框->isChecked())
        自动下一题时钟->start(kAutoNextDelay);
}

void QuizPage::OnQuizAutoNextTick()
{
    自动下一题时钟->stop();
    hideAnswer();
    AutoNextQuestion();
}

void QuizPage::AutoNextQuestion()
{
    if (!练习自动模式选择框->isChecked() || m_state.QuestionIndex + 1 >= m_state.QuestionCount)
        return;
    ++m_state.QuestionIndex;
    ShowQuizProgress();
    ShowQuestion();
}

void QuizPage::hideAnswer()
{
    练习正确答案标签->hide();
    显示正确错误图片框->hide();
}

void QuizPage::NextQuestion()
{
    hideAnswer();
    if (m_state.QuestionIndex + 1 < m_state.QuestionCount) {
        ++m_state.QuestionIndex;
        ShowQuizProgress();
        ShowQuestion();
        return;
    }
    const auto answer = m_services.messages->show(this, "到底了，是否交卷？",
                                                  platform::MessageBoxes::Buttons::OkCancel, "是否交卷");
    if (answer == platform::MessageBoxes::Answer::Ok)
        SubmitQuiz();
}

void QuizPage::PreviousQuestion()
{
    hideAnswer();
    if (m_state.QuestionIndex - 1 >= 0) {
        --m_state.QuestionIndex;
        ShowQuizProgress();
        ShowQuestion();
        return;
    }
    m_services.messages->show(this, "到顶了！", platform::MessageBoxes::Buttons::Ok);
}

void QuizPage::setAnswering(bool isAnswering)
{
    m_isAnswering = isAnswering;
    练习上一题按钮->setVisible(isAnswering);
    练习下一题按钮->setVisible(isAnswering);
    交卷按钮->setVisible(isAnswering);
    开始按钮->setVisible(!isAnswering);
    enableOptions();
    练习句子单选框->setEnabled(!isAnswering);
    练习单词单选框->setEnabled(!isAnswering);
}

void QuizPage::StartQuiz()
{
    setAnswering(true);
    LoadQuizSet();
}

void QuizPage::SubmitQuiz()
{
    setAnswering(false);
    // A redo chosen in the score window starts once the window is gone, so
    // that nothing of the closing click reaches the options it enables.
    bool isRedoChosen = false;
    OpenScoreWindow(this, m_state, m_services, [&isRedoChosen] { isRedoChosen = true; });
    if (isRedoChosen)
        StartQuiz();
}

void QuizPage::OnQuizSoundClick()
{
    PlayCurrentSound(m_state, m_services);
}
