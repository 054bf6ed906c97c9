#pragma once
// Tells the user why something the welcome window was asked to do did not happen: an alert with
// the message and the reason, shown as a sheet on `window` (it does not block the main loop).

#include <string>

namespace appkit { class Window; }

namespace welcome {

void showWelcomeAlert(appkit::Window& window, const std::string& message, const std::string& reason);

} // namespace welcome
