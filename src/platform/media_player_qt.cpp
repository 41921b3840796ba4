#include "media_player_qt.h"

#include <algorithm>
#include <climits>

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace platform {

void useGStreamerBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

OneShotPlayback::OneShotPlayback(const QString& path, QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &OneShotPlayback::finish);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            finish();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            finish();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, &OneShotPlayback::armWatchdog);
    m_player->setSource(QUrl::fromLocalFile(path));
}

OneShotPlayback::~OneShotPlayback()
{
    // The player goes before its output, which it still refers to.
    delete m_player;
}

void OneShotPlayback::start()
{
    m_sinceStart.start();
    m_watchdog.start(kLoadTimeoutMs);
    m_player->play();
}

void OneShotPlayback::discard()
{
    // Muting only sets a property of the pipeline's volume element; it cannot
    // block the way a state change of a prerolling pipeline can.
    m_output->setMuted(true);
    m_watchdog.stop();
    m_player->disconnect(this);
    disconnect();
    m_isFinished = true;
    deleteLater();
}

void OneShotPlayback::finish()
{
    if (m_isFinished)
        return;
    m_isFinished = true;
    m_watchdog.stop();
    emit finished();
}

void OneShotPlayback::armWatchdog(qint64 durationMs)
{
    if (durationMs <= 0 || m_isFinished || !m_sinceStart.isValid())
        return;
    const qint64 left = durationMs + kEndMarginMs - m_sinceStart.elapsed();
    m_watchdog.start(static_cast<int>(std::clamp<qint64>(left, 0, INT_MAX)));
}

QtMediaPlayer::QtMediaPlayer(QObject* parent) : MediaPlayer(parent)
{
    useGStreamerBackend();
}

QtMediaPlayer::~QtMediaPlayer()
{
    delete m_playback;
}

void QtMediaPlayer::open(const QString& path)
{
    discardPlayback();
    m_path = path;
    m_state = Stopped;
}

void QtMediaPlayer::play()
{
    discardPlayback();
    const QFileInfo file(m_path);
    if (m_path.isEmpty() || !file.isFile() || !file.isReadable()) {
        m_state = Ended;
        return;
    }
    m_state = Playing;
    m_playback = new OneShotPlayback(m_path, this);
    connect(m_playback, &OneShotPlayback::finished, this, [this] {
        m_state = Ended;
        discardPlayback();
    });
    m_playback->start();
}

void QtMediaPlayer::stop()
{
    discardPlayback();
    if (m_state == Playing)
        m_state = Stopped;
}

void QtMediaPlayer::discardPlayback()
{
    if (!m_playback)
        return;
    m_playback->discard();
    m_playback = nullptr;
}

} // namespace platform
