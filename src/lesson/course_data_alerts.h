#pragma once

#include "platform/database.h"
#include "platform/program_dir.h"

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace platform {
class MessageBoxes;
}

// What the learner is told when a course database fails a program: which file,
// relative to the program folder, and why, in plain Chinese.
QString databaseFailureText(const QString& relativePath, platform::DbFailure failure);

// The program-wide reporter of course databases that fail: each program's
// entry creates one and keeps it for the whole run. Every window's loaders go
// through the database facade, so every window of both programs reports
// without code of its own. The learner is told once per file and run for
// reading and once for storing; later failures are only logged. An answer
// kept from being recorded by a changed row is told each time. The message
// waits for the event loop, so that a loader runs to its end first.
class CourseDataAlerts : public QObject
{
public:
    // dir and messages must outlive the reporter.
    CourseDataAlerts(const platform::ProgramDir& dir, platform::MessageBoxes& messages,
                     QObject* parent = nullptr);
    ~CourseDataAlerts() override;

    void report(const QString& path, platform::DbFailure failure);

private:
    void tell(const QString& text);

    const platform::ProgramDir& m_dir;
    platform::MessageBoxes& m_messages;
    QSet<QString> m_toldOfReading;
    QSet<QString> m_toldOfStoring;
    QSet<QString> m_waiting; // texts whose message is yet to be shown
};
