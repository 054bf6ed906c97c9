// Pop-overs on the headless host: where they show beside their anchor, and how they open and close.

#include "platform/appkit/Application.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include "support/Waiting.h"

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace appkit;
using graphics::Rect;

namespace {

struct PopoverEvents : PopoverDelegate {
    int shown = 0;
    int closed = 0;
    std::function<void()> onClose;
    void popoverDidShow(Popover&) override { ++shown; }
    void popoverDidClose(Popover&) override
    {
        ++closed;
        if (onClose)
            onClose();
    }
};

// A titled window at (100, 300) on a 1280 × 1024 screen, too small to hold the pop-over, with an
// anchor button at (50, 20, 80, 30) of its content, and a pop-over of 200 × 100 points.
class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMainScreenFrame({ 0, 0, 1280, 1024 });
        window.contentView()->addSubview(anchor);
        window.makeKeyAndOrderFront();
        popover->setContentView(std::make_shared<View>(Rect { 0, 0, 200, 100 }));
        popover->setDelegate(counter);
    }
    void TearDown() override { popover.reset(); ASSERT_TRUE(testsupport::drainMainQueue()); }

    Window window { { 100, 300, 150, 80 }, WindowStyleTitled };
    std::shared_ptr<View> anchor = std::make_shared<View>(Rect { 50, 20, 80, 30 });
    std::unique_ptr<Popover> popover = std::make_unique<Popover>();
    std::shared_ptr<PopoverEvents> counter = std::make_shared<PopoverEvents>();
};

} // namespace

TEST_F(PopoverTest, ShowsCentredOnTheAskedSideOfItsAnchorAndKeepsOnTheScreenWhenItsWindowIsSmaller)
{
    struct Case {
        Rect windowFrame;
        RectEdge edge;
        Rect expected;
        RectEdge shownEdge;
    };
    // The anchor on the screen: x 150…230, y 320…350 (window at 100, 300).
    for (const Case& c : {
             Case { { 100, 300, 150, 80 }, RectEdge::MaxY, { 90, 354, 200, 100 }, RectEdge::MaxY },
             Case { { 100, 300, 150, 80 }, RectEdge::MinY, { 90, 216, 200, 100 }, RectEdge::MinY },
             Case { { 100, 300, 150, 80 }, RectEdge::MaxX, { 234, 285, 200, 100 }, RectEdge::MaxX },
             // No room at the left of the screen: it shows at the right instead.
             Case { { 100, 300, 150, 80 }, RectEdge::MinX, { 234, 285, 200, 100 }, RectEdge::MaxX },
             Case { { 300, 300, 150, 80 }, RectEdge::MinX, { 146, 285, 200, 100 }, RectEdge::MinX },
             // Near the screen's top there is no room above: it shows below instead.
             Case { { 100, 900, 150, 80 }, RectEdge::MaxY, { 90, 816, 200, 100 }, RectEdge::MinY },
             // At the screen's left edge it slides right to stay on it.
             Case { { -80, 300, 150, 80 }, RectEdge::MaxY, { 0, 354, 200, 100 }, RectEdge::MaxY },
         }) {
        window.setFrame(c.windowFrame);
        popover->showRelativeToRect(anchor->bounds(), *anchor, c.edge);
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->window()->frame(), c.expected) << c.windowFrame << " edge " << int(c.edge);
        EXPECT_EQ(popover->shownEdge(), c.shownEdge) << c.windowFrame;
        popover->close();
    }
}

