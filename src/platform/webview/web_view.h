#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// The embedded browser's page area. Implemented in a library of its own that
// platform::Browser loads when it is first shown: linking the web engine into
// the programs would make every start pay for its set-up.
class WebView
{
public:
    virtual ~WebView() = default;

    // A picture, a Flash movie (played by the Ruffle files of the runtime
    // folder) or any other local file; what is missing or cannot be shown
    // leaves the page empty.
    virtual void navigate(const QString& localPath) = 0;
    virtual void refresh() = 0;
    // The view's widget, a child of the parent it was made in.
    virtual QWidget* widget() const = 0;
};

class WebViewFactory
{
public:
    virtual ~WebViewFactory() = default;

    // runtimeDir holds the Ruffle player under ruffle/; loaded is told each
    // time a page has finished loading, and whether it loaded.
    virtual std::unique_ptr<WebView> create(QWidget* parent, const QString& runtimeDir,
                                            std::function<void(bool)> loaded) = 0;
};

} // namespace platform

// Bumped whenever the classes above change, so that a stale library is
// refused instead of being called through the wrong layout.
#define CORVANTA_WEB_VIEW_FACTORY_IID "org.corvanta.WebViewFactory/1"
Q_DECLARE_INTERFACE(platform::WebViewFactory, CORVANTA_WEB_VIEW_FACTORY_IID)
