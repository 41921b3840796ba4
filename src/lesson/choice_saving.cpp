/*
 * Stores a chosen lesson's title and index in the settings file and words the message for a choice
 * that could not be stored. storeCourseChoice returns one error for its two writes; a caller
 * passes it to tellChoiceNotSaved, which stays silent on None and otherwise shows a text made of a
 * reason and an outcome.
 */
#include "lesson/choice_saving.h"

#include "platform/message_boxes.h"

using WriteError = platform::SettingsFile::WriteError;

WriteError storeCourseChoice(const platform::ProgramDir& dir, const QString& title, const QString& index)
{
    platform::SettingsFile settings(dir.path("\\setting\\setting.ini"));
    settings.write("课程选择", "课程名称", title);
    // Taken before the second write, because the settings object is asked again after it. If the
    // title fails with FileNotPermitted and the index is written, the result is still
    // FileNotPermitted.
    const WriteError titleError = settings.lastWriteError();
    settings.write("课程选择", "课程索引", index);
    return titleError != WriteError::None ? titleError : settings.lastWriteError();
}

QString choiceNotSavedText(WriteError error, UnsavedChoice outcome, const QString& keptLesson)
{
    QString why;
    switch (error) {
    case WriteError::FolderMissing:
        why = QStringLiteral("程序文件夹中没有 setting 文件夹");
        break;
    case WriteError::FolderNotPermitted:
        why = QStringLiteral("没有写入 setting 文件夹的权限");
        break;
    case WriteError::FileNotPermitted:
        why = QStringLiteral("没有写入设置文件 setting.ini 的权限");
        break;
    case WriteError::Unreadable:
        why = QStringLiteral("设置文件无法读取");
        break;
    case WriteError::Refused:
        why = QStringLiteral("所选内容含有无法保存的字符");
        break;
    default:
        why = QStringLiteral("写入设置文件时出错");
        break;
    }
    switch (outcome) {
    case UnsavedChoice::LessonKept:
        // One arg call fills both places at once, so a "%2" inside a lesson title stays as it is.
        return QStringLiteral("所选课程无法保存，仍使用当前课程“%1”：%2。").arg(keptLesson, why);
    case UnsavedChoice::LessonReadThisTime:
        return QStringLiteral("所选课程无法保存，本次仍会朗读该课程，但下次不会记住：%1。").arg(why);
    case UnsavedChoice::TopicOpenedThisTime:
        break;
    }
    return QStringLiteral("所选入门内容无法保存，本次仍会打开，但下次不会记住：%1。").arg(why);
}

void tellChoiceNotSaved(platform::MessageBoxes& messages, QWidget* parent, WriteError error,
                        UnsavedChoice outcome, const QString& keptLesson)
{
    if (error != WriteError::None)
        messages.show(parent, choiceNotSavedText(error, outcome, keptLesson),
                      platform::MessageBoxes::Buttons::Ok);
}
