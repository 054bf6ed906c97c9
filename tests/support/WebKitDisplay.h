#pragma once
// The GTK host with WebKit's engine behind the web views, for the window tests that show pages.

#include "platform/webkit/WebKitGtkEngine.h"
#include "support/GtkDisplay.h"

namespace testsupport {

// Installs the GTK host and, when there is a display, WebKit's engine; false when there is none.
inline bool installGtkHostWithWebKit()
{
    if (!installGtkHost())
        return false;
    webkit::installWebKitGtkEngine();
    return true;
}

} // namespace testsupport
