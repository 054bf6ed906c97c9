#pragma once
// The headless host: windows draw into Cairo image surfaces kept in memory, events are injected by
// the caller, and any window can be read back pixel by pixel or written to a PNG file. Every view
// test runs on it without a display.

#include "platform/appkit/Window.h"
#include "platform/graphics/Image.h"

#include <filesystem>
#include <string>

namespace host::headless {

// Gives every window made from now on a persistent surface, so that a redraw repaints only what
// needs it and leaves the rest as it was. The surface holds `scaleFactor` pixels per point along
// each axis (2 stands for a doubled screen); snapshots and pixels are then in those pixels.
void install(double scaleFactor = 1);

// Draws what needs drawing and answers the window's content as an image (pixel (0, 0) is the
// top-left corner of the content area), one image pixel per surface pixel.
graphics::Image snapshot(appkit::Window& window);
bool writePng(appkit::Window& window, const std::filesystem::path& path);
// The colour at pixel (x, y) counted from the top-left of the content area, after drawing.
graphics::Color pixelAt(appkit::Window& window, int x, int y);

// Event injection. Locations are in window coordinates (origin bottom-left, y upward).
void mouseDown(appkit::Window& window, graphics::Point location, int clickCount = 1, uint32_t modifiers = 0);
void mouseDragged(appkit::Window& window, graphics::Point location, uint32_t modifiers = 0);
void mouseUp(appkit::Window& window, graphics::Point location, int clickCount = 1, uint32_t modifiers = 0);
void mouseMoved(appkit::Window& window, graphics::Point location);
void click(appkit::Window& window, graphics::Point location);
void keyDown(appkit::Window& window, uint16_t keyCode, const std::string& characters = {}, uint32_t modifiers = 0);
// A modifier key went down or up: `modifiers` is the state after it.
void flagsChanged(appkit::Window& window, uint32_t modifiers);
// A scroll wheel or touchpad movement over `location`.
void scrollWheel(appkit::Window& window, graphics::Point location, double deltaX, double deltaY);
// Each character of `utf8` as one key press.
void typeText(appkit::Window& window, const std::string& utf8);

// The centre of `view` in its window's coordinates.
graphics::Point centerOf(const appkit::View& view);

} // namespace host::headless
