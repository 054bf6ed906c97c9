/*
 * Posts synthetic mouse and key input to windows through the headless host and checks which view,
 * responder or window ends up with it. RecordingView turns each event it receives into a short
 * string, so comparing one vector checks content, order and the absence of extra events. Windows
 * and views are locals of each test, but the tests go through the one shared Application object,
 * which knows the key window and the modal sessions. The modal test also runs the main loop: it
 * has to queue its work before it starts a session, because starting one blocks until the session
 * ends.
 */
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/MainLoopPassCounter.h"

#include <gtest/gtest.h>

using namespace appkit;
using graphics::Point;
using graphics::Rect;
using namespace std::chrono_literals;
namespace headless = host::headless;

namespace {

// Records every mouse event it gets, in order.
class RecordingView : public View {
public:
    using View::View;
    std::vector<std::string> log;
    // Views refuse the focus unless a test sets this, so focus can only land where the test has
    // allowed it.
    bool acceptsFirst = false;
    bool acceptsFirstResponder() const override { return acceptsFirst; }
    void mouseDown(const Event& e) override { log.push_back("down " + std::to_string(e.clickCount)); }
    void mouseDragged(const Event&) override { log.push_back("dragged"); }
    void mouseUp(const Event&) override { log.push_back("up"); }
    void mouseEntered(const Event&) override { log.push_back("entered"); }
    void mouseExited(const Event&) override { log.push_back("exited"); }
    void mouseMoved(const Event&) override { log.push_back("moved"); }
    // View::keyDown is not called, so a recorded key goes no further up the chain. That includes
    // Tab: while such a view has the focus, Tab is logged and does not move it.
    void keyDown(const Event& e) override { log.push_back("key " + e.characters); }
};

// Answers one named action by logging its own name, which tells a test who was reached. It belongs
// to no window, so it has to be set as a target to get an action.
struct ActionRecorder : Responder {
    std::vector<std::string> log;
    explicit ActionRecorder(std::string name, std::string action = "doIt:")
    {
        // The handler keeps the address of this object, so a recorder must stay where it was
        // constructed for as long as the action can be sent.
        addAction(action, [this, name](Responder*) { log.push_back(name); });
    }
};

} // namespace

TEST(EventDispatch, MouseSequenceGoesToTheViewPressedEvenWhenThePointerLeaves)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    auto left = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    auto right = std::make_shared<RecordingView>(Rect { 100, 0, 100, 100 });
    window.contentView()->addSubview(left);
    window.contentView()->addSubview(right);
    // The press at x = 10 falls in left, which spans 0 to 100. The drag and the release at x = 150
    // lie over right, yet left must get them because it took the press. The 2 is the click count
    // that left logs.
    headless::mouseDown(window, { 10, 10 }, 2);
    headless::mouseDragged(window, { 150, 10 });
    headless::mouseUp(window, { 150, 10 });
    EXPECT_EQ(left->log, (std::vector<std::string> { "down 2", "dragged", "up" }));
    EXPECT_TRUE(right->log.empty());
}

TEST(EventDispatch, KeysGoToTheFirstResponderAndTabWalksTheKeyViews)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    std::vector<std::shared_ptr<RecordingView>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_shared<RecordingView>(Rect { double(i) * 60, 0, 50, 50 }));
        views.back()->acceptsFirst = i != 1; // the middle one is skipped
        window.contentView()->addSubview(views.back());
    }
    EXPECT_TRUE(window.makeFirstResponder(views[0].get()));
    headless::keyDown(window, KeyCode::Other, "a");
    EXPECT_EQ(views[0]->log, (std::vector<std::string> { "key a" }));
    // A refused request must leave the present first responder in place rather than clear it.
    EXPECT_FALSE(window.makeFirstResponder(views[1].get())); // refuses
    EXPECT_EQ(window.firstResponder(), views[0].get());

    // Views pass Tab up to the window, which moves along the key-view loop.
    struct Passing : RecordingView {
        using RecordingView::RecordingView;
        void keyDown(const Event& e) override { View::keyDown(e); }
    };
    // In the key-view loop this view stands between views[2] and views[0]: Tab wraps forward to
    // the first, and Shift-Tab goes back to the third.
    auto passing = std::make_shared<Passing>(Rect { 0, 60, 10, 10 });
    passing->acceptsFirst = true;
    window.contentView()->addSubview(passing);
    window.makeFirstResponder(passing.get());
    headless::keyDown(window, KeyCode::Tab);
    EXPECT_EQ(window.firstResponder(), views[0].get());
    // The focus has to return to the passing view first: views[0] would log the next Tab and keep
    // it.
    window.makeFirstResponder(passing.get());
    headless::keyDown(window, KeyCode::Tab, "", ShiftKeyMask);
    EXPECT_EQ(window.firstResponder(), views[2].get());

    // A first responder that leaves the window is no longer first responder.
    views[2]->removeFromSuperview();
    // Shift-Tab left the focus on views[2]. The vector still owns that view, so it is the removal,
    // not its destruction, that clears the first responder.
    EXPECT_EQ(window.firstResponder(), nullptr);
}

