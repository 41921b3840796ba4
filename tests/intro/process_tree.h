#pragma once

// The processes a program has started, directly or through them, as /proc
// shows them: the web engine's zygotes and utility processes hang below the
// program, and each page's renderer is forked by a zygote, so it keeps the
// zygote's command line. Linux only.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <unistd.h>

#include <utility>

namespace process_tree {

struct Process
{
    qint64 pid = 0;
    QString type;       // the value of --type= in its command line, empty if none
    QString parentType; // the same of its parent
    long residentKb = 0;
    long privateKb = 0; // pages it has written and no other process maps
};

inline QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:   123 kB" line of a /proc status-like file; 0 when absent.
inline long kilobytesOf(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

inline Process describe(qint64 pid)
{
    Process process;
    process.pid = pid;
    for (const QByteArray& argument : readProcFile(pid, "cmdline").split('\0'))
        if (argument.startsWith("--type="))
            process.type = QString::fromLatin1(argument.mid(7));
    process.residentKb = kilobytesOf(readProcFile(pid, "status"), "VmRSS:");
    // Clean pages are left out: a library's pages become private to a process
    // when the other processes that mapped it end.
    process.privateKb = kilobytesOf(readProcFile(pid, "smaps_rollup"), "Private_Dirty:");
    return process;
}

// Every living descendant of `root` (not root itself).
inline QList<Process> descendantsOf(qint64 root = getpid())
{
    QHash<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray stat = readProcFile(pid, "stat");
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // A zombie has ended and waits only to be reaped.
        if (fields.value(0) == "Z")
            continue;
        children[fields.value(1).toLongLong()].append(pid);
    }
    QList<Process> found;
    QList<std::pair<qint64, QString>> pending; // pid, its parent's type
    for (const qint64 pid : children.value(root))
        pending.append({pid, QString()});
    while (!pending.isEmpty()) {
        const auto [pid, parentType] = pending.takeFirst();
        Process process = describe(pid);
        process.parentType = parentType;
        for (const qint64 child : children.value(pid))
            pending.append({child, process.type});
        found.append(process);
    }
    return found;
}

// The processes that run pages: those a zygote has forked.
inline qsizetype countOfPageProcesses(const QList<Process>& processes)
{
    qsizetype count = 0;
    for (const Process& process : processes)
        count += process.parentType == QLatin1String("zygote") ? 1 : 0;
    return count;
}

// The private memory of root and its descendants: what they have allocated
// themselves, which does not change with what else runs on the machine.
inline long treePrivateKb(qint64 root = getpid())
{
    long total = describe(root).privateKb;
    for (const Process& process : descendantsOf(root))
        total += process.privateKb;
    return total;
}

} // namespace process_tree
