#include "app/NRDocumentWindow.h"

#include "app/NRSplitRules.h"

namespace app {

NRDocumentWindow::NRDocumentWindow(graphics::Rect contentRect, uint32_t)
    : appkit::Window(contentRect, kStyleMask)
{
}

void NRDocumentWindow::setFrame(const graphics::Rect& frame, bool display)
{
    graphics::Rect even = frame;
    even.size.width = split::evenWindowWidth(frame.width());
    appkit::Window::setFrame(even, display);
}

void NRDocumentWindow::close()
{
    if (shouldClose && !shouldClose())
        return;
    closeNow();
}

void NRDocumentWindow::closeNow()
{
    // Whoever handles the close may release this window: keep it until the call returns.
    auto keep = weakReference().lock();
    appkit::Window::close();
    if (auto closed = std::move(didClose))
        closed();
}

} // namespace app
