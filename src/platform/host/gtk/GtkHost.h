#pragma once
// The GTK host: every appkit window becomes one GTK 3 window holding one drawing area that draws
// the window's view tree, inside a GtkOverlay that places native widgets (web views) over their
// views' frames. GTK's mouse and key input is mapped to appkit events (the Control key
// stands in for the Command key), typed text arrives through an input-method context (text being
// composed reaches the first responder as marked text, and the caret's rectangle goes back to the
// input method), the wheel scrolls what is under the pointer, the general
// pasteboard is the system clipboard, pop-up menus are GTK menus, borderless windows may be
// transparent where a compositor allows, and a window with its content under a transparent title
// bar gets a clear header bar of ours over the content instead of the window manager's frame.

#include "platform/appkit/Window.h"

#include <filesystem>
#include <optional>

typedef struct _GtkWidget GtkWidget;

namespace host::gtk {

// Opens the display and installs the host. Answers false (installing nothing) without a display.
bool install();

// The GTK window of an appkit window made after `install`, or null.
GtkWidget* gtkWindowFor(const appkit::Window& window);
// The header bar laid over the content of a window whose title bar appears transparent, or null.
GtkWidget* overlaidTitleBarFor(const appkit::Window& window);
// The X11 window id of the GTK window (0 when there is none or the display is not X11), for tools
// that drive real input.
unsigned long x11WindowId(const appkit::Window& window);
// The caret rectangle last reported to the window's input method (where it shows its candidates),
// in the drawing area's coordinates (origin at the top-left, y downward); none before any.
std::optional<graphics::Rect> reportedInputMethodCaret(const appkit::Window& window);
// Whether the window is on screen and has been drawn at least once.
bool isShownAndDrawn(const appkit::Window& window);
// What the display shows of the window's content area, as a PNG file.
bool writeScreenshot(const appkit::Window& window, const std::filesystem::path& path);

} // namespace host::gtk