// A chain of next key views may end in a loop of views that cannot take the focus and that does
// not lead back: Tab then falls back to the window's own order instead of walking the loop.
TEST(EventDispatch, TabLeavesANextKeyViewLoopThatNeverComesBack)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    auto make = [&](double x, bool accepts) {
        auto view = std::make_shared<RecordingView>(Rect { x, 0, 30, 30 });
        view->acceptsFirst = accepts;
        window.contentView()->addSubview(view);
        return view;
    };
    auto first = make(0, true);
    auto refusing = make(40, false);
    auto hidden = make(80, true);
    auto last = make(120, true);
    hidden->setHidden(true);
    // The links run from first to refusing, on to hidden and back to refusing, so a walk that
    // stops only on meeting first again would not end. No link leads to last, so reaching it shows
    // that the window's own order was used.
    first->setNextKeyView(refusing.get());
    refusing->setNextKeyView(hidden.get());
    hidden->setNextKeyView(refusing.get());

    window.makeFirstResponder(first.get());
    window.selectNextKeyView();
    EXPECT_EQ(window.firstResponder(), last.get());
}

TEST(TargetAction, ToTheTargetOrAlongTheChainOrToNobody)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    auto button = std::make_shared<Button>(Rect { 10, 10, 80, 30 });
    window.contentView()->addSubview(button);
    auto holder = std::make_shared<RecordingView>(Rect { 100, 0, 100, 100 });
    holder->acceptsFirst = true;
    window.contentView()->addSubview(holder);
    ActionRecorder target("target");
    ActionRecorder windowLevel("window");

    button->setAction("doIt:");
    button->setTarget(&target);
    headless::click(window, headless::centerOf(*button));
    EXPECT_EQ(target.log, (std::vector<std::string> { "target" }));

    // Without a target the chain from the first responder is asked: view, superviews, window.
    button->setTarget(nullptr);
    window.makeFirstResponder(holder.get());
    // The holder has no handler for this action, so the search climbs from it to its superview,
    // the content view, which answers.
    window.contentView()->addAction("doIt:", [&](Responder*) { windowLevel.log.push_back("content view"); });
    headless::click(window, headless::centerOf(*button));
    EXPECT_EQ(windowLevel.log, (std::vector<std::string> { "content view" }));

    // A target that has gone away is not called.
    {
        ActionRecorder shortLived("gone");
        button->setTarget(&shortLived);
    }
    // The button does not keep its target alive: once the recorder is destroyed, the target reads
    // as null instead of dangling.
    EXPECT_EQ(button->target(), nullptr);
    // The result tells whether anybody handled the action, so an action without a taker returns
    // false.
    EXPECT_FALSE(Application::shared().sendAction("nobodyAnswers:", nullptr, button.get()));
}

