#pragma once
// An alert run as a sheet on a window that blocks its caller until a button is clicked.

#include "platform/appkit/Alert.h"

namespace appkit {

// Shows `alert` as a sheet on `window` and runs it modally; answers the clicked button's code
// (1000 for the first button, 1001 for the second…). Every button's target becomes the alert.
// Must be called on the main thread; from another thread it waits for the main thread to run it.
long runModalSheetForWindow(appkit::Alert& alert, appkit::Window& window);
// The same on the application's main window (a plain modal run when there is none).
long runModalSheet(appkit::Alert& alert);

} // namespace appkit
