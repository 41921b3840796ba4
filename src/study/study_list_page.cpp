/*
 * Lists a study set, shows the chosen row's texts in large boxes and plays its recording, either
 * for one row or for the whole list in turn. Loading copies the four fields of every record into a
 * hidden list, and showRow takes everything from there, so row numbers must agree between that
 * list and the displayed ones. A repeating timer polls the player; once a recording has ended,
 * PlayMode decides whether the tick takes the next follow step or repeats the chosen row. Both
 * ways of reading share this timer and m_playRepeatCounter, so starting either one sets them
 * afresh.
 */
#include "study/study_list_page.h"

#include "lesson/lesson_audio.h"
#include "lesson/repeat_count.h"
#include "platform/database.h"
#include "platform/media_player.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "study/study_data.h"
#include "study/study_look.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>

namespace {

using study_look::place;
using study_look::setPixelFontSize;

// In milliseconds, the gap between two looks at the player. A recording that ends just after a
// tick is followed by almost 1.2 seconds of silence.
constexpr int kWordTimerInterval = 1200;

// The columns of the hidden data list, which every reading step reads from.
constexpr int kJpColumn = 0;
constexpr int kFyColumn = 1;
constexpr int kCnColumn = 2;
// Only the hidden list has this column. Columns 0 to 2 are also those of the word list on display
// and the order of `texts` in LoadRecallList, so they have to change together.
constexpr int kSoundColumn = 3;

QPlainTextEdit* createDisplayBox(QWidget* parent, const char* name, QRect geometry, int pixelSize)
{
    auto* box = place(new QPlainTextEdit(parent), name, geometry.x(), geometry.y(), geometry.width(),
                      geometry.height());
    box->setReadOnly(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (geometry.height() < 40) // the one-line reading box has no room for a scroll bar
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(3);
    setPixelFontSize(*box, pixelSize);
    return box;
}

} // namespace

StudyListPage::StudyListPage(ProgramState& state, const Services& services,
                             platform::DbConnection& connection, platform::Recordset& recordset,
                             QWidget* parent)
    : MainWindowPage(state, services, connection, recordset, parent)
{
    setObjectName("单词强化显示框");
    setGeometry(0, 0, 696, 525);
    setPicture(study_look::pageBackground(size()));
    createControls();
    connectEvents();
    // Each reading button shares its rectangle with a picture of its active look. This call
    // settles which of each pair is seen and starts the page in point reading.
    showFollowDisplay(false);
}

void StudyListPage::createControls()
{
    单词强化标题图片框 = place(new platform::PictureBox(this), "单词强化标题图片框", 208, 8, 248, 29);
    // The radio "生词表" lies where the strip's first radio lies: the strip covers
    // it while shown, and it stands in the strip's place in the recall modes.
    单词强化单词表 = place(new QRadioButton("生词表", this), "单词强化单词表", 32, 48, 69, 16);
    单词强化单词表->setChecked(true);
    // Alone in its parent, a radio would let a click uncheck it; a group of its
    // own keeps it checked while every click still reaches its handler.
    (new QButtonGroup(this))->addButton(单词强化单词表);
    // The strip comes after the radio above, because followStripCover already changes that radio.
    createKindStrip();
    createDisplays();
    createReadingControls();
    createLists();
}

void StudyListPage::createKindStrip()
{
    全文学习选项框 = place(new platform::PictureBox(this), "全文学习选项框", 21, 40, 593, 24);
    全文学习选项框->setPicture(study_look::stripBackground(全文学习选项框->size()));
    单词强化基本课文 = place(new QRadioButton("基本课文", 全文学习选项框), "单词强化基本课文", 0, 8, 72, 16);
    单词强化应用课文 = place(new QRadioButton("应用课文", 全文学习选项框), "单词强化应用课文", 80, 8, 72, 16);
    单词强化单词表S = place(new QRadioButton("单词", 全文学习选项框), "单词强化单词表S", 160, 8, 69, 16);
    单词强化基本课文->setChecked(true);
    全文学习选项框->raise();
    全文学习选项框->installEventFilter(this);
    // The filter reports later changes only, so the state at the start has to be applied by hand.
    followStripCover();
}

bool StudyListPage::eventFilter(QObject* watched, QEvent* event)
{
    // These two events follow the strip's own shown state. Plain Show and Hide would also come
    // when the whole page appears or disappears.
    if (watched == 全文学习选项框 &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        followStripCover();
    return MainWindowPage::eventFilter(watched, event);
}

void StudyListPage::followStripCover()
{
    // While the strip lies over "生词表", no key may reach the radio under it:
    // it would load the words behind the text list that the learner sees.
    const bool isCovered = !全文学习选项框->isHidden();
    单词强化单词表->setFocusPolicy(isCovered ? Qt::NoFocus : Qt::StrongFocus);
    // Changing the focus policy does not take away focus that the radio already has, so it is
    // cleared separately.
    if (isCovered && 单词强化单词表->hasFocus())
        单词强化单词表->clearFocus();
}

void StudyListPage::createDisplays()
{
    单词显示框 = createDisplayBox(this, "单词显示框", {37, 85, 616, 96}, 22);
    发音显示框 = createDisplayBox(this, "发音显示框", {37, 184, 616, 29}, 15);
    中文显示框 = createDisplayBox(this, "中文显示框", {37, 216, 616, 69}, 16);
    单词显示日文选择框 = place(new QCheckBox("显示日文", this), "单词显示日文选择框", 40, 296, 72, 16);
    单词显示发音选择框 = place(new QCheckBox("显示发音", this), "单词显示发音选择框", 128, 296, 72, 16);
    单词显示译文选择框 = place(new QCheckBox("显示译文", this), "单词显示译文选择框", 216, 296, 72, 16);
    for (QCheckBox* box : {单词显示日文选择框, 单词显示发音选择框, 单词显示译文选择框})
        box->setChecked(true);
}

void StudyListPage::createReadingControls()
{
    单词跟读按钮 = place(new platform::ImageButton(this), "单词跟读按钮", 312, 292, 90, 24);
    study_look::setButtonImages(*单词跟读按钮, "跟读");
    图片框9 = place(new platform::PictureBox(this), "图片框9", 312, 292, 90, 24);
    图片框9->setPicture(study_look::activeButton(图片框9->size(), "跟读"));
    单词点读按钮 = place(new platform::ImageButton(this), "单词点读按钮", 416, 292, 90, 24);
    study_look::setButtonImages(*单词点读按钮, "点读");
    图片框10 = place(new platform::PictureBox(this), "图片框10", 416, 292, 90, 24);
    图片框10->setPicture(study_look::activeButton(图片框10->size(), "点读"));
    朗读进度标签1 = place(new QLabel("重复朗读次数", this), "朗读进度标签1", 528, 296, 71, 16);
    朗读进度标签1->setAttribute(Qt::WA_TranslucentBackground);
    // The box is left empty here; its choices arrive with FillRepeatCountCombo.
    朗读次数组合框 = place(new QComboBox(this), "朗读次数组合框", 616, 296, 48, 20);
}

void StudyListPage::createLists()
{
    全文强化列表显示框 = place(new platform::ListView(this), "全文强化列表显示框", 29, 317, 632, 160);
    全文强化列表显示框->addColumn("jp", 300);
    全文强化列表显示框->addColumn("zw", 320);
    // Both display lists fill the same rectangle, and LoadStudyLists shows just one of them at a
    // time.
    单词强化列表显示框 = place(new platform::ListView(this), "单词强化列表显示框", 29, 317, 632, 160);
    单词强化列表显示框->addColumn("jp", 200);
    单词强化列表显示框->addColumn("fy", 180);
    单词强化列表显示框->addColumn("zw", 230);

    图片框8 = new platform::PictureBox(this);
    图片框8->setObjectName("图片框8");
    图片框8->hide();
    单词强化列表框 = new platform::ListView(图片框8);
    单词强化列表框->setObjectName("单词强化列表框");
    单词强化列表框->addColumn("jp", 210);
    单词强化列表框->addColumn("fy", 210);
    单词强化列表框->addColumn("zw", 200);
    单词强化列表框->addColumn("sound", 50);
    // The timer is not single-shot: one start goes on ticking through all repeats of a row until
    // EnterWordPointReadMode stops it.
    单词强化时钟 = new QTimer(图片框8);
    单词强化时钟->setObjectName("单词强化时钟");
}

void StudyListPage::connectEvents()
{
    for (QRadioButton* radio : {单词强化基本课文, 单词强化应用课文, 单词强化单词表S})
        connect(radio, &QAbstractButton::clicked, this, [this] { OnWordListKindChanged(); });
    connect(单词强化单词表, &QAbstractButton::clicked, this, [this] { OnVocabularyListChosen(); });
    const std::pair<QCheckBox*, QWidget*> toggles[] = {
        {单词显示日文选择框, 单词显示框}, {单词显示发音选择框, 发音显示框}, {单词显示译文选择框, 中文显示框}};
    for (auto [box, display] : toggles)
        connect(box, &QAbstractButton::clicked, this, [box, display] { ToggleDisplayBox(*box, *display); });
    connect(单词跟读按钮, &QAbstractButton::clicked, this, [this] { StartWordFollowReading(); });
    connect(单词点读按钮, &QAbstractButton::clicked, this, [this] { EnterWordPointReadMode(); });
    connect(单词强化列表显示框, &platform::ListView::rowChosen, this, [this] { OnWordRowChosen(); });
    connect(全文强化列表显示框, &platform::ListView::rowChosen, this, [this] { OnTextRowChosen(); });
    connect(单词强化时钟, &QTimer::timeout, this, [this] { OnWordTimerTick(); });
    bindRepeatCountChoice(*朗读次数组合框, m_state.RepeatCount);
}

StudyKind StudyListPage::checkedKind() const
{
    if (单词强化基本课文->isChecked())
        return StudyKind::BasicText;
    if (单词强化应用课文->isChecked())
        return StudyKind::AppliedText;
    return StudyKind::Words;
}

int StudyListPage::openSet(const QString& studySetId)
{
    // On this page CurrentKey receives the id of the set, while SentenceFollowPage puts the key of
    // a single item into the same field.
    m_state.CurrentKey = studySetId;
    // The count is kept because OnWordTimerTick needs it to tell when follow reading has passed
    // the last row.
    m_listRecordCount = openStudySet(m_connection, m_recordset, m_services.dir, studySetId, m_state.SqlText);
    return m_listRecordCount;
}

void StudyListPage::LoadStudyLists()
{
    const StudyKind kind = checkedKind();
    const bool isWords = kind == StudyKind::Words;
    全文强化列表显示框->setVisible(!isWords);
    单词强化列表显示框->setVisible(isWords);
    openSet(studySetId(m_state.LessonIndex, kind));
    clearDisplays();
    // All three lists are emptied together and then gain one row per record, hidden or not. That
    // is what lets the row number from the first list address the other two.
    单词强化列表框->deleteAllRows();
    单词强化列表显示框->deleteAllRows();
    全文强化列表显示框->deleteAllRows();
    for (; !m_recordset.isEof(); m_recordset.moveNext()) {
        const QString jp = m_recordset.field("jp");
        const QString fy = m_recordset.field("fy");
        const QString cn = m_recordset.field("cn");
        const int row = 单词强化列表框->insertRow();
        单词强化列表显示框->insertRow();
        全文强化列表显示框->insertRow();
        for (platform::ListView* list : {单词强化列表框, 单词强化列表显示框}) {
            list->setCell(row, kJpColumn, jp);
            list->setCell(row, kFyColumn, fy);
            list->setCell(row, kCnColumn, cn);
        }
        // The text list has no reading column, so the Chinese goes into column 1 here rather than
        // kCnColumn.
        全文强化列表显示框->setCell(row, 0, jp);
        全文强化列表显示框->setCell(row, 1, cn);
        单词强化列表框->setCell(row, kSoundColumn, m_recordset.field("sound"));
    }
}

void StudyListPage::LoadRecallList()
{
    openSet(studySetId(m_state.LessonIndex, StudyKind::Words));
    clearDisplays();
    单词强化列表框->deleteAllRows();
    单词强化列表显示框->deleteAllRows();
    // If this is 1, the reading cells on display stay empty while the hidden list still receives
    // them for revealRow. A negative value matches no column, so nothing is blanked.
    const int blank = recallColumn(m_state.RecallMode);
    for (; !m_recordset.isEof(); m_recordset.moveNext()) {
        const QString texts[] = {m_recordset.field("jp"), m_recordset.field("fy"), m_recordset.field("cn")};
        const int row = 单词强化列表框->insertRow();
        单词强化列表显示框->insertRow();
        for (int column = kJpColumn; column <= kCnColumn; ++column) {
            单词强化列表框->setCell(row, column, texts[column]);
            if (column != blank)
                单词强化列表显示框->setCell(row, column, texts[column]);
        }
        单词强化列表框->setCell(row, kSoundColumn, m_recordset.field("sound"));
    }
}

void StudyListPage::clearDisplays()
{
    // Every reload replaces the rows the boxes showed, and a recall mode must
    // not keep showing the very column that it blanks.
    for (QPlainTextEdit* box : {单词显示框, 发音显示框, 中文显示框})
        box->clear();
}

void StudyListPage::OnWordListKindChanged()
{
    // Reading stops before the rows are replaced. Otherwise a tick could carry on in the new list
    // with the old row number and counter.
    EnterWordPointReadMode();
    LoadStudyLists();
}

void StudyListPage::OnVocabularyListChosen()
{
    LoadRecallList();
}

void StudyListPage::showFollowDisplay(bool isFollowReading)
{
    // In each mode the active one shows as a picture and the other as a button, so the learner can
    // only click the mode that is not running.
    单词跟读按钮->setVisible(!isFollowReading);
    图片框9->setVisible(isFollowReading);
    单词点读按钮->setVisible(isFollowReading);
    图片框10->setVisible(!isFollowReading);
}

void StudyListPage::revealRow(int row)
{
    const int column = recallColumn(m_state.RecallMode);
    // The negative value means that no column is blanked. A revealed cell stays filled until the
    // list is loaded again.
    if (column >= 0)
        单词强化列表显示框->setCell(row, column, 单词强化列表框->cell(row, column));
}

void StudyListPage::showRow(int row, bool isRevealing)
{
    if (isRevealing)
        revealRow(row);
    // The boxes and the sound name come from the hidden list, as the cell on display may be blank
    // in a recall mode.
    m_wordSoundName = 单词强化列表框->cell(row, kSoundColumn);
    单词显示框->setPlainText(单词强化列表框->cell(row, kJpColumn));
    发音显示框->setPlainText(单词强化列表框->cell(row, kFyColumn));
    中文显示框->setPlainText(单词强化列表框->cell(row, kCnColumn));
    PlayWordSound();
}

void StudyListPage::PlayWordSound()
{
    // CurrentSoundName is shared, and SentenceFollowPage writes it too, so each play puts this
    // page's own name back first. Repeats thus keep to the row last shown here.
    m_state.CurrentSoundName = m_wordSoundName;
    m_services.player->open(lessonSoundPath(m_services.dir, m_state.LessonIndex, m_state.CurrentSoundName));
    m_services.player->play();
}

void StudyListPage::OnWordRowChosen()
{
    // showRow gives the first play, and the ticks that follow give the repeats. Starting the timer
    // anew restores the full interval, even if it was already running for another row.
    showRow(单词强化列表显示框->currentRow(), true);
    单词强化时钟->start(kWordTimerInterval);
    m_playRepeatCounter = kFirstRepeatCounter;
}

void StudyListPage::OnTextRowChosen()
{
    // The text list never has a blanked column, so there is nothing to reveal.
    showRow(全文强化列表显示框->currentRow(), false);
    单词强化时钟->start(kWordTimerInterval);
    m_playRepeatCounter = kFirstRepeatCounter;
}

void StudyListPage::OnWordTimerTick()
{
    // Until the recording has ended a tick does nothing, so one longer than the interval is not
    // cut off.
    if (m_services.player->state() != platform::MediaPlayer::Ended)
        return;
    if (m_state.PlayMode == 1) {
        // m_wordFollowRow already names the row to play next, so the end is recognised only after
        // the last recording has finished.
        if (isFollowReadingDone(m_wordFollowRow, m_listRecordCount))
            EnterWordPointReadMode();
        else
            WordFollowStep();
        return;
    }
    // With RepeatCount 3 and the counter at 3, one more replay raises the counter to 4; the ticks
    // after that pass without a sound.
    if (m_playRepeatCounter <= m_state.RepeatCount) {
        PlayWordSound();
        ++m_playRepeatCounter;
    }
}

void StudyListPage::StartWordFollowReading()
{
    showFollowDisplay(true);
    // Follow reading starts at the first row whatever row is selected. Row, counter and mode are
    // all set before the first step, which reads them or starts the timer that does.
    m_wordFollowRow = 0;
    m_playRepeatCounter = kFirstRepeatCounter;
    m_state.PlayMode = 1;
    WordFollowStep();
}

void StudyListPage::WordFollowStep()
{
    for (platform::ListView* list : {单词强化列表显示框, 全文强化列表显示框}) {
        // Both lists move along, whichever is visible. The silent call matters: a rowChosen signal
        // here would run the choice handlers, which play the row again and reset the counter.
        list->setCurrentRowSilently(m_wordFollowRow);
        list->scrollRowIntoView(m_wordFollowRow);
    }
    showRow(m_wordFollowRow, true);
    // The current row is already playing, so the two fields are now set for the next tick; whether
    // the row repeats or the next one begins is decided here.
    const FollowPosition next = afterFollowPlay({m_wordFollowRow, m_playRepeatCounter}, m_state.RepeatCount);
    m_wordFollowRow = next.row;
    m_playRepeatCounter = next.counter;
    // Restarting gives the new recording a whole interval before the player is first checked.
    单词强化时钟->start(kWordTimerInterval);
    focusVisibleList();
}

void StudyListPage::focusVisibleList()
{
    // The strip's radios keep their state while the strip is hidden, as in the recall modes.
    // checkedKind alone could then name the text list although the words are on display.
    const bool isTextList = !全文学习选项框->isHidden() && checkedKind() != StudyKind::Words;
    (isTextList ? 全文强化列表显示框 : 单词强化列表显示框)->setFocus();
}

// This serves the learner's click, a change of list and the natural end of follow reading.
// m_wordFollowRow may keep its old value, since StartWordFollowReading sets it to 0.
void StudyListPage::EnterWordPointReadMode()
{
    showFollowDisplay(false);
    单词强化时钟->stop();
    m_playRepeatCounter = kFirstRepeatCounter;
    m_services.player->stop();
    // With the mode at 0, later ticks repeat the chosen row instead of moving down the list.
    m_state.PlayMode = 0;
}

// The leading :: in the call is needed because this member hides the free function of the same
// name.
void StudyListPage::FillRepeatCountCombo()
{
    ::FillRepeatCountCombo(*朗读次数组合框);
}

int StudyListPage::currentRepeatCountChoice() const
{
    return repeatCountChoice(*朗读次数组合框);
}

void StudyListPage::resetRepeatCountChoice()
{
    // Before the choices are filled in there is no entry to select, and the combo box stays
    // without a current one.
    朗读次数组合框->setCurrentIndex(0);
}
