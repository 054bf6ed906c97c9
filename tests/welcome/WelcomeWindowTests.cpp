// The welcome window on the headless host: which screen it builds, what the sign-up screen looks
// like, the sign-up and skip flows with the shake and the transition, placement and menu items.

#include "WelcomeFixtures.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/ViewAnimator.h"
#include "platform/foundation/Bundle.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/graphics/ColorExtras.h"
#include "support/Waiting.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WelcomeWindowColumnView.h"
#include "welcome/WelcomeWindowExampleView.h"
#include "welcome/WelcomeWindowRecentsTableView.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/ImageMouseOverButton.h"
#include "welcome/controls/SimpleButton.h"
#include "welcome/controls/WelcomeWindowEmailCourseButton.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using foundation::Json;
using foundation::UserDefaults;
using welcome::WelcomeControllerConstants;
using welcome::WelcomeWindow;
namespace headless = host::headless;
namespace KeyCode = appkit::KeyCode;

namespace {

// Gives each test a headless screen of known size, its own user defaults, and recorders in place
// of the analytics and document services. A test usually calls launch(), drives the window with
// keys, clicks or direct calls, and then reads the window, the stored defaults and the recorders.
// Work that is animated finishes only while the main loop runs, so its results have to be waited
// for.
class WelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host, screen and defaults must be in place before a test makes a window, because the
        // window's screen choice and position depend on them.
        headless::install();
        appkit::setMainScreenFrame({ 0, 0, 1920, 1080 });
        welcome::testing::isolateDefaults();
        analytics = std::make_shared<welcome::testing::RecordingAnalytics>();
        documents = std::make_shared<welcome::testing::RecordingDocuments>();
        welcome::setAnalytics(analytics);
        welcome::setDocuments(documents);
    }
    void TearDown() override
    {
        // The services are set globally, so they are taken out again here and do not carry this
        // test's recorders into the next one.
        welcome::setAnalytics(nullptr);
        welcome::setDocuments(nullptr);
    }

    // Makes the window and shows it, which is when the stored defaults have to be ready: a test
    // that wants a certain screen writes them first. The placement tests call make() alone and set
    // the origin themselves.
    std::shared_ptr<WelcomeWindow> launch()
    {
        auto window = WelcomeWindow::make();
        window->showWelcome();
        return window;
    }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    // Builds a skip record of `count` equal dates. That is enough because the number of entries
    // decides, not their values: dates(3) leads to the main screen and dates(2) does not.
    static Json dates(size_t count) { return Json(std::vector<std::string>(count, "2026-01-01T00:00:00Z")); }

    // Focuses the field before sending the keys, so a Return sent afterwards also goes to that
    // field.
    void typeInto(WelcomeWindow& window, welcome::WelcomeWindowRoundedTextFieldView& field, const std::string& text)
    {
        window.makeFirstResponder(field.textField().get());
        headless::typeText(window, text);
    }
    // Waits until the transition has built the whole main screen and its fades have ended.
    bool waitForMainScreen(WelcomeWindow& window)
    {
        return dispatch::runMainLoopUntil([&] {
            // The order of the conditions matters: the size is checked before columnViews()[1] is
            // read, and the close button before its alpha. Dragging by the background is off
            // during the transition, so its return marks the end. If this is not reached in 10
            // seconds the result is false.
            return window.columnViews().size() == 2 && window.closeButton() && window.closeButton()->alphaValue() == 1.0
                && window.columnViews()[1]->alphaValue() == 1.0 && window.isMovableByWindowBackground();
        }, 10s);
    }

    // The same objects the welcome code reports to, kept here so that tests can read what was
    // recorded.
    std::shared_ptr<welcome::testing::RecordingAnalytics> analytics;
    std::shared_ptr<welcome::testing::RecordingDocuments> documents;
};

} // namespace

