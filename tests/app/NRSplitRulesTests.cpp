// The project window's split rules: limits of a drag, the layer panel's snap and close, which side
// a resize goes to, odd resizes alternating their rounding, and the even window width.

#include "app/NRSplitRules.h"

#include <gtest/gtest.h>

namespace {

using namespace app::split;

TEST(NRSplitRules, DragLimitsOfEachSplit)
{
    EXPECT_EQ(minCoordinate(Which::Main), 540);
    EXPECT_EQ(minCoordinate(Which::Editor), 340);
    EXPECT_EQ(minCoordinate(Which::Other), 0);
    EXPECT_EQ(maxCoordinate(Which::Main, 1000), 800);
    EXPECT_EQ(maxCoordinate(Which::Editor, 700), 700);
    EXPECT_EQ(maxCoordinate(Which::Other, 700), 0);
}

TEST(NRSplitRules, SplitPositionSnapsClosesAndFloors)
{
    struct Case {
        Which which;
        double proposed;
        double left;
        bool animating;
        double expected;
        bool updatesButton;
    } cases[] = {
        { Which::Editor, 500.7, 800, false, 500, false },  // far from the edge: floored
        { Which::Editor, 700.0, 800, false, 700, false },  // exactly 100 from the edge stays
        { Which::Editor, 700.5, 800.5, false, 700, false }, // rest 100: floored
        { Which::Editor, 701.0, 800, false, 700, true },   // within 100: snaps to 100 from the edge
        { Which::Editor, 701.0, 800.5, false, 700.5, true }, // the snap is not rounded
        { Which::Editor, 750.0, 800, false, 700, true },   // rest exactly 50 still snaps
        { Which::Editor, 750.5, 800, false, 800, true },   // within 50: the panel closes
        { Which::Editor, 790.0, 800.7, false, 800, true }, // closing floors the side's width
        { Which::Editor, 790.0, 800, true, 790, false },   // animating: unchanged
        { Which::Main, 612.9, 0, false, 612, false },      // the main split floors as well
        { Which::Other, 612.9, 0, false, 612.9, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "proposed " << c.proposed << " left " << c.left);
        PositionAnswer answer = constrainSplitPosition(c.which, c.proposed, c.left, c.animating);
        EXPECT_DOUBLE_EQ(answer.position, c.expected);
        EXPECT_EQ(answer.updatesLayerPanelButton, c.updatesButton);
    }
}

TEST(NRSplitRules, WhichSubviewsTakePartInAResize)
{
    struct Case {
        Which which;
        ResizeWidths widths;
        bool first;
        bool last;
    } cases[] = {
        { Which::Editor, { 900, 500, 300 }, true, false },  // growing: the editor takes it
        { Which::Editor, { 700, 500, 300 }, true, false },  // shrinking, editor wider than 340
        { Which::Editor, { 600, 340, 300 }, false, true },  // editor at 340: the panel narrows
        { Which::Main, { 1200, 700, 400 }, true, true },    // growing: both
        { Which::Main, { 1000, 540, 500 }, false, true },   // left at 540: only the preview
        { Which::Main, { 1000, 600, 500 }, true, true },    // both above their minimums
        { Which::Main, { 700, 600, 200 }, true, false },    // preview at 200: only the left side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.widths.frameWidth << " first " << c.widths.firstWidth);
        Participation part = subviewsTakingPart(c.which, c.widths);
        EXPECT_EQ(part.first, c.first);
        EXPECT_EQ(part.last, c.last);
    }
}

TEST(NRSplitRules, EvenResizesHalveAndOddOnesAlternate)
{
    // Main split, 1000 wide, divider at 600: growth is shared.
    ResizeResult even = resize(Which::Main, 1000, { 1010, 600, 400 }, false, 0, false);
    EXPECT_EQ(even.position, 605);
    EXPECT_FALSE(even.centerSplitViewFloored);

    // Odd growths of 5: first rounded down (2), then up (3), then down again.
    bool flag = false;
    double position = 600;
    double width = 1000;
    double expected[] = { 602, 605, 607, 610 };
    for (double want : expected) {
        ResizeResult r = resize(Which::Main, width, { width + 5, position, width - position }, flag, 0, false);
        EXPECT_EQ(r.position, want);
        flag = r.centerSplitViewFloored;
        position = r.position;
        width += 5;
    }
    EXPECT_FALSE(flag);

    // Only the first taking part gets the whole delta; only the last leaves the divider alone.
    EXPECT_EQ(resize(Which::Main, 800, { 780, 600, 200 }, false, 0, false).position, 580);
    EXPECT_EQ(resize(Which::Main, 1100, { 1080, 540, 560 }, false, 0, false).position, 540);
    // The editor split grows the editor and keeps the layer panel's width.
    EXPECT_EQ(resize(Which::Editor, 700, { 760, 500, 200 }, false, 760, false).position, 560);
    // An editor at its minimum keeps its width while the split shrinks; the panel narrows.
    EXPECT_EQ(resize(Which::Editor, 700, { 640, 340, 360 }, false, 640, false).position, 340);
}

TEST(NRSplitRules, WindowWidthsAreMadeEven)
{
    EXPECT_DOUBLE_EQ(evenWindowWidth(1001.5), 1000.5);
    EXPECT_DOUBLE_EQ(evenWindowWidth(1000.5), 1000.5);
    EXPECT_DOUBLE_EQ(evenWindowWidth(1001), 1000);
    EXPECT_DOUBLE_EQ(evenWindowWidth(1000), 1000);
}

} // namespace
