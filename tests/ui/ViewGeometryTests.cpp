#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"
#include "platform/host/headless/HeadlessHost.h"

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace appkit;
using graphics::Color;
using graphics::Point;
using graphics::Rect;

namespace {

// Paints its bounds in one colour and remembers the rectangles it was asked to draw.
class SolidView : public View {
public:
    SolidView(Rect frame, Color color, bool flipped = false) : View(frame), m_color(color), m_flipped(flipped) {}
    bool isFlipped() const override { return m_flipped; }
    void drawRect(const Rect& dirty) override
    {
        drawn.push_back(dirty);
        graphics::Context::current()->fillRect(bounds(), m_color);
    }
    std::vector<Rect> drawn;
private:
    Color m_color;
    bool m_flipped;
};

// A solid view that says it paints all of itself at full opacity.
class OpaqueView : public SolidView {
public:
    using SolidView::SolidView;
    bool isOpaque() const override { return opaque; }
    bool opaque = true;
};

} // namespace

TEST(ViewGeometry, ConvertsPointsThroughFlippedAndUnflippedAncestors)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    auto flipped = std::make_shared<FlippedView>(Rect { 10, 10, 100, 80 });
    auto inner = std::make_shared<View>(Rect { 20, 5, 40, 30 });
    window.contentView()->addSubview(flipped);
    flipped->addSubview(inner);

    // The flipped view's origin is its top-left corner: window y = 10 + 80 - y.
    EXPECT_EQ(flipped->convertPointToView({ 0, 0 }, nullptr), (Point { 10, 90 }));
    EXPECT_EQ(flipped->convertPointFromView({ 10, 90 }, nullptr), (Point { 0, 0 }));
    // The unflipped child sits 5 points below its flipped parent's top; its own origin is its
    // bottom-left corner, 35 points below that top.
    EXPECT_EQ(inner->convertPointToView({ 0, 0 }, nullptr), (Point { 30, 55 }));
    EXPECT_EQ(inner->convertPointToView({ 0, 0 }, flipped.get()), (Point { 20, 35 }));
    EXPECT_EQ(inner->convertPointFromView({ 20, 35 }, flipped.get()), (Point { 0, 0 }));
    EXPECT_EQ(inner->convertRectToView(inner->bounds(), nullptr), (Rect { 30, 55, 40, 30 }));

    EXPECT_EQ(window.contentView()->hitTest({ 35, 60 }), inner.get());
    EXPECT_EQ(window.contentView()->hitTest({ 15, 15 }), flipped.get());
    EXPECT_EQ(window.contentView()->hitTest({ 150, 50 }), window.contentView());
    inner->setHidden(true);
    EXPECT_EQ(window.contentView()->hitTest({ 35, 60 }), flipped.get());
}

TEST(ViewGeometry, BoundsOriginShiftsContent)
{
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    auto view = std::make_shared<View>(Rect { 10, 10, 50, 50 });
    window.contentView()->addSubview(view);
    view->setBoundsOrigin({ 100, 200 });
    EXPECT_EQ(view->convertPointToView({ 100, 200 }, nullptr), (Point { 10, 10 }));
}

TEST(ViewHierarchy, SubviewsKeepOrderAndLeaveTheirWindowCleanly)
{
    struct Recorder : View {
        int moves = 0;
        void viewDidMoveToSuperview() override { ++moves; }
    };
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<View>();
    window.contentView()->addSubview(a);
    window.contentView()->addSubview(b);
    ASSERT_EQ(window.contentView()->subviews().size(), 2u);
    EXPECT_EQ(window.contentView()->subviews()[0].get(), a.get());
    EXPECT_EQ(a->window(), &window);
    EXPECT_EQ(a->nextResponder(), window.contentView());

    // Moving a view to another parent takes it out of the first.
    b->addSubview(a);
    EXPECT_EQ(window.contentView()->subviews().size(), 1u);
    EXPECT_EQ(a->superview(), b.get());
    EXPECT_EQ(a->moves, 2);
    // A view cannot become its own ancestor.
    a->addSubview(b);
    EXPECT_EQ(b->superview(), window.contentView());

    a->removeFromSuperview();
    EXPECT_EQ(a->window(), nullptr);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->moves, 3);
}

TEST(ViewAutoresizing, SharesGrowthAmongFlexibleParts)
{
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    auto stretch = std::make_shared<View>(Rect { 10, 10, 80, 80 });
    stretch->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    auto pinned = std::make_shared<View>(Rect { 70, 10, 20, 20 });
    pinned->setAutoresizingMask(ViewMinXMargin | ViewMaxYMargin);
    window.contentView()->addSubview(stretch);
    window.contentView()->addSubview(pinned);
    window.setFrame({ 0, 0, 150, 120 });
    EXPECT_EQ(stretch->frame(), (Rect { 10, 10, 130, 100 }));
    EXPECT_EQ(pinned->frame(), (Rect { 120, 10, 20, 20 }));
}

