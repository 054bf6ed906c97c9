// Scroll views on the headless host: what the clip view shows, where the ruler and the scrollers
// sit, animated scrolls on a manual clock, and the overlay scrollers' showing and dragging.

#include "platform/appkit/Animation.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace appkit;
using graphics::Color;
using graphics::Point;
using graphics::Rect;

namespace {

const Color kBand = Color::fromBytes(0xFF, 0, 0);
const Color kPaper = Color::white();

// A flipped document 300 × 1000 points, white with a red band from y = 950 to 960.
class Document : public View {
public:
    explicit Document(Rect frame = { 0, 0, 300, 1000 }) : View(frame) {}
    bool isFlipped() const override { return true; }
    void drawRect(const Rect&) override
    {
        auto* context = graphics::Context::current();
        context->fillRect(bounds(), kPaper);
        context->fillRect({ 0, 950, bounds().width(), 10 }, kBand);
    }
};

// A ruler that draws the document's band where the document shows it, as a line-number ruler
// draws a number beside its line, and counts its drawings.
class BandRuler : public RulerView {
public:
    using RulerView::RulerView;
    double requiredThickness() const override { return 40; }
    int draws = 0;
    void drawRect(const Rect&) override
    {
        ++draws;
        auto* context = graphics::Context::current();
        context->fillRect(bounds(), Color::black());
        double scrollY = scrollView()->documentVisibleRect().minY();
        context->fillRect({ 0, 950 - scrollY, bounds().width(), 10 }, kBand);
    }
};

// A window 200 × 100 filled by a scroll view with a 40-point ruler and overlay scrollers over a
// flipped document 300 × 1000.
struct Scene {
    Window window { { 0, 0, 200, 100 }, WindowStyleTitled };
    std::shared_ptr<ScrollView> scrollView = std::make_shared<ScrollView>(Rect { 0, 0, 200, 100 });
    std::shared_ptr<Document> document = std::make_shared<Document>();
    std::shared_ptr<BandRuler> ruler = std::make_shared<BandRuler>(scrollView.get(), RulerOrientation::Vertical);

    Scene()
    {
        scrollView->setHasVerticalScroller(true);
        scrollView->setHasHorizontalScroller(true);
        scrollView->setScrollerStyle(ScrollerStyle::Overlay);
        scrollView->setDocumentView(document);
        scrollView->setVerticalRulerView(ruler);
        scrollView->setHasVerticalRuler(true);
        scrollView->setRulersVisible(true);
        window.contentView()->addSubview(scrollView);
    }
    ClipView& clip() { return *scrollView->contentView(); }
};

class ScrollAnimation : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<ManualAnimationClock>();
        setAnimationClock(clock);
        AnimationDriver::shared().setAutomatic(false);
    }
    void TearDown() override
    {
        setAnimationClock(nullptr);
        AnimationDriver::shared().setAutomatic(true);
    }
    void advance(double seconds)
    {
        clock->advance(seconds);
        AnimationDriver::shared().tickAll();
    }
    std::shared_ptr<ManualAnimationClock> clock;
};

Event wheel(Point location, double deltaY)
{
    Event event;
    event.type = EventType::ScrollWheel;
    event.locationInWindow = location;
    event.scrollingDeltaY = deltaY;
    return event;
}

} // namespace

TEST(ScrollViewGeometry, RulerStandsBesideTheClipViewWhichShowsTheDocumentFromItsTop)
{
    Scene scene;
    EXPECT_EQ(scene.ruler->frame(), Rect(0, 0, 40, 100));
    EXPECT_EQ(scene.clip().frame(), Rect(40, 0, 160, 100));
    EXPECT_TRUE(scene.clip().isFlipped()); // it runs the way its document does
    EXPECT_EQ(scene.scrollView->documentVisibleRect(), Rect(0, 0, 160, 100));
    EXPECT_EQ(scene.ruler->clientView(), scene.document.get());
    EXPECT_EQ(enclosingScrollView(*scene.document), scene.scrollView.get());
    EXPECT_EQ(enclosingScrollView(*scene.ruler), nullptr); // beside the clip view, not inside it
    EXPECT_EQ(enclosingScrollView(*scene.scrollView), nullptr);

    // Without visible rulers the clip view takes the whole width; legacy scrollers take room.
    scene.scrollView->setRulersVisible(false);
    EXPECT_TRUE(scene.ruler->isHidden());
    EXPECT_EQ(scene.clip().frame(), Rect(0, 0, 200, 100));
    scene.scrollView->setScrollerStyle(ScrollerStyle::Legacy);
    EXPECT_EQ(scene.clip().frame(), Rect(0, 15, 185, 85));
    EXPECT_EQ(scene.scrollView->verticalScroller()->frame(), Rect(185, 15, 15, 85));
    EXPECT_EQ(scene.scrollView->horizontalScroller()->frame(), Rect(0, 0, 185, 15));
    EXPECT_FALSE(scene.scrollView->verticalScroller()->isHidden()); // legacy scrollers always show
    scene.scrollView->setScrollerStyle(ScrollerStyle::Overlay);
    scene.scrollView->setRulersVisible(true);
    EXPECT_EQ(scene.clip().frame(), Rect(40, 0, 160, 100));
}

