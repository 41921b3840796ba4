#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace platform {

class WebView;

// The embedded browser (`swf播放器`): shows a local picture or plays a local
// Flash page through Ruffle. The web engine is loaded and created only when
// the browser is first shown, so the program starts without it; navigations
// made before that take effect then. A missing file, or one that cannot be
// shown (a picture that does not decode, a movie the player cannot play),
// shows an empty page. When the engine cannot be loaded the browser stays
// empty.
class Browser : public QWidget
{
    Q_OBJECT
public:
    // runtimeDir: the folder that holds the web engine library and the Ruffle
    // player files.
    explicit Browser(QString runtimeDir, QWidget* parent = nullptr);
    ~Browser() override;

    // Loads the engine now instead of at the first show. A window that holds
    // the browser and is not shown yet calls it: an engine view arriving in a
    // shown window makes Qt create the window anew, and the new one is no
    // longer modal on X11.
    void startEngine();
    // Makes the window that holds the browser draw as the engine's view needs
    // from its very first show, without loading the engine. A window that
    // shows the browser only later calls it before it is shown: otherwise
    // the first view makes Qt create the window anew, and the X server drops
    // whatever the learner clicked meanwhile.
    void prepareWindow();
    void navigate(const QString& localPath);
    void refresh();
    QString currentPath() const { return m_path; }
    bool hasEngine() const { return m_engine != nullptr; }
    // The engine's view (a QWebEngineView), for tests; null before first show.
    QWidget* engineWidget() const;

signals:
    void pageLoaded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createEngine();

    QString m_runtimeDir;
    QString m_path;
    std::unique_ptr<WebView> m_engine;
    QWidget* m_surfaceMark = nullptr;
};

} // namespace platform
