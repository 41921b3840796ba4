#include "intro/intro_lessons_window.h"

#include "intro/intro_topics.h"
#include "lesson/drawn_look.h"
#include "lesson/form_look.h"
#include "platform/settings_file.h"
#include "platform/ui/browser.h"
#include "platform/ui/frameless_window.h"
#include "platform/ui/image_button.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/window_caption.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>

namespace {

constexpr QSize kWindowSize(850, 680);
constexpr QRect kHintPlace(184, 8, 384, 16);
constexpr QRect kCloseButtonPlace(820, 5, 26, 18);
constexpr QRect kBrowserPlace(13, 61, 825, 600);
constexpr QRect kTopicPanelPlace(16, 30, 640, 28);
// The teal band above the browser, with the hint and the topic's radios on it.
constexpr QRect kHeaderPlace(0, 0, kWindowSize.width(), kBrowserPlace.top() - 2);

// The pages are played by the program's own Flash player, so the hint says so
// rather than sending the learner off to install one.
const QString kHint = QStringLiteral("提示：本窗口的flash页面由软件内置的播放器播放，无需另行安装");

QFont courseFont(int pixelSize)
{
    QFont font = form_look::songFont(QFont());
    font.setPixelSize(pixelSize);
    return font;
}

QPixmap drawBackground()
{
    using namespace drawn_look;
    QPixmap picture(kWindowSize);
    picture.fill(kPaper);
    QPainter painter(&picture);
    painter.fillRect(kHeaderPlace, kTeal);
    painter.setPen(QPen(kInk, 1));
    painter.drawRect(kBrowserPlace.adjusted(-1, -1, 0, 0));
    painter.drawRect(QRect(QPoint(0, 0), kWindowSize).adjusted(0, 0, -1, -1));
    return picture;
}

QPixmap drawTopicStrip()
{
    using namespace drawn_look;
    QPixmap picture(kTopicPanelPlace.size());
    picture.fill(kTeal);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(kPaperDeep);
    painter.drawRoundedRect(QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    return picture;
}

} // namespace

IntroLessonsWindow::IntroLessonsWindow(ProgramState& state, const Services& services, QWidget* parent,
                                       const QString& unsavedTopic)
    : QDialog(parent), m_state(state), m_services(services), m_unsavedTopic(unsavedTopic)
{
    setObjectName("IntroLessonsWindow");
    // Empty in the taskbar too, never the program's name.
    platform::setCaption(*this, QString());
    setFixedSize(kWindowSize);
    setModal(true);
    createControls();
    platform::makeFrameless(*this, *图片框1, kHeaderPlace);
    connect(退出软件按钮, &QAbstractButton::clicked, this, &IntroLessonsWindow::CloseIntroWindow);
    OnIntroWindowCreated();
    // Before the window exists on screen, so that it is made once and stays modal.
    swf播放器->startEngine();
}

IntroLessonsWindow::~IntroLessonsWindow() = default;

void IntroLessonsWindow::createControls()
{
    图片框1 = new platform::PictureBox(this);
    图片框1->setObjectName("图片框1");
    图片框1->setGeometry(QRect(QPoint(0, 0), kWindowSize));
    图片框1->setPicture(drawBackground());

    透明标签1 = new QLabel(kHint, 图片框1);
    透明标签1->setObjectName("透明标签1");
    透明标签1->setGeometry(kHintPlace);
    透明标签1->setTextFormat(Qt::PlainText);
    透明标签1->setFont(courseFont(12));
    QPalette light = 透明标签1->palette();
    light.setColor(QPalette::WindowText, drawn_look::kPaper);
    透明标签1->setPalette(light);

    退出软件按钮 = new platform::ImageButton(图片框1);
    退出软件按钮->setObjectName("退出软件按钮");
    退出软件按钮->setGeometry(kCloseButtonPlace);
    drawn_look::setButtonImages(*退出软件按钮, "×");
    退出软件按钮->setToolTip("关闭");

    swf播放器 = new platform::Browser(m_services.runtimeDir, 图片框1);
    swf播放器->setObjectName("swf播放器");
    swf播放器->setGeometry(kBrowserPlace);

    // Raised from last to first, so that the form's first panel lies on top.
    for (int index = 0; index < intro::topicPanels().size(); ++index)
        topicPanels << createTopicPanel(index);
    for (auto it = topicPanels.crbegin(); it != topicPanels.crend(); ++it)
        (*it)->raise();
}

platform::PictureBox* IntroLessonsWindow::createTopicPanel(int index)
{
    const intro::TopicPanel& spec = intro::topicPanels()[index];
    auto* panel = new platform::PictureBox(图片框1);
    panel->setObjectName(spec.panel);
    panel->setGeometry(kTopicPanelPlace);
    panel->setPicture(drawTopicStrip());
    panel->hide();

    int left = 10;
    for (const intro::SubTopic& subTopic : spec.subTopics) {
        auto* radio = new QRadioButton(subTopic.caption, panel);
        radio->setObjectName(subTopic.radio);
        radio->setFont(courseFont(13));
        const int width = radio->sizeHint().width();
        radio->setGeometry(left, 5, width, 18);
        left += width + 14;
        // Also on a click of the radio that is already checked: the page starts again.
        connect(radio, &QAbstractButton::clicked, this,
                [this, page = subTopic.page] { ShowIntroFlashPage(page); });
    }
    if (auto* first = panel->findChild<QRadioButton*>(spec.subTopics.first().radio))
        first->setChecked(true);
    return panel;
}

void IntroLessonsWindow::OnIntroWindowCreated()
{
    const platform::SettingsFile settings(m_services.dir.path("\\setting\\setting.ini"));
    m_state.IntroTopic = m_unsavedTopic.isEmpty()
                             ? settings.read("入门基础", "当前选项", intro::kDefaultTopic)
                             : m_unsavedTopic;
    const int panel = intro::panelForTopic(m_state.IntroTopic);
    if (panel >= 0) {
        topicPanels[panel]->show();
        m_state.FlashPagePath = intro::topicPanels()[panel].subTopics.first().page;
    }
    // With no topic the page shown last, here or on a lesson-knowledge page, comes back.
    navigateTo(m_state.FlashPagePath);
}

void IntroLessonsWindow::ShowIntroFlashPage(const QString& page)
{
    m_state.FlashPagePath = page;
    navigateTo(m_state.FlashPagePath);
}

void IntroLessonsWindow::CloseIntroWindow()
{
    reject();
}

void IntroLessonsWindow::keyPressEvent(QKeyEvent* event)
{
    // The window ends through its close button, or the desktop's own close
    // (a taskbar's, a window manager's key), only. Escape, pressed on the
    // window or coming back unused from a Flash page (whose exercises take
    // keys), would otherwise end it as a dialog's cancel.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void IntroLessonsWindow::navigateTo(const QString& page)
{
    swf播放器->navigate(m_services.dir.path(page));
}

void OpenIntroLessonsWindow(QWidget* parent, ProgramState& state, const Services& services,
                            const QString& unsavedTopic)
{
    // Guarded: a window destroyed while its loop ran (with its parent) is not deleted twice.
    QPointer<IntroLessonsWindow> window = new IntroLessonsWindow(state, services, parent, unsavedTopic);
    window->exec();
    delete window.data();
}
