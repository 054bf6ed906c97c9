// The application's local event monitors: they see every event before a window dispatches it,
// consume it or let it pass, may remove themselves (or others) while they run, and know which
// window a click is for.

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace appkit;
using graphics::Rect;
namespace headless = host::headless;

namespace {

class MonitoredView : public View {
public:
    using View::View;
    std::vector<std::string> log;
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event&) override { log.push_back("down"); }
    void mouseUp(const Event&) override { log.push_back("up"); }
    void keyDown(const Event& e) override { log.push_back("key " + e.characters); }
};

// Removes every monitor it installed, so that a failing test leaves none behind.
struct Monitors {
    std::vector<Application::EventMonitorToken> tokens;
    Application::EventMonitorToken add(std::function<bool(const Event&)> handler)
    {
        tokens.push_back(Application::shared().addLocalMonitorForEvents(std::move(handler)));
        return tokens.back();
    }
    ~Monitors()
    {
        for (auto token : tokens)
            Application::shared().removeMonitor(token);
    }
};

struct TwoWindows {
    Window editor { Rect { 0, 0, 300, 200 }, WindowStyleTitled };
    Window popUp { Rect { 50, 50, 100, 100 }, WindowStyleBorderless };
    std::shared_ptr<MonitoredView> editorView = std::make_shared<MonitoredView>(Rect { 0, 0, 300, 200 });
    std::shared_ptr<MonitoredView> popUpView = std::make_shared<MonitoredView>(Rect { 0, 0, 100, 100 });
    TwoWindows()
    {
        editor.contentView()->addSubview(editorView);
        popUp.contentView()->addSubview(popUpView);
        editor.makeKeyAndOrderFront();
        editor.makeFirstResponder(editorView.get());
    }
};

} // namespace

TEST(EventMonitors, ConsumedEventsReachNoViewAndPassedOnesDo)
{
    TwoWindows windows;
    Monitors monitors;
    std::vector<std::string> seen;
    // Consumes the Escape key and clicks outside the pop-up, as a completion list does.
    monitors.add([&](const Event& event) {
        seen.push_back(event.type == EventType::KeyDown ? "key " + event.characters : event.type == EventType::LeftMouseDown ? "down" : "other");
        // While a monitor looks at it, the event is the application's current one.
        EXPECT_EQ(Application::shared().currentEvent(), &event);
        if (event.type == EventType::KeyDown)
            return event.keyCode == KeyCode::Escape;
        if (event.type == EventType::LeftMouseDown || event.type == EventType::RightMouseDown)
            return event.window != &windows.popUp;
        return false;
    });

    headless::keyDown(windows.editor, KeyCode::Escape, "\x1b");
    headless::keyDown(windows.editor, KeyCode::Other, "a");
    EXPECT_EQ(windows.editorView->log, std::vector<std::string> { "key a" });

    headless::mouseDown(windows.editor, { 10, 10 });
    headless::mouseDown(windows.popUp, { 10, 10 });
    EXPECT_EQ(windows.editorView->log, std::vector<std::string> { "key a" }) << "the click outside was consumed";
    EXPECT_EQ(windows.popUpView->log, std::vector<std::string> { "down" });
    EXPECT_EQ(seen, (std::vector<std::string> { "key \x1b", "key a", "down", "down" }));
    EXPECT_EQ(Application::shared().currentEvent(), nullptr);
}

TEST(EventMonitors, MonitorsRunInOrderAndTheFirstThatConsumesEndsTheRun)
{
    TwoWindows windows;
    Monitors monitors;
    std::vector<int> calls;
    monitors.add([&](const Event&) { calls.push_back(1); return false; });
    monitors.add([&](const Event&) { calls.push_back(2); return true; });
    monitors.add([&](const Event&) { calls.push_back(3); return false; });
    headless::keyDown(windows.editor, KeyCode::Other, "x");
    EXPECT_EQ(calls, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(windows.editorView->log.empty());

    // Once the consuming one is gone, the event goes on to the rest and to the view.
    Application::shared().removeMonitor(monitors.tokens[1]);
    calls.clear();
    headless::keyDown(windows.editor, KeyCode::Other, "y");
    EXPECT_EQ(calls, (std::vector<int> { 1, 3 }));
    EXPECT_EQ(windows.editorView->log, std::vector<std::string> { "key y" });
}

TEST(EventMonitors, AMonitorMayRemoveItselfOrOthersWhileItRuns)
{
    TwoWindows windows;
    Monitors monitors;
    std::vector<std::string> calls;
    Application::EventMonitorToken self = 0, later = 0;
    // Consumes one event, then takes itself and the next monitor away; a monitor it adds meanwhile
    // sees only the following events.
    self = monitors.add([&](const Event&) {
        calls.push_back("self");
        Application::shared().removeMonitor(self);
        Application::shared().removeMonitor(later);
        monitors.add([&](const Event&) { calls.push_back("added"); return false; });
        return true;
    });
    later = monitors.add([&](const Event&) { calls.push_back("later"); return false; });

    headless::keyDown(windows.editor, KeyCode::Other, "a");
    EXPECT_EQ(calls, std::vector<std::string> { "self" });
    EXPECT_TRUE(windows.editorView->log.empty());

    headless::keyDown(windows.editor, KeyCode::Other, "b");
    EXPECT_EQ(calls, (std::vector<std::string> { "self", "added" }));
    EXPECT_EQ(windows.editorView->log, std::vector<std::string> { "key b" });

    // Removing an unknown or already removed token is harmless.
    Application::shared().removeMonitor(self);
    Application::shared().removeMonitor(0);
}

TEST(EventMonitors, AMonitorThatPassesAfterClosingTheWindowLeavesItAlone)
{
    Monitors monitors;
    auto window = std::make_unique<Window>(Rect { 0, 0, 100, 100 }, WindowStyleTitled);
    auto view = std::make_shared<MonitoredView>(Rect { 0, 0, 100, 100 });
    window->contentView()->addSubview(view);
    Window* sentTo = window.get();
    monitors.add([&](const Event&) {
        window.reset();
        return false;
    });
    headless::mouseDown(*sentTo, { 10, 10 });
    EXPECT_FALSE(window);
    EXPECT_TRUE(view->log.empty());
}
