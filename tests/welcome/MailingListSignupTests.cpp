// The mailing-list sign-up against a fake service on 127.0.0.1: what is sent, how the answers are
// kept in the user defaults, and when nothing is sent at all.

#include "WelcomeFixtures.h"

#include "platform/dispatch/Queue.h"
#include "support/Waiting.h"
#include "platform/appkit/TextField.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WelcomeWindowController.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"
#include "support/LoopbackSoupServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <glib.h>
#include <set>

using namespace std::chrono_literals;
using foundation::Json;
using foundation::UserDefaults;
using welcome::WelcomeControllerConstants;
using welcome::WelcomeWindowController;

namespace {

// Holds its own copies, because the strings libsoup hands to the handler belong to the message and
// do not outlive it.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string authorization;
    std::string contentType;
    std::string body;
};

// The e-mail service: answers each list's path with the status and body set for that list.
class FakeMailingListService {
public:
    // The defaults describe a successful sign-up, so a test sets only the answers that should
    // differ.
    struct Answer {
        unsigned status = 201;
        std::string body = "\"d06b\"";
    };
    std::map<std::string, Answer> answers; // by list id; 201 when not set
    // Grows for as long as the service lives and is never emptied, which is why the tests compare
    // with a count taken before sending.
    std::vector<SeenRequest> seen;

    // The server keeps this object's address for its callback, so the service must stay where it
    // was built.
    FakeMailingListService()
        : m_server(&FakeMailingListService::handle, this)
    {
    }
    std::string baseURL() const { return m_server.baseURL(); }

private:
    // Static because libsoup calls a plain C function; the object comes back through the data
    // pointer. The request is recorded before the answer goes out, so a test can see it here while
    // the sender has not yet handled the reply.
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<FakeMailingListService*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        auto header = [&](const char* name) {
            // A header that was not sent gives null, which a std::string cannot be built from; it
            // is recorded as empty.
            const char* value = soup_message_headers_get_one(headers, name);
            return std::string(value ? value : "");
        };
        self->seen.push_back({ soup_server_message_get_method(message), path, header("Authorization"), header("Content-Type"),
                               std::string(body->data ? body->data : "", body->length) });
        Answer answer;
        // Looks for the list id anywhere in the path. Without a match the default 201 stands, and
        // if several ids matched, the last one in map order would win.
        for (auto& [list, listAnswer] : self->answers)
            if (std::string(path).find(list) != std::string::npos)
                answer = listAnswer;
        soup_server_message_set_status(message, answer.status, nullptr);
        // The body is copied because the answer is a local variable and is gone once the handler
        // returns, before the bytes are sent.
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
    }

    // Declared last, so the server starts after the members its handler uses and is destroyed
    // before them.
    testsupport::LoopbackSoupServer m_server;
};

// Runs the real sign-up code against the fake service by storing the service's address in the
// defaults. A test stores a contact, says in m_handled how the finished state looks, sends, and
// then reads the requests, the defaults and the analytics.
class MailingListSignup : public ::testing::Test {
public:
    void SetUp() override
    {
        welcome::testing::isolateDefaults();
        analytics = std::make_shared<welcome::testing::RecordingAnalytics>();
        welcome::setAnalytics(analytics);
        // Must follow isolateDefaults(), which starts each test from fresh defaults. Tests that
        // isolate again have to store the address again.
        defaults().setString("VorlenMailingListURL", service.baseURL());
    }
    void TearDown() override { welcome::setAnalytics(nullptr); }

