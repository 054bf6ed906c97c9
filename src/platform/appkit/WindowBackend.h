#pragma once
// What a window asks of the windowing system that shows it. The headless host keeps windows in
// memory; the GTK host gives each one a real window. Hosts install a factory; without one,
// windows get the headless backend.

#include "platform/appkit/Event.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace appkit {

class Window;

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The window's frame changed (screen coordinates, origin at the bottom-left of the screen).
    virtual void frameChanged() = 0;
    virtual void titleChanged() {}
    virtual void styleChanged() {}
    // Part of the window (window coordinates) needs drawing.
    virtual void invalidate(const graphics::Rect& windowRect) = 0;
    virtual void becameKey() {}
    // Moves the window with the pointer from a mouse-down, when the system does that itself.
    // Answers false when the window should follow the drag events itself.
    virtual bool beginMoveDrag(const Event& mouseDown) { return false; }
};

using WindowBackendFactory = std::function<std::unique_ptr<WindowBackend>(Window&)>;
void setWindowBackendFactory(WindowBackendFactory factory);
std::unique_ptr<WindowBackend> makeWindowBackend(Window& window);

// The visible area of the main screen, for centring windows.
graphics::Rect mainScreenFrame();
void setMainScreenFrame(const graphics::Rect& frame);

} // namespace appkit
