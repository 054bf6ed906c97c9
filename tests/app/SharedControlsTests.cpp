/*
 * Runs a few small controls without a real screen. The pop-up menu tests follow a choice from the
 * button through the controller into a document's settings; the others cover number rounding, a
 * spinner's animation, the colour of a pop-up's title and a progress window's outlets. The spinner
 * test replaces the shared animation clock and stops the automatic driver, so it has to undo both
 * at its end. The drawing test needs the headless host in place before it takes its snapshot.
 */
#include "app/CSSpinningProgressIndicator.h"
#include "app/NRPopUpButtonCell.h"
#include "app/NRPopUpMenuController.h"
#include "app/NRProgressWindowController.h"
#include "app/NRRoundingValueTransformer.h"
#include "project/ProjectSettings.h"

#include "platform/appkit/Animation.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace app;
using foundation::Json;

namespace {

// The least a menu controller needs as its document. config() hands out the fake's own settings by
// reference, so a test can look there for what a choice wrote.
struct FakeDocument : NRPopUpMenuDocument {
    ProjectSettings settings;
    ProjectSettings& config() override { return settings; }
};

// The separator takes up position 1, so "Fit" is at index 2 even though it is the second real
// choice.
Json scaleItems()
{
    return Json::parse(R"([{"name": "100%", "value": 1}, {"type": "separator"}, {"name": "Fit", "value": -1}])");
}

} // namespace

TEST(PopUpMenuController, BuildsItemsWithPositionTagsAndChecksTheFirst)
{
    auto button = std::make_shared<appkit::PopUpButton>(graphics::Rect { 0, 0, 120, 24 });
    NRPopUpMenuController controller(button, scaleItems());
    appkit::Menu* menu = controller.menu();
    ASSERT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(menu->itemAtIndex(0)->tag(), 0);
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    // Tags are positions in the JSON array with the separator counted, so a tag leads straight
    // back to its entry: tag 2 is element 2.
    EXPECT_EQ(menu->itemAtIndex(2)->tag(), 2);
    EXPECT_EQ(menu->itemAtIndex(2)->action(), "change:");
    EXPECT_EQ(menu->itemAtIndex(2)->target(), &controller);
    EXPECT_EQ(menu->itemAtIndex(0)->state(), 1);
    EXPECT_EQ(menu->itemAtIndex(2)->state(), 0);
    EXPECT_EQ(button->displayedTitle(), "100%");
    // The selection is the whole JSON entry, name and value together, not just the title shown.
    EXPECT_EQ(controller.selectedItem(), scaleItems()[0]);
}

TEST(PopUpMenuController, ChoosingAnItemWritesItsValueAndMovesTheCheck)
{
    auto document = std::make_shared<FakeDocument>();
    auto button = std::make_shared<appkit::PopUpButton>(graphics::Rect { 0, 0, 120, 24 });
    NRPopUpMenuController controller(button, scaleItems());
    controller.document = document;
    // Choosing runs the item's action, which brings the controller in. With no key named in this
    // test, the value -1 lands under deviceScale, and the check moves from item 0 to item 2.
    button->chooseItemAtIndex(2);
    ASSERT_TRUE(document->settings.value(DeviceScale));
    EXPECT_EQ(*document->settings.value(DeviceScale), Json(-1));
    EXPECT_EQ(controller.menu()->itemAtIndex(2)->state(), 1);
    EXPECT_EQ(controller.menu()->itemAtIndex(0)->state(), 0);
    EXPECT_EQ(button->displayedTitle(), "Fit");

    // With the document gone, a choice still selects but writes nowhere.
    document.reset();
    button->chooseItemAtIndex(0);
    EXPECT_EQ(controller.selectedItem()["name"], "100%");
}

TEST(PopUpMenuController, SelectsByKeyWithoutMixingTextsAndNumbersAndByName)
{
    auto button = std::make_shared<appkit::PopUpButton>(graphics::Rect { 0, 0, 120, 24 });
    // The first two values differ in type alone, the text "2" and the number 2, and the last two
    // items share a name.
    Json items = Json::parse(R"([{"name": "A", "value": "2"}, {"name": "B", "value": 2}, {"name": "B", "value": 3}])");
    NRPopUpMenuController controller(button, items);
    // The number 2 has to pass over the text "2" in front of it and pick element 1; the text then
    // picks element 0.
    controller.selectItemWithKey("value", 2);
    EXPECT_EQ(controller.selectedItem(), items[1]);
    controller.selectItemWithKey("value", "2");
    EXPECT_EQ(controller.selectedItem(), items[0]);
    controller.selectItemWithKey("value", 99); // logged, nothing changes
    EXPECT_EQ(controller.selectedItem(), items[0]);
    // Two items are called "B", at positions 1 and 2, and the later one is selected.
    controller.selectItemWithName("B");
    EXPECT_EQ(controller.selectedItem(), items[2]);
    EXPECT_EQ(button->selectedTag(), 2);

    // Emptying the contents must clear the button's selection too, or it would refer to an item
    // that is gone.
    controller.setMenuContents(Json::array());
    EXPECT_EQ(controller.menu()->numberOfItems(), 0);
    EXPECT_EQ(button->selectedItem(), nullptr);
}