TEST(TrackingAreas, EnteredMovedExitedAndOnlyWhileDraggingWhenAsked)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    auto view = std::make_shared<RecordingView>(Rect { 50, 0, 100, 100 });
    window.contentView()->addSubview(view);
    // The rectangle is in the view's own coordinates. With the view at x = 50, the area covers x
    // 50 to 100 and y 0 to 50 of the window.
    view->addTrackingArea(std::make_shared<TrackingArea>(Rect { 0, 0, 50, 50 }, TrackingMouseEnteredAndExited | TrackingMouseMoved | TrackingActiveAlways, view.get()));

    // The points lie outside, inside, inside and outside the area. The move that crosses the edge
    // at (60, 10) is reported as an entry only, and just the next one at (70, 20) counts as a
    // move.
    headless::mouseMoved(window, { 10, 10 });
    headless::mouseMoved(window, { 60, 10 });
    headless::mouseMoved(window, { 70, 20 });
    headless::mouseMoved(window, { 160, 20 });
    EXPECT_EQ(view->log, (std::vector<std::string> { "entered", "moved", "exited" }));

    // Dragging does not count for an area without the during-drag option.
    view->log.clear();
    auto other = std::make_shared<RecordingView>(Rect { 0, 0, 40, 40 });
    window.contentView()->addSubview(other);
    // The press lands in the other view, so the drag events are that view's. The drag ends at (60,
    // 10), inside the tracking area, which must still stay silent.
    headless::mouseDown(window, { 5, 5 });
    headless::mouseDragged(window, { 60, 10 });
    EXPECT_TRUE(view->log.empty());
    headless::mouseUp(window, { 60, 10 });

    // This area covers x 50 to 100 and y 50 to 100 of the window, above the first one. A drag to
    // (60, 60) touches this area alone, so the single entry must come from it.
    auto dragArea = std::make_shared<TrackingArea>(Rect { 0, 50, 50, 50 }, TrackingMouseEnteredAndExited | TrackingActiveAlways | TrackingEnabledDuringMouseDrag, view.get());
    view->addTrackingArea(dragArea);
    view->log.clear();
    headless::mouseDown(window, { 5, 5 });
    headless::mouseDragged(window, { 60, 60 });
    EXPECT_EQ(view->log, (std::vector<std::string> { "entered" }));
    headless::mouseUp(window, { 5, 5 });

    // A removed area sends nothing more.
    view->removeTrackingArea(dragArea.get());
    view->log.clear();
    // The first point lies inside the removed area and the second outside it, so an area still
    // registered would report both an entry and an exit.
    headless::mouseMoved(window, { 60, 60 });
    headless::mouseMoved(window, { 5, 95 });
    EXPECT_TRUE(view->log.empty());
}

// A hover handler may take other tracked views out of the window, or destroy them, while the
// window is still reporting the same pointer move: their areas then report nothing.
TEST(TrackingAreas, AHandlerThatRemovesTrackedViewsEndsTheirReports)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    const uint32_t options = TrackingMouseEnteredAndExited | TrackingActiveAlways;
    struct Remover : RecordingView {
        using RecordingView::RecordingView;
        // The references are weak so that this list does not keep a victim alive. Otherwise the
        // view meant to die on removal would survive it.
        std::vector<std::weak_ptr<View>> victims;
        void mouseEntered(const Event& e) override
        {
            RecordingView::mouseEntered(e);
            for (auto& victim : victims) {
                // The lock yields null for a view that is already gone. For a living one it holds
                // the view through its own removal, and a view with no other owner dies when this
                // pointer goes out of scope.
                if (auto view = victim.lock())
                    view->removeFromSuperview();
            }
        }
    };
    // This view and both victims cover the same square, so a single pointer move enters all three
    // areas.
    auto remover = std::make_shared<Remover>(Rect { 0, 0, 100, 100 });
    window.contentView()->addSubview(remover);
    remover->addTrackingArea(std::make_shared<TrackingArea>(Rect { 0, 0, 100, 100 }, options, remover.get()));

    // One tracked view dies with its removal, the other one is kept by the test.
    auto destroyed = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    auto detached = std::make_shared<RecordingView>(Rect { 0, 0, 100, 100 });
    for (const auto& view : { destroyed, detached }) {
        window.contentView()->addSubview(view);
        view->addTrackingArea(std::make_shared<TrackingArea>(Rect { 0, 0, 100, 100 }, options, view.get()));
        remover->victims.push_back(view);
    }
    // The copies in the braced list ended with the loop, so after this the test no longer owns the
    // view and its removal from the content view destroys it.
    destroyed.reset();

    headless::mouseMoved(window, { 50, 50 });
    EXPECT_EQ(remover->log, (std::vector<std::string> { "entered" }));
    EXPECT_TRUE(detached->log.empty());
    EXPECT_EQ(detached->window(), nullptr);
    // Leaving the square must bring an exit for the remover only. The detached view is still
    // alive, so a report sent to it by mistake would show in its log.
    headless::mouseMoved(window, { 150, 50 });
    EXPECT_EQ(remover->log, (std::vector<std::string> { "entered", "exited" }));
    EXPECT_TRUE(detached->log.empty());
}

