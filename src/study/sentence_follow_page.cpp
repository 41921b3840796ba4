/*
 * Runs a typing drill through one study set, an item at a time. LoadStudySet copies the set's keys
 * into a hidden list, and LoadCurrentItem uses the key at m_sentenceIndex to read that item's
 * texts, so LoadStudySet has to run before any stepping. Enter travels from eventFilter through
 * OnTypedAnswerKey to CheckTypedSentence, which shows a mark and starts the timer; the timer's
 * tick then takes the same NextSentence path as the button. The connection and recordset belong to
 * the caller and are reused for every query.
 */
#include "study/sentence_follow_page.h"

#include "lesson/lesson_audio.h"
#include "platform/database.h"
#include "platform/message_boxes.h"
#include "platform/sound_effects.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "study/study_data.h"
#include "study/study_look.h"
#include "study/study_rules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {

using study_look::place;
using study_look::setPixelFontSize;

// In milliseconds, the time for which the mark stays visible before the page moves on.
constexpr int kAutoNextDelay = 500;

// The box's whole text as the learner typed it. toPlainText() would turn a
// typed no-break space into an ordinary space and so judge it equal to one.
QString typedText(const QTextEdit& box)
{
    // toRawText marks the ends of paragraphs and lines with Unicode separators, which are turned
    // into plain line feeds here. Two pasted lines "A" and "B" thus come out as "A\nB".
    QString text = box.document()->toRawText();
    for (QChar& ch : text) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator)
            ch = u'\n';
    }
    return text;
}

QLabel* createTextLabel(QWidget* parent, const char* name, QRect geometry, int pixelSize)
{
    auto* label =
        place(new QLabel(parent), name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    // Course texts are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPixelFontSize(*label, pixelSize);
    return label;
}

} // namespace

SentenceFollowPage::SentenceFollowPage(ProgramState& state, const Services& services,
                                       platform::DbConnection& connection, platform::Recordset& recordset,
                                       QWidget* parent)
    : MainWindowPage(state, services, connection, recordset, parent)
{
    setObjectName("句子跟读容器");
    setGeometry(0, 0, 696, 525);
    setPicture(study_look::pageBackground(size()));
    // The connections use the widgets, so these must exist first. No study set is loaded here; the
    // page stays empty and hidden until LoadStudySet is called and something shows it.
    createControls();
    connectEvents();
    hide();
}

void SentenceFollowPage::createControls()
{
    逐句跟读标题图片框 = place(new platform::PictureBox(this), "逐句跟读标题图片框", 184, 8, 248, 29);
    逐句跟读标题图片框->setPicture(study_look::titlePicture(逐句跟读标题图片框->size(), "逐句跟读"));
    逐句跟读进度标签 = place(new QLabel(this), "逐句跟读进度标签", 40, 72, 120, 16);
    逐句跟读进度条 = place(new QProgressBar(this), "逐句跟读进度条", 181, 67, 432, 24);
    逐句跟读进度条->setTextVisible(false);
    createKindRadios();
    createTexts();
    createInput();

    // The page carries its own never-shown group of the order list and the
    // advance timer, so that it needs nothing of the main window's hidden panel.
    分组框1 = new QGroupBox("逐句跟读", this);
    分组框1->setObjectName("分组框1");
    分组框1->hide();
    逐句跟读顺序列表框 = place(new platform::ListView(分组框1), "逐句跟读顺序列表框", 16, 24, 104, 136);
    逐句跟读顺序列表框->addColumn("顺序对照表", 100);
    逐句跟读自动下一题时钟 = new QTimer(分组框1);
    逐句跟读自动下一题时钟->setObjectName("逐句跟读自动下一题时钟");
    // One judged answer must give one move. A repeating timer would keep stepping through the set
    // unless each tick stopped it.
    逐句跟读自动下一题时钟->setSingleShot(true);

    // The page's buttons carry their own click, which they play when pressed.
    for (platform::ImageButton* button : {逐句跟读声音播放按钮, 逐句跟读上一题, 逐句跟读下一题})
        button->setPressSound(m_services.effects, m_services.dir.path("\\效果\\click.wav"));
}

