/*
 * Builds and runs the modal dialog in which a lesson is picked from a list. A row choice copies
 * title and index into two labels, and whatever those labels hold when OK is pressed is the
 * choice. openCourseWindow is the frame shared by its callers: it creates the dialog, lets the
 * created handler fill it, runs it and deletes it. OpenCourseWindow supplies handlers that start
 * from the current lesson and, on OK, store the choice, refresh the lesson and report a failed
 * write.
 */
#include "lesson/course_selection_window.h"

#include "lesson/choice_saving.h"
#include "lesson/drawn_look.h"
#include "lesson/form_look.h"
#include "platform/settings_file.h"
#include "platform/ui/frameless_window.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/window_caption.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kHeaderHeight = 48;

QPixmap drawBackground(QSize size)
{
    return drawn_look::dialogBackground(size, QStringLiteral("课程选择"), kHeaderHeight, 20);
}

} // namespace

CourseSelectionWindow::CourseSelectionWindow(const platform::ProgramDir& dir, QString* sqlText,
                                             QWidget* parent)
    : QDialog(parent), m_dir(dir), m_sqlText(sqlText), 记录集1(&数据库连接1)
{
    setObjectName("CourseSelectionWindow");
    setFixedSize(350, 467);
    setModal(true);
    createControls();
    platform::makeFrameless(*this, *课程选择图片框, QRect(0, 0, width(), kHeaderHeight));
    // 确定按钮 is not connected here: openCourseWindow ties it to the caller's ok handler, so a dialog
    // created directly has an OK button that does nothing.
    connect(课程列表框, &platform::ListView::rowChosen, this, [this] { OnCourseRowChosen(); });
    connect(取消按钮, &QAbstractButton::clicked, this, [this] { CloseCourseWindow(); });
    connect(退出软件按钮, &QAbstractButton::clicked, this, [this] { CloseCourseWindow(); });
}

void CourseSelectionWindow::createControls()
{
    课程选择图片框 = new platform::PictureBox(this);
    课程选择图片框->setObjectName("课程选择图片框");
    课程选择图片框->setGeometry(0, 0, 350, 467);
    // Needs the geometry set above, since the background is drawn at the box's current size.
    课程选择图片框->setPicture(drawBackground(课程选择图片框->size()));

    标签1 = new QLabel("选定课程：", 课程选择图片框);
    标签1->setObjectName("标签1");
    标签1->setGeometry(24, 64, 64, 24);

    课程标签 = new QLabel(课程选择图片框);
    课程标签->setObjectName("课程标签");
    课程标签->setGeometry(96, 64, 240, 24);
    课程标签->setTextFormat(Qt::PlainText);

    课程列表框 = new platform::ListView(课程选择图片框);
    课程列表框->setObjectName("课程列表框");
    课程列表框->setGeometry(16, 96, 312, 328);
    课程列表框->setFont(form_look::songFont(课程列表框->font()));
    // The index column is 1 px wide so that the learner sees only the titles.
    课程列表框->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two columns add up to 313 px in a list 312 px wide, one more than fits, hence the scroll
    // bar policy above.
    课程列表框->addColumn("列表", 312);
    课程列表框->addColumn("kb", 1);

    确定按钮 = new platform::ImageButton(课程选择图片框);
    确定按钮->setObjectName("确定按钮");
    确定按钮->setGeometry(168, 432, 70, 24);
    drawn_look::setButtonImages(*确定按钮, "确定");

    取消按钮 = new platform::ImageButton(课程选择图片框);
    取消按钮->setObjectName("取消按钮");
    取消按钮->setGeometry(256, 432, 70, 24);
    drawn_look::setButtonImages(*取消按钮, "取消");

    退出软件按钮 = new platform::ImageButton(课程选择图片框);
    退出软件按钮->setObjectName("退出软件按钮");
    退出软件按钮->setGeometry(312, 6, 26, 18);
    drawn_look::setButtonImages(*退出软件按钮, "×");

    图片框1 = new platform::PictureBox(课程选择图片框);
    图片框1->setObjectName("图片框1");
    图片框1->setGeometry(152, 168, 160, 120);
    // Hiding the box also hides kb标签 inside it, which still keeps the index as its text.
    图片框1->hide();
    kb标签 = new QLabel(图片框1);
    kb标签->setObjectName("kb标签");
    kb标签->setTextFormat(Qt::PlainText);
}

