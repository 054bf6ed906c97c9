// A borderless child window at pop-up menu level on the real GTK host: a separate X window (found by
// its name) placed at its frame in screen coordinates, moved by its frame and with its parent,
// gone when ordered out, and never taking the keyboard from its parent, whose keys the
// application's event monitors see first.

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using graphics::Rect;

namespace {

using testsupport::output;
using testsupport::run;
using testsupport::syncWithDisplay;

// The ids of the visible X windows of that exact name.
std::vector<unsigned long> visibleWindowsNamed(const std::string& name)
{
    std::vector<unsigned long> ids;
    std::optional<std::string> found = output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null");
    if (!found)
        return ids;
    size_t start = 0;
    while (start < found->size()) {
        size_t end = found->find('\n', start);
        if (end == std::string::npos)
            end = found->size();
        if (end > start)
            ids.push_back(std::stoul(found->substr(start, end - start)));
        start = end + 1;
    }
    return ids;
}

// The window's top-left corner on the X screen, as xdotool reports it.
std::optional<std::pair<int, int>> screenPosition(unsigned long id)
{
    std::optional<std::string> geometry = output("xdotool getwindowgeometry " + std::to_string(id));
    if (!geometry)
        return std::nullopt;
    int x = 0, y = 0;
    size_t at = geometry->find("Position: ");
    if (at == std::string::npos || std::sscanf(geometry->c_str() + at, "Position: %d,%d", &x, &y) != 2)
        return std::nullopt;
    return std::make_pair(x, y);
}

// Whether X stacks window `upper` above window `lower` among the screen's top-level windows
// (xwininfo lists the root's children from the top of the stack down).
std::optional<bool> stackedAbove(unsigned long upper, unsigned long lower)
{
    std::optional<std::string> tree = output("xwininfo -root -children");
    if (!tree)
        return std::nullopt;
    auto at = [&](unsigned long id) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx ", id);
        return tree->find(hex);
    };
    size_t upperAt = at(upper), lowerAt = at(lower);
    if (upperAt == std::string::npos || lowerAt == std::string::npos)
        return std::nullopt;
    return upperAt < lowerAt;
}

// A view that takes the focus and records the text typed, the keys pressed and the clicks on it.
class TypingAndClickSink : public appkit::View {
public:
    using View::View;
    std::string typed;
    std::vector<std::string> keys;
    bool acceptsFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }
    void keyDown(const appkit::Event& event) override { keys.push_back(std::to_string(event.keyCode)); }
    void mouseDown(const appkit::Event&) override { ++clicks; }
    int clicks = 0;
};

class PopUpChildWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hostReady = testsupport::installGtkHost(); }
    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (!testsupport::xdotoolInstalled())
            GTEST_SKIP() << "xdotool is not installed";
    }
    static inline bool hostReady = false;
};

} // namespace

