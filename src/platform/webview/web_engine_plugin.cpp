// The web view on Qt WebEngine, built as a plugin of its own (see web_view.h).
#include "platform/webview/web_view.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace platform {
namespace {

// The browser only ever shows files of the program directory and the pages
// it builds itself; anything that would reach out (a link in a Flash page, a
// script) is refused before it leaves the machine.
bool isLocalUrl(const QUrl& url)
{
    static const QStringList kLocalSchemes{"file", "about", "data", "blob"};
    return kLocalSchemes.contains(url.scheme().toLower());
}

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!isLocalUrl(info.requestUrl()))
            info.block(true);
    }
};

class LocalOnlyPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return isLocalUrl(url); }
    // Ruffle reports on the console; the program keeps no log of its pages.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }
};

bool isPicture(const QFileInfo& file)
{
    static const QStringList kPictureSuffixes{"jpg", "jpeg", "gif", "png", "bmp"};
    return kPictureSuffixes.contains(file.suffix().toLower());
}

// A picture at the top-left corner on white, the way a browser control shows
// a picture page; one that cannot be decoded leaves the page empty rather than
// showing a broken-image mark.
QString picturePage(const QUrl& picture)
{
    return QStringLiteral("<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">"
                          "<img src=\"%1\" style=\"display:block\" onerror=\"this.remove()\"></body></html>")
        .arg(picture.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

// Every Flash movie begins with "FWS", "CWS" or "ZWS" (plain, zlib or LZMA
// compressed). A file that does not is no movie at all: it gets the empty page
// straight away instead of starting the player on it.
bool hasMovieSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray signature = file.read(3);
    return signature == "FWS" || signature == "CWS" || signature == "ZWS";
}

class WebEngineView final : public WebView
{
public:
    WebEngineView(QWidget* parent, const QString& runtimeDir, std::function<void(bool)> loaded)
        : m_runtimeDir(runtimeDir)
    {
        // Off the record: nothing of the pages is kept on disk between runs.
        m_profile = new QWebEngineProfile();
        m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));

        m_view = new QWebEngineView(parent);
        auto* page = new LocalOnlyPage(m_profile, m_view);
        QWebEngineSettings* settings = page->settings();
        // Ruffle fetches the movie and its own wasm from file URLs.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Flash pages start their sound by themselves, as the Flash player did.
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        // A page that fails shows nothing, never the engine's own error page.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        if (loaded)
            QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, std::move(loaded));
    }

    ~WebEngineView() override
    {
        // The page goes with its view and must go before the profile it runs in.
        delete m_view;
        delete m_profile;
    }

    void navigate(const QString& localPath) override
    {
        const QFileInfo file(localPath);
        if (localPath.isEmpty() || !file.isFile()) {
            showBlank();
            return;
        }
        const QUrl fileUrl = QUrl::fromLocalFile(file.absoluteFilePath());
        if (isPicture(file)) {
            m_view->setHtml(picturePage(fileUrl), fileUrl);
            return;
        }
        if (file.suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0) {
            const QFileInfo player(m_runtimeDir + QStringLiteral("/ruffle/flash.html"));
            if (!player.isFile() || !hasMovieSignature(file.absoluteFilePath())) {
                showBlank();
                return;
            }
            QUrl page = QUrl::fromLocalFile(player.absoluteFilePath());
            // The movie's URL travels as one query value, encoded once more so
            // that '&', '#' and '%' in folder or file names survive the trip.
            page.setQuery(QStringLiteral("swf=") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                       fileUrl.toString(QUrl::FullyEncoded))),
                          QUrl::StrictMode);
            m_view->setUrl(page);
            return;
        }
        m_view->setUrl(fileUrl);
    }

    void refresh() override { m_view->update(); }
    QWidget* widget() const override { return m_view; }

private:
    void showBlank() { m_view->setUrl(QUrl(QStringLiteral("about:blank"))); }

    QString m_runtimeDir;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
};

} // namespace

class WebEnginePlugin : public QObject, public WebViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANTA_WEB_VIEW_FACTORY_IID)
    Q_INTERFACES(platform::WebViewFactory)

public:
    std::unique_ptr<WebView> create(QWidget* parent, const QString& runtimeDir,
                                    std::function<void(bool)> loaded) override
    {
        return std::make_unique<WebEngineView>(parent, runtimeDir, std::move(loaded));
    }
};

} // namespace platform

#include "web_engine_plugin.moc"
