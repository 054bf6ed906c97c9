/*
 * Checks the welcome window's custom controls by what they draw and how they answer the mouse.
 * Where pixels or events matter, a test puts one control into a headless window, then reads
 * colours from a snapshot or sends events to the window. Snapshot pixels count from the top-left,
 * while view frames and drawn images count y from the bottom, so a view at y 0 shows in the last
 * rows.
 */
#include "WelcomeTestSupport.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/ImageMouseOverButton.h"
#include "welcome/controls/NineSliceImageView.h"
#include "welcome/controls/WelcomeWindowBackgroundView.h"

#include <gtest/gtest.h>

using namespace welcome;
using graphics::Color;
namespace headless = host::headless;

TEST(WelcomeBackground, RoundedPanelWithTransparentCorners)
{
    // The window itself has to be clear and non-opaque, or its own background would fill the
    // corners the panel leaves empty and alpha could not be 0 there.
    auto window = welcome::testing::makeWindow({ 100, 100 }, Color::clear());
    window->setOpaque(false);
    window->setContentView(std::make_shared<WelcomeWindowBackgroundView>());
    graphics::Image image = headless::snapshot(*window);
    for (auto [x, y] : { std::pair { 0, 0 }, { 99, 0 }, { 0, 99 }, { 99, 99 } })
        EXPECT_EQ(image.pixelAt(x, y).alpha, 0) << x << "," << y;
    EXPECT_EQ(image.pixelAt(50, 50), graphics::colorWithHexColorString("19191B"));

    // A partial redraw repaints its part the same way and leaves the rest.
    window->contentView()->setNeedsDisplayInRect({ 0, 0, 30, 30 });
    image = headless::snapshot(*window);
    EXPECT_EQ(image.pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(image.pixelAt(15, 15), graphics::colorWithHexColorString("19191B"));
    // Columns 50 and 99 lie outside the 30-point square whichever way y runs, so these two pixels
    // must survive from the first drawing.
    EXPECT_EQ(image.pixelAt(50, 50), graphics::colorWithHexColorString("19191B"));
    EXPECT_EQ(image.pixelAt(99, 99).alpha, 0);
}

TEST(ImageMouseOverButton, ShowsTheActiveImageOnlyWhileHeldInside)
{
    auto window = welcome::testing::makeWindow({ 100, 100 });
    auto button = std::make_shared<ImageMouseOverButton>(graphics::Rect { 10, 10, 30, 30 }, "close", "closeActive");
    welcome::testing::ActionCounter counter;
    button->setTarget(&counter);
    button->setAction("pressed:");
    window->contentView()->addSubview(button);
    ASSERT_TRUE(button->defaultImage() && button->activeImage());
    // Compares the surfaces behind the images, not their pixels; the assertion above makes sure
    // both optionals hold an image before they are dereferenced.
    auto shows = [&](const std::optional<graphics::Image>& image) { return button->imageView().image()->surface() == image->surface(); };

    graphics::Point inside = headless::centerOf(*button);
    headless::mouseMoved(*window, inside);
    EXPECT_TRUE(shows(button->defaultImage()));
    headless::mouseDown(*window, inside);
    EXPECT_TRUE(shows(button->activeImage()));
    EXPECT_EQ(counter.count, 0);
    // The button covers 10 to 40 on both axes, so (80, 80) is outside it while the mouse is still
    // held.
    headless::mouseDragged(*window, { 80, 80 });
    EXPECT_TRUE(shows(button->defaultImage()));
    headless::mouseDragged(*window, inside);
    EXPECT_TRUE(shows(button->activeImage()));
    headless::mouseUp(*window, inside);
    EXPECT_TRUE(shows(button->defaultImage()));
    EXPECT_EQ(counter.count, 1);

    // A press released outside sends no action, so the count stays at 1 from the first click.
    headless::mouseDown(*window, inside);
    headless::mouseDragged(*window, { 80, 80 });
    headless::mouseUp(*window, { 80, 80 });
    EXPECT_EQ(counter.count, 1);
}

TEST(ImageMouseOverButton, ResizingMovesTheImageButNotTheBackgroundLayer)
{
    ImageMouseOverButton button({ 0, 0, 30, 30 }, "close", "closeActive");
    EXPECT_EQ(button.backgroundColor(), Color::white());
    button.setFrameSize({ 60, 40 });
    EXPECT_EQ(button.imageView().frame(), (graphics::Rect { 0, 0, 60, 40 }));
    EXPECT_EQ(button.bgLayer().frame, (graphics::Rect { 0, 0, 30, 30 }));
    auto before = button.imageView().image()->surface();
    button.setBackgroundColor(graphics::colorWithHexColorString("19191B"));
    EXPECT_EQ(button.bgLayer().backgroundColor, graphics::colorWithHexColorString("19191B"));
    EXPECT_EQ(button.imageView().image()->surface(), before);
}

namespace {
// A 12 × 12 image: a 4-point border of distinct corner colours, edges grey, centre white.
graphics::Image cornerImage()
{
    // Later fills cover earlier ones, so the grey base has to come first; afterwards only the four
    // 4 × 4 edge pieces are still grey.
    return graphics::Image::drawn({ 12, 12 }, [](graphics::Context& c) {
        c.fillRect({ 0, 0, 12, 12 }, Color::fromBytes(128, 128, 128));
        c.fillRect({ 4, 4, 4, 4 }, Color::white());
        c.fillRect({ 0, 0, 4, 4 }, Color::rgba(1, 0, 0));   // bottom-left
        c.fillRect({ 0, 8, 4, 4 }, Color::rgba(0, 1, 0));   // top-left
        c.fillRect({ 8, 8, 4, 4 }, Color::rgba(0, 0, 1));   // top-right
        c.fillRect({ 8, 0, 4, 4 }, Color::rgba(1, 1, 0));   // bottom-right
    });
}
} // namespace

TEST(NineSliceImageView, CornersKeepTheirSizeAtEveryWidthAndNewValuesRedraw)
{
    auto window = welcome::testing::makeWindow({ 200, 100 });
    auto view = std::make_shared<NineSliceImageView>(graphics::Rect { 0, 0, 40, 30 }, cornerImage(), graphics::TMEdgeInsetsMake(4, 4, 4, 4));
    window->contentView()->addSubview(view);
    for (double width : { 40.0, 97.0, 180.0 }) {
        view->setFrameSize({ width, 30 });
        graphics::Image image = headless::snapshot(*window);
        // The view is 30 high at the bottom of a 100-high window, so it fills rows 70 to 99. At
        // width 40, right is 39: the blue corner takes columns 36 to 39 and column 35 is already
        // stretched grey edge, hence the samples at right - 3 and right - 4.
        int right = int(width) - 1, top = 100 - 30, bottom = 99;
        EXPECT_EQ(image.pixelAt(0, bottom), Color::rgba(1, 0, 0)) << width;
        EXPECT_EQ(image.pixelAt(3, bottom - 3), Color::rgba(1, 0, 0)) << width;
        EXPECT_EQ(image.pixelAt(4, bottom), Color::fromBytes(128, 128, 128)) << width; // the stretched bottom edge
        EXPECT_EQ(image.pixelAt(0, top), Color::rgba(0, 1, 0)) << width;
        EXPECT_EQ(image.pixelAt(right, top), Color::rgba(0, 0, 1)) << width;
        EXPECT_EQ(image.pixelAt(right - 3, top + 3), Color::rgba(0, 0, 1)) << width;
        EXPECT_EQ(image.pixelAt(right - 4, top), Color::fromBytes(128, 128, 128)) << width;
        EXPECT_EQ(image.pixelAt(right, bottom), Color::rgba(1, 1, 0)) << width;
        EXPECT_EQ(image.pixelAt(int(width / 2), 100 - 15), Color::white()) << width;
    }
    view->setInsets(graphics::TMEdgeInsetsMake(0, 0, 0, 0));
    EXPECT_TRUE(view->needsDisplay());
    // Drawing here clears the mark setInsets left, so the next check depends on setImage alone.
    headless::snapshot(*window);
    view->setImage(graphics::Image::drawn({ 12, 12 }, [](graphics::Context& c) { c.fillRect({ 0, 0, 12, 12 }, Color::black()); }));
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_EQ(headless::pixelAt(*window, 0, 99), Color::black());
}