TEST_F(PopUpChildWindow, ShowsAsItsOwnWindowAtItsScreenFrameAndLeavesTheParentFocused)
{
    const double screenTop = appkit::mainScreenFrame().maxY();
    appkit::Window editor({ 100, screenTop - 500, 400, 300 }, appkit::WindowStyleTitled);
    editor.setTitle("Pop-up parent");
    auto sink = std::make_shared<TypingAndClickSink>(Rect { 0, 0, 400, 300 });
    editor.contentView()->addSubview(sink);
    ASSERT_TRUE(testsupport::showAndSync(editor));
    editor.makeFirstResponder(sink.get());
    const std::string editorId = std::to_string(host::gtk::x11WindowId(editor));
    testsupport::raiseAndFocus(editorId);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.isKeyWindow(); }, 60s));

    const std::string name = "Completion list 31";
    appkit::Window popUp({ 150, screenTop - 400, 120, 90 }, appkit::WindowStyleBorderless);
    popUp.setTitle(name);
    popUp.setLevel(appkit::WindowLevel::PopUpMenu);
    editor.addChildWindow(popUp);
    popUp.orderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(popUp); }, 60s));
    ASSERT_TRUE(syncWithDisplay());

    // Its own X window, of its own name, at its frame.
    std::vector<unsigned long> found = visibleWindowsNamed(name);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), host::gtk::x11WindowId(popUp));
    EXPECT_NE(found.front(), host::gtk::x11WindowId(editor));
    // X counts down from the top of the screen to the window's top edge.
    auto xPosition = [&](const Rect& frame) { return std::make_pair(int(frame.minX()), int(screenTop - frame.maxY())); };
    EXPECT_EQ(screenPosition(found.front()), xPosition(popUp.frame()));
    EXPECT_EQ(screenPosition(found.front()), std::make_pair(150, 310));

    // No window manager handles it: it is an override-redirect window.
    std::optional<std::string> attributes = output("xwininfo -id " + std::to_string(found.front()));
    ASSERT_TRUE(attributes);
    EXPECT_NE(attributes->find("Override Redirect State: yes"), std::string::npos) << *attributes;

    // The editor keeps the key status and the X focus.
    EXPECT_TRUE(editor.isKeyWindow());
    EXPECT_FALSE(popUp.isKeyWindow());
    std::optional<std::string> focused = output("xdotool getwindowfocus -f");
    ASSERT_TRUE(focused);
    EXPECT_EQ(std::stoul(*focused), host::gtk::x11WindowId(editor));

    // Keys typed now go to the editor, past the monitors: the monitor takes Down, lets the rest pass.
    std::vector<uint16_t> monitored;
    auto token = appkit::Application::shared().addLocalMonitorForEvents([&](const appkit::Event& event) {
        if (event.type != appkit::EventType::KeyDown)
            return false;
        monitored.push_back(event.keyCode);
        return event.keyCode == appkit::KeyCode::DownArrow;
    });
    ASSERT_TRUE(run("xdotool key --window " + editorId + " Down Up"));
    ASSERT_TRUE(run("xdotool type --window " + editorId + " op"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return sink->typed == "op"; }, 60s)) << sink->typed;
    ASSERT_TRUE(syncWithDisplay());
    appkit::Application::shared().removeMonitor(token);
    ASSERT_GE(monitored.size(), 2u);
    EXPECT_EQ(monitored[0], appkit::KeyCode::DownArrow);
    EXPECT_EQ(monitored[1], appkit::KeyCode::UpArrow);
    EXPECT_EQ(sink->keys, std::vector<std::string> { std::to_string(appkit::KeyCode::UpArrow) }) << "Down was consumed";
    EXPECT_TRUE(editor.isKeyWindow());

    // Its frame moves it; the parent's move carries it along. (Each move ends in the X server's
    // notice of the new position, which wakes the loop that checks for it.)
    popUp.setFrame({ 180, screenTop - 420, 140, 60 });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        return screenPosition(found.front()) == xPosition({ 180, screenTop - 420, 140, 60 });
    }, 60s)) << "moved by its frame";
    editor.setFrameOrigin({ 130, screenTop - 520 });
    EXPECT_EQ(popUp.frame(), (Rect { 210, screenTop - 440, 140, 60 }));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        return screenPosition(found.front()) == xPosition({ 210, screenTop - 440, 140, 60 });
    }, 60s)) << "moved with its parent";

    // Closing as a completion list does: detached first, then ordered out. It never shows as a
    // normal window in between, nor takes the focus.
    editor.removeChildWindow(popUp);
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(visibleWindowsNamed(name), std::vector<unsigned long> { found.front() });
    popUp.orderOut();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return visibleWindowsNamed(name).empty(); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_TRUE(editor.isKeyWindow());
    focused = output("xdotool getwindowfocus -f");
    ASSERT_TRUE(focused);
    EXPECT_EQ(std::stoul(*focused), host::gtk::x11WindowId(editor));
}