TEST(RoundingValueTransformer, ShowsAtMostOneDecimalAndNothingBelowZero)
{
    // The C locale fixes the decimal point; under some other locales the same number would be
    // written with a comma.
    std::setlocale(LC_ALL, "C");
    NRRoundingValueTransformer transformer;
    EXPECT_FALSE(transformer.allowsReverseTransformation());
    // Halves go up: 1.25 gives 1.3, where printf's "%.1f" would commonly give 1.2 because 1.25 is
    // an exact tie. A whole number loses its decimal, -3 is raised to 0, and 12345.67 gets no
    // thousands separator.
    const std::pair<double, const char*> cases[] = { { 1.25, "1.3" }, { 2, "2" }, { -3, "0" }, { 0.04, "0" }, { 0.05, "0.1" }, { 12345.67, "12345.7" } };
    for (auto [value, text] : cases)
        EXPECT_EQ(transformer.transformedValue(value), Json(text)) << value;
    // Input that is no number gives null, which stays distinct from the text "0".
    EXPECT_TRUE(transformer.transformedValue("x").is_null());
}

TEST(SpinningProgressIndicator, TurnsOnceClockwisePerCycleAndKeepsOneAnimation)
{
    auto clock = std::make_shared<appkit::ManualAnimationClock>();
    // Time now moves just when the test advances the clock, so each angle below can be computed
    // exactly.
    appkit::setAnimationClock(clock);
    appkit::AnimationDriver::shared().setAutomatic(false);
    {
        // The inner scope destroys the spinner before the clock and the driver are put back.
        CSSpinningProgressIndicator spinner({ 0, 0, 32, 32 });
        appkit::Layer* layer = spinner.imageLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->contents.has_value());
        EXPECT_EQ(layer->frame, spinner.bounds());
        ASSERT_EQ(layer->animationKeys(), std::vector<std::string> { "transform.rotation" });

        EXPECT_NEAR(layer->presentationValue("transform.rotation"), 0, 1e-9);
        clock->advance(0.6);
        // A cycle lasts 1.2 seconds and runs from 0 to -2π, so 0.6 seconds gives -π. Negative
        // angles are clockwise.
        EXPECT_NEAR(layer->presentationValue("transform.rotation"), -M_PI, 1e-5); // half-way at half time
        clock->advance(0.1);
        double early = layer->presentationValue("transform.rotation");
        clock->advance(0.1);
        // At a steady speed the angle is about -3.67 after 0.7 seconds and -4.19 after 0.8, so the
        // smaller number is the one further round.
        double late = layer->presentationValue("transform.rotation");
        EXPECT_LT(late, early); // still turning clockwise
        clock->advance(0.4);    // a full cycle: back at the start
        EXPECT_NEAR(layer->presentationValue("transform.rotation"), 0, 1e-5);

        // Showing the view again must not stack a second animation on the layer. The driver is
        // ticked by hand because its automatic mode is off.
        spinner.setHidden(true);
        spinner.setHidden(false);
        appkit::AnimationDriver::shared().tickAll();
        EXPECT_EQ(layer->animationKeys().size(), 1u);
        EXPECT_TRUE(spinner.isHidden() == false);

        // Clicks are swallowed.
        appkit::Event click;
        click.type = appkit::EventType::LeftMouseDown;
        spinner.mouseDown(click);
    }
    appkit::setAnimationClock(nullptr);
    appkit::AnimationDriver::shared().setAutomatic(true);
}

TEST(PopUpButtonCell, DrawsTheTitleInWhite)
{
    host::headless::install();
    appkit::Window window({ 0, 0, 200, 40 }, appkit::WindowStyleTitled);
    // On a black ground and without a border, a white pixel in the scanned area has to come from
    // the title.
    window.setBackgroundColor(graphics::Color::black());
    auto button = std::make_shared<appkit::PopUpButton>(graphics::Rect { 0, 0, 200, 40 });
    button->setBordered(false);
    button->setCell(std::make_unique<NRPopUpButtonCell>());
    button->menu()->addItem("MMMMMMMM", "", "");
    button->selectItemAtIndex(0);
    window.contentView()->addSubview(button);
    graphics::Image image = host::headless::snapshot(window);
    // Some pixel of the title's glyphs is white; none is anything but grey.
    bool sawWhite = false;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 170; ++x) {
            graphics::Color c = image.pixelAt(x, y);
            sawWhite |= c.isClose(graphics::Color::white(), 0.02);
            // Black, white and the smoothed greys between them have equal red and blue, so a red
            // or blue tint fails here at its first pixel.
            ASSERT_NEAR(c.red, c.blue, 0.02) << x << "," << y;
        }
    }
    EXPECT_TRUE(sawWhite);
}

TEST(ProgressWindowController, BuildsItsWindowWithTheTwoOutlets)
{
    NRProgressWindowController controller;
    EXPECT_FALSE(controller.isWindowLoaded());
    // The window is built on this first call, not in the constructor, so the outlets are checked
    // after it.
    appkit::Window* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(controller.progressIndicator);
    ASSERT_TRUE(controller.cancelButton);
    EXPECT_EQ(controller.progressIndicator->window(), window);
    EXPECT_EQ(controller.cancelButton->title(), "Cancel");
}
