/*
 * Checks the graphics layer by its results: attribute runs and measured sizes for text, and single
 * pixels read back from images drawn off screen. Drawing coordinates count upward from the bottom
 * left, while pixelAt counts rows from the top, so the expected positions in the drawing tests
 * switch between the two. The text tests measure with real fonts, so widths and heights are
 * compared with tolerances, and the font names depend on what is installed.
 */
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace graphics;
using foundation::Range;
using foundation::Utf16Offset;


TEST(AttributedString, RunsSplitAndMergeByRange)
{
    TextAttributes base;
    base.foregroundColor = Color::black();
    AttributedString text = AttributedString::fromUtf8("abcdef", base);
    TextAttributes red;
    red.foregroundColor = Color::rgba(1, 0, 0);
    red.kern = 1.5f;
    // Adding to units 2 and 3 cuts the single run into 0 to 2, 2 to 4 and 4 to 6, hence three
    // runs.
    text.addAttributes(red, R(2, 2));
    ASSERT_EQ(text.runs().size(), 3u);
    Range effective;
    TextAttributes middle = text.attributesAt(Utf16Offset(3), &effective);
    EXPECT_EQ(effective, R(2, 2));
    EXPECT_EQ(middle.kern, 1.5f);
    // Outside the range the kerning is absent, which is distinct from a kerning of zero.
    EXPECT_EQ(text.attributesAt(Utf16Offset(5)).kern, std::nullopt);

    // Setting the same attributes again merges the runs back into one.
    text.setAttributes(base, R(0, 6));
    EXPECT_EQ(text.runs().size(), 1u);
    // Ranges past the end are clipped.
    text.addAttributes(red, R(4, 100));
    EXPECT_EQ(text.runs().back().range, R(4, 2));
    // Offset 6 is the length of the text, so no character is there: the attributes are empty and
    // the range is not found.
    EXPECT_EQ(text.attributesAt(Utf16Offset(6), &effective).count(), 0);
    EXPECT_TRUE(effective.isNotFound());
}

TEST(TextLayout, KerningWidensAndMaximumLineHeightLimitsLines)
{
    TextAttributes plain;
    plain.font = Font::systemFont(20);
    AttributedString word = AttributedString::fromUtf8("Welcome", plain);
    // The huge bounds keep the word on one line, so this is its natural width.
    double width = word.boundingRect({ 1e9, 1e9 }, UsesLineFragmentOrigin).width();
    TextAttributes kerned = plain;
    kerned.kern = 2.0f;
    double kernedWidth = AttributedString::fromUtf8("Welcome", kerned).boundingRect({ 1e9, 1e9 }, UsesLineFragmentOrigin).width();
    // The expected gain is 12. Kerning added after the last letter as well would give 14, which is
    // outside the tolerance.
    EXPECT_NEAR(kernedWidth - width, 6 * 2.0, 1.0); // six gaps between seven letters

    TextAttributes limited = plain;
    // The two numbers are the minimum and the maximum line height. A zero sets no limit, which is
    // why the roomy style below can reach 40 with a maximum of 0.
    limited.paragraphStyle = ParagraphStyle { TextAlignment::Left, 0, 15 };
    TextLayout layout(AttributedString::fromUtf8("one two three four five six seven", limited), 60);
    ASSERT_GT(layout.lineCount(), 2);
    for (double h : layout.lineHeights())
        EXPECT_NEAR(h, 15, 0.01);
    TextAttributes roomy = plain;
    roomy.paragraphStyle = ParagraphStyle { TextAlignment::Left, 40, 0 };
    for (double h : TextLayout(AttributedString::fromUtf8("a b", roomy), 10).lineHeights())
        EXPECT_NEAR(h, 40, 0.01);
    // Natural line heights below the maximum are left alone.
    limited.paragraphStyle->maximumLineHeight = 100;
    EXPECT_NEAR(TextLayout(AttributedString::fromUtf8("x", limited), -1).size().height, Font::systemFont(20).metrics().lineHeight, 0.5);
}

TEST(TextLayout, CaretPositionsRoundTripOverSurrogatePairs)
{
    // The letter a is at offset 0, the pair takes 1 and 2, b is at 3 and the text ends at 4.
    AttributedString text(u"a\U0001F600b");
    TextLayout layout(text, -1);
    EXPECT_EQ(layout.xForOffset(Utf16Offset(0)), 0);
    double afterPair = layout.xForOffset(Utf16Offset(3));
    EXPECT_GT(afterPair, layout.xForOffset(Utf16Offset(1)));
    // The small step to the right puts the point just inside b. Points beyond either end give the
    // first or last offset.
    EXPECT_EQ(layout.offsetForX(afterPair + 0.1), Utf16Offset(3));
    EXPECT_EQ(layout.offsetForX(-50), Utf16Offset(0));
    EXPECT_EQ(layout.offsetForX(1e6), Utf16Offset(4));
}