TEST_F(WelcomeWindowTest, TheStoredSignupStateChoosesTheScreen)
{
    struct Case {
        const char* name;
        Json defaults;
        bool mainScreen;
    };
    // Skips count only as a list with at least three entries, so the plain number 5 still gives
    // the sign-up screen. The contact flag has to be true; merely being stored as false is not
    // enough.
    const Case cases[] = {
        { "first launch", Json::object(), false },
        { "three skips", { { "WelcomeWindowSkipCount", dates(3) } }, true },
        { "two skips", { { "WelcomeWindowSkipCount", dates(2) } }, false },
        { "skips stored as a number", { { "WelcomeWindowSkipCount", 5 } }, false },
        { "an empty address", { { "WelcomeWindowUserEmail", "" } }, true },
        { "contact sent false", { { "WelcomeWindowUserContactSend", false } }, false },
        { "contact sent", { { "WelcomeWindowUserContactSend", true } }, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Starts each case from fresh defaults; otherwise the three skips of one case would still
        // be stored in the next and choose its screen.
        welcome::testing::isolateDefaults();
        for (auto& [key, value] : testCase.defaults.items())
            defaults().setObject(key, value);
        auto window = launch();
        EXPECT_EQ(window->showsMainScreen(), testCase.mainScreen);
        // The Get Started button exists only when the sign-up screen was built, so this confirms
        // the flag against the actual views.
        EXPECT_EQ(window->getStartedButton() != nullptr, !testCase.mainScreen);
    }
}

TEST_F(WelcomeWindowTest, SignupScreenShowsTheDarkPanelTheBlueButtonAndSkipAtTheTopRight)
{
    auto window = launch();
    EXPECT_EQ(window->frame().size, (graphics::Size { 808, 480 }));
    EXPECT_EQ(window->styleMask(), uint32_t(appkit::WindowStyleBorderless));
    // In AppKit a borderless window does not become key by default, and without key status the
    // text fields could not be typed into.
    EXPECT_TRUE(window->canBecomeKeyWindow());
    // Pixels count from the top-left of the window.
    EXPECT_EQ(headless::pixelAt(*window, 60, 440), graphics::colorWithHexColorString("19191B"));
    EXPECT_EQ(headless::pixelAt(*window, 516, 316), graphics::colorWithHexColorString("28AFFA"));
    EXPECT_EQ(headless::pixelAt(*window, 0, 0).alpha, 0.0); // outside the rounded corner
    // Converting to a nullptr view gives window coordinates, where y runs up from the bottom. The
    // button's origin of (754, 444) plus its 54 × 36 size therefore ends exactly at the top-right
    // corner, (808, 480).
    graphics::Rect skip = window->skipButton()->convertRectToView(window->skipButton()->bounds(), nullptr);
    EXPECT_EQ(skip, (graphics::Rect { 808 - 54, 480 - 36, 54, 36 }));
    EXPECT_EQ(window->skipButton()->title(), "Skip");
    EXPECT_EQ(window->getStartedButton()->title(), "Get Started");
    // The box starts ticked, so a user who leaves it alone is stored as opted in.
    EXPECT_EQ(window->emailCourseCheckBoxButton()->checkBoxState(), welcome::CheckboxState::Checked);
    // The fields are edited with a white caret.
    EXPECT_EQ(window->fieldEditor(true)->insertionPointColor(), graphics::Color::white());
    // Shown once: recorded with a count of 1.
    ASSERT_EQ(analytics->count("app.welcome.signup.shown"), 1);
    EXPECT_EQ(analytics->tracked[0].second, (Json { { "count", 1 } }));
}

TEST_F(WelcomeWindowTest, AnInvalidAddressShakesTheWindowBackToItsPlaceAndShowsOneNote)
{
    auto window = launch();
    graphics::Rect before = window->frame();
    typeInto(*window, *window->nameInputField(), "Ada");
    headless::keyDown(*window, KeyCode::Return);
    // Return in the name field moves on without checking anything.
    EXPECT_EQ(window->firstResponder(), window->emailInputField()->textField().get());
    EXPECT_EQ(window->shakeCount(), 0);

    // Has an @ but no dot after it, so it fails the address check, and Return in this field
    // submits just as the button does.
    typeInto(*window, *window->emailInputField(), "x@y");
    headless::keyDown(*window, KeyCode::Return);
    EXPECT_EQ(window->shakeCount(), 1);
    EXPECT_TRUE(appkit::isAnimatingWindowFrame(*window));
    // A second try while the first shake still runs.
    window->getStartedButtonPressed();
    // The second try is counted at once although the window is in mid-shake. The frame check
    // further down then proves that both shakes end at the place from before the first, not at a
    // displaced position picked up on the way.
    EXPECT_EQ(window->shakeCount(), 2);
    ASSERT_TRUE(window->invalidEmailLabel());
    int notes = 0;
    for (auto& view : window->flippedView().subviews())
        notes += view.get() == window->invalidEmailLabel();
    EXPECT_EQ(notes, 1);
    // Shaking moves the real window frame, so the comparison has to wait until no frame animation
    // is left.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !appkit::isAnimatingWindowFrame(*window); }, 60s));
    EXPECT_EQ(window->frame(), before);
    // A refused address must leave no trace: no transition begins and no address is stored, so the
    // next launch would ask again.
    EXPECT_FALSE(window->hasStartedTransition());
    EXPECT_FALSE(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowUserEmail));
}

