#pragma once
// The welcome, about and documentation windows as the application reaches them, and what the
// welcome window reaches of the application: its document controller (recent projects, new, open,
// examples) and its two analytics clients.

#include "app/ApplicationAnalytics.h"
#include "app/WelcomeServices.h"
#include "platform/dispatch/Queue.h"

#include <memory>

namespace shell {

class ApplicationWelcome final : public app::WelcomeServices {
public:
    void showWelcomeWindow() override;
    void centerWelcomeWindow() override;
    void closeWelcomeWindow() override;
    bool isWelcomeWindowVisible() const override;
    bool shouldShowOnStartup() override;
    void sendContactInfoToCompaignMonitorIsPossible() override;
    void showAboutWindow() override;
    void createDocsWindow() override;
    void showDocsWindow() override;

    // How long after the launch the hidden documentation window is made at the soonest, and at the
    // latest when a project window opened at launch has not run its program by then.
    static constexpr dispatch::Seconds kDocsWindowDelay { 5.0 };
    static constexpr dispatch::Seconds kDocsWindowLatest { 30.0 };
};

// Hands the welcome windows the application's document controller (reached when used, so it may
// be made later) and its analytics.
void installWelcomeServices(std::shared_ptr<app::ApplicationAnalytics> analytics);

} // namespace shell
