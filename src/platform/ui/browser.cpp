#include "browser.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QShowEvent>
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
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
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

} // namespace

Browser::Browser(QString runtimeDir, QWidget* parent) : QWidget(parent), m_runtimeDir(std::move(runtimeDir)) {}

Browser::~Browser()
{
    if (!m_view)
        return;
    // The page goes with its view and must go before the profile it runs in.
    QWebEngineProfile* profile = m_view->page()->profile();
    delete m_view;
    delete profile;
}

void Browser::navigate(const QString& localPath)
{
    m_path = localPath;
    load();
}

void Browser::refresh()
{
    if (m_view)
        m_view->update();
}

void Browser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_view) {
        createEngine();
        load();
    }
}

void Browser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

void Browser::createEngine()
{
    // Off the record: nothing of the pages is kept on disk between runs.
    auto* profile = new QWebEngineProfile(this);
    profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile));

    m_view = new QWebEngineView(this);
    auto* page = new LocalOnlyPage(profile, m_view);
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
    m_view->setGeometry(rect());
    connect(m_view, &QWebEngineView::loadFinished, this, &Browser::pageLoaded);
    m_view->show();
}

void Browser::load()
{
    if (!m_view)
        return;
    const QFileInfo file(m_path);
    if (m_path.isEmpty() || !file.isFile()) {
        m_view->setUrl(QUrl(QStringLiteral("about:blank")));
        return;
    }
    const QUrl fileUrl = QUrl::fromLocalFile(file.absoluteFilePath());
    if (isPicture(file)) {
        m_view->setHtml(picturePage(fileUrl), fileUrl);
        return;
    }
    if (file.suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0) {
        const QFileInfo player(m_runtimeDir + QStringLiteral("/ruffle/flash.html"));
        if (!player.isFile()) {
            m_view->setUrl(QUrl(QStringLiteral("about:blank")));
            return;
        }
        QUrl page = QUrl::fromLocalFile(player.absoluteFilePath());
        // The movie's URL travels as one query value, encoded once more so
        // that '&', '#' and '%' in folder or file names survive the trip.
        page.setQuery(QStringLiteral("swf=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(fileUrl.toString(QUrl::FullyEncoded))),
                      QUrl::StrictMode);
        m_view->setUrl(page);
        return;
    }
    m_view->setUrl(fileUrl);
}

} // namespace platform
