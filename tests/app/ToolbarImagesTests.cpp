// The toolbar's glyphs: each item has its own drawing, made again at the screen's scale with sharp
// edges, and the toolbar's buttons show it with the item's name as the tool tip.

#include "app/NRDocumentToolbar.h"
#include "app/NRToolbarImages.h"

#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace app;

namespace {

// The opacity of every pixel of `surface`, row by row.
std::vector<double> alphas(cairo_surface_t* surface)
{
    std::vector<double> values;
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.push_back(graphics::pixelOfSurface(surface, x, y).alpha);
    return values;
}

int inkedPixels(const std::vector<double>& values)
{
    return int(std::count_if(values.begin(), values.end(), [](double alpha) { return alpha > 0.5; }));
}

// Neighbouring pixels, side by side or one above the other, of which one is solid and the other
// empty: edges that no smoothing of an enlarged bitmap leaves.
int hardEdges(const std::vector<double>& values, int width)
{
    int height = int(values.size()) / width;
    int count = 0;
    auto hard = [](double a, double b) { return (a > 0.9 && b < 0.1) || (a < 0.1 && b > 0.9); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x + 1 < width && hard(values[y * width + x], values[y * width + x + 1]))
                ++count;
            if (y + 1 < height && hard(values[y * width + x], values[(y + 1) * width + x]))
                ++count;
        }
    }
    return count;
}

class ToolbarImages : public ::testing::Test {
protected:
    void TearDown() override { host::headless::install(1); }
};

} // namespace

TEST_F(ToolbarImages, EveryItemHasItsOwnDrawingSharpAtEachScale)
{
    const std::vector<std::string> expected { "toolbarRefresh:", "toolbarOpenUrl:", "toolbarMirror:", "toolbarMirrorAddress:",
                                              "toolbarSnippetMenu:", "toolbarDeviceSettingsMenu:", "deviceScale",
                                              "orientationButtonPressed:", "handButtonPressed:", "toolbarFullscreen:",
                                              "toolbarImport:", "toolbarShare:", "toolbarDocs:", "toolbarShowConsole:",
                                              "toolbarShowServerLogWindow:" };
    EXPECT_EQ(toolbarImageActions(), expected);
    EXPECT_FALSE(toolbarImage("noSuchAction:"));

    std::vector<std::vector<double>> seen;
    for (const std::string& action : expected) {
        SCOPED_TRACE(action);
        std::optional<graphics::Image> image = toolbarImage(action);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isVector());
        EXPECT_EQ(image->size(), (graphics::Size { kToolbarImageSide, kToolbarImageSide }));

        double pixelsPerPoint = 0;
        std::vector<double> single = alphas(image->surfaceForScale(1, pixelsPerPoint));
        EXPECT_EQ(pixelsPerPoint, 1);
        cairo_surface_t* doubled = image->surfaceForScale(2, pixelsPerPoint);
        EXPECT_EQ(pixelsPerPoint, 2);
        ASSERT_EQ(cairo_image_surface_get_width(doubled), 32);
        std::vector<double> dense = alphas(doubled);

        // A glyph, not an empty square nor a filled one: between a tenth and two thirds inked.
        int inkedAtOne = inkedPixels(single);
        EXPECT_GT(inkedAtOne, 256 / 10);
        EXPECT_LT(inkedAtOne, 256 * 2 / 3);
        // The same shape at four times the pixels.
        EXPECT_NEAR(inkedPixels(dense), 4.0 * inkedAtOne, 0.3 * 4 * inkedAtOne);
        // Drawn again at the density: its straight edges are as hard as at 1×.
        EXPECT_GE(hardEdges(dense, 32), 12);
        EXPECT_GE(hardEdges(single, 16), 6);

        for (const auto& other : seen)
            EXPECT_NE(single, other) << "two items share a glyph";
        seen.push_back(single);
    }
}

TEST_F(ToolbarImages, ButtonsShowTheGlyphAtTheWindowsScaleWithTheirNameAsToolTip)
{
    host::headless::install(2);
    appkit::Window window({ 0, 0, 400, NRDocumentToolbar::kHeight }, appkit::WindowStyleTitled);
    auto toolbar = std::make_shared<NRDocumentToolbar>(graphics::Rect { 0, 0, 400, NRDocumentToolbar::kHeight });
    window.contentView()->addSubview(toolbar);
    appkit::Button* share = toolbar->addButton("toolbarShare:", "Share");
    NRMenuButton* mirror = toolbar->addMenuButton("toolbarMirror:", "Mirror");
    appkit::PopUpButton* scale = toolbar->addPopUpButton("deviceScale");
    appkit::Button* plain = toolbar->addButton("someOtherAction:", "Other");

    struct Case {
        appkit::Button* button;
        std::string action;
        std::string toolTip;
    };
    for (const Case& c : { Case { share, "toolbarShare:", "Share" }, Case { mirror, "toolbarMirror:", "Mirror" },
                           Case { scale, "deviceScale", "" } }) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(c.button->image());
        EXPECT_EQ(c.button->toolTip(), c.toolTip);
        EXPECT_TRUE(c.button->title().empty());
    }
    // An item without a glyph shows its name.
    EXPECT_FALSE(plain->image());
    EXPECT_EQ(plain->title(), "Other");
    EXPECT_EQ(plain->toolTip(), "Other");

    // The Share glyph's pixels at 2× land on the button's face: where the drawing is solid, the
    // window is dark; where it is empty, the face is white.
    double pixelsPerPoint = 0;
    std::optional<graphics::Image> shareImage = toolbarImage("toolbarShare:");
    cairo_surface_t* glyph = shareImage->surfaceForScale(2, pixelsPerPoint);
    graphics::Rect frame = share->convertRectToView(share->bounds(), nullptr);
    graphics::Point origin { frame.midX() - kToolbarImageSide / 2, (NRDocumentToolbar::kHeight - frame.maxY()) + frame.height() / 2 - kToolbarImageSide / 2 };
    int solid = 0, empty = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            double alpha = graphics::pixelOfSurface(glyph, x, y).alpha;
            graphics::Color shown = host::headless::pixelAt(window, int(origin.x * 2) + x, int(origin.y * 2) + y);
            if (alpha > 0.99) {
                EXPECT_LT(shown.red, 0.3) << x << "," << y;
                ++solid;
            } else if (alpha < 0.01) {
                EXPECT_GT(shown.red, 0.95) << x << "," << y;
                ++empty;
            }
        }
    }
    EXPECT_GT(solid, 50);
    EXPECT_GT(empty, 50);
}
