// The text view in a real GTK window, driven by real X input through xdotool: typed text through
// the input method, Backspace, Control-Z and Control-Shift-Z, and modifier changes.

#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace {

using testsupport::run;

// Records what its text view passes up the chain.
struct InputRecorder : appkit::View {
    using appkit::View::View;
    std::vector<uint32_t> flags;
    void flagsChanged(const appkit::Event& event) override { flags.push_back(event.modifierFlags & appkit::CommandKeyMask); }
};

} // namespace

TEST(GtkTextView, TypingUndoAndModifierChangesReachTheTextView)
{
    if (!testsupport::installGtkHost())
        GTEST_SKIP() << "no X display";
    if (!testsupport::xdotoolInstalled())
        GTEST_SKIP() << "xdotool is not installed";
    appkit::Window window({ 200, 300, 320, 120 }, appkit::WindowStyleTitled);
    auto recorder = std::make_shared<InputRecorder>(graphics::Rect { 0, 0, 320, 120 });
    auto text = std::make_shared<appkit::TextView>(graphics::Rect { 0, 0, 320, 120 });
    recorder->addSubview(text);
    window.contentView()->addSubview(recorder);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(window); }, 60s));
    const std::string id = std::to_string(host::gtk::x11WindowId(window));
    testsupport::raiseAndFocus(id);
    window.makeFirstResponder(text.get());
    auto textIs = [&](std::u16string expected) {
        return dispatch::runMainLoopUntil([&] { return text->string() == expected; }, 60s);
    };

    ASSERT_TRUE(run("xdotool type --delay 30 'foo = ('"));
    ASSERT_TRUE(textIs(u"foo = (")) << foundation::toUtf8(text->string());
    ASSERT_TRUE(run("xdotool key BackSpace"));
    ASSERT_TRUE(textIs(u"foo = "));
    ASSERT_TRUE(run("xdotool key ctrl+z"));
    ASSERT_TRUE(textIs(u"foo = ("));
    ASSERT_TRUE(run("xdotool key ctrl+z"));
    ASSERT_TRUE(textIs(u""));
    ASSERT_TRUE(run("xdotool key ctrl+shift+z"));
    ASSERT_TRUE(textIs(u"foo = ("));

    // Control going down and up: the new state each time, Control standing in for Command.
    recorder->flags.clear();
    ASSERT_TRUE(run("xdotool keydown ctrl keyup ctrl"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return recorder->flags.size() >= 2; }, 60s));
    EXPECT_EQ(recorder->flags.front(), uint32_t(appkit::CommandKeyMask));
    EXPECT_EQ(recorder->flags.back(), 0u);
    window.orderOut();
    EXPECT_TRUE(testsupport::drainMainQueue());
}
