#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/database.h"
#include "platform/settings_file.h"

#include <QDialog>
#include <functional>

class QLabel;
class QWidget;

namespace platform {
class ImageButton;
class SoundEffects;
class ListView;
class PictureBox;
} // namespace platform

// The modal dialog in which the learner chooses the current lesson from table
// `kecheng`. Both programs use it: the list, the row choice, cancel and the
// close button are the same; each program brings its own created and OK
// handlers (CourseWindowHandlers). The choice lives only in the captions of
// 课程标签 (title) and kb标签 (index); the created handler starts both at the
// current lesson, so that OK before any choice stores a title with its own index.
class CourseSelectionWindow : public QDialog
{
    Q_OBJECT
public:
    // sqlText: the program's query slot, set by FillCourseList; may be null.
    CourseSelectionWindow(const platform::ProgramDir& dir, QString* sqlText, QWidget* parent = nullptr);

    // Opens the dialog's own connection on the lesson database and appends one
    // row per `kecheng` row, in table order. An unreadable database leaves the
    // list empty. The connection stays open while the dialog lives.
    void FillCourseList();
    // Takes over the current row's title and index, unless the title is empty.
    void OnCourseRowChosen();
    // Writes both captions to section "课程选择" of the settings file.
    // Returns why the settings file refused the choice, or None.
    platform::SettingsFile::WriteError storeChoice();
    void CloseCourseWindow();
    // OK and cancel carry a click of their own, which they play when pressed.
    void setButtonClicks(platform::SoundEffects* effects, const QString& wavPath);

    QString chosenTitle() const;
    QString chosenIndex() const;
    void setChosen(const QString& title, const QString& index);

    platform::PictureBox* 课程选择图片框;
    QLabel* 标签1;
    QLabel* 课程标签;
    platform::ListView* 课程列表框;
    platform::ImageButton* 确定按钮;
    platform::ImageButton* 取消按钮;
    platform::ImageButton* 退出软件按钮;
    platform::PictureBox* 图片框1;
    QLabel* kb标签;

private:
    void createControls();

    platform::ProgramDir m_dir;
    QString* m_sqlText;
    platform::DbConnection 数据库连接1;
    platform::Recordset 记录集1;
};

// The two handlers in which the programs differ. Each is called with the open
// dialog; `ok` must end it (accept) once it has done its work.
struct CourseWindowHandlers
{
    std::function<void(CourseSelectionWindow&)> created;
    std::function<void(CourseSelectionWindow&)> ok;
};

// Builds a fresh dialog, runs `created`, shows it modally and returns when the
// dialog has been destroyed.
void openCourseWindow(QWidget* parent, const platform::ProgramDir& dir, QString* sqlText,
                      const QString& caption, const CourseWindowHandlers& handlers);

// Corvanta's course selection (`OpenCourseWindow`): opens a fresh modal
// CourseSelectionWindow and returns when it has been destroyed. On OK the
// choice is stored in the settings file and refreshLessonFromSettings runs
// while the dialog is still open.
void OpenCourseWindow(QWidget* parent, ProgramState& state, const Services& services,
                      const std::function<void()>& refreshLessonFromSettings);
