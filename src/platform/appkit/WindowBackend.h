#pragma once
// What a window asks of the windowing system that shows it. The headless host keeps windows in
// memory; the GTK host gives each one a real window. Hosts install a factory; without one,
// windows get the headless backend.

#include "platform/appkit/Event.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appkit {

class View;
class Window;

// The pointer's shape over a window.
enum class Cursor { Arrow, PointingHand, IBeam };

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
    // Shows `cursor` while the pointer is over the window.
    virtual void setCursor(Cursor cursor) {}
    // Device pixels per point of the window (2 on a doubled screen).
    virtual double backingScaleFactor() const { return 1; }
    // Shows the window as a short-lived child of `parent` (a pop-over): kept above it, out of the
    // task bar. Called before the window is first shown.
    virtual void setTransientParent(Window* parent) {}
    // The window's level or its parent window changed (see `Window::setLevel`,
    // `Window::addChildWindow`); the window may be shown already.
    virtual void levelOrParentChanged() {}
    // Moves the window with the pointer from a mouse-down, when the system does that itself.
    // Answers false when the window should follow the drag events itself.
    virtual bool beginMoveDrag(const Event& mouseDown) { return false; }
    // The window fills its screen, without decorations (true), or goes back to its frame.
    virtual void setFullScreen(bool fullScreen) {}
    // The window's file drop target was set or cleared.
    virtual void fileDropTargetChanged() {}
    // The window's top overlay view was set or cleared (see `Window::setTopOverlayView`).
    virtual void topOverlayChanged() {}

    // A widget of the host's own toolkit (a web engine's view) shown over `view`'s frame: the host
    // keeps it on the frame, shows it while the view is visible and gives it the view's opacity.
    // Answers false when this host cannot show such widgets; the caller keeps the widget then.
    virtual bool addNativeWidget(View& view, void* widget) { return false; }
    // Gives the widget of `view` back to its owner, alive.
    virtual void removeNativeWidget(View& view) {}
};

using WindowBackendFactory = std::function<std::unique_ptr<WindowBackend>(Window&)>;
void setWindowBackendFactory(WindowBackendFactory factory);
std::unique_ptr<WindowBackend> makeWindowBackend(Window& window);

// The visible area of the main screen, for centring windows.
graphics::Rect mainScreenFrame();
void setMainScreenFrame(const graphics::Rect& frame);
// The visible areas of the screens beside the main one (none on a single screen), in the same
// coordinates as windows' frames.
std::vector<graphics::Rect> otherScreenFrames();
void setOtherScreenFrames(std::vector<graphics::Rect> frames);
// The visible area of the screen a window frame is on: the screen holding the frame's centre,
// else the one it overlaps most, else the main screen.
graphics::Rect screenFrameHolding(const graphics::Rect& frame);

} // namespace appkit
