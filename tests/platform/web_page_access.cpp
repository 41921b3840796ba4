/*
 * Gives the tests one stateless object that passes a QWebEnginePage around as a plain QObject:
 * page() obtains it from a view, and the other methods cast it back for each call.
 */
#include "web_page_access.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

class EnginePageAccess final : public WebPageAccess
{
public:
    QObject* page(QWidget* engineView) const override
    {
        auto* view = qobject_cast<QWebEngineView*>(engineView);
        return view ? view->page() : nullptr;
    }
    void toPlainText(QObject* page, std::function<void(const QString&)> done) const override
    {
        asPage(page)->toPlainText(std::move(done));
    }
    void runJavaScript(QObject* page, const QString& script) const override
    {
        asPage(page)->runJavaScript(script);
    }
    void load(QObject* page, const QUrl& url) const override { asPage(page)->load(url); }
    QString title(QObject* page) const override { return asPage(page)->title(); }

private:
    // Yields null for any other object, so callers must pass a non-null result of page().
    static QWebEnginePage* asPage(QObject* page) { return qobject_cast<QWebEnginePage*>(page); }
};

} // namespace

// C linkage keeps the name unmangled for the lookup by name.
extern "C" Q_DECL_EXPORT const WebPageAccess* corvantaWebPageAccess()
{
    static const EnginePageAccess access;
    return &access;
}
