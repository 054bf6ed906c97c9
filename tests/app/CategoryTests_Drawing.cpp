#include "app/categories/BezierPathExtras.h"
#include "app/categories/FontExtras.h"
#include "app/categories/ImageExtras.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/ImageStretchable.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace app;
using graphics::Color;
using graphics::Image;
using graphics::Rect;
using graphics::TMEdgeInsets;
using graphics::TMEdgeInsetsMake;

namespace {

// 10 × 10: red bottom-left 3 × 3 corner, green top-left, blue top-right, yellow bottom-right,
// black elsewhere.
Image cornerImage()
{
    return Image::drawn({ 10, 10 }, [](graphics::Context& c) {
        c.fillRect({ 0, 0, 10, 10 }, Color::black());
        c.fillRect({ 0, 0, 3, 3 }, Color::rgba(1, 0, 0));
        c.fillRect({ 0, 7, 3, 3 }, Color::rgba(0, 1, 0));
        c.fillRect({ 7, 7, 3, 3 }, Color::rgba(0, 0, 1));
        c.fillRect({ 7, 0, 3, 3 }, Color::rgba(1, 1, 0));
    });
}

// Draws into a transparent canvas with y upward (or downward when `flipped`) and hands back the
// pixels, row 0 at the top.
Image drawNineParts(const Image& image, Rect rect, TMEdgeInsets insets, graphics::Size canvas = { 60, 40 }, bool flipped = false)
{
    return Image::drawn(canvas, [&](graphics::Context& c) {
        if (flipped)
            c.flipVertically(canvas.height);
        drawInRect(image, c, rect, insets);
    });
}

} // namespace

TEST(NinePartDrawing, CornersStayExactAtSeveralSizes)
{
    Image image = cornerImage();
    for (graphics::Size size : { graphics::Size { 6, 6 }, graphics::Size { 17, 9 }, graphics::Size { 55, 33 } }) {
        Image out = drawNineParts(image, { 2, 3, size.width, size.height }, TMEdgeInsetsMake(3, 3, 3, 3));
        int left = 2, right = 2 + int(size.width) - 1;
        int bottom = 40 - 3 - 1, top = 40 - 3 - int(size.height);
        SCOPED_TRACE(testing::Message() << size);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(out.pixelAt(left + d, bottom - d), Color::rgba(1, 0, 0));
            EXPECT_EQ(out.pixelAt(left + d, top + d), Color::rgba(0, 1, 0));
            EXPECT_EQ(out.pixelAt(right - d, top + d), Color::rgba(0, 0, 1));
            EXPECT_EQ(out.pixelAt(right - d, bottom - d), Color::rgba(1, 1, 0));
        }
        // Nothing outside the target rectangle.
        EXPECT_EQ(out.pixelAt(left - 1, bottom).alpha, 0);
        EXPECT_EQ(out.pixelAt(right + 1, top).alpha, 0);
        // The stretched side edges fill between the corners.
        if (size.height > 6) {
            EXPECT_EQ(out.pixelAt(left, (top + bottom) / 2), Color::black());
        }
    }
}

TEST(NinePartDrawing, RectangleIsRoundedToWholePoints)
{
    Image out = drawNineParts(cornerImage(), { 2.5, 3.4, 20.49, 10.5 }, TMEdgeInsetsMake(3, 3, 3, 3));
    // x 2.5 → 3, y 3.4 → 3, width 20.49 → 20, height 10.5 → 11.
    EXPECT_EQ(out.pixelAt(3, 40 - 3 - 1), Color::rgba(1, 0, 0));
    EXPECT_EQ(out.pixelAt(2, 40 - 3 - 1).alpha, 0);
    EXPECT_EQ(out.pixelAt(3 + 19, 40 - 3 - 11), Color::rgba(0, 0, 1));
    EXPECT_EQ(out.pixelAt(3 + 20, 40 - 3 - 11).alpha, 0);
}