TEST(ScrollViewGeometry, ScrollingKeepsTheVisibleRectangleInsideTheDocument)
{
    Scene scene;
    struct Case {
        Point asked;
        Point origin;
    };
    for (const Case& c : { Case { { 0, 300 }, { 0, 300 } }, Case { { 0, 5000 }, { 0, 900 } }, Case { { -20, -50 }, { 0, 0 } },
                           Case { { 500, 899.5 }, { 140, 899.5 } } }) {
        scene.clip().scrollToPoint(c.asked);
        EXPECT_EQ(scene.clip().bounds().origin, c.origin) << c.asked;
        EXPECT_EQ(scene.scrollView->documentVisibleRect(), Rect(c.origin, { 160, 100 })) << c.asked;
    }

    // A document that shrinks pulls the origin back inside it; one smaller than the clip view
    // shows from its start.
    scene.clip().scrollToPoint({ 0, 900 });
    scene.document->setFrameSize({ 300, 400 });
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 300 }));
    scene.document->setFrameSize({ 100, 50 });
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 0 }));

    // A clip view that grows past the document's end does too.
    scene.document->setFrameSize({ 300, 1000 });
    scene.clip().scrollToPoint({ 0, 900 });
    scene.scrollView->setFrameSize({ 200, 300 });
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 700 }));
}

TEST(ScrollViewGeometry, DocumentAndRulerDrawWhereTheScrolledClipViewShowsThem)
{
    Scene scene;
    // The band at y = 950 is out of sight at the top of the document.
    EXPECT_EQ(host::headless::pixelAt(scene.window, 100, 55), kPaper);
    int drawsBefore = scene.ruler->draws;

    scene.clip().scrollToPoint({ 0, 900 });
    EXPECT_TRUE(scene.ruler->needsDisplay()); // scrolling redraws the ruler
    // Rows count from the window's top: the band now lies 50 to 60 points below the clip's top.
    EXPECT_EQ(host::headless::pixelAt(scene.window, 100, 55), kBand);
    EXPECT_EQ(host::headless::pixelAt(scene.window, 100, 45), kPaper);
    EXPECT_EQ(host::headless::pixelAt(scene.window, 20, 55), kBand); // the ruler beside it
    EXPECT_EQ(host::headless::pixelAt(scene.window, 20, 45), Color::black());
    EXPECT_GT(scene.ruler->draws, drawsBefore);

    // A document point converts to the window through the scrolled clip view.
    Point inWindow = scene.document->convertPointToView({ 10, 950 }, nullptr);
    EXPECT_EQ(inWindow, (Point { 50, 50 }));
}

TEST(ScrollViewGeometry, ClipViewPostsBoundsChangesOnlyWhenItMoves)
{
    Scene scene;
    scene.clip().setPostsBoundsChangedNotifications(true);
    int posted = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver observer(center, center.addObserver(ViewBoundsDidChangeNotification, &scene.clip(),
                                                                   [&](const foundation::Notification&) { ++posted; }));
    scene.clip().scrollToPoint({ 0, 100 });
    scene.clip().scrollToPoint({ 0, 100 });
    scene.clip().scrollToPoint({ 0, -10 });
    scene.clip().scrollToPoint({ 0, -20 }); // already at the top: no move
    EXPECT_EQ(posted, 2);
}

TEST_F(ScrollAnimation, AnimatedScrollMovesTheOriginFrameByFrameAndEndsOnTheTarget)
{
    Scene scene;
    std::vector<bool> completions;
    scene.clip().animateBoundsOrigin({ 0, 600 }, 0.5, [&](bool finished) { completions.push_back(finished); });
    EXPECT_TRUE(scene.clip().isAnimatingBoundsOrigin());
    EXPECT_EQ(scene.clip().targetBoundsOrigin(), (Point { 0, 600 }));
    EXPECT_NEAR(scene.clip().bounds().origin.y, 0, 1e-9);

    host::headless::snapshot(scene.window); // the ruler is drawn and clean
    advance(0.25);
    EXPECT_NEAR(scene.clip().bounds().origin.y, 300, 1e-6); // half way along the ease in and out
    EXPECT_TRUE(scene.ruler->needsDisplay());
    advance(0.125);
    double threeQuarters = scene.clip().bounds().origin.y;
    EXPECT_GT(threeQuarters, 450); // eases out: ahead of a linear move
    EXPECT_LT(threeQuarters, 600);
    EXPECT_TRUE(completions.empty());

    advance(0.2);
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 600 }));
    EXPECT_FALSE(scene.clip().isAnimatingBoundsOrigin());
    EXPECT_EQ(completions, std::vector<bool> { true });
    advance(0.5);
    EXPECT_EQ(completions.size(), 1u);

    // A target past the document's end stops at the end; a duration of 0 moves at once.
    scene.clip().animateBoundsOrigin({ 0, 2000 }, 0, [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 900 }));
    EXPECT_EQ(completions, (std::vector<bool> { true, true }));
}

