// Linked into each probe program beside its own main(): when the widget that
// stands for "the first page is shown" has finished its first paint, the probe
// reports on stdout and ends at once.
//   shown <resident kB> <web engine processes started by the probe>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Corvanta's list page, and the bare window of the comparison.
const QStringList kFirstPages = {QStringLiteral("单词强化显示框"), QStringLiteral("bareWindow")};

long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int webEngineChildren()
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.value(1) == self.toLatin1() && text.contains("QtWebEngine"))
            ++count;
    }
    return count;
}

const QEvent::Type kReport = static_cast<QEvent::Type>(QEvent::User + 1);

class FirstPaintWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_isDone && event->type() == QEvent::Paint && watched->isWidgetType() &&
            kFirstPages.contains(watched->objectName())) {
            m_isDone = true;
            // Handled right after the paint pass has flushed the frame to the
            // screen, ahead of whatever the program queued for later.
            QCoreApplication::postEvent(this, new QEvent(kReport), Qt::HighEventPriority);
        }
        return false;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != kReport)
            return QObject::event(event);
        std::printf("shown %ld %d\n", residentKb(), webEngineChildren());
        std::fflush(stdout);
        std::_Exit(0);
    }

private:
    bool m_isDone = false;
};

void watchFirstPaint()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)
