/*
 * Holds the process-wide objects behind the welcome windows and forwards the application's calls
 * to them. Each object sits in a function-local static slot, created when first asked for. The
 * setters fill the service slots, the getters fall back to a do-nothing object, and the welcome
 * controller is made by the first showing.
 */
#include "welcome/Welcome.h"

#include "welcome/QKAboutWindow.h"
#include "welcome/WelcomeWindowController.h"

namespace welcome {

namespace {

std::shared_ptr<WelcomeDocuments>& documentsSlot()
{
    static std::shared_ptr<WelcomeDocuments> slot;
    return slot;
}

std::shared_ptr<WelcomeAnalytics>& analyticsSlot()
{
    static std::shared_ptr<WelcomeAnalytics> slot;
    return slot;
}

// Kept for the life of the process and never destroyed: its window must not outlive the host
// that shows it, which goes at exit.
std::shared_ptr<WelcomeWindowController>& controllerSlot()
{
    static auto* slot = new std::shared_ptr<WelcomeWindowController>();
    return *slot;
}

} // namespace

void setDocuments(std::shared_ptr<WelcomeDocuments> documents) { documentsSlot() = std::move(documents); }
void setAnalytics(std::shared_ptr<WelcomeAnalytics> analytics) { analyticsSlot() = std::move(analytics); }

// The reference is to the object in the slot, so it must not be kept across a later setDocuments,
// which may destroy that object.
WelcomeDocuments& documents()
{
    static WelcomeDocuments none;
    return documentsSlot() ? *documentsSlot() : none;
}

WelcomeAnalytics& analytics()
{
    static WelcomeAnalytics none;
    return analyticsSlot() ? *analyticsSlot() : none;
}

WelcomeWindowController* welcomeWindowController() { return controllerSlot().get(); }

void showWelcomeWindow()
{
    // Later calls reuse the same controller, so its state carries over from one showing to the
    // next.
    if (!controllerSlot())
        controllerSlot() = std::make_shared<WelcomeWindowController>();
    controllerSlot()->showWindow(nullptr);
}

void closeWelcomeWindow()
{
    // The loaded check comes before window(), so a controller without a loaded window is left
    // alone.
    if (controllerSlot() && controllerSlot()->isWindowLoaded())
        controllerSlot()->window()->close();
}

void showAboutWindow() { QKAboutWindow::sharedInstance().showWindow(nullptr); }

bool shouldShowOnStartup() { return WelcomeWindowController::shouldShowOnStartup(); }

void retryPendingSignup() { WelcomeWindowController::sendContactInfoToCompaignMonitorIsPossible(); }

} // namespace welcome