TEST_F(ScrollAnimation, ScrollDuringAnAnimationEndsItUnfinished)
{
    Scene scene;
    std::vector<bool> completions;
    scene.clip().animateBoundsOrigin({ 0, 800 }, 0.8, [&](bool finished) { completions.push_back(finished); });
    advance(0.4);
    scene.clip().scrollToPoint({ 0, 100 });
    EXPECT_EQ(completions, std::vector<bool> { false });
    advance(1.0);
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 100 }));

    // A second animation replaces the first, which hears that it did not finish.
    completions.clear();
    scene.clip().animateBoundsOrigin({ 0, 500 }, 0.3, [&](bool finished) { completions.push_back(finished); });
    scene.clip().animateBoundsOrigin({ 0, 200 }, 0.3, [&](bool finished) { completions.push_back(finished); });
    advance(0.3);
    EXPECT_EQ(completions, (std::vector<bool> { false, true }));
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 200 }));

    // A scroll view that goes away mid-scroll ends its animation without touching freed memory.
    completions.clear();
    {
        Scene gone;
        gone.clip().animateBoundsOrigin({ 0, 500 }, 0.3, [&](bool finished) { completions.push_back(finished); });
        advance(0.1);
    }
    advance(0.3);
    EXPECT_EQ(completions, std::vector<bool> { false });
}

TEST(OverlayScrollers, WheelScrollsUnderThePointerAndShowsTheScrollersForAMoment)
{
    Scene scene;
    Scroller& vertical = *scene.scrollView->verticalScroller();
    EXPECT_TRUE(vertical.isHidden()); // overlay scrollers hide until a scroll
    EXPECT_EQ(vertical.frame(), Rect(189, 11, 11, 89)); // over the content at its right edge
    EXPECT_NEAR(vertical.knobProportion(), 0.1, 1e-9);

    // A step down the document moves the content up: a negative delta.
    scene.window.sendEvent(wheel({ 100, 50 }, -30));
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 30 }));
    EXPECT_FALSE(vertical.isHidden());
    EXPECT_NEAR(vertical.doubleValue(), 30.0 / 900, 1e-9);
    // The knob is drawn over the content: darker than the white paper beside it.
    Rect knob = vertical.convertRectToView(vertical.knobRect(), nullptr);
    Color onKnob = host::headless::pixelAt(scene.window, int(knob.midX()), int(100 - knob.midY()));
    EXPECT_LT(onKnob.red, 0.7);
    EXPECT_EQ(host::headless::pixelAt(scene.window, int(knob.minX()) - 4, int(100 - knob.midY())), kPaper);

    // A scroll view with a dark background gets a light knob (white over the white page here).
    scene.scrollView->setBackgroundColor(Color::fromBytes(0x19, 0x19, 0x1B));
    EXPECT_GT(host::headless::pixelAt(scene.window, int(knob.midX()), int(100 - knob.midY())).red, 0.95);
    scene.scrollView->setBackgroundColor(kPaper);

    scene.window.sendEvent(wheel({ 100, 50 }, 100));
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 0 })); // clamped at the top

    // They hide again once the scrolling stops.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return vertical.isHidden(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(scene.scrollView->horizontalScroller()->isHidden());

    // A wheel over the ruler travels up the responder chain to the scroll view, which scrolls.
    scene.window.sendEvent(wheel({ 20, 50 }, -40));
    EXPECT_EQ(scene.clip().bounds().origin, (Point { 0, 40 }));
}

TEST(OverlayScrollers, DraggingTheKnobScrollsInProportionAndAFittingDocumentHidesThem)
{
    Scene scene;
    Scroller& vertical = *scene.scrollView->verticalScroller();
    scene.scrollView->flashScrollers();
    ASSERT_FALSE(vertical.isHidden());
    // Track 85 points (89 less the insets), knob 18 (its minimum): 67 points of travel for 900
    // of document.
    Rect knob = vertical.convertRectToView(vertical.knobRect(), nullptr);
    EXPECT_NEAR(knob.height(), 18, 1e-9);
    Point grab { knob.midX(), knob.midY() };
    host::headless::mouseDown(scene.window, grab);
    host::headless::mouseDragged(scene.window, { grab.x, grab.y - 33.5 });
    EXPECT_NEAR(scene.clip().bounds().origin.y, 450, 1e-6);
    host::headless::mouseDragged(scene.window, { grab.x, grab.y - 500 });
    EXPECT_NEAR(scene.clip().bounds().origin.y, 900, 1e-6);
    host::headless::mouseUp(scene.window, { grab.x, grab.y - 500 });

    // A click on the track above the knob centres the knob there.
    host::headless::click(scene.window, { grab.x, 100 - 2 - 33.5 - 9 });
    EXPECT_NEAR(scene.clip().bounds().origin.y, 450, 1e-6);

    scene.document->setFrameSize({ 150, 80 });
    scene.scrollView->flashScrollers();
    EXPECT_TRUE(vertical.isHidden());
    EXPECT_TRUE(scene.scrollView->horizontalScroller()->isHidden());
}