TEST(Windows, KeyAndMainFollowShowingAndBorderlessWindowsStayOut)
{
    Window titled({ 0, 0, 100, 100 }, WindowStyleTitled);
    Window borderless({ 0, 0, 100, 100 }, WindowStyleBorderless);
    titled.makeKeyAndOrderFront();
    EXPECT_TRUE(titled.isKeyWindow());
    EXPECT_TRUE(titled.isMainWindow());
    // A borderless window is shown by this call but does not take the key status from the titled
    // one.
    borderless.makeKeyAndOrderFront();
    EXPECT_TRUE(borderless.isVisible());
    EXPECT_TRUE(titled.isKeyWindow());
    titled.orderOut();
    EXPECT_FALSE(titled.isKeyWindow());
    // The borderless window is still visible here, yet it is not promoted: with no eligible window
    // left, there is no key window.
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);

    titled.setFrame({ 0, 0, 300, 200 });
    // The content view has the full size of the frame, even in a titled window.
    EXPECT_EQ(titled.contentView()->frame(), (Rect { 0, 0, 300, 200 }));
    titled.center();
    Rect screen = mainScreenFrame();
    EXPECT_DOUBLE_EQ(titled.frame().midX(), screen.midX());
}

TEST(EventDispatch, AModalSessionSleepsUntilItEndsAndKeepsInputFromOtherWindows)
{
    Window other({ 0, 0, 200, 100 }, WindowStyleTitled);
    auto behind = std::make_shared<RecordingView>(Rect { 0, 0, 200, 100 });
    other.contentView()->addSubview(behind);
    Window panel({ 300, 0, 200, 100 }, WindowStyleTitled);
    auto front = std::make_shared<RecordingView>(Rect { 0, 0, 200, 100 });
    panel.contentView()->addSubview(front);
    Application& application = Application::shared();

    MainLoopPassCounter counter;
    // The block is queued now but runs inside the session started below. It can capture locals by
    // reference because that call holds this scope open meanwhile.
    dispatch::mainQueue().async([&] {
        EXPECT_EQ(application.modalWindow(), &panel);
        EXPECT_TRUE(other.isBlockedByModalSession());
        EXPECT_FALSE(panel.isBlockedByModalSession());
        headless::click(other, { 10, 10 });
        headless::keyDown(other, KeyCode::Other, "x");
        headless::click(panel, { 10, 10 });
    });
    // Nothing but this delayed call happens on the loop until the session ends.
    dispatch::after(300ms, [&] { application.stopModalWithCode(7); });
    EXPECT_EQ(application.runModalForWindow(panel), 7);
    // The session lasts about 300 ms. A loop waking every 5 ms would make some 60 passes, while
    // one that sleeps needs only a few for the queued block and the timer.
    EXPECT_LT(counter.passes(), 15) << "a modal session that polls takes a pass every few milliseconds";
    EXPECT_TRUE(behind->log.empty());
    EXPECT_EQ(front->log, (std::vector<std::string> { "down 1", "up" }));
    EXPECT_EQ(application.modalWindow(), nullptr);
    EXPECT_FALSE(other.isBlockedByModalSession());

    // Sessions nest and a stop ends the innermost; a window that goes away aborts its own session.
    auto transient = std::make_unique<Window>(Rect { 0, 200, 100, 100 }, WindowStyleTitled);
    long inner = 0;
    dispatch::mainQueue().async([&] {
        // Queued before the inner run starts, this block executes inside the inner session and
        // destroys its window. The inner run then returns Abort, panel is modal again, and the
        // stop that follows ends the outer session.
        dispatch::mainQueue().async([&] { transient.reset(); });
        inner = application.runModalForWindow(*transient);
        EXPECT_EQ(application.modalWindow(), &panel);
        application.stopModal();
    });
    EXPECT_EQ(application.runModalForWindow(panel), ModalResponse::Stop);
    EXPECT_EQ(inner, ModalResponse::Abort);

    // An application that must end aborts every session at once: the outer run returns as soon
    // as the inner one has, with no further event.
    Window question({ 0, 200, 100, 100 }, WindowStyleTitled);
    // Reset so that the Abort left from the previous part cannot satisfy the check at the end.
    inner = 0;
    dispatch::mainQueue().async([&] {
        dispatch::mainQueue().async([&] { application.abortAllModalSessions(); });
        inner = application.runModalForWindow(question);
        // The outer session is already aborted here, but panel remains the modal window until its
        // own run returns.
        EXPECT_EQ(application.modalWindow(), &panel);
    });
    EXPECT_EQ(application.runModalForWindow(panel), ModalResponse::Abort);
    EXPECT_EQ(inner, ModalResponse::Abort);
    EXPECT_EQ(application.modalWindow(), nullptr);
}
