#include "browser.h"

#include "platform/webview/web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPluginLoader>
#include <QResizeEvent>
#include <QShowEvent>

#if QT_CONFIG(opengl)
QT_BEGIN_NAMESPACE
// Exported by Qt Gui for Qt WebEngine's own set-up; no installed header declares it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE
#endif

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcBrowser, "corvanta.browser")

#if QT_CONFIG(opengl)
QOpenGLContext* g_shareContext = nullptr;

void dropShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}
#endif

// Qt WebEngine (6.4) hands its pictures to the widgets through an OpenGL
// context shared application-wide. Linked into a program, it makes that
// context while QApplication is constructed (Qt::AA_ShareOpenGLContexts),
// which costs every start tens of milliseconds and megabytes; loaded later
// without it, the engine crashes on its first page, with or without GPU. So
// the context is made here, just before the engine is loaded, as the engine
// itself would make it; nothing of the program uses OpenGL before then.
void provideShareContext()
{
#if QT_CONFIG(opengl)
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // Without OpenGL at all the context stays invalid; the engine then
    // composes its pages in software, as it does when it makes the context.
    if (!g_shareContext->create())
        qCInfo(lcBrowser) << "no OpenGL context for the web engine; it renders in software";
    qt_gl_set_global_share_context(g_shareContext);
    qAddPostRoutine(dropShareContext);
    // Qt::AA_ShareOpenGLContexts stays unset: set now it only draws a warning,
    // and the engine and its view find the context without it.
#endif
}

// The engine stays loaded for the rest of the run once started (it cannot be
// unloaded safely), so each runtime folder is tried once: a failure is logged
// once, not at every show.
WebViewFactory* webViewFactory(const QString& runtimeDir)
{
    static QHash<QString, WebViewFactory*> factories;
    const QString path = QDir(runtimeDir).absoluteFilePath(QStringLiteral("corvanta_webview"));
    if (const auto found = factories.constFind(path); found != factories.cend())
        return *found;

    provideShareContext();
    QPluginLoader loader(path);
    QObject* instance = loader.instance();
    auto* factory = qobject_cast<WebViewFactory*>(instance);
    if (!instance)
        qCWarning(lcBrowser) << "cannot load the web engine:" << loader.errorString();
    else if (!factory)
        qCWarning(lcBrowser) << "not a web engine for this program:" << loader.fileName();
    factories.insert(path, factory);
    return factory;
}

} // namespace

Browser::Browser(QString runtimeDir, QWidget* parent) : QWidget(parent), m_runtimeDir(std::move(runtimeDir))
{
}

// Out of line: WebView is complete only here.
Browser::~Browser() = default;

QWidget* Browser::engineWidget() const
{
    return m_engine ? m_engine->widget() : nullptr;
}

void Browser::navigate(const QString& localPath)
{
    m_path = localPath;
    if (m_engine)
        m_engine->navigate(m_path);
}

void Browser::refresh()
{
    if (m_engine)
        m_engine->refresh();
}

void Browser::startEngine()
{
    if (!m_engine) {
        createEngine();
        if (m_engine)
            m_engine->navigate(m_path);
    }
}

// The engine's view draws into a texture that its window puts on screen
// through OpenGL; Qt gives a window that way of drawing only when it is made,
// and makes a window anew when such a view arrives in one made without it. A
// hidden OpenGL widget, never shown and so never drawing, has the window made
// that way from the start. The shared context comes first, as for the engine,
// so that the window's own context shares with the engine's.
void Browser::prepareWindow()
{
    if (m_surfaceMark != nullptr || m_engine != nullptr)
        return;
    // Platforms without windows of their own (offscreen, minimal) have no
    // window to lose and cannot draw a window through OpenGL.
    static const QStringList kWithoutNativeWindows{QStringLiteral("offscreen"), QStringLiteral("minimal")};
    if (kWithoutNativeWindows.contains(QGuiApplication::platformName()))
        return;
    provideShareContext();
#if QT_CONFIG(opengl)
    // Without OpenGL the engine composes in software: no such window to make.
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (shared == nullptr || !shared->isValid())
        return;
#else
    return;
#endif
    m_surfaceMark = new QOpenGLWidget(this);
    m_surfaceMark->setObjectName(QStringLiteral("surfaceMark"));
    m_surfaceMark->hide();
}

void Browser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startEngine();
}

void Browser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_engine)
        m_engine->widget()->setGeometry(rect());
}

void Browser::createEngine()
{
    WebViewFactory* factory = webViewFactory(m_runtimeDir);
    if (!factory)
        return;
    m_engine = factory->create(this, m_runtimeDir, [this](bool ok) { emit pageLoaded(ok); });
    QWidget* view = m_engine->widget();
    view->setGeometry(rect());
    view->show();
}

} // namespace platform