TEST(ViewDrawing, DrawsInOrderWithinBoundsAndOnlyWhatIsDirty)
{
    host::headless::install();
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    window.setBackgroundColor(Color::white());
    auto red = std::make_shared<SolidView>(Rect { 0, 0, 50, 50 }, Color::rgba(1, 0, 0));
    auto blue = std::make_shared<SolidView>(Rect { 25, 25, 50, 50 }, Color::rgba(0, 0, 1), true);
    window.contentView()->addSubview(red);
    window.contentView()->addSubview(blue);

    graphics::Image image = host::headless::snapshot(window);
    // Pixel rows count from the top; the window's y from the bottom.
    EXPECT_EQ(image.pixelAt(10, 90), Color::rgba(1, 0, 0));
    EXPECT_EQ(image.pixelAt(40, 60), Color::rgba(0, 0, 1)); // blue drawn above red
    EXPECT_EQ(image.pixelAt(90, 10), Color::white());
    EXPECT_FALSE(red->needsDisplay());

    red->drawn.clear();
    blue->drawn.clear();
    blue->setNeedsDisplayInRect({ 0, 0, 10, 10 });
    host::headless::snapshot(window);
    ASSERT_EQ(blue->drawn.size(), 1u);
    EXPECT_EQ(blue->drawn[0], (Rect { 0, 0, 10, 10 }));
    EXPECT_TRUE(red->drawn.empty()); // the dirty corner of the flipped view lies outside red
}

TEST(ViewLayer, PaintsBackgroundCornersBorderAndOpacity)
{
    host::headless::install();
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    window.setBackgroundColor(Color::white());
    auto view = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    view->setWantsLayer(true);
    view->layer()->backgroundColor = Color::rgba(0, 0, 0);
    view->layer()->cornerRadius = 20;
    view->layer()->borderWidth = 2;
    view->layer()->borderColor = Color::rgba(1, 0, 0);
    window.contentView()->addSubview(view);

    graphics::Image image = host::headless::snapshot(window);
    EXPECT_EQ(image.pixelAt(0, 0), Color::white());      // outside the rounded corner
    EXPECT_EQ(image.pixelAt(50, 50), Color::black());    // the background
    EXPECT_EQ(image.pixelAt(50, 0), Color::rgba(1, 0, 0)); // the border on the top edge

    view->layer()->borderWidth = 0;
    view->layer()->opacity = 0.5;
    view->setNeedsDisplay(true);
    EXPECT_TRUE(host::headless::pixelAt(window, 50, 50).isClose(Color::fromBytes(127, 127, 127), 2.0 / 255));
}

// What an opaque subview hides is not drawn, and only what it really hides: translucency, hidden
// views, blended fractional edges and rounded masked corners let the view beneath show.
TEST(ViewDrawing, OpaqueSubviewsHideOnlyWhatTheyPaintOver)
{
    struct Case {
        const char* name;
        Rect childFrame;
        std::function<void(OpaqueView&)> change;
        bool parentDrawn;
        int x, y;
        Color expected;
    };
    const Color red = Color::rgba(1, 0, 0);
    const Color green = Color::rgba(0, 1, 0);
    const Case cases[] = {
        { "covers all of it", { 0, 0, 100, 100 }, [](OpaqueView&) {}, false, 50, 50, green },
        { "covers part of it", { 0, 0, 60, 100 }, [](OpaqueView&) {}, true, 80, 50, red },
        { "not opaque", { 0, 0, 100, 100 }, [](OpaqueView& v) { v.opaque = false; }, true, 50, 50, green },
        { "translucent", { 0, 0, 100, 100 }, [](OpaqueView& v) { v.setAlphaValue(0.5); }, true, 50, 50, Color::rgba(0.5, 0.5, 0) },
        { "hidden", { 0, 0, 100, 100 }, [](OpaqueView& v) { v.setHidden(true); }, true, 50, 50, red },
        { "fractional edge", { 0.5, 0, 99.5, 100 }, [](OpaqueView&) {}, true, 0, 50, Color::rgba(0.5, 0.5, 0) },
        { "rounded masked corners", { 0, 0, 100, 100 },
          [](OpaqueView& v) {
              v.setWantsLayer(true);
              v.layer()->cornerRadius = 20;
              v.layer()->masksToBounds = true;
          },
          true, 0, 0, red },
    };
    host::headless::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
        window.setBackgroundColor(Color::white());
        auto parent = std::make_shared<SolidView>(Rect { 0, 0, 100, 100 }, red);
        auto child = std::make_shared<OpaqueView>(c.childFrame, green);
        parent->addSubview(child);
        window.contentView()->addSubview(parent);
        c.change(*child);

        EXPECT_TRUE(host::headless::pixelAt(window, c.x, c.y).isClose(c.expected, 2.0 / 255));
        EXPECT_EQ(!parent->drawn.empty(), c.parentDrawn);
    }
}

