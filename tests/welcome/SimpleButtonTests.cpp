/*
 * Drives a button with separate Normal and Pressed colours through presses, drags and releases in
 * a headless window. Three things are watched together: the button's state, the action counter
 * that is its target, and a pixel or title attribute that shows which colours are in use. The
 * action belongs to the release inside the button, while the colours follow the pointer during the
 * hold. Other tests change colours in the middle of a press or pass no value at all, where the two
 * states behave differently.
 */
#include "WelcomeTestSupport.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/SimpleButton.h"

#include <gtest/gtest.h>

using namespace welcome;
using welcome::testing::ActionCounter;
using graphics::Color;
using graphics::Point;
namespace headless = host::headless;

namespace {

// The window and each state of the button have different background colours, so a single pixel
// tells which of them is showing.
class SimpleButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = welcome::testing::makeWindow({ 200, 100 }, graphics::colorWithHexColorString("19191B"));
        button = std::make_shared<SimpleButton>(graphics::Rect { 20, 20, 120, 40 });
        button->titleColor(Color::white(), SimpleButtonState::Normal);
        button->titleColor(graphics::colorWithHexColorString("D2D2D3"), SimpleButtonState::Pressed);
        button->backgroundColor(graphics::colorWithHexColorString("28AFFA"), SimpleButtonState::Normal);
        button->backgroundColor(graphics::colorWithHexColorString("92D9FF"), SimpleButtonState::Pressed);
        button->setTitle("Go");
        // The counter is passed by address and belongs to the fixture, so it is there for as long
        // as a test uses the button.
        button->setTarget(&counter);
        button->setAction("pressed:");
        window->contentView()->addSubview(button);
    }

    Point inside() const { return headless::centerOf(*button); }
    // Still within the 200 x 100 window but clear of the button, which covers x 20 to 140 and y 20
    // to 60.
    Point outside() const { return { 180, 90 }; }
    // A pixel of the button's layer away from the title (window pixel rows count from the top).
    Color layerPixel() { return headless::pixelAt(*window, 24, 100 - 24); }

    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<SimpleButton> button;
    ActionCounter counter;
};

} // namespace

TEST_F(SimpleButtonTest, PressDragOutDragBackAndReleaseSendExactlyTheActionsOfAClick)
{
    // The pixel read is four points in from the button's left and lower edges, far from the
    // centred title.
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("28AFFA"));

    headless::mouseDown(*window, inside());
    EXPECT_EQ(button->buttonState(), SimpleButtonState::Pressed);
    EXPECT_EQ(counter.count, 0); // nothing is sent on the press
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("92D9FF"));

    headless::mouseDragged(*window, outside());
    // Leaving the button while the mouse is held shows the Normal look but does not end the press:
    // coming back below presses it again.
    EXPECT_EQ(button->buttonState(), SimpleButtonState::Normal);
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("28AFFA"));

    headless::mouseDragged(*window, inside());
    EXPECT_EQ(button->buttonState(), SimpleButtonState::Pressed);

    headless::mouseUp(*window, inside());
    // One action for the whole gesture, although the button entered the Pressed state twice.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.lastSender, button.get());
    EXPECT_EQ(button->buttonState(), SimpleButtonState::Normal);
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("28AFFA"));
}

TEST_F(SimpleButtonTest, ReleaseOutsideSendsNothing)
{
    headless::mouseDown(*window, inside());
    headless::mouseDragged(*window, outside());
    // The release counts where it happens, so a press can be called off by moving away first.
    headless::mouseUp(*window, outside());
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(button->buttonState(), SimpleButtonState::Normal);
}

TEST_F(SimpleButtonTest, TitleTakesTheColoursOfEachStateWithFixedKerning)
{
    // Reads the colour of the first character anew on each call, because the title is restyled
    // between the checks.
    auto titleColour = [&] { return button->attributedTitle().attributesAt(foundation::Utf16Offset(0)).foregroundColor; };
    headless::mouseDown(*window, inside());
    EXPECT_EQ(titleColour(), graphics::colorWithHexColorString("D2D2D3"));
    // Changing a colour while held shows the Normal colours at once.
    button->titleColor(Color::black(), SimpleButtonState::Normal);
    EXPECT_EQ(titleColour(), Color::black());
    headless::mouseUp(*window, inside());

    // The kerning is a fixed 0.4 and does not scale with the font: it is the same at 9, 13 and 30
    // points.
    for (double size : { 9.0, 13.0, 30.0 }) {
        button->setFont(graphics::Font::systemFont(size));
        graphics::TextAttributes a = button->attributedTitle().attributesAt(foundation::Utf16Offset(0));
        EXPECT_EQ(a.kern, 0.4f);
        EXPECT_EQ(a.count(), 5);
        EXPECT_EQ(a.paragraphStyle->alignment, graphics::TextAlignment::Center);
    }
}

TEST_F(SimpleButtonTest, WithoutPressedBackgroundThePressOnlyChangesTheTitle)
{
    // For Pressed, no value takes away the colour set in SetUp, and a press then leaves the Normal
    // background in place. The title still has its own Pressed colour.
    button->backgroundColor(std::nullopt, SimpleButtonState::Pressed);
    headless::mouseDown(*window, inside());
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("28AFFA"));
    // Setting the pressed background while held shows nothing until the state changes.
    button->backgroundColor(Color::rgba(1, 0, 0), SimpleButtonState::Pressed);
    EXPECT_EQ(layerPixel(), graphics::colorWithHexColorString("28AFFA"));
    // The pointer has not left the button, yet this drag is enough to apply the colour stored
    // during the hold.
    headless::mouseDragged(*window, inside());
    EXPECT_EQ(layerPixel(), Color::rgba(1, 0, 0));
    headless::mouseUp(*window, inside());
}

// For Normal, no value means that the colour or font stays as it is, unlike the Pressed
// background, which can be removed.
TEST_F(SimpleButtonTest, NoneChangesNothing)
{
    // Taken before the calls so that the whole title, text and attributes, can be compared
    // afterwards.
    graphics::AttributedString before = button->attributedTitle();
    button->setFont(std::nullopt);
    button->titleColor(std::nullopt, SimpleButtonState::Normal);
    button->backgroundColor(std::nullopt, SimpleButtonState::Normal);
    EXPECT_EQ(button->attributedTitle(), before);
    EXPECT_EQ(button->backgroundColor(), graphics::colorWithHexColorString("28AFFA"));
}

// No colours, font or window are given here, so the values are those the button falls back on when
// only a title is set.
TEST(SimpleButton, TitleAloneIsBlackThirteenPointCentredOnWhite)
{
    SimpleButton button({ 0, 0, 100, 30 });
    button.setTitle("Skip");
    graphics::TextAttributes a = button.attributedTitle().attributesAt(foundation::Utf16Offset(0));
    EXPECT_EQ(a.foregroundColor, Color::black());
    EXPECT_EQ(a.backgroundColor, Color::white());
    EXPECT_EQ(a.font->pointSize(), 13);
    EXPECT_EQ(a.font->fontName(), "System");
    EXPECT_EQ(a.paragraphStyle->alignment, graphics::TextAlignment::Center);
    EXPECT_FALSE(button.canBecomeKeyView());
    EXPECT_EQ(button.cornerRadius(), 0);
    button.setCornerRadius(5);
    EXPECT_EQ(button.cornerRadius(), 5);
}
