#include "compact/compact_reader_window.h"

#include "lesson/choice_saving.h"
#include "lesson/course_selection_window.h"
#include "lesson/form_look.h"
#include "lesson/repeat_count.h"
#include "platform/media_player.h"
#include "platform/settings_file.h"
#include "platform/shell.h"
#include "platform/sound_effects.h"
#include "platform/ui/click_guard.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/window_caption.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace {

const char* const kBasicText = "基本课文";
const char* const kWords = "单词";
const char* const kMainProgramFile = "Corvanta.exe";

QLabel* makeTextLabel(QWidget* parent, const char* name, const QRect& place, const QColor& ink)
{
    auto* label = new QLabel("标签", parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = form_look::songFont(QFont());
    font.setPixelSize(16);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::Window, QColor(229, 243, 255));
    label->setPalette(colours);
    label->setAutoFillBackground(true);
    return label;
}

} // namespace

CompactReaderWindow::CompactReaderWindow(CompactState& state, const Services& services,
                                         std::function<void(int)> endProgram, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_state(state), m_services(services),
      m_endProgram(std::move(endProgram))
{
    if (!m_endProgram)
        m_endProgram = [](int code) { QCoreApplication::exit(code); };
    setObjectName("CompactReaderWindow");
    // The course dialog closes over the strip: a double click on its OK must
    // not reach what lies behind.
    platform::installClickGuard();
    platform::setCaption(*this, QString());
    setWindowIcon(QIcon(":/design/tallowby_icon.png"));
    // The strip fills the window below its title bar, which the learner moves it by.
    setGeometry(50, 50, 629, 80);
    setFixedSize(629, 80);

    createControls();
    createHiddenControls();
    createMenu();
    OnCompactReaderWindowCreated();
}

CompactReaderWindow::~CompactReaderWindow() = default;

void CompactReaderWindow::createControls()
{
    Tallowby图片框 = new platform::PictureBox(this);
    Tallowby图片框->setObjectName("Tallowby图片框");
    Tallowby图片框->setGeometry(0, 0, 629, 80);
    Tallowby图片框->setPicture(QPixmap(":/design/tallowby_strip.png"));
    // The labels and the repeat choice's caption leave a press to the strip
    // beneath them, so a right button press anywhere on it reaches this filter.
    Tallowby图片框->installEventFilter(this);

    日文显示标签 = makeTextLabel(Tallowby图片框, "日文显示标签", {72, 8, 540, 32}, QColor(235, 101, 30));
    中文显示标签 = makeTextLabel(Tallowby图片框, "中文显示标签", {72, 40, 540, 32}, QColor(0, 78, 126));

    朗读进度标签1 = new QLabel("重复次数", Tallowby图片框);
    朗读进度标签1->setObjectName("朗读进度标签1");
    朗读进度标签1->setGeometry(16, 40, 48, 16);
    朗读进度标签1->setTextFormat(Qt::PlainText);
    QFont small = 朗读进度标签1->font();
    small.setPixelSize(11);
    朗读进度标签1->setFont(small);
    QPalette light = 朗读进度标签1->palette();
    light.setColor(QPalette::WindowText, QColor("#f4efe4"));
    朗读进度标签1->setPalette(light);

    朗读次数组合框 = new QComboBox(Tallowby图片框);
    朗读次数组合框->setObjectName("朗读次数组合框");
    朗读次数组合框->setGeometry(16, 56, 48, 20);
    bindRepeatCountChoice(*朗读次数组合框, m_state.RepeatCount);
}

void CompactReaderWindow::createHiddenControls()
{
    分组框1 = new QGroupBox(this);
    分组框1->setObjectName("分组框1");
    分组框1->setGeometry(136, 8, 448, 144);
    分组框1->hide();
    分组框2 = new QGroupBox("逐句跟读", 分组框1);
    分组框2->setObjectName("分组框2");
    分组框2->setGeometry(8, 8, 432, 128);
    逐句跟读顺序列表框 = new platform::ListView(分组框2);
    逐句跟读顺序列表框->setObjectName("逐句跟读顺序列表框");
    逐句跟读顺序列表框->setGeometry(8, 20, 416, 100);
    逐句跟读顺序列表框->addColumn("顺序对照表", 120);
    逐句跟读自动下一题时钟 = new QTimer(分组框2);
    逐句跟读自动下一题时钟->setObjectName("逐句跟读自动下一题时钟");
    connect(逐句跟读自动下一题时钟, &QTimer::timeout, this, [this] { OnPollTimerTick(); });
}

void CompactReaderWindow::createMenu()
{
    Tallowby = new QMenu(this);
    Tallowby->setObjectName("Tallowby");
    auto item = [](QMenu* menu, const char* name, void (CompactReaderWindow::*handler)(),
                   CompactReaderWindow* window, bool isCheckable = false, bool isChecked = false) {
        QAction* action = menu->addAction(QString::fromUtf8(name));
        action->setObjectName(QString::fromUtf8(name));
        action->setCheckable(isCheckable);
        action->setChecked(isChecked);
        QObject::connect(action, &QAction::triggered, window, [action, handler, window] {
            // Qt flips a check mark when its item is chosen; here every mark is
            // the handler's to set, so the flip is taken back first.
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            (window->*handler)();
        });
        return action;
    };
    auto submenu = [this](const char* name) {
        QMenu* menu = Tallowby->addMenu(QString::fromUtf8(name));
        menu->setObjectName(QString::fromUtf8(name));
        return menu;
    };

    开始朗读 = item(Tallowby, "开始朗读", &CompactReaderWindow::OnStartReadingMenu, this);
    暂停朗读 = item(Tallowby, "暂停朗读", &CompactReaderWindow::OnPauseReadingMenu, this);
    重新开始 = item(Tallowby, "重新开始", &CompactReaderWindow::OnRestartMenu, this);
    Tallowby->addSeparator();
    学习主题 = submenu("学习主题");
    课文句子 = item(学习主题, "课文句子", &CompactReaderWindow::OnLessonSentencesMenu, this, true, true);
    课文单词 = item(学习主题, "课文单词", &CompactReaderWindow::OnLessonWordsMenu, this, true, false);
    显示主题 = submenu("显示主题");
    仅显示日文 = item(显示主题, "仅显示日文", &CompactReaderWindow::OnJapaneseOnlyMenu, this, true, false);
    仅显示中文 = item(显示主题, "仅显示中文", &CompactReaderWindow::OnChineseOnlyMenu, this, true, false);
    显示中日文 = item(显示主题, "显示中日文", &CompactReaderWindow::OnJapaneseChineseMenu, this, true, true);
    选择课程 = item(Tallowby, "选择课程", &CompactReaderWindow::OpenCourseWindow, this);
    Tallowby->addSeparator();
    总在最前面 = item(Tallowby, "总在最前面", &CompactReaderWindow::OnAlwaysOnTopMenu, this, true, true);
    Tallowby->addSeparator();
    返回主窗口 = item(Tallowby, "返回主窗口", &CompactReaderWindow::SwitchToOtherProgram, this);
    退出软件 = item(Tallowby, "退出软件", &CompactReaderWindow::ExitProgram, this);
}

void CompactReaderWindow::OnCompactReaderWindowCreated()
{
    move(0, 0);
    m_state.LessonIndex = platform::SettingsFile(m_services.dir.path("\\setting\\setting.ini"))
                              .read("课程选择", "课程索引", "Lesson1");
    m_state.StudyTheme = kBasicText;
    FillRepeatCountCombo(*朗读次数组合框);
    m_state.RepeatCount = repeatCountChoice(*朗读次数组合框);
    LoadStudySet();
}

void CompactReaderWindow::LoadStudySet()
{
    // A tick due for the set being replaced must not step the new one.
    逐句跟读自动下一题时钟->stop();
    m_state.StudySetId = m_state.LessonIndex + m_state.StudyTheme;
    数据库连接1.open(m_services.dir.path("\\pic\\lianxi\\dc.bmp"));
    记录集1.open({"study", {{"id", m_state.StudySetId}}});
    m_state.ItemCount = 记录集1.recordCount();
    逐句跟读顺序列表框->deleteAllRows();
    for (记录集1.moveFirst(); !记录集1.isEof(); 记录集1.moveNext())
        逐句跟读顺序列表框->setCell(逐句跟读顺序列表框->insertRow(), 0, 记录集1.field("biaoshi"));
    m_state.ItemIndex = 0;
    if (m_state.ItemCount == 0) {
        日文显示标签->clear();
        中文显示标签->clear();
        m_state.CurrentSoundName.clear();
    } else {
        LoadCurrentItem();
    }
    m_state.PlayRepeatCounter = 2;
}

void CompactReaderWindow::LoadCurrentItem()
{
    m_state.ItemKey = 逐句跟读顺序列表框->cell(m_state.ItemIndex, 0);
    记录集1.open({"study", {{"biaoshi", m_state.ItemKey}}});
    记录集1.moveFirst();
    const bool isFound = !记录集1.isEof();
    auto field = [&](const char* name) { return isFound ? 记录集1.field(name) : QString(); };
    日文显示标签->setText(field("jp"));
    中文显示标签->setText(field("cn"));
    m_state.CurrentSoundName = field("sound");
    记录集1.close();
    PlayCurrentSound();
}

void CompactReaderWindow::PlayCurrentSound()
{
    m_services.player->open(
        m_services.dir.path("\\music\\" + m_state.LessonIndex + "\\" + m_state.CurrentSoundName + ".mp3"));
    m_services.player->play();
    逐句跟读自动下一题时钟->start(kPollIntervalMs);
}

void CompactReaderWindow::OnPollTimerTick()
{
    if (m_services.player->state() == platform::MediaPlayer::Ended)
        StepReading();
}

void CompactReaderWindow::StepReading()
{
    if (m_state.ItemCount == 0) {
        逐句跟读自动下一题时钟->stop();
        return;
    }
    if (m_state.PlayRepeatCounter <= m_state.RepeatCount) {
        LoadCurrentItem();
        ++m_state.PlayRepeatCounter;
    } else if (m_state.ItemIndex < m_state.ItemCount - 1) {
        ++m_state.ItemIndex;
        LoadCurrentItem();
        m_state.PlayRepeatCounter = 2;
    } else {
        // The last item has had its plays; it stays shown.
        m_state.PlayRepeatCounter = 2;
        逐句跟读自动下一题时钟->stop();
    }
}

bool CompactReaderWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Tallowby图片框 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        OnBackgroundRightClick(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CompactReaderWindow::OnBackgroundRightClick(const QPoint& pointer)
{
    // Modal: reading goes on in the menu's own loop.
    Tallowby->exec(pointer);
}

void CompactReaderWindow::OnStartReadingMenu()
{
    PlayCurrentSound();
    逐句跟读自动下一题时钟->start(kPollIntervalMs);
}

void CompactReaderWindow::OnPauseReadingMenu()
{
    逐句跟读自动下一题时钟->stop();
    m_services.player->stop();
}

void CompactReaderWindow::OnRestartMenu()
{
    LoadStudySet();
}

void CompactReaderWindow::setTheme(bool isSentences)
{
    课文句子->setChecked(isSentences);
    课文单词->setChecked(!isSentences);
    m_state.StudyTheme = isSentences ? kBasicText : kWords;
    LoadStudySet();
}

void CompactReaderWindow::OnLessonSentencesMenu()
{
    setTheme(true);
}

void CompactReaderWindow::OnLessonWordsMenu()
{
    setTheme(false);
}

void CompactReaderWindow::setDisplay(QAction* chosen)
{
    for (QAction* action : {仅显示日文, 仅显示中文, 显示中日文})
        action->setChecked(action == chosen);
    // Hidden labels keep their places and go on being updated.
    日文显示标签->setVisible(chosen != 仅显示中文);
    中文显示标签->setVisible(chosen != 仅显示日文);
}

void CompactReaderWindow::OnJapaneseOnlyMenu()
{
    setDisplay(仅显示日文);
}

void CompactReaderWindow::OnChineseOnlyMenu()
{
    setDisplay(仅显示中文);
}

void CompactReaderWindow::OnJapaneseChineseMenu()
{
    setDisplay(显示中日文);
}

void CompactReaderWindow::OnAlwaysOnTopMenu()
{
    const bool isOnTop = !总在最前面->isChecked();
    总在最前面->setChecked(isOnTop);
    // A new flag takes a shown window off the screen; it comes back where it was.
    const QPoint place = pos();
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, isOnTop);
    move(place);
    if (wasVisible)
        show();
}

void CompactReaderWindow::OpenCourseWindow()
{
    CourseWindowHandlers handlers;
    handlers.created = [this](CourseSelectionWindow& window) {
        window.setButtonClicks(m_services.effects, m_services.dir.path("\\效果\\click.wav"));
        // This program keeps no lesson title: the dialog shows the stored lesson,
        // title and index together, so that OK before a choice stores a pair.
        const platform::SettingsFile settings(m_services.dir.path("\\setting\\setting.ini"));
        window.setChosen(settings.read("课程选择", "课程名称", "Lesson1  家庭问候"),
                         settings.read("课程选择", "课程索引", "Lesson1"));
        window.FillCourseList();
    };
    handlers.ok = [this](CourseSelectionWindow& window) {
        // A choice the settings file refuses is still read aloud now, as a
        // stored one would be; the learner is told it will not last.
        tellChoiceNotSaved(*m_services.messages, &window, window.storeChoice(),
                           UnsavedChoice::LessonReadThisTime);
        m_state.LessonIndex = window.chosenIndex();
        LoadStudySet();
        window.accept();
    };
    openCourseWindow(this, m_services.dir, nullptr, "课程选择", handlers);
}

void CompactReaderWindow::SwitchToOtherProgram()
{
    // The main program is started from our own folder by its full name; whether
    // it starts or not, this program ends at once.
    m_services.shell->startProgram(m_services.dir.root(), kMainProgramFile);
    m_endProgram(0);
}

void CompactReaderWindow::closeDatabase()
{
    记录集1.close();
    数据库连接1.close();
}

void CompactReaderWindow::ExitProgram()
{
    // The program ends at once: the click sounds through an output that runs
    // already, but starts none that the end would cut off half-made.
    m_services.effects->playIfReady(m_services.dir.path("\\效果\\click.wav"));
    closeDatabase();
    m_endProgram(0);
}

void CompactReaderWindow::closeEvent(QCloseEvent* event)
{
    // Closing by the title bar ends the program like 退出软件, without its click.
    closeDatabase();
    event->accept();
    m_endProgram(0);
}
