#pragma once
// Where windows first show: over the window the user works in, or fitted to the visible area of
// the screen, as a desktop places dialogs and secondary windows.

#include "platform/graphics/Geometry.h"

namespace appkit {

class Window;

// Centres `window` over `other` (the window the user works in), kept on the screen that holds it;
// on the screen (`Window::center`) when there is no such window or it is hidden.
void centerOver(Window& window, const Window* other);

// Shrinks `window` where it is larger than the visible area of its screen less `margin` points on
// each side (room for the window manager's frame and title bar), then centres it in that area.
void fitAndCenterOnScreen(Window& window, graphics::Size margin);

} // namespace appkit
