// Input methods, the scroll wheel and pop-overs on the GTK host, driven by real X input through
// xdotool. GTK's own input method (the "simple" context) composes a character from its code after
// Control-Shift-U, showing what is typed as preedit until Space commits it.

#include "platform/appkit/Application.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/ScrollView.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using graphics::Rect;

namespace {

using testsupport::run;
using testsupport::syncWithDisplay;

// A responder that takes text: committed text goes into `text`, composition into `marked`
// (every state it passes through is kept), and the caret sits after the text, 8 points per
// character from its left edge, 18 points high.
class TextSink : public appkit::View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    void insertText(const std::string& utf8) override
    {
        text += utf8;
        marked.clear(); // committed text takes the composition's place
    }
    void setMarkedText(const std::string& utf8, foundation::Range selected) override
    {
        marked = utf8;
        markedHistory.push_back(utf8);
        markedCursor = selected.location.value;
    }
    void unmarkText() override
    {
        marked.clear();
        ++unmarks;
    }
    bool hasMarkedText() const override { return !marked.empty(); }
    foundation::Range markedRange() const override
    {
        return marked.empty() ? foundation::Range::notFound() : foundation::Range { length(), foundation::Utf16Offset(int64_t(g_utf8_strlen(marked.c_str(), -1))) };
    }
    foundation::Range selectedRange() const override { return { length(), foundation::Utf16Offset(0) }; }
    std::optional<Rect> firstRectForCharacterRange(foundation::Range range) const override
    {
        Rect local { 4 + 8.0 * range.location.value, 6, 2 + 8.0 * range.length.value, 18 };
        return convertRectToView(local, nullptr);
    }

    std::string text;
    std::string marked;
    std::vector<std::string> markedHistory;
    int64_t markedCursor = 0;
    int unmarks = 0;

private:
    foundation::Utf16Offset length() const { return foundation::Utf16Offset(int64_t(g_utf8_strlen(text.c_str(), -1))); }
};

class FlippedDocument : public appkit::View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

class GtkInput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GTK's own input method, whatever the machine's settings name.
        setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
        hostReady = testsupport::installGtkHost();
    }
    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (!testsupport::xdotoolInstalled())
            GTEST_SKIP() << "xdotool is not installed";
    }
    // Shown, drawn, raised and holding the keyboard.
    static std::string showFocused(appkit::Window& window)
    {
        window.makeKeyAndOrderFront();
        if (!dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(window); }, 60s) || !syncWithDisplay())
            return {};
        std::string id = std::to_string(host::gtk::x11WindowId(window));
        testsupport::raiseAndFocus(id);
        syncWithDisplay();
        return id;
    }
    static inline bool hostReady = false;
};

} // namespace

TEST_F(GtkInput, CharacterComposedByItsCodeIsMarkedWhileTypedThenCommittedOnce)
{
    appkit::Window window({ 120, 300, 300, 120 }, appkit::WindowStyleTitled);
    auto sink = std::make_shared<TextSink>(Rect { 20, 30, 260, 60 });
    window.contentView()->addSubview(sink);
    std::string id = showFocused(window);
    ASSERT_FALSE(id.empty());
    window.makeFirstResponder(sink.get());

    ASSERT_TRUE(run("xdotool key --delay 40 ctrl+shift+u e 9"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->marked.find("e9") != std::string::npos; }, 60s))
        << "marked \"" << sink->marked << "\"";
    // While composing, nothing reached the text: the preedit is marked only, its caret at its end.
    EXPECT_EQ(sink->text, "");
    EXPECT_EQ(sink->markedCursor, int64_t(g_utf8_strlen(sink->marked.c_str(), -1)));
    // The input method was told where the composition is: after the text, in the area's coordinates
    // (y from the top: the window is 120 high, the sink's caret box 6…24 above its bottom at 30).
    std::optional<Rect> caret = host::gtk::reportedInputMethodCaret(window);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->origin, (graphics::Point { 24, 120 - 30 - 24 }));
    EXPECT_EQ(caret->height(), 18);

    ASSERT_TRUE(run("xdotool key space"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->text == "é"; }, 60s)) << "text \"" << sink->text << "\"";
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_FALSE(sink->hasMarkedText());
    EXPECT_EQ(sink->text, "é"); // once, and no space after it
    EXPECT_GE(sink->markedHistory.size(), 2u);

    // Typing on after the commit: plain keys are text, and the caret report moves one character.
    ASSERT_TRUE(run("xdotool type --delay 30 a"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->text == "éa"; }, 60s)) << sink->text;
    ASSERT_TRUE(syncWithDisplay());
    caret = host::gtk::reportedInputMethodCaret(window);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->origin, (graphics::Point { 20 + 4 + 16, 120 - 30 - 24 }));
    window.orderOut();
}

