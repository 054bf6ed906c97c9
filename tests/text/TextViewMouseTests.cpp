/*
 * Sends made-up mouse, wheel and modifier events to a headless window and checks the selection,
 * the links the delegate was told of, or single pixels. Most points come from the view's own caret
 * rectangles, so the tests need not know the width of a character. The caret tests build their own
 * window around a subclass that draws a larger caret, and run the main loop until the blink state
 * they wait for is reached.
 */
#include "TextViewHarness.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

using namespace texttest;
namespace headless = host::headless;
using foundation::Range;
using graphics::Point;

namespace {

// The window point at the middle of the character at `index` on its line.
Point middleOf(TextViewHarness& harness, int64_t index)
{
    // Takes the point halfway between the caret before the character and the caret after it. Both
    // must be on one line, so `index` must not be that of a line terminator: the next caret would
    // then be on the line below.
    graphics::Rect caret = harness.view->insertionPointRectForCharacterIndex(U(index));
    graphics::Rect next = harness.view->insertionPointRectForCharacterIndex(U(index + 1));
    return harness.view->convertPointToView({ (caret.minX() + next.minX()) / 2, caret.midY() }, nullptr);
}

// The value carried by a link in the test below; it is read back by naming this type.
struct ClickedModuleLink {
    std::string name;
};

} // namespace

TEST(TextViewMouse, ClicksPlaceTheCaretSelectWordsAndParagraphsAndDragsExtend)
{
    // The offsets used below: "alpha" is 0 to 4, "beta" 6 to 9, the second paragraph 11 to 22 with
    // its terminator, and "last" 23 to 26, for a length of 27.
    TextViewHarness harness(u"alpha beta\ngamma delta\nlast");
    harness.show();
    appkit::Window& window = harness.window;
    struct Case {
        const char* what;
        int64_t at;
        int clicks;
        Range selected;
    };
    const Case cases[] = {
        { "one click: a caret before or after the character clicked", 7, 1, R(7, 0) },
        { "two clicks: the word", 7, 2, R(6, 4) },
        { "two clicks on a blank: the blank", 5, 2, R(5, 1) },
        { "three clicks: the paragraph with its terminator", 13, 3, R(11, 12) },
    };
    for (const Case& c : cases) {
        // The click count is given with the event, so a double or triple click needs no earlier
        // single clicks.
        headless::mouseDown(window, middleOf(harness, c.at), c.clicks);
        headless::mouseUp(window, middleOf(harness, c.at), c.clicks);
        const Range selected = harness.view->selectedRange();
        // The middle of a character is equally near to the carets on both sides, so rounding may
        // pick either one.
        if (c.clicks == 1)
            EXPECT_TRUE(selected == R(c.at, 0) || selected == R(c.at + 1, 0)) << c.what << ": " << selected;
        else
            EXPECT_EQ(selected, c.selected) << c.what;
    }

    // A drag by characters from inside "alpha" to inside "gamma"; then by words.
    headless::mouseDown(window, middleOf(harness, 1));
    // Each end was also aimed at the middle of a character and may fall on either side of it: the
    // start at 1 or 2, the end at 13 or 14.
    headless::mouseDragged(window, middleOf(harness, 13));
    headless::mouseUp(window, middleOf(harness, 13));
    Range dragged = harness.view->selectedRange();
    EXPECT_TRUE(dragged.location == U(1) || dragged.location == U(2)) << dragged;
    EXPECT_TRUE(dragged.end() == U(13) || dragged.end() == U(14)) << dragged;
    // A press with two clicks makes the drag go on by whole words. Offset 8 is in "beta", which
    // starts at 6, and 19 is in "delta", which ends at 22, so the length is 22 - 6 = 16.
    headless::mouseDown(window, middleOf(harness, 8), 2);
    headless::mouseDragged(window, middleOf(harness, 19));
    headless::mouseUp(window, middleOf(harness, 19), 2);
    EXPECT_EQ(harness.view->selectedRange(), R(6, 16)) << "from the start of beta to the end of delta";

    // Shift-click extends from the anchor.
    harness.view->setSelectedRange(R(2, 0));
    // The point is to the right of the second line's text, so the selection runs from the anchor
    // at 2 to 22, just before the terminator: 20 units.
    headless::mouseDown(window, harness.view->convertPointToView({ 390, 30 }, nullptr), 1, appkit::ShiftKeyMask);
    headless::mouseUp(window, harness.view->convertPointToView({ 390, 30 }, nullptr));
    EXPECT_EQ(harness.view->selectedRange(), R(2, 20));
    // Below the text: the end.
    headless::mouseDown(window, harness.view->convertPointToView({ 3, 250 }, nullptr));
    // 27 is the length of the text; the press alone places the caret, before any release.
    EXPECT_EQ(harness.view->selectedRange(), R(27, 0));
}

