#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "platform/media_player_qt.h"

// Short real recordings (tests/data/audio/README.md says how they were made)
// and files that no decoder accepts.
inline QString audioFixture(const char* name)
{
    return QStringLiteral(CORVANTA_SOURCE_DIR "/tests/data/audio/") + QString::fromLatin1(name);
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Waits, running the event loop and deferred deletions, until done() holds.
// The bound only keeps a broken player from hanging the run; it is far above
// any real play of the short fixtures.
template <typename Done>
bool waitUntil(Done done)
{
    constexpr int kBoundMs = 60000;
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        kBoundMs);
}

// Pipelines still alive under owner.
inline qsizetype livePipelines(const QObject& owner)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return owner.findChildren<platform::OneShotPlayback*>().size();
}