void CourseSelectionWindow::FillCourseList()
{
    数据库连接1.open(m_dir.path("\\pic\\lianxi\\dc.bmp"));
    const platform::Query query{"kecheng", {}};
    // Set before the query is opened, so the slot holds the text even if opening fails.
    if (m_sqlText != nullptr)
        *m_sqlText = query.text();
    记录集1.open(query);
    // Rows are added without clearing the list, so this is meant to run once per dialog; a second
    // call would list the lessons twice.
    for (记录集1.moveFirst(); !记录集1.isEof(); 记录集1.moveNext()) {
        const int row = 课程列表框->insertRow();
        课程列表框->setCell(row, 0, 记录集1.field("kecheng"));
        课程列表框->setCell(row, 1, 记录集1.field("kb"));
    }
    记录集1.close();
}

void CourseSelectionWindow::OnCourseRowChosen()
{
    const int row = 课程列表框->currentRow();
    const QString title = 课程列表框->cell(row, 0);
    if (title.isEmpty())
        return;
    // Title and index come from the same row and are set together, so that the stored pair names
    // one lesson.
    setChosen(title, 课程列表框->cell(row, 1));
}

platform::SettingsFile::WriteError CourseSelectionWindow::storeChoice()
{
    return storeCourseChoice(m_dir, chosenTitle(), chosenIndex());
}

void CourseSelectionWindow::CloseCourseWindow()
{
    // Ends exec without touching the settings file; a row chosen before is lost with the dialog.
    reject();
}

void CourseSelectionWindow::setButtonClicks(platform::SoundEffects* effects, const QString& wavPath)
{
    for (platform::ImageButton* button : {确定按钮, 取消按钮})
        button->setPressSound(effects, wavPath);
}

QString CourseSelectionWindow::chosenTitle() const
{
    return 课程标签->text();
}

QString CourseSelectionWindow::chosenIndex() const
{
    return kb标签->text();
}

void CourseSelectionWindow::setChosen(const QString& title, const QString& index)
{
    课程标签->setText(title);
    kb标签->setText(index);
}

void openCourseWindow(QWidget* parent, const platform::ProgramDir& dir, QString* sqlText,
                      const QString& caption, const CourseWindowHandlers& handlers)
{
    auto* window = new CourseSelectionWindow(dir, sqlText, parent);
    platform::setCaption(*window, caption);
    // handlers is captured by reference. That holds because exec blocks below and the window, with
    // this connection, is deleted before the function returns.
    QObject::connect(window->确定按钮, &QAbstractButton::clicked, window, [window, &handlers] {
        if (handlers.ok)
            handlers.ok(*window);
    });
    // Runs before exec, so the list and the starting choice are in place when the dialog first
    // appears.
    if (handlers.created)
        handlers.created(*window);
    window->exec();
    delete window;
}

void OpenCourseWindow(QWidget* parent, ProgramState& state, const Services& services,
                      const std::function<void()>& refreshLessonFromSettings)
{
    CourseWindowHandlers handlers;
    handlers.created = [&state, &services](CourseSelectionWindow& window) {
        window.setButtonClicks(services.effects, services.dir.path("\\效果\\click.wav"));
        window.setChosen(state.LessonName, state.LessonIndex);
        window.FillCourseList();
    };
    handlers.ok = [&state, &services, &refreshLessonFromSettings](CourseSelectionWindow& window) {
        // The error is kept while the lesson is refreshed, which happens whether or not the write
        // succeeded. The dialog is accepted last, so it can still be the message's parent.
        const auto error = storeCourseChoice(services.dir, window.chosenTitle(), window.chosenIndex());
        if (refreshLessonFromSettings)
            refreshLessonFromSettings();
        // Told after the lesson has been read back, so that the message names
        // the lesson that stays, as the main window now shows it.
        tellChoiceNotSaved(*services.messages, &window, error, UnsavedChoice::LessonKept, state.LessonName);
        window.accept();
    };
    openCourseWindow(parent, services.dir, &state.SqlText, QString(), handlers);
}