namespace {

// Double-clicks select the clicked letter alone: proves the view asks the override, with the
// click as the application's current event.
class LetterSelectingView : public texttest::RecordingTextView {
public:
    using RecordingTextView::RecordingTextView;
    Range selectionRangeForProposedRange(Range proposed, appkit::SelectionGranularity granularity) override
    {
        // The click count is not among the arguments, so it is read from the current event. That
        // is null outside event handling, hence the check before it is used.
        const appkit::Event* event = appkit::Application::shared().currentEvent();
        if (granularity == appkit::SelectionGranularity::Word && event && event->type == appkit::EventType::LeftMouseDown && event->clickCount == 2)
            return Range { proposed.location, U(1) };
        return RecordingTextView::selectionRangeForProposedRange(proposed, granularity);
    }
};

} // namespace

TEST(TextViewMouse, MultipleClicksGoThroughTheOverridableSelectionRule)
{
    appkit::Window window({ 0, 0, 300, 100 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<LetterSelectingView>(graphics::Rect { 0, 0, 300, 100 });
    window.contentView()->addSubview(view);
    view->setString(u"abcdef");
    graphics::Rect caret = view->insertionPointRectForCharacterIndex(U(3));
    // Two points right of the caret before "d", so the press lands on the character at 3.
    Point inside = view->convertPointToView({ caret.minX() + 2, caret.midY() }, nullptr);
    headless::mouseDown(window, inside, 2);
    // The usual word rule would select all of "abcdef", R(0, 6); a length of 1 shows that the
    // override was asked.
    EXPECT_EQ(view->selectedRange(), R(3, 1));
    EXPECT_EQ(appkit::Application::shared().currentEvent(), nullptr) << "no current event between events";
}

TEST(TextViewMouse, AClickOnALinkReachesTheDelegateWithoutEditingAndADragDoesNot)
{
    TextViewHarness harness(u"x = require 'foo'\n");
    harness.show();
    appkit::StorageAttributes link;
    link.link = appkit::makeTextLink(ClickedModuleLink { "foo" });
    link.underlineStyle = graphics::UnderlineStyle::Single;
    link.cursor = appkit::CursorKind::PointingHand;
    // The link covers foo without its quotes, offsets 13 to 15, so the click at 14 lands on its
    // middle letter.
    harness.view->textStorage().addAttributes(link, R(13, 3));

    headless::mouseDown(harness.window, middleOf(harness, 14));
    headless::mouseUp(harness.window, middleOf(harness, 14));
    ASSERT_EQ(harness.delegate->clickedLinks.size(), 1u);
    const ClickedModuleLink* clicked = appkit::textLinkValue<ClickedModuleLink>(harness.delegate->clickedLinks[0].first);
    // Stops the test here if the link holds no value of this type, since the next line reads
    // through the pointer.
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->name, "foo");
    // The index is that of the character under the mouse, not of the nearest caret place, which
    // could be 15.
    EXPECT_EQ(harness.delegate->clickedLinks[0].second, U(14));
    EXPECT_EQ(harness.text(), u"x = require 'foo'\n");
    // Neither the click nor the attributes added to the storage made an undo step.
    EXPECT_FALSE(harness.view->undoManager().canUndo());

    // Pressing on the link and releasing elsewhere after a drag, or clicking plain text: no link.
    headless::mouseDown(harness.window, middleOf(harness, 14));
    // The release is on the "=" at 2, away from the link; the later plain click is inside
    // "require". The count must stay at the one link clicked before.
    headless::mouseDragged(harness.window, middleOf(harness, 2));
    headless::mouseUp(harness.window, middleOf(harness, 2));
    headless::mouseDown(harness.window, middleOf(harness, 5));
    headless::mouseUp(harness.window, middleOf(harness, 5));
    EXPECT_EQ(harness.delegate->clickedLinks.size(), 1u);
}

namespace {

// A wider caret, 2 points wide and 18 high, drawn at the origin it is given.
class WideCaretView : public texttest::RecordingTextView {
public:
    using RecordingTextView::RecordingTextView;
    // Keeps the place of the caret and changes its size, leaving the drawing itself to the base
    // class.
    void drawInsertionPointInRect(const graphics::Rect& rect, const graphics::Color& color, bool turnedOn) override
    {
        appkit::TextView::drawInsertionPointInRect(graphics::Rect { rect.origin, { 2, 18 } }, color, turnedOn);
    }
};

} // namespace

TEST(TextViewDrawing, TheCaretIsDrawnByTheOverridableMethodAndBlinks)
{
    headless::install();
    appkit::Window window({ 0, 0, 200, 60 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<WideCaretView>(graphics::Rect { 0, 0, 200, 60 });
    window.contentView()->addSubview(view);
    appkit::StorageAttributes look = codeAttributes();
    view->setFont(*look.font);
    view->setDefaultParagraphStyle(*look.paragraphStyle);
    view->setTextColor(graphics::Color::rgba(1, 1, 1));
    view->setBackgroundColor(graphics::Color::rgba(0, 0, 0));
    // Differs from both the white text and the black background, so a pixel of this colour can be
    // told to be the caret.
    const graphics::Color caretColor = graphics::Color::fromBytes(0x4A, 0x94, 0xF2);
    view->setInsertionPointColor(caretColor);
    view->setString(u"ab");
    view->setSelectedRange(R(1, 0));
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(view.get());

    const graphics::Rect caret = view->insertionPointRectForCharacterIndex(U(1));
    // The view's own caret is 16 high, so the pixel at height 17 checked below is reached through
    // the override's 18.
    EXPECT_DOUBLE_EQ(caret.height(), 16);
    // Rounds up to the first whole pixel column at or right of the caret's left edge, as that edge
    // may fall between pixels.
    const int x = int(std::ceil(caret.minX()));
    EXPECT_EQ(headless::pixelAt(window, x, 8), caretColor);
    EXPECT_EQ(headless::pixelAt(window, x + 1, 8), caretColor) << "the override's width";
    EXPECT_EQ(headless::pixelAt(window, x, 17), caretColor) << "the override's height";
    EXPECT_EQ(headless::pixelAt(window, x + 4, 40), graphics::Color::rgba(0, 0, 0));

    // The 60 seconds are a limit, not a wait: the loop ends as soon as the condition holds. A slow
    // machine therefore does not fail the test.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !view->isInsertionPointOn(); }, std::chrono::seconds(60)));
    EXPECT_NE(headless::pixelAt(window, x + 1, 8), caretColor) << "blinked off";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return view->isInsertionPointOn(); }, std::chrono::seconds(60)));
    EXPECT_EQ(headless::pixelAt(window, x + 1, 8), caretColor);

    // Without focus there is no caret.
    window.makeFirstResponder(nullptr);
    // The caret was lit at the last check, so it is the loss of focus that clears it here.
    EXPECT_NE(headless::pixelAt(window, x + 1, 8), caretColor);
}

