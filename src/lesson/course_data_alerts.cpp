/*
 * Turns failures of the course databases into messages for the learner. The constructor registers
 * report as the database layer's failure reporter. From there a failure passes a filter of files
 * already told of, gets its text from databaseFailureText, and is queued by tell until the event
 * loop runs again. The sets of told files last as long as the object, so one instance has to serve
 * the whole run.
 */
#include "lesson/course_data_alerts.h"

#include "platform/message_boxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using platform::DbFailure;

namespace {

QString storeFailureText(const QString& relativePath, DbFailure::Reason reason)
{
    const QString file = QStringLiteral("“%1”").arg(relativePath);
    const QString goesOn = QStringLiteral("练习可以继续，但这次的答题记录不会保留。");
    switch (reason) {
    // The only reason whose text leaves out goesOn: it asks the learner to enter the practice
    // again instead of going on.
    case DbFailure::Reason::RowChanged:
        return QStringLiteral(
                   "答题结果无法保存：课程数据文件%1中的题目已被更改或删除，与练习中显示的不再相同，"
                   "这次的答案没有记录。请重新进入练习。")
            .arg(file);
    case DbFailure::Reason::MissingColumn:
        return QStringLiteral("答题结果无法保存：课程数据文件%1中的练习表缺少保存答案所需的列。").arg(file) +
               goesOn;
    case DbFailure::Reason::FolderNotWritable: {
        // The separators are made "/" first so that path() can cut off the file name: on Windows
        // "pic\lianxi\dc.bmp" gives "pic\lianxi". A bare file name gives ".".
        const QString folder =
            QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(relativePath)).path());
        return QStringLiteral("答题结果无法保存：没有写入文件夹“%1”的权限。").arg(folder) + goesOn;
    }
    case DbFailure::Reason::Missing:
        return QStringLiteral("答题结果无法保存：找不到课程数据文件%1。").arg(file) + goesOn;
    case DbFailure::Reason::Damaged:
        return QStringLiteral("答题结果无法保存：课程数据文件%1已损坏。").arg(file) + goesOn;
    case DbFailure::Reason::ReadOnly:
        return QStringLiteral("答题结果无法保存：课程数据文件%1是只读的。").arg(file) + goesOn;
    default:
        return QStringLiteral("答题结果无法保存：课程数据文件%1无法写入。").arg(file) + goesOn;
    }
}

} // namespace

QString databaseFailureText(const QString& relativePath, DbFailure failure)
{
    if (failure.step == DbFailure::Step::Store)
        return storeFailureText(relativePath, failure.reason);
    const QString file = QStringLiteral("“%1”").arg(relativePath);
    switch (failure.reason) {
    case DbFailure::Reason::Missing:
        return QStringLiteral("找不到课程数据文件%1，相关的课程内容无法显示。").arg(file);
    case DbFailure::Reason::NotADatabase:
        return QStringLiteral("课程数据文件%1不是课程数据库，相关的课程内容无法显示。").arg(file);
    case DbFailure::Reason::Damaged:
        return QStringLiteral("课程数据文件%1已损坏，相关的课程内容无法显示。").arg(file);
    default:
        return QStringLiteral("课程数据文件%1无法读取，相关的课程内容无法显示。").arg(file);
    }
}

CourseDataAlerts::CourseDataAlerts(const platform::ProgramDir& dir, platform::MessageBoxes& messages,
                                   QObject* parent)
    : QObject(parent), m_dir(dir), m_messages(messages)
{
    platform::setDbFailureReporter([this](const QString& path, DbFailure failure) { report(path, failure); });
}

CourseDataAlerts::~CourseDataAlerts()
{
    // The registered lambda holds this, so it must be replaced before the object is gone.
    platform::setDbFailureReporter({});
}

void CourseDataAlerts::report(const QString& path, DbFailure failure)
{
    // The absolute path is the key, so a file reported by a relative and by an absolute path
    // counts once.
    const QString key = QFileInfo(path).absoluteFilePath();
    // A changed row concerns one answer, and each answer that it keeps from
    // being recorded is told; whatever the file or its folder refuses is
    // the same for every later store.
    if (failure.reason != DbFailure::Reason::RowChanged) {
        // Two sets, so that a file already told of for reading can still be told of once for
        // storing.
        QSet<QString>& told = failure.step == DbFailure::Step::Store ? m_toldOfStoring : m_toldOfReading;
        if (told.contains(key))
            return;
        told.insert(key);
    }
    const QString relative = QDir::toNativeSeparators(QDir(m_dir.root()).relativeFilePath(key));
    tell(databaseFailureText(relative, failure));
}

void CourseDataAlerts::tell(const QString& text)
{
    // The stores of one handler that fail alike make one message.
    if (m_waiting.contains(text))
        return;
    m_waiting.insert(text);
    QTimer::singleShot(0, this, [this, text] {
        // Removed before show, so that the same text reported while show runs queues a message of
        // its own.
        m_waiting.remove(text);
        // The parent is looked up when the message is due, not when the failure came, as windows
        // may have opened or closed in between. It stays null if no window is active.
        QWidget* parent = QApplication::activeModalWidget();
        if (parent == nullptr)
            parent = QApplication::activeWindow();
        m_messages.show(parent, text, platform::MessageBoxes::Buttons::Ok);
    });
}
