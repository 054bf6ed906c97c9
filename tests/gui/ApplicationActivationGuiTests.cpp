// The running GTK application: it is active while one of its windows has the focus. Moving the
// focus between our own windows is no change; leaving them all is one, after the debounce.

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
// After GoogleTest: the X headers' macros (None, Bool) would rename its types.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using testsupport::run;

TEST(GtkApplicationActivation, FollowsTheFocusOfOurWindowsDebounced)
{
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!getenv("DISPLAY") || !run("command -v xdotool >/dev/null"))
        GTEST_SKIP() << "no X display or no xdotool";
    std::vector<std::string> events;
    std::unique_ptr<appkit::Window> first, second;
    bool scenarioRan = false;

    auto focus = [](appkit::Window& window) {
        return run("xdotool windowfocus --sync " + std::to_string(host::gtk::x11WindowId(window)));
    };
    auto scenario = [&] {
        scenarioRan = true;
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(*first) && host::gtk::isShownAndDrawn(*second); }, 60s));
        ASSERT_TRUE(focus(*first));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isApplicationActive(); }, 60s));
        EXPECT_EQ(events, (std::vector<std::string> { "active" }));

        // From one of our windows to the other and back: the application stays active.
        ASSERT_TRUE(focus(*second));
        ASSERT_TRUE(focus(*first));
        ASSERT_TRUE(focus(*second));
        gdk_display_sync(gdk_display_get_default());
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(host::gtk::kActivationDebounce));
        EXPECT_EQ(events, (std::vector<std::string> { "active" }));
        EXPECT_TRUE(host::gtk::isApplicationActive());

        // The focus leaves our windows for the screen's root window.
        ASSERT_TRUE(run("xdotool windowfocus " + std::to_string(gdk_x11_window_get_xid(gdk_get_default_root_window()))));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !host::gtk::isApplicationActive(); }, 60s));
        EXPECT_EQ(events, (std::vector<std::string> { "active", "resign" }));
    };

    host::gtk::ApplicationCallbacks callbacks;
    callbacks.didFinishLaunching = [&] {
        first = std::make_unique<appkit::Window>(graphics::Rect { 100, 100, 400, 300 }, appkit::WindowStyleTitled | appkit::WindowStyleResizable);
        second = std::make_unique<appkit::Window>(graphics::Rect { 600, 100, 400, 300 }, appkit::WindowStyleTitled);
        first->makeKeyAndOrderFront();
        second->orderFront();
        dispatch::mainQueue().async([&] {
            scenario();
            second.reset();
            first.reset();
            host::gtk::requestQuit();
        });
    };
    callbacks.didBecomeActive = [&] { events.push_back("active"); };
    callbacks.willResignActive = [&] { events.push_back("resign"); };
    callbacks.willTerminate = [&] { events.push_back("terminate"); };
    char name[] = "gui_tests";
    char* argv[] = { name, nullptr };
    int status = host::gtk::runApplication("com.vorlendavuve.ActivationTest", 1, argv, std::move(callbacks));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(scenarioRan);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "terminate");
}

} // namespace