void SentenceFollowPage::createKindRadios()
{
    // The three radios share this box as their parent, which makes them exclude each other.
    图片框7 = place(new platform::PictureBox(this), "图片框7", 78, 117, 231, 16);
    逐句跟读基本课文单选框 =
        place(new QRadioButton("基本课文", 图片框7), "逐句跟读基本课文单选框", 0, 0, 71, 16);
    逐句跟读应用句子单选框 =
        place(new QRadioButton("应用课文", 图片框7), "逐句跟读应用句子单选框", 72, 0, 71, 16);
    逐句跟读单词单选框 = place(new QRadioButton("课文单词", 图片框7), "逐句跟读单词单选框", 144, 0, 69, 16);
    逐句跟读基本课文单选框->setChecked(true);
    显示日文选择框 = place(new QCheckBox("显示日文", this), "显示日文选择框", 333, 117, 72, 16);
    显示发音选择框 = place(new QCheckBox("显示发音", this), "显示发音选择框", 408, 117, 72, 16);
    显示译文选择框 = place(new QCheckBox("显示译文", this), "显示译文选择框", 486, 117, 72, 16);
    for (QCheckBox* box : {显示日文选择框, 显示发音选择框, 显示译文选择框})
        box->setChecked(true);
}

void SentenceFollowPage::createTexts()
{
    图片框6 = place(new platform::PictureBox(this), "图片框6", 77, 165, 536, 184);
    图片框6->setPicture(study_look::framePicture(图片框6->size()));
    逐句跟读日文显示框 = createTextLabel(图片框6, "逐句跟读日文显示框", {8, 7, 495, 96}, 22);
    逐句跟读发音显示框 = createTextLabel(图片框6, "逐句跟读发音显示框", {8, 96, 511, 31}, 15);
    逐句跟读中文显示框 = createTextLabel(图片框6, "逐句跟读中文显示框", {8, 135, 511, 41}, 16);
    逐句跟读声音播放按钮 = place(new platform::ImageButton(图片框6), "逐句跟读声音播放按钮", 512, 8, 20, 20);
    study_look::setSoundButtonImages(*逐句跟读声音播放按钮);
    // The hidden state of this button is also a switch: LoadCurrentItem plays a recording by
    // itself only while the button is not hidden.
    逐句跟读声音播放按钮->hide();
}

void SentenceFollowPage::createInput()
{
    标签1 = place(new QLabel("输入：", this), "标签1", 77, 357, 48, 40);
    逐句跟读输入框 = place(new QTextEdit(this), "逐句跟读输入框", 125, 357, 488, 40);
    // Pasted text loses its formatting, so what is judged is plain characters only.
    逐句跟读输入框->setAcceptRichText(false);
    setPixelFontSize(*逐句跟读输入框, 18);
    // The filter sees a key before the box does; otherwise Enter would insert a line break instead
    // of judging the answer.
    逐句跟读输入框->installEventFilter(this);
    输入正确错误图片框 = place(new platform::PictureBox(this), "输入正确错误图片框", 616, 368, 24, 24);
    输入正确错误图片框->hide();
    逐句跟读上一题 = place(new platform::ImageButton(this), "逐句跟读上一题", 424, 413, 80, 24);
    study_look::setButtonImages(*逐句跟读上一题, "上一题");
    逐句跟读下一题 = place(new platform::ImageButton(this), "逐句跟读下一题", 520, 413, 80, 24);
    study_look::setButtonImages(*逐句跟读下一题, "下一题");
}