    static UserDefaults& defaults() { return UserDefaults::standard(); }
    // With nullopt the opt-in key stays unset, which the sender treats differently from a stored
    // false.
    void storeSignup(const std::string& name, const std::string& email, std::optional<bool> optIn = true)
    {
        defaults().setString(WelcomeControllerConstants::WelcomeWindowUserName, name);
        defaults().setString(WelcomeControllerConstants::WelcomeWindowUserEmail, email);
        if (optIn)
            defaults().setBool(WelcomeControllerConstants::WelcomeWindowEmailCourseOptIn, *optIn);
    }
    // Sends, then waits until `requests` requests have been answered and handled.
    void sendAndWait(size_t requests)
    {
        // Counts only requests from here on, as the list still holds those of earlier sends.
        size_t before = service.seen.size();
        WelcomeWindowController::sendContactInfoToCompaignMonitorIsPossible();
        // At least this many requests are awaited, so a surplus does not fail here; tests that
        // care compare the exact count afterwards. A failed assertion leaves only this helper, and
        // the calling test goes on.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return service.seen.size() >= before + requests; }, 60s));
        ASSERT_TRUE(testsupport::drainMainQueue());
        // The answers are handled on the main queue after the server has seen the requests.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return m_handled(); }, 60s));
    }
    // Sends and proves that nothing went out: every request would have reached the server before
    // the main queue ran dry.
    void sendExpectingNothing()
    {
        size_t before = service.seen.size();
        WelcomeWindowController::sendContactInfoToCompaignMonitorIsPossible();
        ASSERT_TRUE(testsupport::drainMainQueue());
        // The second pass runs work that was queued by the first.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(service.seen.size(), before);
    }
    // Asks whether the key exists, not what it holds: a stored false counts as present.
    bool has(const char* key) const { return defaults().objectForKey(key).has_value(); }

    FakeMailingListService service;
    std::shared_ptr<welcome::testing::RecordingAnalytics> analytics;
    // Set by a test before it sends, to the trace that the last answer leaves behind. The default
    // waits for nothing further.
    std::function<bool()> m_handled = [] { return true; };
};

const std::string kDrip = WelcomeWindowController::OnboardingDripCourseListId;
const std::string kNews = WelcomeWindowController::NewsletterListId;

} // namespace

TEST_F(MailingListSignup, SendsTwoAuthenticatedPostsWithTheSubscriberRecordAndMarksBothLists)
{
    storeSignup("Ada Lovelace", "ada@example.org");
    // This flag is stored only when both lists are done, so waiting for it covers both answers,
    // whichever comes first.
    m_handled = [&] { return defaults().boolForKey(WelcomeControllerConstants::WelcomeWindowUserContactSucces); };
    sendAndWait(2);

    ASSERT_EQ(service.seen.size(), 2u);
    // The order in which the two requests arrive is not fixed, so the paths are compared as a set.
    std::set<std::string> paths;
    for (const auto& request : service.seen) {
        paths.insert(request.path);
        EXPECT_EQ(request.method, "POST");
        // "a7d3f0c2e9b14856d2c0f7e3b9a16d48:x" in Base64.
        gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>("a7d3f0c2e9b14856d2c0f7e3b9a16d48:x"), 34);
        EXPECT_EQ(request.authorization, std::string("Basic ") + expected);
        // The encoded string belongs to the caller and has to be released with GLib's own
        // function.
        g_free(expected);
        EXPECT_EQ(request.contentType, "application/json");
        // Both sides are parsed first, so the order of the keys and the spacing do not matter.
        EXPECT_EQ(Json::parse(request.body), Json::parse(R"({"EmailAddress":"ada@example.org","Name":"Ada Lovelace",
            "CustomFields":[{"Key":"origin","Value":"app.welcome"}],"Resubscribe":false,"RestartSubscriptionBasedAutoresponders":false})"));
    }
    EXPECT_EQ(paths, (std::set<std::string> { "/api/v3.1/subscribers/" + kDrip + ".json", "/api/v3.1/subscribers/" + kNews + ".json" }));
    EXPECT_TRUE(has(WelcomeControllerConstants::WelcomeWindowDripCourseSucces));
    EXPECT_TRUE(has(WelcomeControllerConstants::WelcomeWindowNewsletterSucces));
    // One event for the whole sign-up, not one for each list.
    EXPECT_EQ(analytics->count("app.welcome.signup.succes"), 1);

    // The next launch sends nothing.
    sendExpectingNothing();
}

