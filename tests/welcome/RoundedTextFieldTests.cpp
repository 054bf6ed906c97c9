/*
 * Checks the rounded text field: a box view around an inner text field that does the editing. The
 * tests make the inner field first responder, send keys through the headless window and then look
 * at the text, the focus or the drawn pixels. Return is followed along both of its routes, to a
 * welcome window that records the call and in a plain window that has no such method. The
 * fixture's two fields also serve for moving the focus with Tab.
 */
#include "WelcomeTestSupport.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include <gtest/gtest.h>

using namespace welcome;
namespace KeyCode = appkit::KeyCode;
using graphics::Color;
namespace headless = host::headless;

namespace {

// Replaces the welcome window's reaction to Return with a note of which field sent it. The base
// method is not called, so no sign-up step can run in these tests.
class RecordingWelcomeWindow : public WelcomeWindow {
public:
    using WelcomeWindow::WelcomeWindow;
    // Plain pointers, used only to compare identity; the fixture owns the fields.
    std::vector<WelcomeWindowRoundedTextFieldView*> returns;
    void newLinePressedInTextField(WelcomeWindowRoundedTextFieldView& field) override { returns.push_back(&field); }
};

class RoundedTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::headless::install();
        // The window is 140 points high, with the name box at y 80 to 120 and the email box at y
        // 20 to 60, so the two never overlap.
        window = std::make_unique<RecordingWelcomeWindow>(graphics::Rect { 0, 0, 300, 140 }, appkit::WindowStyleTitled);
        name = std::make_shared<WelcomeWindowRoundedTextFieldView>(graphics::Rect { 20, 80, 184, 40 }, "Name");
        email = std::make_shared<WelcomeWindowRoundedTextFieldView>(graphics::Rect { 20, 20, 184, 40 }, "Email");
        window->contentView()->addSubview(name);
        window->contentView()->addSubview(email);
        window->makeKeyAndOrderFront();
    }

    std::unique_ptr<RecordingWelcomeWindow> window;
    std::shared_ptr<WelcomeWindowRoundedTextFieldView> name;
    std::shared_ptr<WelcomeWindowRoundedTextFieldView> email;
};

} // namespace

TEST_F(RoundedTextFieldTest, InnerFieldIsInsetAndStyled)
{
    EXPECT_TRUE(name->isFlipped());
    // The inset is 10 points at the sides and 11 above and below: 184 - 2 x 10 = 164 and 40 - 2 x
    // 11 = 18.
    EXPECT_EQ(name->textField()->frame(), (graphics::Rect { 10, 11, 164, 18 }));
    EXPECT_EQ(name->subviews().size(), 1u);
    EXPECT_EQ(name->layer()->cornerRadius, 3.0);
    EXPECT_EQ(name->layer()->backgroundColor, graphics::colorWithHexColorString("36363A"));
    EXPECT_EQ(name->textField()->textColor(), Color::white());
    EXPECT_EQ(name->textField()->font().fontName(), "System");
    EXPECT_EQ(name->textField()->font().pointSize(), 13);
    EXPECT_EQ(name->textField()->focusRingType(), appkit::FocusRingType::None);
    EXPECT_FALSE(name->textField()->cell()->wraps);
    EXPECT_TRUE(name->textField()->cell()->scrollable);

    const auto& placeholder = name->textField()->cell()->placeholderAttributedString;
    // Stops the test here if there is no placeholder, since the next lines dereference it.
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->utf8(), "Name");
    graphics::TextAttributes a = placeholder->attributesAt(foundation::Utf16Offset(0));
    // The count guards against extra attributes: text colour, font, kerning, background and
    // paragraph style make up the five checked below.
    EXPECT_EQ(a.count(), 5);
    EXPECT_EQ(a.foregroundColor, graphics::colorWithHexColorString("64646A"));
    EXPECT_EQ(a.font->fontName(), "HelveticaNeue-Light");
    // The f is needed because the comparison is exact and 0.4 as a double is a different number
    // from 0.4f.
    EXPECT_EQ(a.kern, 0.4f);
    EXPECT_EQ(a.backgroundColor, graphics::colorWithHexColorString("36363A"));
    EXPECT_EQ(a.paragraphStyle->maximumLineHeight, 17);
    EXPECT_EQ(a.paragraphStyle->alignment, graphics::TextAlignment::Natural);

    // The box is grey at its edge, rounded at its corner.
    Color edge = headless::pixelAt(*window, 22, 140 - 100);
    // The pixel is two points inside the left edge at half the height: y 100 from the bottom is
    // row 140 - 100 = 40 from the top.
    EXPECT_EQ(edge, graphics::colorWithHexColorString("36363A"));
}

