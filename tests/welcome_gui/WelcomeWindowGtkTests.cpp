// The first launch on the GTK host: the sign-up screen as the display shows it, an invalid
// address typed with the real keyboard shakes the window back to its place, and a valid one
// returned twice leads to the main screen once.

#include "../welcome/WelcomeFixtures.h"

#include "platform/appkit/TextField.h"
#include "platform/appkit/ViewAnimator.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/host/gtk/GtkHost.h"
#include "support/GtkDisplay.h"
#include "support/Waiting.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/WelcomeWindowColumnView.h"
#include "welcome/WelcomeWindowController.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

using namespace std::chrono_literals;

// Runs the first launch against a real X display, sending mouse and keyboard input through xdotool
// and reading results from a screenshot, the window's views, the recorded analytics and the user
// defaults. The fixture installs the GTK host once for the suite, then gives each test isolated
// defaults and a fresh analytics recorder. The test is one sequence in which later steps rely on
// earlier ones: the typed name stays in place for the valid sign-up, and the shake count carries
// over to the end. The function below hands LeakSanitizer its suppressions; the sanitizer runtime
// finds it by its unmangled name.
extern "C" const char* __lsan_default_suppressions()
{
    return VORLEN_GTK_LEAK_SUPPRESSIONS;
}

namespace {

using testsupport::run;
using testsupport::syncWithDisplay;

class WelcomeWindowOnTheDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept in a static because this runs before any fixture object exists; SetUp reads it for
        // each test.
        hostReady = testsupport::installGtkHost();
    }
    void SetUp() override
    {
        // A skip here returns from SetUp and keeps the test body from running, but TearDown still
        // runs.
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (!testsupport::xdotoolInstalled())
            GTEST_SKIP() << "xdotool is not installed";
        welcome::testing::isolateDefaults();
        // The fixture keeps its own reference so that the test can count events after the window
        // has reported them.
        analytics = std::make_shared<welcome::testing::RecordingAnalytics>();
        welcome::setAnalytics(analytics);
    }
    void TearDown() override { welcome::setAnalytics(nullptr); }

    static inline bool hostReady = false;
    std::shared_ptr<welcome::testing::RecordingAnalytics> analytics;
};

} // namespace

TEST_F(WelcomeWindowOnTheDisplay, FirstLaunchSignupShakeAndOneTransition)
{
    welcome::showWelcomeWindow();
    auto* window = dynamic_cast<welcome::WelcomeWindow*>(welcome::welcomeWindowController()->window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(*window); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    std::string id = std::to_string(host::gtk::x11WindowId(*window));
    testsupport::raiseAndFocus(id);

    std::filesystem::path shot = std::filesystem::current_path() / "gui-welcome-signup.png";
    ASSERT_TRUE(host::gtk::writeScreenshot(*window, shot));
    auto image = graphics::Image::fromFile(shot);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(60, 440).isClose(graphics::colorWithHexColorString("19191B"), 3.0 / 255));
    EXPECT_TRUE(image->pixelAt(516, 316).isClose(graphics::colorWithHexColorString("28AFFA"), 3.0 / 255));
    // "Skip" is drawn in the top-right corner: some pixel there differs from the panel.
    bool skipDrawn = false;
    // Scans x 754 to 807 and y 0 to 35, stopping at the first pixel that differs from the panel
    // colour.
    for (int y = 0; y < 36 && !skipDrawn; ++y)
        for (int x = 808 - 54; x < 808 && !skipDrawn; ++x)
            skipDrawn = !image->pixelAt(x, y).isClose(graphics::colorWithHexColorString("19191B"), 8.0 / 255);
    EXPECT_TRUE(skipDrawn);

    auto clickAt = [&](graphics::Point inWindow) {
        // View coordinates grow upwards and xdotool's grow downwards, so y is flipped: in a window
        // 500 high, y 420 becomes 80.
        double yFromTop = window->frame().height() - inWindow.y;
        return run("xdotool mousemove --window " + id + " " + std::to_string(int(inWindow.x)) + " " + std::to_string(int(yFromTop)) + " click 1");
    };
    auto centre = [](appkit::View& view) {
        graphics::Rect rect = view.convertRectToView(view.bounds(), nullptr);
        return graphics::Point { rect.midX(), rect.midY() };
    };
    ASSERT_TRUE(clickAt(centre(*window->nameInputField())));
    ASSERT_TRUE(run("xdotool type --delay 30 Ada"));
    // xdotool returns once the keys are sent; the main loop must still run to deliver them to the
    // field.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->nameInputField()->textField()->stringValue() == "Ada"; }, 60s));
    ASSERT_TRUE(clickAt(centre(*window->emailInputField())));
    ASSERT_TRUE(run("xdotool type --delay 30 'x@y'"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->emailInputField()->textField()->stringValue() == "x@y"; }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    graphics::Rect before = window->frame();
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(host::gtk::gtkWindowFor(*window)), &x, &y);

    ASSERT_TRUE(run("xdotool key Return"));
    // Waiting for the count first matters: the animation check alone could pass before the shake
    // had begun.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->shakeCount() == 1; }, 60s));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !appkit::isAnimatingWindowFrame(*window); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(window->frame(), before);
    int afterX = 0, afterY = 0;
    // GTK's own position is compared as well as the frame, so both records of the window's place
    // must agree with those from before the shake.
    gtk_window_get_position(GTK_WINDOW(host::gtk::gtkWindowFor(*window)), &afterX, &afterY);
    EXPECT_EQ(afterX, x);
    EXPECT_EQ(afterY, y);
    EXPECT_TRUE(window->invalidEmailLabel());

    // A valid address, Return twice: one sign-up, one transition, the main screen.
    window->emailInputField()->textField()->setStringValue("");
    // The field was emptied first, so the new address is not added to "x@y"; the click puts the
    // keyboard focus in it.
    ASSERT_TRUE(clickAt(centre(*window->emailInputField())));
    ASSERT_TRUE(run("xdotool type --delay 30 'a@b.cd'"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->emailInputField()->textField()->stringValue() == "a@b.cd"; }, 60s));
    // Both keys go out in one command, so the second does not wait for the transition started by
    // the first.
    ASSERT_TRUE(run("xdotool key Return key Return"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        // The size test comes first because it guards the index: with one column view, element 1
        // does not exist.
        return window->columnViews().size() == 2 && window->columnViews()[1]->alphaValue() == 1.0 && window->isMovableByWindowBackground();
    }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    // Still the one shake from "x@y": neither Return on the valid address added another.
    EXPECT_EQ(window->shakeCount(), 1);
    EXPECT_EQ(analytics->count("app.welcome.signup.info.completed"), 1);
    EXPECT_EQ(foundation::UserDefaults::standard().objectForKey(welcome::WelcomeControllerConstants::WelcomeWindowUserEmail),
              foundation::Json("a@b.cd"));
    window->close();
}