TEST_F(MailingListSignup, AnAddressAlreadyOnAListCountsAsSubscribed)
{
    storeSignup("", "b@example.org");
    // The status says failure, but code 206 in the body makes the list count as done.
    service.answers[kNews] = { 400, R"({"Code":206,"Message":"already subscribed"})" };
    m_handled = [&] { return defaults().boolForKey(WelcomeControllerConstants::WelcomeWindowUserContactSucces); };
    sendAndWait(2);
    EXPECT_TRUE(has(WelcomeControllerConstants::WelcomeWindowDripCourseSucces));
    EXPECT_TRUE(has(WelcomeControllerConstants::WelcomeWindowNewsletterSucces));
    // No stored name: the record's name is empty.
    EXPECT_EQ(Json::parse(service.seen.front().body)["Name"], "");
    // The rejected request is still reported as a failure, although its list is marked as
    // subscribed.
    EXPECT_EQ(analytics->count("app.welcome.signup.failure"), 1);
    sendExpectingNothing();
}

TEST_F(MailingListSignup, ARejectedAddressIsRemovedAndNothingIsSentAgain)
{
    storeSignup("C", "c@example.org");
    service.answers[kDrip] = { 400, R"({"Code":1,"Message":"Invalid Email Address"})" };
    service.answers[kNews] = { 400, R"({"Code":1,"Message":"Invalid Email Address"})" };
    // The first rejection may already remove the address. Waiting for the second failure event as
    // well makes sure that both answers are in.
    m_handled = [&] { return !has(WelcomeControllerConstants::WelcomeWindowUserEmail) && analytics->count("app.welcome.signup.failure") == 2; };
    sendAndWait(2);
    EXPECT_FALSE(has(WelcomeControllerConstants::WelcomeWindowUserContactSucces));
    // With the address gone there is nothing left to send, even though neither list was ever
    // marked.
    sendExpectingNothing();
}

TEST_F(MailingListSignup, FailuresWithoutAUsableCodeOnlyLeaveTheListPendingForTheNextLaunch)
{
    // An array body is treated like a body without "Code"; a string code and a body that is not
    // JSON likewise.
    for (const char* body : { R"([{"Code":206}])", R"({"Code":"206"})", "not json", "" }) {
        SCOPED_TRACE(body);
        // Each body starts from fresh defaults; otherwise the success marks of the round before
        // would stop the sending.
        welcome::testing::isolateDefaults();
        defaults().setString("VorlenMailingListURL", service.baseURL());
        storeSignup("D", "d@example.org");
        service.answers[kDrip] = { 500, body };
        service.answers[kNews] = { 201, "\"ok\"" };
        // Only the newsletter's success leaves a mark to wait for. The failed list changes nothing
        // in the defaults, so the extra drain after sending gives its answer time to be handled.
        m_handled = [&] { return has(WelcomeControllerConstants::WelcomeWindowNewsletterSucces); };
        sendAndWait(2);
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_FALSE(has(WelcomeControllerConstants::WelcomeWindowDripCourseSucces));
        EXPECT_FALSE(has(WelcomeControllerConstants::WelcomeWindowUserContactSucces));
        EXPECT_TRUE(has(WelcomeControllerConstants::WelcomeWindowUserEmail));
        // Without a usable code no failure is reported. The recorder is shared by all rounds, so
        // the count has to stay at 0 throughout.
        EXPECT_EQ(analytics->count("app.welcome.signup.failure"), 0);

        // The next launch tries only the list that is still missing.
        service.answers[kDrip] = { 201, "\"ok\"" };
        size_t before = service.seen.size();
        m_handled = [&] { return defaults().boolForKey(WelcomeControllerConstants::WelcomeWindowUserContactSucces); };
        // One request is enough now, since the newsletter is already marked; the exact count below
        // shows that it was not sent again.
        sendAndWait(1);
        ASSERT_EQ(service.seen.size(), before + 1);
        EXPECT_NE(service.seen.back().path.find(kDrip), std::string::npos);
        service.answers.clear();
    }
}