TEST_F(RoundedTextFieldTest, ReturnGoesToTheWelcomeWindowAndNeverIntoTheText)
{
    // The inner field takes the keys, not the rounded view around it.
    window->makeFirstResponder(name->textField().get());
    headless::typeText(*window, "Ada");
    EXPECT_EQ(name->textField()->stringValue(), "Ada");
    headless::keyDown(*window, KeyCode::Return);
    headless::keyDown(*window, KeyCode::Return, "", appkit::AlternateKeyMask); // the field-editor variant
    EXPECT_EQ(name->textField()->stringValue(), "Ada");
    ASSERT_EQ(window->returns.size(), 2u);
    // The window is given the rounded view, not the inner field in which the key was pressed.
    EXPECT_EQ(window->returns[0], name.get());
}

TEST_F(RoundedTextFieldTest, TabMovesToTheNextFieldAsUsual)
{
    window->makeFirstResponder(name->textField().get());
    headless::keyDown(*window, KeyCode::Tab);
    // The focus passes between the inner fields; the boxes around them do not become stops of
    // their own.
    EXPECT_EQ(window->firstResponder(), email->textField().get());
    headless::keyDown(*window, KeyCode::Tab, "", appkit::ShiftKeyMask);
    EXPECT_EQ(window->firstResponder(), name->textField().get());
}

// A plain appkit::Window cannot be told of the Return, yet the key must neither change the text
// nor set off the field's action. The counter would show the latter.
TEST(RoundedTextField, ReturnInAnotherKindOfWindowIsStillConsumed)
{
    host::headless::install();
    appkit::Window window({ 0, 0, 300, 100 }, appkit::WindowStyleTitled);
    auto field = std::make_shared<WelcomeWindowRoundedTextFieldView>(graphics::Rect { 10, 10, 184, 40 }, "Name");
    window.contentView()->addSubview(field);
    welcome::testing::ActionCounter counter("done:");
    field->textField()->setTarget(&counter);
    field->textField()->setAction("done:");
    window.makeFirstResponder(field->textField().get());
    headless::typeText(window, "x");
    headless::keyDown(window, KeyCode::Return);
    EXPECT_EQ(field->textField()->stringValue(), "x");
    EXPECT_EQ(counter.count, 0); // consumed before the field's own Return handling
}

TEST(RoundedTextField, LongTextStaysOnOneLine)
{
    host::headless::install();
    appkit::Window window({ 0, 0, 300, 100 }, appkit::WindowStyleTitled);
    auto field = std::make_shared<WelcomeWindowRoundedTextFieldView>(graphics::Rect { 10, 10, 184, 40 }, "Name");
    window.contentView()->addSubview(field);
    window.makeFirstResponder(field->textField().get());
    // Eighty wide letters at 13 points are far wider than the 164 points of the inner field, so
    // wrapping would have to start a second line.
    headless::typeText(window, std::string(80, 'w'));
    // Draws the text before pixels are read. The row read below is 14 points above the window's
    // bottom, inside the box that starts at 10 but under the inner field, which starts at 10 + 11
    // = 21.
    headless::snapshot(window);
    EXPECT_EQ(field->textField()->stringValue(), std::string(80, 'w'));
    // Nothing of the text is drawn below the inner field: it scrolls sideways instead of wrapping.
    for (int x = 12; x < 190; x += 8)
        EXPECT_EQ(headless::pixelAt(window, x, 100 - 14), graphics::colorWithHexColorString("36363A")) << x;
}

TEST(RoundedTextField, HighlightAddsAFaintBorderAndRemovesIt)
{
    WelcomeWindowRoundedTextFieldView field({ 0, 0, 184, 40 }, "Email");
    field.highlight(true);
    // Repeated on purpose: a second highlight must not widen the border further, and one call with
    // false must undo both.
    field.highlight(true);
    EXPECT_EQ(field.layer()->borderWidth, 2.0);
    EXPECT_EQ(field.layer()->borderColor, Color::white().withAlpha(0.1));
    field.highlight(false);
    EXPECT_EQ(field.layer()->borderWidth, 0);
    EXPECT_EQ(field.layer()->borderColor, Color::white().withAlpha(0.1)); // the colour is left as it was
}
