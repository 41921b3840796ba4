#include "lesson/course_data_alerts.h"

#include "platform/message_boxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using platform::DbFailure;

QString databaseFailureText(const QString& relativePath, DbFailure failure)
{
    const QString file = QStringLiteral("“%1”").arg(relativePath);
    if (failure.step == DbFailure::Step::Store) {
        const QString why = failure.reason == DbFailure::Reason::Damaged    ? QStringLiteral("已损坏")
                            : failure.reason == DbFailure::Reason::ReadOnly ? QStringLiteral("是只读的")
                                                                            : QStringLiteral("无法写入");
        return QStringLiteral("答题结果无法保存：课程数据文件%1%2。练习可以继续，但这次的答题记录不会保留。")
            .arg(file, why);
    }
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
    platform::setDbFailureReporter({});
}

void CourseDataAlerts::report(const QString& path, DbFailure failure)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    QSet<QString>& told = failure.step == DbFailure::Step::Store ? m_toldOfStoring : m_toldOfReading;
    if (told.contains(key))
        return;
    told.insert(key);
    const QString relative = QDir::toNativeSeparators(QDir(m_dir.root()).relativeFilePath(key));
    tell(databaseFailureText(relative, failure));
}

void CourseDataAlerts::tell(const QString& text)
{
    QTimer::singleShot(0, this, [this, text] {
        QWidget* parent = QApplication::activeModalWidget();
        if (parent == nullptr)
            parent = QApplication::activeWindow();
        m_messages.show(parent, text, platform::MessageBoxes::Buttons::Ok);
    });
}