// The window's background is painted wherever no opaque view covers it, so nothing of an earlier
// frame stays there.
TEST(ViewDrawing, WindowBackgroundFillsWhatOpaqueViewsLeaveUncovered)
{
    host::headless::install();
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    window.setBackgroundColor(Color::white());
    auto left = std::make_shared<OpaqueView>(Rect { 0, 0, 50, 100 }, Color::rgba(0, 1, 0));
    window.contentView()->addSubview(left);
    EXPECT_EQ(host::headless::pixelAt(window, 25, 50), Color::rgba(0, 1, 0));
    EXPECT_EQ(host::headless::pixelAt(window, 75, 50), Color::white());

    window.setBackgroundColor(Color::rgba(0, 0, 1));
    window.contentView()->setNeedsDisplay(true);
    EXPECT_EQ(host::headless::pixelAt(window, 25, 50), Color::rgba(0, 1, 0));
    EXPECT_EQ(host::headless::pixelAt(window, 75, 50), Color::rgba(0, 0, 1));

    left->setHidden(true);
    window.contentView()->setNeedsDisplay(true);
    EXPECT_EQ(host::headless::pixelAt(window, 25, 50), Color::rgba(0, 0, 1));
}

namespace {

// A view that lets subviews placed partly outside it show whole.
class UnclippedView : public View {
public:
    using View::View;
    bool wantsDefaultClipping() const override { return false; }
};

} // namespace

// A view that does not clip fades in as a whole: the parts of its subviews (and their subviews)
// that reach past its bounds are drawn again with it, not left as they were first drawn.
TEST(ViewDrawing, AViewThatDoesNotClipRedrawsItsSubviewsOutsideItsBounds)
{
    host::headless::install();
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    window.setBackgroundColor(Color::white());
    auto column = std::make_shared<UnclippedView>(Rect { 40, 40, 40, 40 });
    // Reaching 4 points left of the column; and, inside it, an unclipped view whose red square
    // reaches below it.
    auto label = std::make_shared<SolidView>(Rect { -4, 30, 20, 10 }, Color::rgba(0, 0, 1));
    auto inner = std::make_shared<UnclippedView>(Rect { 20, 0, 10, 10 });
    auto square = std::make_shared<SolidView>(Rect { 0, -6, 10, 10 }, Color::rgba(1, 0, 0));
    inner->addSubview(square);
    column->addSubview(label);
    column->addSubview(inner);
    column->setAlphaValue(0);
    window.contentView()->addSubview(column);

    struct Probe {
        int x, y;
        Color shown;
    };
    // Pixel rows count from the top: the label's protruding strip at x 36…40, y 20…30; the square's
    // at x 60…70, y 60…66.
    const std::vector<Probe> outside { { 37, 25, Color::rgba(0, 0, 1) }, { 65, 64, Color::rgba(1, 0, 0) } };
    for (const auto& point : outside)
        EXPECT_EQ(host::headless::pixelAt(window, point.x, point.y), Color::white());
    column->setAlphaValue(1);
    for (const auto& point : outside)
        EXPECT_EQ(host::headless::pixelAt(window, point.x, point.y), point.shown) << point.x << "," << point.y;
}

// A tall view inside a short one that clips, as a long document in its scroll view: marked dirty
// whole, it dirties only the part of the window it shows in, so a status bar beside it is left as
// it was.
TEST(ViewDrawing, ADirtyViewMarksOnlyWhatItsClippingAncestorsShow)
{
    host::headless::install();
    Window window({ 0, 0, 100, 100 }, WindowStyleTitled);
    window.setBackgroundColor(Color::white());
    auto bar = std::make_shared<SolidView>(Rect { 0, 0, 100, 20 }, Color::rgba(0, 1, 0));
    auto container = std::make_shared<View>(Rect { 0, 20, 100, 80 });
    auto document = std::make_shared<SolidView>(Rect { 0, -920, 100, 1000 }, Color::rgba(0, 0, 1));
    container->addSubview(document);
    window.contentView()->addSubview(bar);
    window.contentView()->addSubview(container);
    host::headless::snapshot(window);
    bar->drawn.clear();
    document->drawn.clear();

    document->setNeedsDisplay(true);
    EXPECT_EQ(window.dirtyRect(), (Rect { 0, 20, 100, 80 }));
    const graphics::Image image = host::headless::snapshot(window);
    EXPECT_TRUE(bar->drawn.empty());
    ASSERT_EQ(document->drawn.size(), 1u);
    EXPECT_EQ(document->drawn[0], (Rect { 0, 920, 100, 80 })); // the shown part, in its own space
    EXPECT_EQ(image.pixelAt(50, 50), Color::rgba(0, 0, 1));
    EXPECT_EQ(image.pixelAt(50, 90), Color::rgba(0, 1, 0));

    // Wholly outside what its ancestor shows: nothing to draw again.
    document->setNeedsDisplayInRect({ 0, 0, 100, 100 });
    EXPECT_TRUE(window.dirtyRect().isEmpty());
}