TEST(NinePartDrawing, UprightInFlippedContexts)
{
    Image out = drawNineParts(cornerImage(), { 0, 0, 20, 20 }, TMEdgeInsetsMake(3, 3, 3, 3), { 20, 20 }, true);
    EXPECT_EQ(out.pixelAt(0, 0), Color::rgba(0, 1, 0));   // top-left stays at the top
    EXPECT_EQ(out.pixelAt(0, 19), Color::rgba(1, 0, 0));
}

// Insets larger than the image, or a target narrower than the side insets, shrink in proportion:
// nothing is drawn with a negative size and nothing lands outside the target.
TEST(NinePartDrawing, OversizedInsetsAreClampedNotDrawnNegative)
{
    struct Case { TMEdgeInsets insets; Rect target; };
    const Case cases[] = {
        { TMEdgeInsetsMake(8, 8, 8, 8), { 5, 5, 30, 20 } },   // insets wider than the 10-point image
        { TMEdgeInsetsMake(3, 3, 3, 3), { 5, 5, 4, 4 } },     // target narrower than its side insets
        { TMEdgeInsetsMake(3, 3, 3, 3), { 5, 5, 2, 2 } },     // target narrower than one inset alone
        { TMEdgeInsetsMake(12, 12, 12, 12), { 5, 5, 10, 10 } }, // insets wider than image and target
        { TMEdgeInsetsMake(0, 20, 0, 20), { 5, 5, 30, 20 } }, // only the sides too wide
        { TMEdgeInsetsMake(-2, -2, -2, -2), { 5, 5, 30, 20 } },
    };
    for (const Case& c : cases) {
        Image out = drawNineParts(cornerImage(), c.target, c.insets);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                bool inside = x >= c.target.minX() && x < c.target.maxX() && 40 - 1 - y >= c.target.minY() && 40 - 1 - y < c.target.maxY();
                if (!inside) {
                    ASSERT_EQ(out.pixelAt(x, y).alpha, 0) << x << "," << y;
                }
            }
        }
    }
    // Shrunk corners still land in their corners.
    Image out = drawNineParts(cornerImage(), { 0, 0, 4, 4 }, TMEdgeInsetsMake(3, 3, 3, 3));
    EXPECT_EQ(out.pixelAt(0, 39), Color::rgba(1, 0, 0));
    EXPECT_EQ(out.pixelAt(3, 36), Color::rgba(0, 0, 1));
}

TEST(ImageAndFontExtras, ResizedImagesAndFontFaces)
{
    Image scaled = imageWithSize(cornerImage(), { 20, 30 });
    EXPECT_EQ(scaled.size(), (graphics::Size { 20, 30 }));
    EXPECT_EQ(scaled.pixelAt(1, 28), Color::rgba(1, 0, 0));
    EXPECT_EQ(scaled.pixelAt(18, 1), Color::rgba(0, 0, 1));

    graphics::Font bold = graphics::Font::named("HelveticaNeue-Bold", 12);
    EXPECT_EQ(copyWithSize(bold, 20).fontName(), "HelveticaNeue");
    EXPECT_EQ(copyWithSize(bold, 20).pointSize(), 20);
    EXPECT_EQ(fontWithSize(bold, 20).fontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(copyWithSize(graphics::Font::named("RobotoMono-Bold", 9), 11).installedFamily(), "DejaVu Sans Mono");
}

TEST(PathExtras, ClosesTheLastSubpathAndRejectsEmptyPaths)
{
    EXPECT_FALSE(quartzPath(graphics::Path()));
    graphics::Path open;
    open.moveTo({ 0, 0 });
    open.lineTo({ 5, 0 });
    open.curveTo({ 5, 5 }, { 6, 1 }, { 6, 4 });
    auto closed = quartzPath(open);
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->elements().size(), 4u);
    EXPECT_EQ(closed->elements().back().type, graphics::Path::ElementType::Close);
    EXPECT_EQ(closed->elements()[2], open.elements()[2]);
    EXPECT_EQ(quartzPath(*closed)->elements().size(), 4u);
}
