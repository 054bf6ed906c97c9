// Drawing for real screens on the headless host: drawings (SVG images and drawings kept in code)
// made at the window's scale factor, the desktop's font rendering settings, and font fallback for
// scripts and emoji that the code font lacks.

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/TextLayout.h"
#include "platform/host/headless/HeadlessHost.h"
#include "support/HalfCoveredImage.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace appkit;
using graphics::Color;
using graphics::Image;
using graphics::Rect;

namespace {

class ScaledHost : public ::testing::Test {
protected:
    void TearDown() override { host::headless::install(1); }
};

// Grey in 0…1 of a pixel of a window drawn white with black marks.
double grey(Window& window, int x, int y) { return host::headless::pixelAt(window, x, y).red; }

} // namespace

TEST_F(ScaledHost, DrawingsAreRenderedAtTheWindowsScaleInsteadOfEnlarged)
{
    auto path = testsupport::writeHalfCoveredSvg("vd-edge-");
    std::optional<Image> svg = Image::fromFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(svg);
    // The same half-covered square drawn in code and kept as a drawing.
    Image drawing = Image::drawing({ 10, 10 }, [](graphics::Context& context) { context.fillRect({ 0, 0, 5.5, 10 }, Color::black()); });

    for (const auto& [kind, image] : { std::pair { "svg", *svg }, std::pair { "drawing", drawing } }) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(image.isVector());
        EXPECT_EQ(image.size(), (graphics::Size { 10, 10 }));

        struct Case {
            double scale;
            int lastBlackColumn;
        };
        for (const Case& c : { Case { 1, 4 }, Case { 2, 10 }, Case { 4, 21 } }) {
            host::headless::install(c.scale);
            Window window({ 0, 0, 20, 10 }, WindowStyleTitled);
            window.contentView()->addSubview(std::make_shared<testsupport::HalfCoveredView>(Rect { 0, 0, 20, 10 }, image));
            EXPECT_EQ(window.backingScaleFactor(), c.scale);
            Image shot = host::headless::snapshot(window);
            ASSERT_EQ(shot.size(), (graphics::Size { 20 * c.scale, 10 * c.scale }));
            int row = int(5 * c.scale);
            EXPECT_LT(grey(window, c.lastBlackColumn, row), 0.05) << c.scale;
            if (c.scale == 1) {
                // At 1× the edge pixel is half covered: grey.
                EXPECT_NEAR(grey(window, 5, row), 0.5, 0.1);
            } else {
                // A sharp edge: the pixel after the last black one is white, not a blurred grey.
                EXPECT_GT(grey(window, c.lastBlackColumn + 1, row), 0.95) << c.scale;
            }
        }
    }
}

TEST_F(ScaledHost, ApplicationImagesAreDrawingsAndBitmapsKeepTheirSize)
{
    for (const char* name : { "checkBox", "checkBoxChecked", "close", "closeActive", "spinner" }) {
        std::optional<Image> image = Image::named(name);
        ASSERT_TRUE(image) << name;
        EXPECT_TRUE(image->isVector()) << name;
        double pixelsPerPoint = 0;
        cairo_surface_t* doubled = image->surfaceForScale(2, pixelsPerPoint);
        EXPECT_EQ(pixelsPerPoint, 2) << name;
        EXPECT_EQ(cairo_image_surface_get_width(doubled), int(image->size().width * 2)) << name;
    }
    // A drawn bitmap has only its own pixels at every scale.
    Image drawn = Image::drawn({ 4, 4 }, [](graphics::Context& context) { context.fillRect({ 0, 0, 4, 4 }, Color::black()); });
    double pixelsPerPoint = 0;
    EXPECT_EQ(drawn.surfaceForScale(2, pixelsPerPoint), drawn.surface());
    EXPECT_EQ(pixelsPerPoint, 1);
}

namespace {

class DesktopFontSettings : public ::testing::Test {
protected:
    void TearDown() override { graphics::setDesktopFontOptions(nullptr, 1); }

    // Pixels of "Wave" drawn in black on white, counted by kind.
    static std::pair<int, int> blackAndGreyPixels()
    {
        graphics::TextAttributes attributes;
        attributes.font = graphics::Font::named("RobotoMono-Regular", 16);
        attributes.foregroundColor = Color::black();
        auto text = graphics::AttributedString::fromUtf8("Wave", attributes);
        graphics::TextLayout layout(text, 0);
        Image image = Image::drawn({ 60, 24 }, [&](graphics::Context& context) {
            context.fillRect({ 0, 0, 60, 24 }, Color::white());
            layout.drawInRect(context, { 2, 2, 56, 20 });
        });
        int black = 0, grey = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 60; ++x) {
                double value = image.pixelAt(x, y).red;
                black += value < 0.02;
                grey += value >= 0.02 && value <= 0.98;
            }
        }
        return { black, grey };
    }
};

} // namespace

TEST_F(DesktopFontSettings, AntialiasingFollowsTheDesktop)
{
    auto [black, grey] = blackAndGreyPixels();
    EXPECT_GT(black, 0);
    EXPECT_GT(grey, 0); // smoothed edges by default

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    graphics::setDesktopFontOptions(options, 1);
    cairo_font_options_destroy(options);
    auto [sharpBlack, sharpGrey] = blackAndGreyPixels();
    EXPECT_GT(sharpBlack, 0);
    EXPECT_EQ(sharpGrey, 0);
}

TEST_F(DesktopFontSettings, TextScalingEnlargesMeasuredAndDrawnTextAlike)
{
    graphics::Font font = graphics::Font::named("RobotoMono-Regular", 12);
    double plain = font.metrics().lineHeight;
    unsigned generation = graphics::fontSettingsGeneration();
    graphics::TextAttributes attributes;
    attributes.font = font;
    auto text = graphics::AttributedString::fromUtf8("abcdef", attributes);
    double plainWidth = graphics::TextLayout(text, 0).size().width;

    graphics::setDesktopFontOptions(nullptr, 1.5);
    EXPECT_NE(graphics::fontSettingsGeneration(), generation);
    EXPECT_EQ(graphics::desktopTextScale(), 1.5);
    EXPECT_NEAR(font.metrics().lineHeight, plain * 1.5, plain * 0.1);
    EXPECT_NEAR(graphics::TextLayout(text, 0).size().width, plainWidth * 1.5, plainWidth * 0.1);

    // Nonsense factors read as no scaling.
    graphics::setDesktopFontOptions(nullptr, 0);
    EXPECT_EQ(graphics::desktopTextScale(), 1);
    EXPECT_NEAR(font.metrics().lineHeight, plain, 1e-9);
}

TEST(FontFallback, ChineseAndEmojiFindFacesBesideTheCodeFont)
{
    // Code comments in Chinese, Japanese, Korean, and emoji: no character may lack a glyph (drawn
    // as a box).
    for (const char* sample : { "# 中文注释", "# 日本語のコメント", "# 한국어", "x = \"😀👍\"" }) {
        PangoLayout* layout = pango_layout_new(graphics::sharedPangoContext());
        pango_layout_set_font_description(layout, graphics::Font::named("RobotoMono-Regular", 12).pangoDescription());
        pango_layout_set_text(layout, sample, -1);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << sample;
        g_object_unref(layout);
    }
}
