#pragma once
// What the application calls of the welcome and about windows.

#include "welcome/WelcomeServices.h"

#include <memory>

namespace welcome {

class WelcomeWindowController;

// The application's document controller and analytics, handed over once at launch.
void setDocuments(std::shared_ptr<WelcomeDocuments> documents);
void setAnalytics(std::shared_ptr<WelcomeAnalytics> analytics);
// What is set, or objects that do nothing.
WelcomeDocuments& documents();
WelcomeAnalytics& analytics();

// The one welcome window controller, made on first need; none before the first showing.
WelcomeWindowController* welcomeWindowController();
// Shows the welcome window (made on the first call), its recent projects reloaded.
void showWelcomeWindow();
// Closes the welcome window when it exists; the application does so before it opens or creates a
// document.
void closeWelcomeWindow();
// Shows the about window.
void showAboutWindow();
// Whether the welcome window shows at launch (stored as true on first use).
bool shouldShowOnStartup();
// Sends a stored sign-up that has not reached the mailing lists yet; called at every launch.
void retryPendingSignup();

} // namespace welcome