TEST(TextViewDrawing, ALeftAloneCaretStopsBlinkingOnAndAChangeStartsItAgain)
{
    headless::install();
    appkit::Window window({ 0, 0, 200, 60 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<WideCaretView>(graphics::Rect { 0, 0, 200, 60 });
    window.contentView()->addSubview(view);
    appkit::StorageAttributes look = codeAttributes();
    view->setFont(*look.font);
    view->setDefaultParagraphStyle(*look.paragraphStyle);
    view->setBackgroundColor(graphics::Color::rgba(0, 0, 0));
    const graphics::Color caretColor = graphics::Color::fromBytes(0x4A, 0x94, 0xF2);
    view->setInsertionPointColor(caretColor);
    // The time without a change after which blinking stops, in seconds; short, so that the test
    // can wait for it.
    view->setInsertionPointBlinkTimeout(1.0);
    view->setString(u"abc");
    view->setSelectedRange(R(1, 0));
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(view.get());
    const int x = int(std::ceil(view->insertionPointRectForCharacterIndex(U(1)).minX()));

    ASSERT_TRUE(view->isInsertionPointBlinking());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !view->isInsertionPointBlinking(); }, std::chrono::seconds(30)))
        << "the caret still blinked 30 s after the last change, with a time-out of 1 s";
    // Blinking could end in either phase, so both the state and the pixel are checked to be on.
    EXPECT_TRUE(view->isInsertionPointOn()) << "a caret that stops blinking stays on";
    EXPECT_EQ(headless::pixelAt(window, x + 1, 8), caretColor);

    // Moving the caret starts the blinking again, with the full time-out.
    view->setSelectedRange(R(2, 0));
    EXPECT_TRUE(view->isInsertionPointBlinking());
    // Waiting for the off phase proves that the caret really blinks again, as a stopped one would
    // stay on.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !view->isInsertionPointOn(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(view->isInsertionPointBlinking());
}

