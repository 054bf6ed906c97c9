/*
 * Renders the bar in a headless window and reads single pixels back, so the light rule, the white
 * fill and the bar's extent are checked as drawn.
 */
#include "preview/NRMirrorPopupBottomView.h"

#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

using graphics::Color;

TEST(NRMirrorPopupBottomView, WhiteWithALightRuleAlongTheTopEdge)
{
    host::headless::install();
    appkit::Window window(graphics::Rect { { 0, 0 }, { 120, 40 } }, appkit::WindowStyleTitled);
    // Black behind the bar lets row 9 show whether anything is painted above the bar's own frame.
    window.setBackgroundColor(Color::black());
    auto bar = std::make_shared<preview::NRMirrorPopupBottomView>(graphics::Rect { { 0, 0 }, { 120, 30 } });
    window.contentView()->addSubview(bar);
    EXPECT_TRUE(bar->isOpaque());

    graphics::Image image = host::headless::snapshot(window);
    // The window is 40 high and the bar fills its lowest 30: image rows 10 to 39.
    const Color rule = Color::rgba(0.75, 0.75, 0.75);
    // Both end columns and the middle, since the rule must span the full 120 pixels.
    for (int x : { 0, 60, 119 }) {
        EXPECT_TRUE(image.pixelAt(x, 10).isClose(rule)) << x << ": " << image.pixelAt(x, 10);
        EXPECT_EQ(image.pixelAt(x, 11), Color::white()) << x;
        EXPECT_EQ(image.pixelAt(x, 39), Color::white()) << x;
        EXPECT_EQ(image.pixelAt(x, 9), Color::black()) << x;
    }
}