TEST_F(PopUpChildWindow, MonitorsSeeRealClicksWithTheirWindowAndAClickInThePopUpLeavesTheFocus)
{
    const double screenTop = appkit::mainScreenFrame().maxY();
    appkit::Window editor({ 100, screenTop - 500, 400, 300 }, appkit::WindowStyleTitled);
    editor.setTitle("Pop-up parent for clicks");
    auto editorView = std::make_shared<TypingAndClickSink>(Rect { 0, 0, 400, 300 });
    editor.contentView()->addSubview(editorView);
    ASSERT_TRUE(testsupport::showAndSync(editor));
    const std::string editorId = std::to_string(host::gtk::x11WindowId(editor));
    testsupport::raiseAndFocus(editorId);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.isKeyWindow(); }, 60s));

    appkit::Window popUp({ 150, screenTop - 400, 120, 90 }, appkit::WindowStyleBorderless);
    popUp.setTitle("Completion list 32");
    popUp.setLevel(appkit::WindowLevel::PopUpMenu);
    auto popUpView = std::make_shared<TypingAndClickSink>(Rect { 0, 0, 120, 90 });
    popUp.contentView()->addSubview(popUpView);
    editor.addChildWindow(popUp);
    popUp.orderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(popUp); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    const std::string popUpId = std::to_string(host::gtk::x11WindowId(popUp));

    // As a completion list does: a click in another window is consumed, one in the list passes.
    std::vector<const appkit::Window*> clickedIn;
    auto token = appkit::Application::shared().addLocalMonitorForEvents([&](const appkit::Event& event) {
        if (event.type != appkit::EventType::LeftMouseDown && event.type != appkit::EventType::RightMouseDown)
            return false;
        clickedIn.push_back(event.window);
        return event.window != &popUp;
    });
    // In the editor, away from the pop-up (X counts from the window's top-left).
    ASSERT_TRUE(run("xdotool mousemove --window " + editorId + " 350 250 click 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return clickedIn.size() == 1; }, 60s));
    ASSERT_TRUE(run("xdotool mousemove --window " + popUpId + " 60 45 click 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return popUpView->clicks == 1; }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    appkit::Application::shared().removeMonitor(token);

    EXPECT_EQ(clickedIn, (std::vector<const appkit::Window*> { &editor, &popUp }));
    EXPECT_EQ(editorView->clicks, 0) << "the click outside the list was consumed";
    EXPECT_TRUE(editor.isKeyWindow()) << "a click in the list leaves the keys with the editor";
    EXPECT_FALSE(popUp.isKeyWindow());
    std::optional<std::string> focused = output("xdotool getwindowfocus -f");
    ASSERT_TRUE(focused);
    EXPECT_EQ(std::stoul(*focused), host::gtk::x11WindowId(editor));

    popUp.orderOut();
    editor.removeChildWindow(popUp);
}

TEST_F(PopUpChildWindow, StaysAboveItsParentWhenTheParentIsBroughtBackToTheFront)
{
    const double screenTop = appkit::mainScreenFrame().maxY();
    appkit::Window editor({ 100, screenTop - 500, 400, 300 }, appkit::WindowStyleTitled);
    editor.setTitle("Pop-up parent brought back");
    ASSERT_TRUE(testsupport::showAndSync(editor));

    appkit::Window popUp({ 150, screenTop - 400, 120, 90 }, appkit::WindowStyleBorderless);
    popUp.setTitle("Completion list 33");
    popUp.setLevel(appkit::WindowLevel::PopUpMenu);
    editor.addChildWindow(popUp);
    popUp.orderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(popUp); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    const unsigned long editorId = host::gtk::x11WindowId(editor), popUpId = host::gtk::x11WindowId(popUp);
    ASSERT_EQ(stackedAbove(popUpId, editorId), std::optional<bool>(true));

    // Another window takes the focus; the editor is then made key again, which raises it.
    appkit::Window other({ 700, screenTop - 300, 200, 100 }, appkit::WindowStyleTitled);
    other.setTitle("Another window");
    ASSERT_TRUE(testsupport::showAndSync(other));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return other.isKeyWindow(); }, 60s));
    editor.makeKeyWindow();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.isKeyWindow(); }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(stackedAbove(editorId, host::gtk::x11WindowId(other)), std::optional<bool>(true)) << "the editor came to the front";
    EXPECT_EQ(stackedAbove(popUpId, editorId), std::optional<bool>(true)) << "the editor covers its pop-up";

    popUp.orderOut();
    editor.removeChildWindow(popUp);
}
