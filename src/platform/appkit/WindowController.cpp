/*
 * Loads the window lazily: `window()` calls `loadWindow` while none is held, so a null result is
 * tried again next time; `showWindow` goes through it, while `close` acts only on a window already
 * held.
 */
#include "platform/appkit/WindowController.h"

namespace appkit {

Window* WindowController::window()
{
    if (!m_window) {
        m_window = loadWindow();
        if (m_window) {
            m_window->setNextResponder(this);
            // `m_window` is already set, so an override may call `window()` without loading again.
            windowDidLoad();
        }
    }
    return m_window.get();
}

std::shared_ptr<Window> WindowController::loadWindow()
{
    return std::make_shared<Window>(graphics::Rect { 0, 0, 480, 270 }, WindowStyleTitled | WindowStyleClosable);
}

void WindowController::showWindow(Responder*)
{
    if (Window* w = window())
        w->makeKeyAndOrderFront();
}

void WindowController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace appkit
