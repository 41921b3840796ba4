#pragma once

// What the browser tests do with the web engine's page beyond looking at the
// screen. It lives in a library of its own, loaded only once a browser has
// loaded its engine: the test program must not link the web engine, or it
// would start the engine the way a linked program does and never meet what
// Corvanta meets when the engine comes late.
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QWidget;

class WebPageAccess
{
public:
    virtual ~WebPageAccess() = default;
    // The QWebEnginePage behind an engine view (for signal spies); null for anything else.
    virtual QObject* page(QWidget* engineView) const = 0;
    virtual void toPlainText(QObject* page, std::function<void(const QString&)> done) const = 0;
    virtual void runJavaScript(QObject* page, const QString& script) const = 0;
    virtual void load(QObject* page, const QUrl& url) const = 0;
    virtual QString title(QObject* page) const = 0;
};

// Resolved by name from the library.
using WebPageAccessEntry = const WebPageAccess* (*)();
