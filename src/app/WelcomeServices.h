#pragma once
// What the application and its project windows ask of the welcome, about and documentation
// windows. The program gives the real windows; the defaults here show nothing.

#include <string>

namespace app {

class WelcomeServices {
public:
    virtual ~WelcomeServices() = default;
    // Shows the welcome window (made on first use) with a fresh list of recent projects.
    virtual void showWelcomeWindow() {}
    virtual void centerWelcomeWindow() {}
    // Closes the welcome window when it shows (a project is being opened or created).
    virtual void closeWelcomeWindow() {}
    virtual bool isWelcomeWindowVisible() const { return false; }
    // The user's choice of a welcome window at start-up (true until they turn it off).
    virtual bool shouldShowOnStartup() { return true; }
    // Sends a pending mailing-list sign-up; returns at once.
    virtual void sendContactInfoToCompaignMonitorIsPossible() {}
    virtual void showAboutWindow() {}
    // Makes the documentation window (hidden) so that its page is ready when first shown.
    virtual void createDocsWindow() {}
    virtual void showDocsWindow() {}
};

} // namespace app
