/*
 * Keeps an empty caption blank on the native window while windowTitle() stays empty. setCaption
 * sets the title, installs one event filter per window and applies the blank at once; the filter
 * reapplies it on later events.
 */
#include "platform/ui/window_caption.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

void keepBlankIfEmpty(QWidget& window)
{
    if (!window.windowTitle().isEmpty())
        return;
    QWindow* handle = window.windowHandle();
    const QString blank = QString::fromUtf16(kBlankCaption);
    // The handle is null until a native window exists; a later Show or WinIdChange then does the
    // work.
    if (handle != nullptr && handle->title() != blank)
        handle->setTitle(blank);
}

// Watches one window for the moments at which Qt hands its title to the
// window system again.
class BlankCaptionKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
        case QEvent::WindowTitleChange:
            if (watched->isWidgetType())
                keepBlankIfEmpty(*static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void setCaption(QWidget& window, const QString& caption)
{
    window.setWindowTitle(caption);
    static constexpr char kIsKept[] = "blankCaptionIsKept";
    if (!window.property(kIsKept).toBool()) {
        // The window owns the filter, and the property stops repeated calls from stacking more.
        window.installEventFilter(new BlankCaptionKeeper(&window));
        window.setProperty(kIsKept, true);
    }
    // On the first call the title changed before the filter was installed.
    keepBlankIfEmpty(window);
}

} // namespace platform