TEST_F(WelcomeWindowTest, AValidAddressReturnedTwiceSignsUpOnceAndBuildsTheMainScreenOnce)
{
    auto window = launch();
    typeInto(*window, *window->nameInputField(), " Ada ");
    typeInto(*window, *window->emailInputField(), " a@b.cd");
    // The first Return signs up and starts the transition. The second Return, the button and the
    // skip all arrive while it runs and must do nothing, which the counts of 1 and 0 below
    // confirm.
    headless::keyDown(*window, KeyCode::Return);
    headless::keyDown(*window, KeyCode::Return);
    window->getStartedButtonPressed();
    window->skipButtonPressed();
    EXPECT_EQ(window->shakeCount(), 0);
    EXPECT_EQ(analytics->count("app.welcome.signup.info.completed"), 1);
    EXPECT_EQ(analytics->count("app.welcome.signup.skipped"), 0);
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowUserEmail), Json("a@b.cd"));
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowUserName), Json("Ada"));
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowEmailCourseOptIn), Json(true));
    // Dragging stays off while the transition runs; waitForMainScreen relies on it coming back.
    EXPECT_FALSE(window->isMovableByWindowBackground());

    ASSERT_TRUE(waitForMainScreen(*window));
    // The window still holds the old buttons after the transition, so the test looks at their
    // superview to see that they left the screen.
    EXPECT_EQ(window->getStartedButton()->superview(), nullptr);
    EXPECT_EQ(window->skipButton()->superview(), nullptr);
    EXPECT_EQ(window->exampleViews().size(), 4u);
    // Each builder ran once: one title, one sidebar.
    int titles = 0, sidebars = 0;
    for (auto& view : window->flippedView().subviews()) {
        titles += view.get() == window->welcomeLabel();
        sidebars += view.get() == window->bottomBar();
    }
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(sidebars, 1);
    // The bar sits in the bottom-right corner of the 808 × 480 content, with y counted from the
    // top: 568 + 240 = 808 and 448 + 32 = 480.
    EXPECT_EQ(window->bottomBar()->frame(), (graphics::Rect { 568, 448, 240, 32 }));
    // Focus reaches the recents table separately from the fades, so it gets a wait of its own.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->firstResponder() == window->recentsTableView(); }, 60s));
}

TEST_F(WelcomeWindowTest, TrimmedLineEndsAndAnUntickedBoxAreStored)
{
    auto window = launch();
    // The text is set directly because a typed Return would submit the form instead of leaving a
    // line end in the field.
    window->nameInputField()->textField()->setStringValue("Ada\n");
    window->emailInputField()->textField()->setStringValue("a@b.cd\r\n");
    // One toggle from the ticked starting state unticks the box, which gives the stored false
    // below.
    window->emailCourseCheckBoxButton()->toggle();
    window->getStartedButtonPressed();
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowUserEmail), Json("a@b.cd"));
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowUserName), Json("Ada"));
    EXPECT_EQ(defaults().objectForKey(WelcomeControllerConstants::WelcomeWindowEmailCourseOptIn), Json(false));
    ASSERT_TRUE(waitForMainScreen(*window));
}

TEST_F(WelcomeWindowTest, TheAddressRule)
{
    auto window = launch();
    // A valid address needs something before the @, at least one character between the @ and a
    // dot, and something after that dot. \"a@.c\" fails for the middle part and \"a@b.\" for the
    // last. Outer blanks are ignored and text following a valid address does not spoil it.
    const std::pair<const char*, bool> cases[] = {
        { "a@b.c", true }, { "  a@b.c\t", true }, { "a@b.c and more", true }, { "A@B.CD", true },
        { "@b.c", false }, { "a@bc", false }, { "a@.c", false },
        { "a@b.", false }, { "", false }, { "x@y", false },
    };
    for (auto& [address, valid] : cases) {
        window->emailInputField()->textField()->setStringValue(address);
        EXPECT_EQ(window->emailIsValid(), valid) << address;
    }
}