TEST_F(PopoverTest, KeepsWithinItsWindowWhenItFitsThere)
{
    struct Case {
        RectEdge edge;
        Rect expected;
        RectEdge shownEdge;
    };
    // The window spans x 100…700 and y 300…700; the anchor on the screen x 150…230, y 320…350.
    window.setFrame({ 100, 300, 600, 400 });
    for (const Case& c : {
             // Above the anchor, slid right to the window's left edge.
             Case { RectEdge::MaxY, { 100, 354, 200, 100 }, RectEdge::MaxY },
             // Below the anchor would leave the window, though the screen has room: above instead.
             Case { RectEdge::MinY, { 100, 354, 200, 100 }, RectEdge::MaxY },
             // Beside the anchor, slid up to the window's bottom edge.
             Case { RectEdge::MaxX, { 234, 300, 200, 100 }, RectEdge::MaxX },
             Case { RectEdge::MinX, { 234, 300, 200, 100 }, RectEdge::MaxX },
         }) {
        popover->showRelativeToRect(anchor->bounds(), *anchor, c.edge);
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->window()->frame(), c.expected) << "edge " << int(c.edge);
        EXPECT_EQ(popover->shownEdge(), c.shownEdge) << "edge " << int(c.edge);
        popover->close();
    }
}

TEST_F(PopoverTest, TheMaximumYEdgeOfAFlippedViewIsBelowIt)
{
    auto flipped = std::make_shared<FlippedView>(Rect { 50, 20, 80, 30 });
    window.contentView()->addSubview(flipped);
    popover->showRelativeToRect(flipped->bounds(), *flipped, RectEdge::MaxY);
    EXPECT_EQ(popover->window()->frame(), Rect(90, 216, 200, 100));
    EXPECT_EQ(popover->shownEdge(), RectEdge::MaxY);

    // A view in no window has nowhere to anchor a pop-over.
    popover->close();
    auto loose = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    popover->showRelativeToRect(loose->bounds(), *loose, RectEdge::MaxY);
    EXPECT_FALSE(popover->isShown());
}

TEST_F(PopoverTest, TransientPopoverClosesOnAClickOutsideAndOnEscape)
{
    popover->setBehavior(PopoverBehavior::Transient);
    popover->showRelativeToRect(anchor->bounds(), *anchor, RectEdge::MaxY);
    ASSERT_TRUE(popover->isShown());
    Window* shown = popover->window();
    EXPECT_TRUE(shown->isKeyWindow());
    EXPECT_EQ(shown->contentView(), popover->contentView());
    EXPECT_EQ(counter->shown, 1);

    // Showing again while shown moves it and tells nobody.
    popover->showRelativeToRect(anchor->bounds(), *anchor, RectEdge::MinY);
    EXPECT_EQ(counter->shown, 1);

    // A click in the anchor's window takes the key status away: the pop-over closes, once.
    host::headless::click(window, { 300, 150 });
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(counter->closed, 1);
    EXPECT_TRUE(window.isKeyWindow());

    // Escape closes it, and the key status goes back to the anchor's window.
    popover->showRelativeToRect(anchor->bounds(), *anchor, RectEdge::MaxY);
    EXPECT_EQ(counter->shown, 2);
    ASSERT_NE(popover->window()->contentView(), nullptr);
    host::headless::keyDown(*popover->window(), KeyCode::Escape, "\x1b");
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(counter->closed, 2);
    EXPECT_TRUE(window.isKeyWindow());
    ASSERT_TRUE(testsupport::drainMainQueue());
}

TEST_F(PopoverTest, ApplicationDefinedPopoverStaysUntilClosedAndMayBeDroppedWhileClosing)
{
    popover->showRelativeToRect(anchor->bounds(), *anchor, RectEdge::MaxY);
    host::headless::click(window, { 300, 150 });
    EXPECT_TRUE(popover->isShown());
    popover->close();
    popover->close();
    EXPECT_EQ(counter->closed, 1);

    // An owner that lets the pop-over go as it closes, from inside the window's own key handler.
    popover->setBehavior(PopoverBehavior::Transient);
    popover->showRelativeToRect(anchor->bounds(), *anchor, RectEdge::MaxY);
    counter->onClose = [this] { popover.reset(); };
    host::headless::keyDown(window.isKeyWindow() ? window : *popover->window(), KeyCode::Escape, "\x1b");
    EXPECT_EQ(popover, nullptr);
    EXPECT_EQ(counter->closed, 2);
    ASSERT_TRUE(testsupport::drainMainQueue());
}