TEST_F(GtkInput, EscapeAbandonsACompositionWithoutText)
{
    appkit::Window window({ 120, 300, 300, 120 }, appkit::WindowStyleTitled);
    auto sink = std::make_shared<TextSink>(Rect { 20, 30, 260, 60 });
    window.contentView()->addSubview(sink);
    ASSERT_FALSE(showFocused(window).empty());
    window.makeFirstResponder(sink.get());

    ASSERT_TRUE(run("xdotool key --delay 40 ctrl+shift+u 4 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->marked.find("41") != std::string::npos; }, 60s)) << sink->marked;
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !sink->hasMarkedText(); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(sink->text, "");
    EXPECT_EQ(sink->unmarks, 1);
    window.orderOut();
}

TEST_F(GtkInput, WhileComposingTheInputMethodHasTheKeysBeforeTheEventMonitors)
{
    appkit::Window window({ 120, 300, 300, 120 }, appkit::WindowStyleTitled);
    auto sink = std::make_shared<TextSink>(Rect { 20, 30, 260, 60 });
    window.contentView()->addSubview(sink);
    ASSERT_FALSE(showFocused(window).empty());
    window.makeFirstResponder(sink.get());
    // A monitor that takes Escape, as an open completion list does.
    int escapesTaken = 0;
    auto token = appkit::Application::shared().addLocalMonitorForEvents([&](const appkit::Event& event) {
        if (event.type != appkit::EventType::KeyDown || event.keyCode != appkit::KeyCode::Escape)
            return false;
        ++escapesTaken;
        return true;
    });

    ASSERT_TRUE(run("xdotool key --delay 40 ctrl+shift+u 4 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->marked.find("41") != std::string::npos; }, 60s)) << sink->marked;
    // The composition's Escape goes to the input method, which abandons it.
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !sink->hasMarkedText(); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(escapesTaken, 0);
    EXPECT_EQ(sink->unmarks, 1);
    // With nothing composed, the monitor has the next one first.
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return escapesTaken == 1; }, 60s));
    appkit::Application::shared().removeMonitor(token);
    EXPECT_EQ(sink->text, "");
    window.orderOut();
}

TEST_F(GtkInput, ACompositionEndsWhenAnotherResponderTakesTheFocus)
{
    appkit::Window window({ 120, 300, 300, 160 }, appkit::WindowStyleTitled);
    auto first = std::make_shared<TextSink>(Rect { 20, 90, 260, 60 });
    auto second = std::make_shared<TextSink>(Rect { 20, 10, 260, 60 });
    window.contentView()->addSubview(first);
    window.contentView()->addSubview(second);
    ASSERT_FALSE(showFocused(window).empty());
    window.makeFirstResponder(first.get());

    ASSERT_TRUE(run("xdotool key --delay 40 ctrl+shift+u 4"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return first->marked.find('4') != std::string::npos; }, 60s)) << first->marked;
    ASSERT_TRUE(syncWithDisplay());
    window.makeFirstResponder(second.get());
    // The next key is text for the new responder, not another digit of the old composition.
    ASSERT_TRUE(run("xdotool type --delay 30 x"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return second->text == "x"; }, 60s)) << "second holds \"" << second->text << "\"";
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_FALSE(first->hasMarkedText());
    EXPECT_EQ(first->text, "");
    EXPECT_EQ(first->unmarks, 1);
    EXPECT_TRUE(second->markedHistory.empty());
    window.orderOut();
}

TEST_F(GtkInput, WheelScrollsTheScrollViewUnderThePointer)
{
    appkit::Window window({ 120, 300, 200, 100 }, appkit::WindowStyleTitled);
    auto scrollView = std::make_shared<appkit::ScrollView>(Rect { 0, 0, 200, 100 });
    scrollView->setHasVerticalScroller(true);
    scrollView->setDocumentView(std::make_shared<FlippedDocument>(Rect { 0, 0, 200, 1000 }));
    window.contentView()->addSubview(scrollView);
    std::string id = showFocused(window);
    ASSERT_FALSE(id.empty());

    // Button 5 is a step down the document, button 4 a step back up.
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 100 50 click 5"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return scrollView->documentVisibleRect().minY() > 0; }, 60s));
    double oneStep = scrollView->documentVisibleRect().minY();
    EXPECT_GT(oneStep, 0);
    EXPECT_FALSE(scrollView->verticalScroller()->isHidden()); // the overlay scroller shows
    ASSERT_TRUE(run("xdotool click 4"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return scrollView->documentVisibleRect().minY() == 0; }, 60s))
        << scrollView->documentVisibleRect();
    window.orderOut();
}

TEST_F(GtkInput, PopoverShowsBesideItsAnchorAndEscapeClosesIt)
{
    appkit::Window window({ 120, 300, 300, 160 }, appkit::WindowStyleTitled);
    auto anchor = std::make_shared<appkit::View>(Rect { 20, 20, 60, 24 });
    window.contentView()->addSubview(anchor);
    ASSERT_FALSE(showFocused(window).empty());

    appkit::Popover popover;
    popover.setBehavior(appkit::PopoverBehavior::Transient);
    popover.setContentView(std::make_shared<appkit::View>(Rect { 0, 0, 160, 90 }));
    popover.showRelativeToRect(anchor->bounds(), *anchor, appkit::RectEdge::MaxY);
    ASSERT_TRUE(popover.isShown());
    appkit::Window& shown = *popover.window();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(shown); }, 60s));
    GtkWidget* gtkPopover = host::gtk::gtkWindowFor(shown);
    ASSERT_NE(gtkPopover, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(gtkPopover)), GTK_WINDOW(host::gtk::gtkWindowFor(window)));
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(gtkPopover)));

    std::string popoverId = std::to_string(host::gtk::x11WindowId(shown));
    run("xdotool windowfocus --sync " + popoverId + " 2>/dev/null");
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !popover.isShown(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    window.orderOut();
}
