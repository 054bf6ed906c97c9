/*
 * Exercises the two checkbox buttons of the welcome window: how wide they make themselves, how
 * their titles are styled, and which box image goes with which state. Expected widths are measured
 * from each button's own title, so they hold whatever the font metrics are. One button is driven
 * by clicks in a window and flips itself, while the other is only told its state and is checked
 * without a window. The image on show is identified by its surface, which ties the state to what
 * is drawn.
 */
#include "WelcomeTestSupport.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/WelcomeWindowEmailCourseButton.h"
#include "welcome/controls/WelcomeWindowShowOnStartupButton.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace welcome;
namespace headless = host::headless;

namespace {
// The bounds are so large that the title never wraps, so this is its full width on one line. The
// value is unrounded, and callers add the padding before rounding up.
double titleWidth(const appkit::Button& button)
{
    return button.attributedTitle().boundingRect({ 1e300, 1e300 }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading).width();
}
// Turns the image on show into a name so that a failed comparison is readable. Both named images
// must exist, because they are dereferenced without a check.
std::string shownImage(const CheckboxButton& button)
{
    const auto& image = button.imageView()->image();
    if (!image)
        return "none";
    // Surfaces are compared, so two image objects that share one surface count as the same
    // picture.
    if (image->surface() == graphics::Image::named("checkBox")->surface())
        return "checkBox";
    if (image->surface() == graphics::Image::named("checkBoxChecked")->surface())
        return "checkBoxChecked";
    return "other";
}
} // namespace

TEST(CheckboxState, NamesAndToggles)
{
    EXPECT_EQ(imageName(CheckboxState::Unchecked), "checkBox");
    EXPECT_EQ(imageName(CheckboxState::Checked), "checkBoxChecked");
    EXPECT_EQ(toggle(CheckboxState::Unchecked), CheckboxState::Checked);
    EXPECT_EQ(toggle(CheckboxState::Checked), CheckboxState::Unchecked);
    ASSERT_TRUE(graphics::Image::named("checkBox"));
    EXPECT_EQ(graphics::Image::named("checkBox")->size(), (graphics::Size { 14, 14 }));
}

TEST(CheckboxButtons, WidthFitsTheTitlePlusPaddingAndKeepsOriginAndHeight)
{
    // The width of 584 is only a starting value. The constructor replaces it with the title's
    // width plus 26, rounded up, and leaves the origin and height alone.
    WelcomeWindowEmailCourseButton email({ 12, 34, 584, 28 }, "Send me helpful articles");
    EXPECT_EQ(email.frame().width(), std::ceil(titleWidth(email) + 26));
    EXPECT_EQ(email.frame().origin, (graphics::Point { 12, 34 }));
    EXPECT_EQ(email.frame().height(), 28);
    // The 14 point box is centred vertically: (28 - 14) / 2 = 7. The startup button is 26 high,
    // which gives 6.
    EXPECT_EQ(email.imageView()->frame(), (graphics::Rect { 0, 7, 14, 14 }));

    WelcomeWindowShowOnStartupButton startup({ 0, 0, 500, 26 }, "Show on startup");
    // This button pads by 23 instead of 26, and its box sits one point in from the left edge.
    EXPECT_EQ(startup.frame().width(), std::ceil(titleWidth(startup) + 23));
    EXPECT_EQ(startup.imageView()->frame(), (graphics::Rect { 1, 6, 14, 14 }));

    // Without an argument the padding is zero, so the 26 used by the constructor is not
    // remembered.
    email.calculateWidth();
    EXPECT_EQ(email.frame().width(), std::ceil(titleWidth(email)));
    email.setTitle("", graphics::Color::white());
    email.calculateWidth(26);
    // An empty title measures zero, which leaves just the padding.
    EXPECT_EQ(email.frame().width(), 26);
}

