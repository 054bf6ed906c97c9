/*
 * Adds an even width, a close question and key-status notifications to the plain window. close()
 * asks first, while closeNow() does the closing and then reports it through didClose.
 */
#include "app/NRDocumentWindow.h"

#include "app/NRSplitRules.h"

#include "platform/foundation/NotificationCenter.h"

namespace app {

class NRDocumentWindow::KeyStatusPoster final : public appkit::WindowDelegate {
public:
    void windowDidBecomeKey(appkit::Window&) override
    {
        foundation::NotificationCenter::defaultCenter().post(kKeyWindowChangedNotification, nullptr);
    }
    void windowDidResignKey(appkit::Window&) override
    {
        foundation::NotificationCenter::defaultCenter().post(kHideActionsNotification, nullptr);
    }
};

NRDocumentWindow::NRDocumentWindow(graphics::Rect contentRect, uint32_t)
    : appkit::Window(contentRect, kStyleMask)
    , m_keyStatusPoster(std::make_shared<KeyStatusPoster>())
{
    setDelegate(m_keyStatusPoster);
}

void NRDocumentWindow::setFrame(const graphics::Rect& frame, bool display)
{
    graphics::Rect even = frame;
    even.size.width = split::evenWindowWidth(frame.width());
    appkit::Window::setFrame(even, display);
}

void NRDocumentWindow::close()
{
    // A refusal ends here; whoever refused can call closeNow() later to finish the close without
    // being asked again.
    if (shouldClose && !shouldClose())
        return;
    closeNow();
}

void NRDocumentWindow::closeNow()
{
    // Whoever handles the close may release this window: keep it until the call returns.
    auto keep = weakReference().lock();
    appkit::Window::close();
    // Moved into a local first, because the handler may destroy its owner, which clears didClose
    // while the call is still running.
    if (auto closed = std::move(didClose))
        closed();
}

} // namespace app
