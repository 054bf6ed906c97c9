// Colours by hue, saturation and brightness: the round trip through RGB, the primaries at their
// hues, greys, and out-of-range input.

#include "platform/graphics/Color.h"

#include <gtest/gtest.h>

#include <cmath>

using graphics::Color;

// Hues are fractions of a full turn, so the primaries and their mixtures lie one sixth apart.
TEST(ColorHSB, KnownColoursHaveTheirHuesAndRoundTrip)
{
    struct Case {
        Color rgb;
        double hue, saturation, brightness;
    };
    // For (0.42, 0.77, 0.93) the largest part is 0.93 and the spread 0.51: saturation is 0.51 /
    // 0.93 = 0.5484, hue (4 - 0.35 / 0.51) / 6 = 0.5523. Greys have no spread and answer hue 0.
    const Case cases[] = {
        { Color::rgba(1, 0, 0), 0, 1, 1 },
        { Color::rgba(1, 1, 0), 1.0 / 6, 1, 1 },
        { Color::rgba(0, 1, 0), 2.0 / 6, 1, 1 },
        { Color::rgba(0, 1, 1), 3.0 / 6, 1, 1 },
        { Color::rgba(0, 0, 1), 4.0 / 6, 1, 1 },
        { Color::rgba(1, 0, 1), 5.0 / 6, 1, 1 },
        { Color::rgba(0.5, 0.25, 0.25), 0, 0.5, 0.5 },
        { Color::rgba(0.42, 0.77, 0.93), 0.5523, 0.5484, 0.93 },
        { Color::rgba(0.69, 0.56, 1.0), 0.7159, 0.44, 1.0 },
        { Color::rgba(0.3, 0.3, 0.3), 0, 0, 0.3 },
        { Color::rgba(0, 0, 0), 0, 0, 0 },
    };
    for (const Case& c : cases) {
        double h = -1, s = -1, b = -1;
        c.rgb.getHSB(h, s, b);
        EXPECT_NEAR(h, c.hue, 1e-3) << c.rgb;
        EXPECT_NEAR(s, c.saturation, 1e-3) << c.rgb;
        EXPECT_NEAR(b, c.brightness, 1e-3) << c.rgb;
        // Goes back from the computed values, not the rounded ones in the table, which is why the
        // tolerance can be so tight.
        EXPECT_TRUE(Color::fromHSB(h, s, b, 0.25).isClose(c.rgb.withAlpha(0.25), 1e-9)) << c.rgb;
    }
}

TEST(ColorHSB, EveryHueSectorRoundTrips)
{
    // Takes 52 hues from 0 to 357 degrees, at least eight in each sixth of the circle.
    for (int i = 0; i < 360; i += 7) {
        const double hue = i / 360.0;
        const Color colour = Color::fromHSB(hue, 0.6, 0.8, 1);
        double h, s, b;
        colour.getHSB(h, s, b);
        EXPECT_NEAR(h, hue, 1e-9) << i;
        EXPECT_NEAR(s, 0.6, 1e-9) << i;
        EXPECT_NEAR(b, 0.8, 1e-9) << i;
    }
}

TEST(ColorHSB, OutOfRangeInputIsWrappedOrClamped)
{
    // The hue wraps around; the others are clamped.
    EXPECT_TRUE(Color::fromHSB(1.0, 1, 1, 1).isClose(Color::rgba(1, 0, 0), 1e-9));
    EXPECT_TRUE(Color::fromHSB(-1.0 / 3, 1, 1, 1).isClose(Color::rgba(0, 0, 1), 1e-9));
    EXPECT_TRUE(Color::fromHSB(1.0 / 3, 2, 1.5, 3).isClose(Color::rgba(0, 1, 0, 1), 1e-9));
    // Saturation -1 counts as 0, which leaves a grey of the given brightness whatever the hue.
    EXPECT_TRUE(Color::fromHSB(0.5, -1, 0.4, 1).isClose(Color::rgba(0.4, 0.4, 0.4), 1e-9));
    EXPECT_TRUE(Color::fromHSB(std::nan(""), 1, 1, 1).isClose(Color::rgba(1, 0, 0), 1e-9));
}
