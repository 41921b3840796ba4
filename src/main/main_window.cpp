/*
 * Assembles the main window and carries the chosen lesson into it. The constructor builds the
 * frame first, since the page containers and the bar are its children, and ends with
 * OnMainWindowCreated, which sizes the window, fills m_state and opens the first page through
 * Navigate. A change of lesson repeats the last part: RefreshLessonFromSettings rereads the
 * settings file and navigates to the first item. The pages share one connection and one recordset,
 * which both ways out close before calling m_endProgram.
 */
#include "main/main_window.h"

#include "lesson/course_selection_window.h"
#include "main/navigation_table.h"
#include "platform/media_player.h"
#include "platform/settings_file.h"
#include "platform/shell.h"
#include "platform/ui/browser.h"
#include "platform/ui/click_guard.h"
#include "platform/ui/click_label.h"
#include "platform/ui/image_button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picture_box.h"
#include "quiz/quiz_page.h"
#include "study/sentence_follow_page.h"
#include "study/study_list_page.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace {

constexpr int kFrameWidth = 882;
constexpr int kFrameHeight = 684;
// In the frame's coordinates: 179 + 696 = 875 and 123 + 525 = 648 keep a page inside 882 x 684,
// and the bar ends at 8 + 164 = 172, just left of it.
const QRect kPageRect(179, 123, 696, 525);
// Name and index are read separately, each with its own fallback, so these two must denote the
// same lesson: the name goes into the title, the index into file paths.
const QString kDefaultLessonName = "Lesson1  家庭问候";
const QString kDefaultLessonIndex = "Lesson1";

// The companion's name as the course ships it; the shell finds the host's file for it.
const QString kCompanionProgramFile = "Tallowby.exe";

// `face` is the stem of three resource pictures: "button_exit" needs button_exit.png,
// button_exit_hover.png and button_exit_pressed.png. `place` is relative to `parent`, which owns
// the button.
platform::ImageButton* makeButton(QWidget* parent, const char* name, const QRect& place, const QString& face,
                                  const QString& toolTip)
{
    auto* button = new platform::ImageButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    button->setImages(QPixmap(":/design/" + face + ".png"), QPixmap(":/design/" + face + "_hover.png"),
                      QPixmap(":/design/" + face + "_pressed.png"));
    button->setToolTip(toolTip);
    return button;
}

// The page containers all get the same rectangle and lie on top of each other, so
// resetForNavigation hides every one before a page is shown.
platform::PictureBox* makePageContainer(QWidget* parent, const char* name)
{
    auto* container = new platform::PictureBox(parent);
    container->setObjectName(QString::fromUtf8(name));
    container->setGeometry(kPageRect);
    container->setPicture(QPixmap(":/design/page_background.png"));
    return container;
}

} // namespace

int centredOrigin(int outer, int inner)
{
    // Halving as doubles keeps the half of an odd size until the cast: 801 and 882 give 400.5 -
    // 441 = -40.5, cut to -40, where integer halves would give -41.
    return static_cast<int>(outer / 2.0 - inner / 2.0);
}