TEST_F(MailingListSignup, NothingIsSentWithoutAnAddressAConsentAServiceOrOnceSent)
{
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so the cases need no captures and can be listed as
        // plain data.
        std::function<void(MailingListSignup&)> arrange;
    };
    std::vector<Case> cases {
        { "no address", [](MailingListSignup&) {} },
        { "unticked opt-in box", [](MailingListSignup& test) { test.storeSignup("E", "e@example.org", false); } },
        { "no service configured", [](MailingListSignup& test) {
              test.storeSignup("E", "e@example.org");
              // The loop has stored the address just before, so this case has to take it out
              // again.
              defaults().removeObject("VorlenMailingListURL");
          } },
        { "contact sent", [](MailingListSignup& test) {
              test.storeSignup("E", "e@example.org");
              defaults().setBool(WelcomeControllerConstants::WelcomeWindowUserContactSucces, true);
          } },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        welcome::testing::isolateDefaults();
        defaults().setString("VorlenMailingListURL", service.baseURL());
        // Runs after the common setup, which lets a case undo part of it.
        testCase.arrange(*this);
        sendExpectingNothing();
    }
    // An address kept from before the opt-in was stored goes to both lists.
    welcome::testing::isolateDefaults();
    defaults().setString("VorlenMailingListURL", service.baseURL());
    storeSignup("F", "f@example.org", std::nullopt);
    m_handled = [&] { return defaults().boolForKey(WelcomeControllerConstants::WelcomeWindowUserContactSucces); };
    // The missing opt-in counts as consent here, while the stored false in the cases above stops
    // both requests.
    sendAndWait(2);
}

TEST(WelcomeWindowControllerSettings, ShowOnStartupIsStoredTrueUnlessABooleanIsStored)
{
    welcome::testing::isolateDefaults();
    auto& defaults = UserDefaults::standard();
    const char* key = WelcomeControllerConstants::WelcomeWindowShowOnStartup;
    // The question also writes: with nothing stored it returns true and stores true, which the
    // next line checks.
    EXPECT_TRUE(WelcomeWindowController::shouldShowOnStartup());
    EXPECT_EQ(defaults.objectForKey(key), Json(true));
    // A string is not a boolean, whatever it says, so it is replaced by true.
    defaults.setString(key, "no");
    EXPECT_TRUE(WelcomeWindowController::shouldShowOnStartup());
    EXPECT_EQ(defaults.objectForKey(key), Json(true));
    // A stored false is a real answer and must survive the call unchanged.
    defaults.setBool(key, false);
    EXPECT_FALSE(WelcomeWindowController::shouldShowOnStartup());
    EXPECT_EQ(defaults.objectForKey(key), Json(false));
}

TEST_F(MailingListSignup, GetStartedOnTheSignupScreenSendsTheTypedContactToBothLists)
{
    // The fixture does not install the headless host, because its other tests open no window.
    host::headless::install();
    auto window = welcome::WelcomeWindow::make();
    window->showWelcome();
    // The fresh defaults hold no contact-sent flag, so the window opens on the sign-up screen.
    ASSERT_FALSE(window->showsMainScreen());
    window->nameInputField()->textField()->setStringValue("Grace Hopper");
    window->emailInputField()->textField()->setStringValue("grace@example.org");
    m_handled = [&] { return defaults().boolForKey(WelcomeControllerConstants::WelcomeWindowUserContactSucces); };
    size_t before = service.seen.size();
    window->getStartedButtonPressed();
    window->getStartedButtonPressed(); // a second press while the screen fades sends nothing more
    // Waits for the requests and for their handled answers together, as sendAndWait() cannot be
    // used when the button does the sending.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return service.seen.size() >= before + 2 && m_handled(); }, 60s));
    // Gives a third request, caused by the second press, the chance to show up before the exact
    // count is checked.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(service.seen.size(), before + 2);
    EXPECT_EQ(Json::parse(service.seen.back().body)["EmailAddress"], "grace@example.org");
    EXPECT_EQ(Json::parse(service.seen.back().body)["Name"], "Grace Hopper");
}