TEST_F(WelcomeWindowTest, ThreeSkipsOverThreeLaunchesCountOneTwoThreeAndTheFourthShowsTheMainScreen)
{
    // The defaults are not reset between rounds, so each new window finds the skips of the earlier
    // ones, as separate launches of the program would.
    for (int launchNumber = 1; launchNumber <= 3; ++launchNumber) {
        auto window = launch();
        ASSERT_FALSE(window->showsMainScreen());
        window->skipButtonPressed();
        window->skipButtonPressed(); // a second press during the fade counts for nothing
        ASSERT_EQ(analytics->count("app.welcome.signup.skipped"), launchNumber);
        // The count sent along is the total so far, not the skips of this window: 1, 2 and then 3.
        // It is recorded both as a property and as the event's value.
        EXPECT_EQ(analytics->tracked.back().second, (Json { { "count", launchNumber } }));
        EXPECT_EQ(analytics->events.back(), std::make_pair(std::string("app.welcome.signup.skipped"), std::optional<double>(launchNumber)));
        ASSERT_TRUE(waitForMainScreen(*window));
        window->close();
    }
    auto fourth = launch();
    EXPECT_TRUE(fourth->showsMainScreen());
    // The fourth launch went straight to the main screen, so it adds no sign-up showing to the
    // three before it.
    EXPECT_EQ(analytics->count("app.welcome.signup.shown"), 3);
}

TEST_F(WelcomeWindowTest, AWindowOutsideTheVisibleFrameIsCentredAndOneInsideStays)
{
    appkit::setMainScreenFrame({ 0, 40, 1600, 1000 });
    // The window is only made, not shown, so its position is the one the test sets.
    auto window = WelcomeWindow::make();
    struct Case {
        graphics::Point origin;
        bool centred;
    };
    // The visible frame spans x 0 to 1600 and y 40 to 1040. For a window of 808 × 480 each of the
    // first four origins breaks one edge: -10 is left of 0, 30 is below 40, 900 + 808 = 1708
    // passes 1600, and 600 + 480 = 1080 passes 1040. From (100, 100) it ends at (908, 580) and
    // fits.
    for (Case testCase : { Case { { -10, 100 }, true }, Case { { 100, 30 }, true }, Case { { 900, 100 }, true }, Case { { 100, 600 }, true },
                           Case { { 100, 100 }, false } }) {
        window->setFrameOrigin(testCase.origin);
        window->keepOnScreen();
        if (testCase.centred)
            EXPECT_NE(window->frame().origin, testCase.origin) << testCase.origin.x << "," << testCase.origin.y;
        else
            EXPECT_EQ(window->frame().origin, testCase.origin);
        graphics::Rect frame = window->frame();
        EXPECT_GE(frame.minX(), 0);
        EXPECT_LE(frame.maxX(), 1600);
        EXPECT_GE(frame.minY(), 40);
        EXPECT_LE(frame.maxY(), 1040);
    }
}