MainWindow::MainWindow(ProgramState& state, const Services& services, std::function<void(int)> endProgram,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_state(state), m_services(services),
      m_endProgram(std::move(endProgram))
{
    // Calling an empty std::function throws, hence the default. QCoreApplication::exit only asks
    // the event loop to end and then returns, so the window still exists after the call.
    if (!m_endProgram)
        m_endProgram = [](int code) { QCoreApplication::exit(code); };
    setObjectName("MainWindow");
    // Dialogs and message boxes close over this window, and pages change under
    // the pointer: a double click must not act through them.
    platform::installClickGuard();
    setWindowTitle("Corvanta");
    setWindowIcon(QIcon(":/design/app_icon.png"));
    // OnMainWindowCreated replaces this size with one taken from the screen; it remains if there
    // is no primary screen. The window is still hidden, so Qt holds back the resize event, whose
    // handler needs 主容器 to exist.
    setGeometry(50, 50, 1100, 700);
    QPalette desk = palette();
    desk.setColor(QPalette::Window, QColor("#16383b"));
    setPalette(desk);
    setAutoFillBackground(true);

    buildFrame();
    buildPages();
    buildNavigationBar();
    OnMainWindowCreated();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildFrame()
{
    主容器 = new platform::PictureBox(this);
    主容器->setObjectName("主容器");
    主容器->setGeometry(0, 0, kFrameWidth, kFrameHeight);
    主容器->setPicture(QPixmap(":/design/frame.png"));

    最小化按钮 = makeButton(主容器, "最小化按钮", {816, 9, 26, 18}, "button_minimise", "最小化");
    退出软件按钮 = makeButton(主容器, "退出软件按钮", {848, 9, 26, 18}, "button_exit", "退出");
    课程选择按钮 = makeButton(主容器, "课程选择按钮", {8, 92, 100, 28}, "button_course", "选择课程");
    Tallowby按钮 =
        makeButton(主容器, "Tallowby按钮", {744, 92, 126, 28}, "button_tallowby", "切换到 Tallowby");
    // The frame's buttons carry their own click, which they play when pressed.
    // Exit and hand-over end the program: their click starts no sound output.
    using Output = platform::ImageButton::SoundOutput;
    for (auto [button, output] : {std::pair{最小化按钮, Output::MayStart}, {退出软件按钮, Output::MustBeRunning},
                                  {课程选择按钮, Output::MayStart}, {Tallowby按钮, Output::MustBeRunning}})
        button->setPressSound(m_services.effects, m_services.dir.path("\\效果\\click.wav"), output);
    课程选择按钮->setText("课程选择");
    Tallowby按钮->setText("Tallowby");
    for (platform::ImageButton* button : {课程选择按钮, Tallowby按钮}) {
        QPalette light = button->palette();
        light.setColor(QPalette::ButtonText, QColor("#fbf6ea"));
        button->setPalette(light);
        QFont font = button->font();
        font.setPixelSize(13);
        font.setBold(true);
        button->setFont(font);
    }

    课程显示标签 = new platform::ClickLabel(主容器);
    课程显示标签->setObjectName("课程显示标签");
    课程显示标签->setGeometry(336, 98, 304, 16);
    课程显示标签->setTransparent(true);
    课程显示标签->setTextFormat(Qt::PlainText);
    QFont titleFont;
    titleFont.setFamilies({"新宋体", "NSimSun", "Noto Serif CJK SC", "Noto Sans CJK SC"});
    titleFont.setPixelSize(14);
    课程显示标签->setFont(titleFont);
    QPalette ink = 课程显示标签->palette();
    ink.setColor(QPalette::WindowText, QColor("#1d3336"));
    课程显示标签->setPalette(ink);
    课程显示标签->setAlignment(Qt::AlignCenter);

    connect(最小化按钮, &QAbstractButton::clicked, this, &MainWindow::OnMinimiseClick);
    connect(退出软件按钮, &QAbstractButton::clicked, this, &MainWindow::ExitProgram);
    connect(Tallowby按钮, &QAbstractButton::clicked, this, &MainWindow::SwitchToOtherProgram);
    // The callback carries no lesson: the choice must already be in the settings file when it
    // runs, because RefreshLessonFromSettings reads it from there.
    connect(课程选择按钮, &QAbstractButton::clicked, this,
            [this] { OpenCourseWindow(this, m_state, m_services, [this] { RefreshLessonFromSettings(); }); });
}

void MainWindow::buildPages()
{
    单词强化容器 = makePageContainer(主容器, "单词强化容器");
    // This page and the sentence page fill the same container, and navigateStudy shows one of them
    // at a time. All three pages are given the same recordset; opening a query closes the previous
    // one, so rows loaded for one page are gone once another has loaded.
    单词强化显示框 = new StudyListPage(m_state, m_services, 数据库连接1, 记录集1, 单词强化容器);
    单词强化显示框->setGeometry(0, 0, kPageRect.width(), kPageRect.height());
    句子跟读容器 = new SentenceFollowPage(m_state, m_services, 数据库连接1, 记录集1, 单词强化容器);
    句子跟读容器->setGeometry(0, 0, kPageRect.width(), kPageRect.height());
    句子跟读容器->hide();

    课文学习容器 = makePageContainer(主容器, "课文学习容器");
    练习容器 = new QuizPage(m_state, m_services, 数据库连接1, 记录集1, 课文学习容器);
    练习容器->setGeometry(0, 0, kPageRect.width(), kPageRect.height());
    练习容器->hide();

    入门基础容器 = makePageContainer(主容器, "入门基础容器");

    本课知识容器 = makePageContainer(主容器, "本课知识容器");
    swf播放器 = new platform::Browser(m_services.runtimeDir, 本课知识容器);
    swf播放器->setObjectName("swf播放器");
    swf播放器->setGeometry(5, 7, 683, 510);
    // The browser is first shown with the first lesson-knowledge page, long
    // after the window; its window is made ready for it now.
    swf播放器->prepareWindow();

    // The window's never-shown panel of the pages' non-visual controls.
    图片框1 = new platform::PictureBox(this);
    图片框1->setObjectName("图片框1");
    图片框1->setGeometry(920, 256, 560, 360);
    图片框1->hide();
    // Moving the group to the hidden panel keeps it out of sight while its page is shown. From
    // then on a findChild on the page no longer reaches the group or the controls inside it.
    if (auto* sentenceGroup = 句子跟读容器->findChild<QWidget*>("分组框1", Qt::FindDirectChildrenOnly))
        sentenceGroup->setParent(图片框1);
}

void MainWindow::buildNavigationBar()
{
    // Icons follow the bar's order of groups and items.
    static const QList<QStringList> icons = {
        {"study_full", "study_follow", "recall_word", "recall_reading", "recall_chinese"},
        {"quiz_listen", "quiz_japanese", "quiz_chinese"},
        {"knowledge_flash", "knowledge_grammar", "knowledge_expressions", "knowledge_column"},
        {"intro_writing", "intro_sounds", "intro_pitch", "intro_attention", "intro_practice"},
    };
    主菜单 = new platform::NavigationBar(主容器);
    主菜单->setObjectName("主菜单");
    主菜单->setGeometry(8, 127, 164, 520);
    // The icon table must match these groups in shape, at present 5, 3, 4 and 5 items, because it
    // is indexed with the same numbers and without a range check.
    const auto& groups = navigation::groups();
    for (int group = 0; group < groups.size(); ++group) {
        主菜单->addGroup(groups[group].caption);
        for (int item = 0; item < groups[group].items.size(); ++item)
            主菜单->addItem(group, groups[group].items[item],
                            QIcon(":/design/nav/" + icons[group][item] + ".png"));
    }
    connect(主菜单, &platform::NavigationBar::itemChosen, this, &MainWindow::Navigate);
}

void MainWindow::OnMainWindowCreated()
{
    move(0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize screenSize = screen->geometry().size();
        // A 1920 x 1080 screen gives a window of 1920 x 1050, which puts the frame at 960 - 441 =
        // 519 and 525 - 342 = 183.
        resize(screenSize.width(), screenSize.height() - 30);
    }
    // A hidden window gets its size-changed event only when shown; the frame must
    // be centred already now.
    if (!isVisible())
        CenterMainContainer();
    m_state.RedoWrongOnly = 0;
    // The combo is filled before its choice is read, and m_state is complete before Navigate,
    // which loads the first page at once.
    单词强化显示框->FillRepeatCountCombo();
    m_state.RepeatCount = 单词强化显示框->currentRepeatCountChoice();
    readLessonFromSettings();
    Navigate(0, 0);
    主菜单->setSelectedGroup(0);
    主菜单->setSelectedItem(0);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    CenterMainContainer();
}

void MainWindow::CenterMainContainer()
{
    主容器->move(centredOrigin(width(), 主容器->width()), centredOrigin(height(), 主容器->height()));
}

QString MainWindow::settingsPath() const
{
    return m_services.dir.path("\\setting\\setting.ini");
}

void MainWindow::readLessonFromSettings()
{
    const platform::SettingsFile settings(settingsPath());
    m_state.LessonName = settings.read("课程选择", "课程名称", kDefaultLessonName);
    m_state.LessonIndex = settings.read("课程选择", "课程索引", kDefaultLessonIndex);
    课程显示标签->setText(m_state.LessonName);
}

void MainWindow::RefreshLessonFromSettings()
{
    m_state.RepeatCount = 1;
    // The repeat choice shows the count now in force rather than the one chosen for the old lesson.
    单词强化显示框->resetRepeatCountChoice();
    readLessonFromSettings();
    // Called even if the bar already stands on the first item, since this call is what reloads the
    // lists for the new lesson.
    Navigate(0, 0);
    主菜单->setSelectedGroup(0);
    主菜单->setSelectedItem(0);
}

void MainWindow::OnMinimiseClick()
{
    // Adding the flag to the present state, rather than replacing it, keeps a maximised or
    // full-screen state for the restore.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::ExitProgram()
{
    // The recordset holds its own shared pointer to the database, so closing the connection alone
    // would leave the database open. Field changes not yet stored with update() are dropped here.
    记录集1.close();
    数据库连接1.close();
    m_endProgram(0);
}

void MainWindow::SwitchToOtherProgram()
{
    // The companion is started from our own folder by its full name; whether it
    // starts or not, this program ends.
    m_services.shell->startProgram(m_services.dir.root(), kCompanionProgramFile);
    记录集1.close();
    数据库连接1.close();
    m_endProgram(0);
}
