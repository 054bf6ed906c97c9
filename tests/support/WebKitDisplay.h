#pragma once
// The GTK host with WebKit's engine behind the web views, for the window tests that show pages.

#include "platform/webkit/WebKitGtkEngine.h"
#include "support/GtkDisplay.h"

#include <functional>

namespace testsupport {

// Installs the GTK host and, when there is a display, WebKit's engine; false when there is none.
inline bool installGtkHostWithWebKit()
{
    if (!installGtkHost())
        return false;
    webkit::installWebKitGtkEngine();
    return true;
}

// Runs the main loop until `condition` holds (a page loaded, a pixel drawn); false when a minute
// passes first.
inline bool waitFor(const std::function<bool()>& condition) { return dispatch::runMainLoopUntil(condition, std::chrono::seconds(60)); }

} // namespace testsupport