void SentenceFollowPage::connectEvents()
{
    // The clicked signal comes once per click, whereas toggled would fire both for the radio
    // switched on and for the one switched off. Clicking the radio that is already checked reloads
    // its set from the first item.
    for (QRadioButton* radio : {逐句跟读基本课文单选框, 逐句跟读应用句子单选框, 逐句跟读单词单选框})
        connect(radio, &QAbstractButton::clicked, this, [this] { LoadStudySet(); });
    const std::pair<QCheckBox*, QWidget*> toggles[] = {{显示日文选择框, 逐句跟读日文显示框},
                                                       {显示发音选择框, 逐句跟读发音显示框},
                                                       {显示译文选择框, 逐句跟读中文显示框}};
    // The lambda copies both pointers, because the array is gone once this method returns.
    for (auto [box, display] : toggles)
        connect(box, &QAbstractButton::clicked, this, [box, display] { ToggleDisplayBox(*box, *display); });
    connect(逐句跟读输入框, &QTextEdit::textChanged, this, [this] { OnTypedAnswerBoxEvent(); });
    connect(逐句跟读声音播放按钮, &QAbstractButton::clicked, this, [this] { OnSentenceSoundClick(); });
    connect(逐句跟读下一题, &QAbstractButton::clicked, this, [this] { NextSentence(); });
    connect(逐句跟读上一题, &QAbstractButton::clicked, this, [this] { PreviousSentence(); });
    connect(逐句跟读自动下一题时钟, &QTimer::timeout, this, [this] { OnSentenceAutoNextTick(); });
}

void SentenceFollowPage::LoadStudySet()
{
    // Words is the fallback when neither of the other two radios is checked.
    StudyKind kind = StudyKind::Words;
    if (逐句跟读基本课文单选框->isChecked())
        kind = StudyKind::BasicText;
    else if (逐句跟读应用句子单选框->isChecked())
        kind = StudyKind::AppliedText;
    m_sentenceStudyId = studySetId(m_state.LessonIndex, kind);
    m_sentenceCount =
        openStudySet(m_connection, m_recordset, m_services.dir, m_sentenceStudyId, m_state.SqlText);
    逐句跟读顺序列表框->deleteAllRows();
    // All keys have to be copied out now, because LoadCurrentItem below reopens this same
    // recordset on a single item.
    for (; !m_recordset.isEof(); m_recordset.moveNext())
        逐句跟读顺序列表框->setCell(逐句跟读顺序列表框->insertRow(), 0, m_recordset.field("biaoshi"));
    // The index is reset before the two calls that follow, as both read it. Otherwise a new set
    // could open at the old set's position.
    m_sentenceIndex = 0;
    ShowSentenceProgress();
    LoadCurrentItem();
}

void SentenceFollowPage::cancelPendingAdvance()
{
    // Only the move is cancelled. A mark already on screen stays until the next item loads and
    // hides it.
    逐句跟读自动下一题时钟->stop();
}

void SentenceFollowPage::ShowSentenceProgress()
{
    const SentenceProgress progress = sentenceProgress(m_sentenceIndex, m_sentenceCount);
    逐句跟读进度标签->setText(progress.caption);
    if (progress.maximum > 0) {
        // The range is set before the value because QProgressBar ignores a value outside its
        // current range; a position beyond the previous set's maximum would be lost.
        逐句跟读进度条->setRange(0, progress.maximum);
        逐句跟读进度条->setValue(progress.position);
    } else {
        // A range of 0 to 0 would make the bar a busy indicator; an empty set shows an empty bar.
        逐句跟读进度条->setRange(0, 1);
        逐句跟读进度条->setValue(0);
    }
}