TEST(Fonts, NamesMapToInstalledFamiliesAndWeights)
{
    // The family is the one the name stands for, and installed is the one fontconfig substitutes
    // for it on this machine.
    struct Case { const char* name; const char* family; const char* installed; int weight; };
    const Case cases[] = {
        { "System", "System", "DejaVu Sans", 400 },
        { "HelveticaNeue-Light", "Helvetica Neue", "DejaVu Sans", 300 },
        { "HelveticaNeue-UltraLight", "Helvetica Neue", "DejaVu Sans", 200 },
        { "RobotoMono-Regular", "Roboto Mono", "DejaVu Sans Mono", 400 },
        { "DejaVu Serif", "DejaVu Serif", "DejaVu Serif", 400 }, // unknown names go to fontconfig as they are
    };
    for (const Case& c : cases) {
        Font font = Font::named(c.name, 13);
        EXPECT_EQ(font.familyName(), c.family);
        EXPECT_EQ(font.installedFamily(), c.installed);
        EXPECT_EQ(font.weight(), c.weight);
        FontMetrics metrics = font.metrics();
        EXPECT_GT(metrics.ascender, 8);
        EXPECT_GT(metrics.descender, 1);
        EXPECT_LT(metrics.lineHeight, 20);
    }
}

TEST(Drawing, ImagesAreUprightInFlippedAndUnflippedSpaceAndSourceRectsCountFromTheBottom)
{
    // Top half red, bottom half blue.
    Image picture = Image::drawn({ 4, 4 }, [](Context& c) {
        // Blue fills y 0 to 2, the lower half, so row 0 of pixelAt is red.
        c.fillRect({ 0, 0, 4, 2 }, Color::rgba(0, 0, 1));
        c.fillRect({ 0, 2, 4, 2 }, Color::rgba(1, 0, 0));
    });
    EXPECT_EQ(picture.pixelAt(0, 0), Color::rgba(1, 0, 0));
    for (bool flipped : { false, true }) {
        Image out = Image::drawn({ 8, 8 }, [&](Context& c) {
            if (flipped)
                c.flipVertically(8);
            c.drawImage(picture, { 0, 0, 8, 8 });
        });
        // Scaled by two, red fills rows 0 to 3 and blue rows 4 to 7. Rows 1 and 6 keep clear of
        // the seam, where scaling may blend the colours.
        EXPECT_EQ(out.pixelAt(4, 1), Color::rgba(1, 0, 0)) << flipped;
        EXPECT_EQ(out.pixelAt(4, 6), Color::rgba(0, 0, 1)) << flipped;
    }
    // The source rectangle (0, 0, 4, 2) is the bottom half: blue only.
    Image bottom = Image::drawn({ 4, 4 }, [&](Context& c) { c.drawImage(picture, { 0, 0, 4, 4 }, Rect { 0, 0, 4, 2 }); });
    EXPECT_EQ(bottom.pixelAt(0, 0), Color::rgba(0, 0, 1));
    EXPECT_EQ(bottom.pixelAt(3, 3), Color::rgba(0, 0, 1));
    // Empty or inverted rectangles draw nothing.
    Image none = Image::drawn({ 4, 4 }, [&](Context& c) {
        // The first call has a negative width, the second a source without width. The image must
        // stay as transparent as it began.
        c.drawImage(picture, { 0, 0, -4, 4 });
        c.drawImage(picture, { 0, 0, 4, 4 }, Rect { 0, 0, 0, 2 });
    });
    EXPECT_EQ(none.pixelAt(1, 1).alpha, 0);
}

TEST(Drawing, RoundedRectanglesClampTheirRadiiAndClearCopies)
{
    Image out = Image::drawn({ 20, 20 }, [](Context& c) {
        c.fillRect({ 0, 0, 20, 20 }, Color::white());
        // The radius of 50 is cut to 10, half the side, so the corners stay white.
        c.fillPath(Path::roundedRect({ 0, 0, 20, 20 }, 50, 50), Color::black()); // a circle
        // Copy replaces the pixels, alpha included. Blending a clear colour over the black would
        // change nothing.
        c.fillRect({ 8, 8, 4, 4 }, Color::clear(), CompositeOperation::Copy);
    });
    EXPECT_EQ(out.pixelAt(0, 0), Color::white());
    EXPECT_EQ(out.pixelAt(10, 2), Color::black());
    EXPECT_EQ(out.pixelAt(10, 10).alpha, 0);
}

TEST(Images, ResourcesLoadByNameAndMissingOnesAreNone)
{
    EXPECT_FALSE(Image::named("no-such-image"));
    auto spinner = Image::named("spinner");
    // Stops the test here if the image is missing, since the next line dereferences it.
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->size(), (Size { 32, 32 }));
    EXPECT_FALSE(Image::fromFile("/nonexistent.png"));
}
