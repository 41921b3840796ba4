#pragma once

// What this process holds now, read from /proc: threads and resident memory.
// The benchmarks print it before, during and after a run.

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace bench {

struct ProcessUsage
{
    qsizetype threads = 0;
    qint64 rssKb = 0;
};

inline ProcessUsage processUsageNow()
{
    ProcessUsage usage;
    usage.threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                usage.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return usage;
}

} // namespace bench
