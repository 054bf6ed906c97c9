/*
 * Checks how a label derives its kerning and line height from its font size, and how it behaves
 * under the mouse. The range mapping is tested first by itself, because the kerning values
 * expected later follow from the same arithmetic. Labels come from one helper and are read back
 * through the attributes of their first character. The mouse tests send events through a headless
 * window, so hit testing and the passing of events between views are part of what is checked.
 */
#include "WelcomeTestSupport.h"

#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/DraggableImageView.h"
#include "welcome/controls/FontWeight.h"

#include <gtest/gtest.h>

using namespace welcome;
using graphics::Color;
namespace headless = host::headless;

namespace {
graphics::TextAttributes titleAttributes(const AntiAliasedLabel& label)
{
    // Reads offset 0 only, so the title must not be empty, and attributes that differ further
    // along would go unnoticed.
    return label.attributedTitle().attributesAt(foundation::Utf16Offset(0));
}

// Leaving spacing out lets the label work out its kerning from the size, while any given value,
// zero included, is used as it is.
std::shared_ptr<AntiAliasedLabel> makeLabel(double size, std::optional<float> spacing = std::nullopt)
{
    return std::make_shared<AntiAliasedLabel>(graphics::Rect { 10, 10, 200, 30 }, "Examples", systemFontOfSize(size, FontWeight::Light),
                                              Color::white(), Color::clear(), graphics::TextAlignment::Center, spacing);
}
} // namespace