void SentenceFollowPage::LoadCurrentItem()
{
    const QString key = 逐句跟读顺序列表框->cell(m_sentenceIndex, 0);
    m_state.CurrentKey = key;
    openStudyItem(m_recordset, key, m_state.SqlText);
    // A key without a record, as with an empty set, gives empty texts, so nothing of the previous
    // item stays on screen.
    const bool isFound = !m_recordset.isEof();
    auto field = [&](const char* name) { return isFound ? m_recordset.field(name) : QString(); };
    逐句跟读日文显示框->setText(field("jp"));
    逐句跟读发音显示框->setText(field("fy"));
    逐句跟读中文显示框->setText(field("cn"));
    // The name goes into the shared state before the playing below, which is handed that state,
    // and it also serves later clicks on the sound button.
    m_state.CurrentSoundName = field("sound");
    // isHidden reads the button's own flag. isVisible would also be false whenever the page around
    // it is not shown.
    if (!逐句跟读声音播放按钮->isHidden())
        PlayCurrentSound(m_state, m_services);
    clearInput();
    输入正确错误图片框->hide();
    // The learner can type the next answer at once, without clicking into the box, even after
    // using a button.
    逐句跟读输入框->setFocus();
}

void SentenceFollowPage::clearInput()
{
    // Only the learner's own typing is the box's event.
    m_isClearingInput = true;
    // QTextEdit sends textChanged from within clear(), so the flag has to be up only during this
    // call. Without it, moving to another item could play the typing sound.
    逐句跟读输入框->clear();
    m_isClearingInput = false;
}

void SentenceFollowPage::NextSentence()
{
    // With 3 items, index 1 moves on to 2, while at index 2 the test 3 < 3 fails, so the message
    // appears and the item stays. The timed move after the last answer ends here as well.
    if (m_sentenceIndex + 1 < m_sentenceCount) {
        ++m_sentenceIndex;
        ShowSentenceProgress();
        LoadCurrentItem();
        return;
    }
    m_services.messages->show(this, "到底了！", platform::MessageBoxes::Buttons::Ok);
}

void SentenceFollowPage::PreviousSentence()
{
    // At index 0 the test -1 >= 0 fails, so the first item stays and the message appears.
    if (m_sentenceIndex - 1 >= 0) {
        --m_sentenceIndex;
        ShowSentenceProgress();
        LoadCurrentItem();
        return;
    }
    m_services.messages->show(this, "到顶了！", platform::MessageBoxes::Buttons::Ok);
}

bool SentenceFollowPage::eventFilter(QObject* watched, QEvent* event)
{
    // A result of true ends the key press here; false lets the box handle it as ordinary typing.
    if (watched == 逐句跟读输入框 && event->type() == QEvent::KeyPress)
        return OnTypedAnswerKey(static_cast<QKeyEvent*>(event)->key());
    return platform::PictureBox::eventFilter(watched, event);
}

bool SentenceFollowPage::OnTypedAnswerKey(int key)
{
    // The keypad's Enter is the same key code as Return on the course's home platform.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    CheckTypedSentence();
    return true;
}

void SentenceFollowPage::CheckTypedSentence()
{
    // The expected text is read back from the label that LoadCurrentItem filled, so anything added
    // to that label for display would change the judgement.
    const bool isRight = isTypedSentenceRight(typedText(*逐句跟读输入框), 逐句跟读日文显示框->text());
    输入正确错误图片框->setPictureFile(
        m_services.dir.path(isRight ? "\\图片\\输入正确.jpg" : "\\图片\\输入错误.jpg"));
    输入正确错误图片框->show();
    // The wait starts after a wrong answer too, so the learner moves on either way. Another Enter
    // during the wait judges again and starts the 500 ms afresh.
    逐句跟读自动下一题时钟->start(kAutoNextDelay);
}

void SentenceFollowPage::OnSentenceAutoNextTick()
{
    // The single-shot timer has already ended when it calls this. A direct call may come during
    // the wait, though, and stopping then prevents a second move.
    逐句跟读自动下一题时钟->stop();
    输入正确错误图片框->hide();
    NextSentence();
}

void SentenceFollowPage::OnTypedAnswerBoxEvent()
{
    // Every change to the text that is not the page's own clearing plays the sound, deleting and
    // pasting included.
    if (!m_isClearingInput)
        m_services.effects->play(m_services.dir.path("\\效果\\WordRight.wav"));
}

void SentenceFollowPage::OnSentenceSoundClick()
{
    PlayCurrentSound(m_state, m_services);
}
