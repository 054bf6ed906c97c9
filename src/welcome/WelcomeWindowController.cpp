/*
 * Decides whether the welcome window shows at launch and carries the stored sign-up to two mailing
 * lists. The state lives in user defaults: sendContactInfoToCompaignMonitorIsPossible() reads the
 * address and the per-list flags, then posts one request for each list not yet flagged. The
 * answers go to subscriptionSucces() or handleFailure(), which write the flags that the next call
 * reads. A failure that changes no flag and keeps the address therefore leaves that list to be
 * tried again.
 */
#include "welcome/WelcomeWindowController.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/UserDefaults.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeControllerConstants.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WebLinks.h"

#include <glib.h>

#include <iostream>

namespace welcome {

using foundation::Json;
using foundation::UserDefaults;
using Keys = WelcomeControllerConstants;

bool WelcomeWindowController::shouldShowOnStartup()
{
    auto& defaults = UserDefaults::standard();
    auto value = defaults.objectForKey(Keys::WelcomeWindowShowOnStartup);
    // Numbers count as well as booleans, so a stored 0 means false and 1 means true. A value of
    // another type, such as a string, is treated as absent and overwritten with true below.
    if (value && (value->is_boolean() || value->is_number()))
        return value->is_boolean() ? value->get<bool>() : value->get<double>() != 0;
    defaults.setBool(Keys::WelcomeWindowShowOnStartup, true);
    defaults.synchronize();
    return true;
}

std::shared_ptr<appkit::Window> WelcomeWindowController::loadWindow()
{
    return WelcomeWindow::make();
}

void WelcomeWindowController::showWindow(appkit::Responder* sender)
{
    // Only a WelcomeWindow has showWelcome(); another kind of window, or none, takes the base
    // class's path.
    if (auto* welcomeWindow = dynamic_cast<WelcomeWindow*>(window())) {
        // Reloads the recent projects and keeps the window on its screen before showing it.
        welcomeWindow->showWelcome();
        return;
    }
    appkit::WindowController::showWindow(sender);
}

Json WelcomeWindowController::signupParameters(const std::string& signupName, const std::string& signupEmail)
{
    return Json {
        { "EmailAddress", signupEmail },
        { "Name", signupName },
        { "CustomFields", Json::array({ Json { { "Key", "origin" }, { "Value", "app.welcome" } } }) },
        { "Resubscribe", false },
        { "RestartSubscriptionBasedAutoresponders", false },
    };
}

// Called for a fresh subscription and, from handleFailure(), for an address already on the list.
// An id that matches neither list sets no list flag.
void WelcomeWindowController::subscriptionSucces(const std::string& listId, const std::string& signupName, const std::string& signupEmail)
{
    auto& defaults = UserDefaults::standard();
    if (listId == OnboardingDripCourseListId)
        defaults.setBool(Keys::WelcomeWindowDripCourseSucces, true);
    if (listId == NewsletterListId)
        defaults.setBool(Keys::WelcomeWindowNewsletterSucces, true);
    // The list flags count by being present, whatever their value. With only one of them stored
    // nothing more happens; the second one completes the pair. Testing the contact flag keeps the
    // success event from being tracked again on later calls.
    if (defaults.objectForKey(Keys::WelcomeWindowDripCourseSucces) && defaults.objectForKey(Keys::WelcomeWindowNewsletterSucces)
        && !defaults.boolForKey(Keys::WelcomeWindowUserContactSucces)) {
        defaults.setBool(Keys::WelcomeWindowUserContactSucces, true);
        analytics().track("app.welcome.signup.succes", Json { { "name", signupName }, { "email", signupEmail } });
        analytics().trackEvent("app.welcome.signup.succes", std::nullopt);
    }
    defaults.synchronize();
}

namespace {

// An absent value, or one that is neither boolean nor number, counts as false.
bool isTrue(const std::optional<Json>& value)
{
    return value && ((value->is_boolean() && value->get<bool>()) || (value->is_number() && value->get<double>() != 0));
}

std::string basicAuthorization()
{
    // The password is a placeholder: the service identifies the caller by the key alone.
    std::string credentials = std::string(WelcomeWindowController::MailingListAPIKey) + ":x";
    // GLib allocates the encoded text, so it is copied into the header before g_free releases it.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size());
    std::string header = std::string("Basic ") + encoded;
    g_free(encoded);
    return header;
}

// What a failed request's answer says: codes 204 to 208 mean the address is on the list already,
// 1 that the service rejected it. A body that is not a JSON object with a numeric "Code" says
// nothing.
void handleFailure(const foundation::HttpResponse& response, const std::string& listId, const std::string& name, const std::string& email)
{
    std::string description = response.transportError ? *response.transportError : "Request failed with status " + std::to_string(response.status);
    std::cout << "Error: " << description << std::endl;
    if (response.body.empty())
        return;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    Json body = Json::parse(response.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return;
    auto code = body.find("Code");
    if (code == body.end() || !code->is_number())
        return;
    // An integer code is written without a fraction, so 204 becomes "204" and matches the
    // comparison below. A fractional code such as 1.5 keeps its fraction and matches none of them.
    std::string codeText = code->is_number_float() ? Json(code->get<double>()).dump() : std::to_string(code->get<long long>());
    if (codeText == "204" || codeText == "205" || codeText == "206" || codeText == "207" || codeText == "208") {
        WelcomeWindowController::subscriptionSucces(listId, name, email);
    } else if (codeText == "1") {
        // Dropping the rejected address stops the retries: the next send finds no stored email and
        // returns early.
        auto& defaults = UserDefaults::standard();
        defaults.removeObject(Keys::WelcomeWindowUserEmail);
        defaults.synchronize();
    }
    analytics().track("app.welcome.signup.failure", Json { { "errorCode", codeText } });
    analytics().trackEvent("app.welcome.signup.failure", code->get<double>());
}

} // namespace

void WelcomeWindowController::sendContactInfoToCompaignMonitorIsPossible()
{
    auto& defaults = UserDefaults::standard();
    // The checks run from the finished contact to the missing address, the refused opt-in and the
    // missing service, and each of them returns before a request is made.
    if (isTrue(defaults.objectForKey(Keys::WelcomeWindowUserContactSucces)))
        return;
    auto email = defaults.objectForKey(Keys::WelcomeWindowUserEmail);
    if (!email || !email->is_string())
        return;
    // An address stored with the opt-in box unticked is kept for nothing but the screen choice.
    if (auto optIn = defaults.objectForKey(Keys::WelcomeWindowEmailCourseOptIn); optIn && !isTrue(optIn))
        return;
    auto storedName = defaults.objectForKey(Keys::WelcomeWindowUserName);
    std::string name = storedName && storedName->is_string() ? storedName->get<std::string>() : std::string();
    std::string address = email->get<std::string>();

    std::string base = configuredSetting(MailingListURLKey);
    // The path added below begins with a slash, so trailing ones are removed to avoid doubling it.
    // A setting made only of slashes ends up empty and counts as not configured.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty())
        return; // No service configured: the sign-up stays pending.

    // Each list is tracked on its own. If the course list has its flag and the newsletter does
    // not, only the newsletter request is sent.
    std::vector<std::string> lists;
    if (!defaults.objectForKey(Keys::WelcomeWindowDripCourseSucces))
        lists.push_back(OnboardingDripCourseListId);
    if (!defaults.objectForKey(Keys::WelcomeWindowNewsletterSucces))
        lists.push_back(NewsletterListId);
    foundation::HttpClient::Headers headers { { "Authorization", basicAuthorization() } };
    for (const auto& listId : lists) {
        // The callback holds its own copies of the id, name and address, so it does not depend on
        // this function's locals still existing when the answer arrives.
        foundation::HttpClient::postJson(base + "/api/v3.1/subscribers/" + listId + ".json", signupParameters(name, address), headers,
                                         std::chrono::seconds(60), [listId, name, address](foundation::HttpResponse response) {
            if (response.succeeded())
                subscriptionSucces(listId, name, address);
            else
                handleFailure(response, listId, name, address);
        });
    }
}

} // namespace welcome