// With a second screen to the right of the main one, the window is kept on the screen it is on:
// left where it is when inside that screen's visible frame, centred on that screen otherwise.
TEST_F(WelcomeWindowTest, AWindowOnASecondScreenIsKeptOnThatScreen)
{
    const graphics::Rect main { 0, 40, 1600, 1000 };
    const graphics::Rect second { 1600, 0, 1280, 1024 };
    appkit::setMainScreenFrame(main);
    appkit::setOtherScreenFrames({ second });
    auto window = WelcomeWindow::make();
    const graphics::Size size = window->frame().size;
    // The window must be smaller than the second screen, or no position could satisfy the contains
    // check below.
    ASSERT_LT(size.width, second.width());
    ASSERT_LT(size.height, second.height());
    struct Case {
        const char* name;
        graphics::Point origin;
        bool centred;
        graphics::Rect screen;
    };
    // The second screen spans x 1600 to 2880 and y 0 to 1024. An origin of y 10 is fine there
    // though it would be below the main screen's 40, so the first case fails if the wrong screen's
    // frame is used. In the second case one third of the width is still on the screen and two
    // thirds hang past its right edge.
    const Case cases[] = {
        { "inside the second screen", { 1700, 10 }, false, second },
        { "past the second screen's right edge", { second.maxX() - size.width / 3, 100 }, true, second },
        { "below the second screen", { 1700, -20 }, true, second },
        { "past the main screen's left edge", { -10, 100 }, true, main },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setFrameOrigin(c.origin);
        window->keepOnScreen();
        if (c.centred)
            EXPECT_NE(window->frame().origin, c.origin);
        else
            EXPECT_EQ(window->frame().origin, c.origin);
        EXPECT_TRUE(c.screen.contains(window->frame())) << window->frame().origin.x << "," << window->frame().origin.y;
    }
    // SetUp resets only the main screen, so the second one has to be removed here or later tests
    // would still have it.
    appkit::setOtherScreenFrames({});
}

TEST_F(WelcomeWindowTest, OnlyCloseAndDocumentationMenuItemsAreEnabled)
{
    auto window = launch();
    EXPECT_TRUE(window->validateMenuItem("performClose:"));
    EXPECT_TRUE(window->validateMenuItem("toolbarDocs:"));
    EXPECT_FALSE(window->validateMenuItem("performMiniaturize:"));
    EXPECT_FALSE(window->validateMenuItem("performZoom:"));
}

TEST_F(WelcomeWindowTest, MainScreenLayoutAndItsButtons)
{
    // This one flag is enough to open the main screen directly, without sign-up or transition.
    defaults().setBool(WelcomeControllerConstants::WelcomeWindowUserContactSucces, true);
    auto window = launch();
    ASSERT_TRUE(window->showsMainScreen());
    EXPECT_EQ(window->welcomeLabel()->frame(), (graphics::Rect { 0, 41, 568, 38 }));
    ASSERT_TRUE(window->subTitleLabel());
    EXPECT_EQ(window->subTitleLabel()->title(), "Davuve " + foundation::Bundle::main().infoString("CFBundleShortVersionString"));
    // The recents list takes the 240-wide sidebar from y 0 to 448, and the 32-high bottom bar
    // starts where it ends.
    EXPECT_EQ(window->recentsScrollView()->frame(), (graphics::Rect { 568, 0, 240, 448 }));
    ASSERT_EQ(window->columnViews().size(), 2u);
    EXPECT_EQ(window->columnViews()[1]->avatars().size(), 4u);
    EXPECT_EQ(window->columnViews()[0]->avatars().size(), 0u);
    // The non-animated build leaves everything opaque and the table not first responder.
    for (auto& tile : window->exampleViews())
        EXPECT_EQ(tile->alphaValue(), 1.0);
    // Unlike the build after a sign-up, where the table ends up with the focus.
    EXPECT_NE(window->firstResponder(), window->recentsTableView());

    // The sidebar's bottom bar: white, with "Open prototype..." and the new-project button.
    EXPECT_EQ(headless::pixelAt(*window, 808 - 120, 480 - 2), graphics::Color::white());
    // Row 448 is the first of the bar's rows, 448 to 479. The tolerance is needed because 0.9 ×
    // 255 is 229.5, which no byte value matches exactly.
    EXPECT_TRUE(headless::pixelAt(*window, 808 - 120, 480 - 32).isClose(graphics::Color::rgba(0.9, 0.9, 0.9, 1), 2.0 / 255)); // its top line
    // The bar's subviews are found by position, so their order matters: index 0 opens a prototype
    // and index 1 makes a new project. Either click also hides the window, which is why it is
    // shown again before the next one.
    headless::click(*window, headless::centerOf(*window->bottomBar()->subviews()[0]));
    EXPECT_EQ(documents->openPanels, 1);
    EXPECT_FALSE(window->isVisible());
    window->showWelcome();
    headless::click(*window, headless::centerOf(*window->bottomBar()->subviews()[1]));
    EXPECT_EQ(documents->newDocuments, 1);
    EXPECT_FALSE(window->isVisible());
    window->showWelcome();
    headless::click(*window, headless::centerOf(*window->closeButton()));
    EXPECT_FALSE(window->isVisible());
}