TEST(TextViewDrawing, SelectedTextHasItsBackgroundAndTemporaryColoursAreDrawn)
{
    headless::install();
    appkit::Window window({ 0, 0, 200, 60 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<appkit::TextView>(graphics::Rect { 0, 0, 200, 60 });
    window.contentView()->addSubview(view);
    appkit::StorageAttributes look = codeAttributes();
    view->setFont(graphics::Font::named("RobotoMono-Regular", 24));
    view->setBackgroundColor(graphics::Color::rgba(0, 0, 0));
    view->setTextColor(graphics::Color::rgba(1, 1, 1));
    const graphics::Color selection = graphics::Color::fromBytes(0x36, 0x36, 0x36);
    view->setSelectedTextBackgroundColor(selection);
    view->setString(u"\u2588\u2588\u2588\u2588\n\u2588\u2588");
    view->setSelectedRange(R(2, 5)); // to the end of the first line and into the second
    appkit::TemporaryAttributes green;
    green.foregroundColor = graphics::Color::rgba(0, 1, 0);
    view->layoutManager().setTemporaryAttributes(green, R(0, 1));

    const graphics::Rect first = view->insertionPointRectForCharacterIndex(U(0));
    const graphics::Rect third = view->insertionPointRectForCharacterIndex(U(2));
    const int y = int(first.midY());
    // Three points right of the first caret is inside character 0, the one with the temporary
    // colour.
    EXPECT_EQ(headless::pixelAt(window, int(first.minX() + 3), y), graphics::Color::rgba(0, 1, 0));
    // Three points left of the third caret is inside character 1, which has neither the temporary
    // colour nor the selection, so it shows the view's text colour.
    EXPECT_EQ(headless::pixelAt(window, int(third.minX() - 3), y), graphics::Color::rgba(1, 1, 1));
    EXPECT_EQ(headless::pixelAt(window, 190, y), selection) << "a selection going on past a line's end fills to the edge";
    // The selection ends at 2 + 5 = 7, the end of the text, and does not go on past the second
    // line, so the right edge there stays black.
    EXPECT_EQ(headless::pixelAt(window, 190, int(view->insertionPointRectForCharacterIndex(U(6)).midY())), graphics::Color::rgba(0, 0, 0));
}

TEST(TextViewEvents, ModifierChangesAndScrollWheelsReachTheResponders)
{
    struct Recorder : appkit::View {
        using appkit::View::View;
        std::vector<uint32_t> flags;
        std::vector<double> scrolls;
        bool acceptsFirstResponder() const override { return true; }
        void flagsChanged(const appkit::Event& e) override { flags.push_back(e.modifierFlags); }
        void scrollWheel(const appkit::Event& e) override { scrolls.push_back(e.scrollingDeltaY); }
    };
    appkit::Window window({ 0, 0, 200, 100 }, appkit::WindowStyleTitled);
    auto recorder = std::make_shared<Recorder>(graphics::Rect { 0, 0, 200, 100 });
    // Covers the left half of the recorder, so a wheel event at x 50 is over the text view and one
    // at x 150 is over the recorder.
    auto text = std::make_shared<appkit::TextView>(graphics::Rect { 0, 0, 100, 100 });
    recorder->addSubview(text);
    window.contentView()->addSubview(recorder);
    // The text view has the focus, not the recorder, so the modifier changes must be passed up to
    // be recorded.
    window.makeFirstResponder(text.get());
    headless::flagsChanged(window, appkit::CommandKeyMask);
    headless::flagsChanged(window, 0);
    headless::scrollWheel(window, { 50, 50 }, 0, 30);  // over the text view: passed up to its superview
    headless::scrollWheel(window, { 150, 50 }, 0, -10); // over the recorder itself
    EXPECT_EQ(recorder->flags, (std::vector<uint32_t> { appkit::CommandKeyMask, 0 }));
    EXPECT_EQ(recorder->scrolls, (std::vector<double> { 30, -10 }));
}