TEST(CheckboxButtons, TitleAttributesDifferOnlyWhereTheButtonsDo)
{
    WelcomeWindowEmailCourseButton email({ 0, 0, 10, 28 }, "News");
    WelcomeWindowShowOnStartupButton startup({ 0, 0, 10, 28 }, "Show");
    graphics::TextAttributes e = email.attributedTitle().attributesAt(foundation::Utf16Offset(0));
    graphics::TextAttributes s = startup.attributedTitle().attributesAt(foundation::Utf16Offset(0));
    // Exact counts, so an attribute added to either title shows up here even if its value is not
    // checked below.
    EXPECT_EQ(e.count(), 5);
    EXPECT_EQ(s.count(), 4); // no kerning
    EXPECT_EQ(e.kern, 0.5f);
    EXPECT_EQ(e.backgroundColor, graphics::colorWithHexColorString("19191B"));
    EXPECT_EQ(s.backgroundColor, graphics::colorWithHexColorString("151517"));
    // What both buttons must share. The kerning and background checked above are where they
    // differ.
    for (const auto& a : { e, s }) {
        EXPECT_EQ(a.foregroundColor, graphics::colorWithHexColorString("62626B"));
        EXPECT_EQ(a.font->pointSize(), 11);
        EXPECT_EQ(a.font->fontName(), "HelveticaNeue-Light");
        EXPECT_EQ(a.paragraphStyle->alignment, graphics::TextAlignment::Right);
    }
    EXPECT_EQ(email.layer()->cornerRadius, 3.0);
}

TEST(CheckboxButtons, EmailCourseClicksFlipItsStateAndTabSkipsIt)
{
    auto window = welcome::testing::makeWindow({ 400, 100 });
    auto email = std::make_shared<WelcomeWindowEmailCourseButton>(graphics::Rect { 20, 20, 300, 28 }, "Send me news");
    // The button is its own target, so a click comes back to it as the "toggle" action and flips
    // its state. Without target and action the clicks below would have nothing to call.
    email->setTarget(email.get());
    email->setAction("toggle");
    window->contentView()->addSubview(email);
    EXPECT_EQ(email->checkBoxState(), CheckboxState::Unchecked);
    // State and image are checked together at each step, because a state that changes without a
    // redraw of the box would otherwise pass.
    EXPECT_EQ(shownImage(*email), "checkBox");

    headless::click(*window, headless::centerOf(*email));
    EXPECT_EQ(email->checkBoxState(), CheckboxState::Checked);
    EXPECT_EQ(shownImage(*email), "checkBoxChecked");
    // A click on the box image itself reaches the button too.
    headless::click(*window, headless::centerOf(*email->imageView()));
    EXPECT_EQ(email->checkBoxState(), CheckboxState::Unchecked);
    EXPECT_EQ(shownImage(*email), "checkBox");

    EXPECT_FALSE(email->canBecomeKeyView());
}

TEST(CheckboxButtons, ShowOnStartupShowsWhatItIsToldAndRenewsItsTrackingArea)
{
    WelcomeWindowShowOnStartupButton startup({ 0, 0, 10, 26 }, "Show on startup");
    EXPECT_EQ(shownImage(startup), "checkBox");
    // Setting the state must swap the image at once, with no click. Going back to unchecked shows
    // that the change works in both directions.
    startup.setState(CheckboxState::Checked);
    EXPECT_EQ(shownImage(startup), "checkBoxChecked");
    startup.setState(CheckboxState::Unchecked);
    EXPECT_EQ(shownImage(startup), "checkBox");

    // The first size differs from the second in both directions, so an area left over from an
    // earlier size cannot match the new bounds.
    for (graphics::Size size : { graphics::Size { 120, 26 }, graphics::Size { 80, 30 } }) {
        startup.setFrameSize(size);
        // Exactly one area after each resize means the old one was removed before its replacement
        // was added. Otherwise areas would pile up and enter and exit events could arrive more
        // than once.
        ASSERT_EQ(startup.trackingAreas().size(), 1u);
        const auto& area = startup.trackingAreas().front();
        // The area the button keeps must be the one registered with the view, or the next renewal
        // would remove the wrong one.
        EXPECT_EQ(area, startup.trackingArea());
        EXPECT_EQ(area->rect(), startup.bounds());
        EXPECT_EQ(area->options(), 0x481u);
        EXPECT_EQ(area->owner(), &startup);
    }
}
