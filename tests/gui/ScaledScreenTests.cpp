// A window on a doubled screen (GDK_SCALE=2): drawings come out sharp, not enlarged from pixels
// made for a single-density screen.

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/HalfCoveredImage.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace std::chrono_literals;
using graphics::Color;
using graphics::Image;
using graphics::Rect;

namespace {

class DoubledScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Read by GTK when it opens the display; CTest runs every test in a process of its own.
        setenv("GDK_SCALE", "2", 1);
        hostReady = testsupport::installGtkHost();
    }
    static inline bool hostReady = false;
};

} // namespace

TEST_F(DoubledScreen, DrawingsAreSharpAtTwiceTheDensity)
{
    if (!hostReady)
        GTEST_SKIP() << "no X display";
    auto svg = testsupport::writeHalfCoveredSvg("vd-edge-gui-");
    std::optional<Image> image = Image::fromFile(svg);
    std::filesystem::remove(svg);
    ASSERT_TRUE(image);

    appkit::Window window({ 120, 300, 40, 20 }, appkit::WindowStyleTitled);
    window.contentView()->addSubview(std::make_shared<testsupport::HalfCoveredView>(Rect { 0, 0, 40, 20 }, *image));
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(window); }, 60s));
    if (window.backingScaleFactor() != 2)
        GTEST_SKIP() << "GTK was opened before GDK_SCALE was set (run this test alone)";

    auto shot = std::filesystem::current_path() / "gui-doubled-edge.png";
    ASSERT_TRUE(host::gtk::writeScreenshot(window, shot));
    std::optional<Image> pixels = Image::fromFile(shot);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), (graphics::Size { 80, 40 })); // two pixels per point
    // Rows from the top: the drawing fills the bottom 10 points (20 pixels) of the window.
    int row = 40 - 10;
    EXPECT_LT(pixels->pixelAt(10, row).red, 0.05);
    EXPECT_GT(pixels->pixelAt(11, row).red, 0.95) << "the edge is blurred: the drawing was enlarged from 1× pixels";
    window.orderOut();
}
