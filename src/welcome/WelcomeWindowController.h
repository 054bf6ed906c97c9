#pragma once
// The window controller of the welcome window, and the policy shared by every part of it: whether
// the window shows at launch, and the mailing-list sign-up of the address the sign-up screen
// stored (sent to two lists of the e-mail service and retried at each launch until both took it).

#include "platform/appkit/WindowController.h"
#include "platform/foundation/Json.h"

#include <string>

namespace welcome {

class WelcomeWindowController : public appkit::WindowController {
public:
    static constexpr const char* OnboardingDripCourseListId = "d06b2f8e4a1c39d75e2b8f0a6c4d1e93";
    static constexpr const char* NewsletterListId = "3e9f1b7c05d24a86c1e8f2d4a6b09c37";
    // The service's API key, the user name of the requests' basic authentication.
    static constexpr const char* MailingListAPIKey = "a7d3f0c2e9b14856d2c0f7e3b9a16d48";
    // Where the service's base address is configured (user defaults, then Info.json); empty by
    // default, and then nothing is sent and the sign-up stays pending.
    static constexpr const char* MailingListURLKey = "VorlenMailingListURL";

    WelcomeWindowController() : appkit::WindowController(std::string("NRWelcomeWindowController")) {}

    // The stored show-on-startup setting; true (and stored) when none is stored as a boolean.
    static bool shouldShowOnStartup();
    // Reloads the recent documents of a welcome window, then shows it.
    void showWindow(appkit::Responder* sender) override;

    // Sends the stored name and address to the lists that have not taken them yet; does nothing
    // once the contact is sent, without a stored address, without a service address, or when the
    // user did not ask to be subscribed.
    static void sendContactInfoToCompaignMonitorIsPossible();
    // Marks `listId` as subscribed; once both lists are marked, the contact counts as sent.
    static void subscriptionSucces(const std::string& listId, const std::string& signupName, const std::string& signupEmail);
    // The subscriber record sent to each list.
    static foundation::Json signupParameters(const std::string& signupName, const std::string& signupEmail);

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;
};

} // namespace welcome
