#pragma once
// What the window tests on the real GTK host (an X display, Xvfb in the suite) share: installing
// the host, running xdotool and other commands, waiting until the X server and GTK have handled
// everything, and raising a window for real input.

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"
#include "support/Waiting.h"

#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// GTK, GDK and the X and font libraries keep caches for the life of the process, some of them
// made on their own threads at moments that vary from run to run; they are not this program's.
// A test program returns these from its __lsan_default_suppressions.
#define VORLEN_GTK_LEAK_SUPPRESSIONS                                                                                                  \
    "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"                                      \
    "leak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libatk\nleak:libgdk_pixbuf\n"
// The same, with WebKit and the libraries under it.
#define VORLEN_WEBKIT_LEAK_SUPPRESSIONS                                                                                               \
    VORLEN_GTK_LEAK_SUPPRESSIONS                                                                                                      \
    "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libsoup-3.0.so\nleak:libEGL\nleak:libGLX\n"

namespace testsupport {

// Runs a shell command; true when it exited with 0.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The standard output of a shell command, or none when it failed.
inline std::optional<std::string> output(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string text;
    char buffer[256];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, read);
    return pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

inline bool xdotoolInstalled() { return run("command -v xdotool >/dev/null"); }

// Installs the GTK host; false when there is no display. No accessibility bus in tests: it is not
// under test and keeps D-Bus buffers for ever.
inline bool installGtkHost()
{
    setenv("NO_AT_BRIDGE", "1", 1);
    return host::gtk::install();
}

// Waits until the X server has handled every request made so far and GTK every event that came
// of them. xdotool has ended when its command returns, and it syncs with the server as it
// closes its connection: the input it sent is then queued for this program, ahead of the
// answer to this round trip.
inline ::testing::AssertionResult syncWithDisplay()
{
    gdk_display_sync(gdk_display_get_default());
    return drainMainQueue();
}

// A window that GTK has shown and drawn, known to the X server: real input may go to it.
inline ::testing::AssertionResult showAndSync(appkit::Window& window, dispatch::Seconds bound = std::chrono::seconds(60))
{
    window.makeKeyAndOrderFront();
    if (!dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(window); }, bound))
        return ::testing::AssertionFailure() << "the window was not shown and drawn within " << secondsOf(bound) << " s";
    return syncWithDisplay();
}

// Raises the X window `id` and gives it the keyboard focus; a window manager-less display may
// refuse either, which the test's own checks then show.
inline void raiseAndFocus(const std::string& id) { run("xdotool windowraise " + id + " windowfocus --sync " + id + " 2>/dev/null"); }

} // namespace testsupport