TEST(Modulate, MapsRangesWithAbsoluteDistances)
{
    struct Case { double value; std::vector<double> from, to; bool limit; float expected; };
    // The result is to[0] plus the share of the source span times the target span, with both
    // distances taken as absolute. For 10 in 12 to 36 that is 0.4 + 2/24 × 0.5 = 0.441667. For 50
    // in 0 to 100 with a target of 1 to 0 it is 1 + 0.5 × 1 = 1.5, so a falling target still
    // counts upwards.
    const Case cases[] = {
        { 5, { 0 }, { 0, 1 }, false, 5 },            // too few numbers: the value itself
        { 50, { 0, 100 }, { 1, 0 }, true, 1 },       // 1.5 clamped into [0, 1]
        { 50, { 0, 100 }, { 1, 0 }, false, 1.5f },
        { 10, { 12, 36 }, { 0.4, 0.9 }, true, 0.441667f }, // below the range: as far up as above
        { 18, { 12, 36 }, { 0.4, 0.9 }, true, 0.525f },
        { 99, { 12, 36 }, { 0.4, 0.9 }, true, 0.9f },
        { 7, { 3, 3 }, { 0.2, 0.8 }, false, 0.2f },   // an empty source range gives to[0], not a division by zero
        { 7, { 3, 3 }, { 0.2, 0.8 }, true, 0.2f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(modulate(c.value, c.from, c.to, c.limit), c.expected, 1e-5) << c.value;
}

TEST(AntiAliasedLabel, KerningFollowsTheFontSizeUnlessGiven)
{
    // These follow the 12 to 36 and 0.4 to 0.9 mapping. Sizes equally far from 12 share a value,
    // as 11 and 13 do, and 48 is held at 0.9 by the limit.
    const std::pair<double, float> table[] = { { 12, 0.4f }, { 11, 0.420833f }, { 13, 0.420833f }, { 10, 0.441667f }, { 14, 0.441667f },
                                               { 16, 0.483333f }, { 24, 0.65f }, { 36, 0.9f }, { 48, 0.9f } };
    for (auto [size, kern] : table)
        EXPECT_NEAR(*titleAttributes(*makeLabel(size)).kern, kern, 1e-5) << size;
    // A given zero must not be taken for a missing value, since size 30 would otherwise get 0.4 +
    // 18/24 × 0.5 = 0.775.
    EXPECT_EQ(*titleAttributes(*makeLabel(30, 0.0f)).kern, 0.0f);
}

TEST(AntiAliasedLabel, TitleHasExactlyFiveAttributesAndALineHeightLimit)
{
    auto label = makeLabel(13);
    graphics::TextAttributes a = titleAttributes(*label);
    // The count is exact, so adding an attribute to the title means changing this number as well.
    EXPECT_EQ(a.count(), 5);
    // The limit is 1.3 times the font size, here 13 × 1.3.
    EXPECT_NEAR(a.paragraphStyle->maximumLineHeight, 16.9, 1e-9);
    EXPECT_EQ(a.backgroundColor, Color::clear());
    EXPECT_EQ(a.font->fontName(), "HelveticaNeue-Light");
    // The laid-out line is no taller than the limit.
    graphics::Rect bounds = label->attributedTitle().boundingRect({ 200, 1000 }, graphics::UsesLineFragmentOrigin);
    EXPECT_LE(bounds.height(), 16.9 + 1e-6);
    // The lower bound keeps an empty layout from passing the check above.
    EXPECT_GT(bounds.height(), 10);
    EXPECT_FALSE(label->canBecomeKeyView());
    EXPECT_TRUE(label->mouseDownCanMoveWindow());
}

TEST(AntiAliasedLabel, HandsTheMouseToItsSuperviewAndSendsNoAction)
{
    // The overrides count and do not call the base class, so events that reach the tile stop here.
    struct Tile : appkit::View {
        using appkit::View::View;
        int downs = 0, drags = 0, ups = 0;
        void mouseDown(const appkit::Event&) override { ++downs; }
        void mouseDragged(const appkit::Event&) override { ++drags; }
        void mouseUp(const appkit::Event&) override { ++ups; }
    };
    auto window = welcome::testing::makeWindow();
    auto tile = std::make_shared<Tile>(graphics::Rect { 0, 0, 250, 60 });
    auto label = makeLabel(13);
    welcome::testing::ActionCounter counter;
    // Target and action are both set so that a count of zero shows the label held its action back,
    // not that there was nothing to call.
    label->setTarget(&counter);
    label->setAction("pressed:");
    tile->addSubview(label);
    window->contentView()->addSubview(tile);

    graphics::Point on = headless::centerOf(*label);
    headless::mouseDown(*window, on);
    headless::mouseDragged(*window, on);
    headless::mouseUp(*window, on);
    EXPECT_EQ(tile->downs, 1);
    EXPECT_EQ(tile->drags, 1);
    EXPECT_EQ(tile->ups, 1);
    EXPECT_EQ(counter.count, 0);

    // Without a superview the click goes nowhere.
    auto lonely = makeLabel(13);
    // This label is in no window, so its events are built by hand and passed in directly. There is
    // nothing to compare afterwards, and the test passes if both calls return.
    appkit::Event event;
    event.type = appkit::EventType::LeftMouseDown;
    lonely->mouseDown(event);
    lonely->mouseUp(event);
}

TEST(WindowDragging, LabelsAndDraggableImagesMoveAWindowMovableByItsBackground)
{
    // The fixed case is the control: the same drag must leave the window where it is.
    for (bool movable : { true, false }) {
        auto window = welcome::testing::makeWindow();
        window->setMovableByWindowBackground(movable);
        window->setFrameOrigin({ 100, 100 });
        auto label = makeLabel(13);
        // Placed above the label, which ends at y 40, so the centre of each view hits that view
        // alone.
        auto image = std::make_shared<DraggableImageView>(graphics::Rect { 10, 100, 50, 50 });
        window->contentView()->addSubview(label);
        window->contentView()->addSubview(image);

        for (appkit::View* view : { static_cast<appkit::View*>(label.get()), static_cast<appkit::View*>(image.get()) }) {
            graphics::Point start = headless::centerOf(*view);
            // Read again for each view because the first drag has already moved a movable window.
            // It goes from (100, 100) to (130, 80), and the image's drag then takes it to (160,
            // 60).
            graphics::Point origin = window->frame().origin;
            headless::mouseDown(*window, start);
            headless::mouseDragged(*window, { start.x + 30, start.y - 20 });
            headless::mouseUp(*window, { start.x + 30, start.y - 20 });
            graphics::Point expected = movable ? graphics::Point { origin.x + 30, origin.y - 20 } : origin;
            EXPECT_EQ(window->frame().origin, expected) << (movable ? "movable" : "fixed");
        }
    }
}
