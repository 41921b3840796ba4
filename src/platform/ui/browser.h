#pragma once

#include <QWidget>
#include <QString>

class QWebEngineView;

namespace platform {

// The embedded browser (`swf播放器`): shows a local picture or plays a local
// Flash page through Ruffle. The web engine is created only when the browser is
// first shown, so the program starts without it; navigations made before that
// take effect then. A missing file shows an empty page.
class Browser : public QWidget
{
    Q_OBJECT
public:
    // runtimeDir: the folder that holds the Ruffle player files.
    explicit Browser(QString runtimeDir, QWidget* parent = nullptr);
    ~Browser() override;

    void navigate(const QString& localPath);
    void refresh();
    QString currentPath() const { return m_path; }
    bool hasEngine() const { return m_view != nullptr; }
    QWebEngineView* view() const { return m_view; } // for tests; null before first show

signals:
    void pageLoaded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createEngine();
    void load();

    QString m_runtimeDir;
    QString m_path;
    QWebEngineView* m_view = nullptr;
};

} // namespace platform
