// The code view as drawn and as it behaves: colours on screen, the caret, the look from the
// preferences, zoom, scrolling to a line, lazy recolouring and the ruler's line cache.

#include "EditorHarness.h"
#include "RecordingColouringTarget.h"

#include "editor/EditorDefaults.h"
#include "editor/QKSyntaxColoringDelegate.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Application.h"
#include "platform/graphics/ColorExtras.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editor;
using namespace editor::testing;
using foundation::UString;

namespace {

UString numberedLines(int count)
{
    UString text;
    for (int i = 0; i < count; ++i)
        text += foundation::fromUtf8("value" + std::to_string(i) + " = " + std::to_string(i) + " # line\n");
    return text;
}

} // namespace

TEST(CodeViewDrawing, SyntaxColoursReachTheScreen)
{
    CodeViewHarness harness;
    const std::string code = "# note\nname = 'text'\nif @x then go -> 1\nc = 0xFF\n";
    harness.text().setString(foundation::fromUtf8(code));
    harness.window.display();

    struct Case {
        std::string fragment;
        const char* colour;
        bool coloured;
    };
    const Case cases[] = {
        { "# note", "626262", true },
        { "'text'", "9EE556", true },
        { "if", "FFC22C", true },
        { "@", "FFC22C", true },
        { "->", "F95FAA", true },
        // Upper-case hexadecimal digits take no number colour: the text stays white.
        { "0xFF", "FFFFFF", true },
        { "0xFF", "AF8EFF", false },
    };
    const UString text = harness.text().string();
    for (const Case& test : cases) {
        const size_t at = text.find(foundation::fromUtf8(test.fragment));
        ASSERT_NE(at, UString::npos) << test.fragment;
        const graphics::Rect rect = harness.windowRect(R(int64_t(at), int64_t(foundation::fromUtf8(test.fragment).size())));
        const int count = pixelsOfColor(harness.window, rect, hex(test.colour));
        if (test.coloured)
            EXPECT_GT(count, 0) << test.fragment << " in " << test.colour;
        else
            EXPECT_EQ(count, 0) << test.fragment << " in " << test.colour;
    }
}

TEST(CodeViewDrawing, BlockCommentIsGreyOnScreen)
{
    CodeViewHarness harness;
    harness.text().setString(u"a = 1\n###\nif x then y\n###\nb = 2\n");
    harness.window.display();
    const graphics::Rect inside = harness.windowRect(R(10, 11));
    EXPECT_GT(pixelsOfColor(harness.window, inside, hex("626262")), 0);
    EXPECT_EQ(pixelsOfColor(harness.window, inside, hex("FFC22C")), 0) << "keywords inside a block comment stay grey";
}

TEST(CodeViewDrawing, CaretIsTwoPointsWideAndEighteenHighOnSixteenPointLines)
{
    CodeViewHarness harness;
    harness.text().setString(u"abc\ndef\n");
    harness.show();
    harness.text().setSelectedRange(R(5, 0));
    ASSERT_EQ(harness.text().defaultParagraphStyle().minimumLineHeight, 16);
    harness.window.display();
    const PixelBox caret = boxOfColor(harness.window, graphics::Color::rgba(0.29, 0.58, 0.95, 1));
    EXPECT_EQ(caret.width(), 2);
    EXPECT_EQ(caret.height(), 18);
}

TEST(CodeViewDrawing, ErrorLineNumberIsDrawnInTheErrorColourOnly)
{
    CodeViewHarness harness;
    harness.text().setString(u"a = 1\nb = (\nc = 3\n");
    harness.window.display();
    QKCodeLineNumberRulerView& ruler = *harness.codeView->lineNumberRulerView();
    const graphics::Rect rulerRect = ruler.convertRectToView(ruler.bounds(), nullptr);
    EXPECT_EQ(pixelsOfColor(harness.window, rulerRect, hex("FFC22C")), 0);
    EXPECT_GT(pixelsOfColor(harness.window, rulerRect, hex("36363A")), 0);

    harness.text().setErrors({ QKCodeError { foundation::LineNumber(2), foundation::ColumnNumber(5), "Missing )" } });
    harness.window.display();
    EXPECT_GT(pixelsOfColor(harness.window, rulerRect, hex("FFC22C")), 0);
    EXPECT_EQ(harness.text().string(), u"a = 1\nb = (\nc = 3\n") << "the text itself is not marked";

    // An error without a position colours no number.
    harness.text().setErrors({ QKCodeError { foundation::LineNumber(0), foundation::ColumnNumber(0), "Compiler failed" } });
    harness.window.display();
    EXPECT_EQ(pixelsOfColor(harness.window, rulerRect, hex("FFC22C")), 0);
    EXPECT_TRUE(harness.text().rangeForError(harness.text().errors().front()).isNotFound());

    // The same errors again (every keystroke clears them) change nothing to draw; others do.
    harness.text().setErrors({ QKCodeError { foundation::LineNumber(0), foundation::ColumnNumber(0), "Compiler failed" } });
    EXPECT_FALSE(ruler.needsDisplay());
    EXPECT_FALSE(harness.text().needsDisplay());
    harness.text().setErrors({});
    EXPECT_TRUE(ruler.needsDisplay());
}

TEST(CodeViewLook, DefaultsAndPreferences)
{
    CodeViewHarness harness;
    EXPECT_EQ(harness.codeView->currentFont().pointSize(), 12);
    const graphics::ParagraphStyle style = harness.text().defaultParagraphStyle();
    EXPECT_EQ(style.minimumLineHeight, 16);
    EXPECT_EQ(style.maximumLineHeight, 16);
    EXPECT_EQ(style.lineSpacing, 4);
    EXPECT_EQ(harness.text().textContainerInset(), (graphics::Size { 10, 10 }));
    // A first start writes the auto-closing switch.
    EXPECT_EQ(harness.scratch.defaults.objectForKey(QKCodeEditorAutoCloseCharactersEnabledWrapper), foundation::Json(true));
    EXPECT_TRUE(harness.text().autoCloseCharactersEnabled());

    harness.scratch.defaults.setBool(QKCodeEditorAutoCloseCharactersEnabledWrapper, false);
    EXPECT_FALSE(harness.text().autoCloseCharactersEnabled());
    harness.scratch.defaults.setBool(QKCodeEditorShowInvisibles, true);
    EXPECT_TRUE(harness.text().showInvisibleCharacters());
}

TEST(CodeViewLook, LineHeightUsesTheSinglePrecisionFactor)
{
    const struct {
        double size;
        double lineHeight;
    } cases[] = { { 10, 13 }, { 12, 16 }, { 15, 20 }, { 28, 39 } };
    for (const auto& test : cases) {
        CodeViewHarness harness;
        harness.scratch.defaults.setDouble(QKCodeEditorFontSize, test.size);
        EXPECT_EQ(harness.text().defaultParagraphStyle().minimumLineHeight, test.lineHeight) << test.size;
    }
}

TEST(CodeViewZoom, StepsOfOnePointBetweenNineAndTwentyEightAndEveryEditorFollows)
{
    ScratchDefaults shared;
    appkit::Window window(graphics::Rect { 0, 0, 400, 300 }, appkit::WindowStyleTitled);
    auto first = QKCodeView::make(graphics::Rect { 0, 0, 400, 300 }, shared.defaults);
    auto second = QKCodeView::make(graphics::Rect { 0, 0, 400, 300 }, shared.defaults);

    first->increaseFontSize();
    EXPECT_EQ(first->currentFont().pointSize(), 13);
    EXPECT_EQ(second->currentFont().pointSize(), 13) << "the other editor follows the shared preference";
    EXPECT_EQ(shared.defaults.doubleForKey(QKCodeEditorFontSize), 13);

    int beeps = 0;
    appkit::setBeepHandler([&beeps] { ++beeps; });
    const int beepsBefore = beeps;
    for (int i = 0; i < 20; ++i)
        first->increaseFontSize();
    EXPECT_EQ(first->currentFont().pointSize(), 28);
    EXPECT_EQ(beeps - beepsBefore, 5);

    // The menu's items reach the view as actions.
    EXPECT_TRUE(first->performAction("menuReset:", nullptr));
    EXPECT_EQ(second->currentFont().pointSize(), 12);
    for (int i = 0; i < 4; ++i)
        second->decreaseFontSize();
    EXPECT_EQ(first->currentFont().pointSize(), 9);
    const int beepsAtMinimum = beeps;
    second->decreaseFontSize();
    EXPECT_EQ(beeps, beepsAtMinimum + 1);
    appkit::setBeepHandler(nullptr);
    EXPECT_EQ(first->currentFont().pointSize(), 9);

    // The size survives: a new editor on the same defaults file starts at it.
    shared.defaults.synchronize();
    foundation::UserDefaults reread(shared.folder.path / "UserDefaults.json");
    EXPECT_EQ(QKCodeView::make(graphics::Rect { 0, 0, 100, 100 }, reread)->currentFont().pointSize(), 9);
}

TEST(CodeViewScrolling, DurationsFollowTheDistance)
{
    const struct {
        double distance;
        double seconds;
    } cases[] = { { 0, 0.2 }, { 150, 0.5 }, { -150, 0.5 }, { 299, 0.798 }, { 300, 0.8 }, { 5000, 0.8 } };
    for (const auto& test : cases)
        EXPECT_NEAR(QKCodeView::scrollDuration(test.distance), test.seconds, 1e-6) << test.distance;
}

TEST(CodeViewScrolling, ToTheTopMiddleAndLastLine)
{
    CodeViewHarness harness;
    harness.text().setString(numberedLines(300));
    appkit::ClipView& clip = *harness.codeView->scrollView()->contentView();
    const double clipHeight = clip.bounds().height();

    harness.codeView->scrollToLineIndex(0, false);
    EXPECT_EQ(clip.bounds().origin.y, 0);

    harness.codeView->scrollToLineIndex(150, false);
    const graphics::Rect line = harness.text().rectForRange(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(150)));
    EXPECT_NEAR(clip.bounds().origin.y, line.minY() - clipHeight * 0.5, 0.5) << "a middle line is centred";

    harness.codeView->scrollToLineIndex(100000, false);
    EXPECT_NEAR(clip.bounds().origin.y, harness.text().frame().height() - clipHeight, 0.5) << "past the end: the bottom";

    // Animated: the origin gets there over the duration.
    harness.codeView->scrollToLineIndex(0, true);
    EXPECT_TRUE(clip.isAnimatingBoundsOrigin());
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !clip.isAnimatingBoundsOrigin(); }, std::chrono::seconds(60)));
    EXPECT_EQ(clip.bounds().origin.y, 0);
}

// Typing and the keys that move the caret or change the text keep the caret in sight; a key that
// changes neither leaves the view where the user scrolled it.
TEST(CodeViewScrolling, KeysKeepTheCaretInSight)
{
    const foundation::UString text = numberedLines(80);
    const int64_t end = int64_t(text.size());
    struct Case {
        const char* name;
        int64_t caret;
        std::function<void(CodeViewHarness&)> keys;
    };
    const Case cases[] = {
        { "a character typed at the end", end, [](CodeViewHarness& h) { host::headless::typeText(h.window, "x"); } },
        { "Return at the end", end, [](CodeViewHarness& h) { host::headless::keyDown(h.window, appkit::KeyCode::Return, "\r"); } },
        { "Backspace at the end", end, [](CodeViewHarness& h) { host::headless::keyDown(h.window, appkit::KeyCode::Delete, "\x7f"); } },
        { "Down from the first line past the last one shown", 0,
          [](CodeViewHarness& h) {
              for (int i = 0; i < 40; ++i)
                  host::headless::keyDown(h.window, appkit::KeyCode::DownArrow, "");
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeViewHarness harness;
        harness.show();
        harness.text().setString(text);
        harness.text().setSelectedRange(R(c.caret, 0));
        appkit::ClipView& clip = *harness.codeView->scrollView()->contentView();
        clip.scrollToPoint({ 0, 0 });
        c.keys(harness);
        const foundation::Range selection = harness.text().selectedRange();
        ASSERT_GT(selection.location.value, 600) << "the caret is below the first screenful";
        const graphics::Rect caret = harness.text().convertRectToView(harness.text().insertionPointRectForCharacterIndex(selection.location), &clip);
        EXPECT_GE(caret.minY(), clip.bounds().minY());
        EXPECT_LE(caret.maxY(), clip.bounds().maxY());
    }

    // The caret at the start, the view scrolled to the end by the wheel: Shift alone moves nothing.
    CodeViewHarness harness;
    harness.show();
    harness.text().setString(text);
    harness.text().setSelectedRange(R(0, 0));
    appkit::ClipView& clip = *harness.codeView->scrollView()->contentView();
    clip.scrollToPoint({ 0, harness.text().frame().height() });
    const double scrolled = clip.bounds().origin.y;
    ASSERT_GT(scrolled, 0);
    host::headless::flagsChanged(harness.window, appkit::ShiftKeyMask);
    host::headless::keyDown(harness.window, appkit::KeyCode::Other, "", appkit::ShiftKeyMask);
    EXPECT_EQ(clip.bounds().origin.y, scrolled);
}

TEST(CodeViewColouring, AnEditRecoloursFromItsLineToTheEndOfTheVisibleLinesOnly)
{
    CodeViewHarness harness({ 400, 200 });
    harness.text().setString(numberedLines(400));
    const foundation::Range visible = harness.text().visibleLineRange();
    ASSERT_FALSE(visible.isNotFound());
    const int64_t length = harness.text().textStorage().length().value;
    ASSERT_LT(visible.end().value, length);
    EXPECT_EQ(int64_t(harness.codeView->syntaxColoringLocation()), visible.end().value);

    auto colourAt = [&](int64_t index) { return harness.text().layoutManager().temporaryAttributesAtCharacterIndex(foundation::Utf16Offset(index)).foregroundColor; };
    // The "# line" comment of the first line is coloured, the one of a line far below is not.
    const size_t firstComment = harness.text().string().find(u"# line");
    EXPECT_EQ(colourAt(int64_t(firstComment)), hex("626262"));
    const size_t farComment = harness.text().string().rfind(u"# line");
    EXPECT_FALSE(colourAt(int64_t(farComment)).has_value());

    int recolourings = 0;
    foundation::ScopedObserver observer(foundation::NotificationCenter::defaultCenter(),
                                        foundation::NotificationCenter::defaultCenter().addObserver(
                                            QKCodeViewTextRecolouredNotification, harness.codeView.get(), [&](const foundation::Notification&) { ++recolourings; }));
    // Typing on the second line colours from that line to the bottom of the visible lines.
    harness.text().setSelectedRange(R(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(1)).location.value, 0));
    harness.text().insertText(u"#");
    EXPECT_EQ(recolourings, 1);
    EXPECT_EQ(colourAt(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(1)).location.value), hex("626262"));
    EXPECT_FALSE(colourAt(int64_t(harness.text().string().rfind(u"# line"))).has_value());

    // Scrolling down colours what comes into view, and still nothing below it.
    const foundation::Range line390 = harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(390));
    const int64_t comment390 = int64_t(harness.text().string().find(u"# line", size_t(line390.location.value)));
    EXPECT_FALSE(colourAt(comment390).has_value());
    harness.codeView->scrollToLineIndex(390, false);
    EXPECT_EQ(colourAt(comment390), hex("626262"));
    EXPECT_FALSE(colourAt(int64_t(harness.text().string().rfind(u"# line"))).has_value());
}

// Typing on a long line full of quotes, hashes, keywords and interpolations leaves exactly the
// colours a colouring of the new text from scratch gives, edit after edit: quotes that change how
// the rest of the line pairs, a "#" that starts a comment, deletions, and a block string opened
// and closed on the line.
TEST(CodeViewColouring, EditsOnALongLineColourAsAFreshColouringOfTheSameText)
{
    UString longLine;
    const char16_t* pieces[] = { u"s = \"ab\" + 'cd' ", u"if x then @y else 0x1f ", u"f = (a) -> a.b[1..2] ", u"\"#{n} #\" ",
                                 u"key: true ", u"t = new Layer ", u"r = /^a/ ", u"n isnt 3.5e+2 and m " };
    for (size_t i = 0; longLine.size() < 20'000; ++i)
        longLine += pieces[(i * 7 + i / 3) % std::size(pieces)];
    longLine += u"# the end";
    CodeViewHarness harness({ 500, 300 });
    const UString before = u"a = 1 # before\n";
    harness.text().setString(before + longLine + u"\nb = 'x' # after\n" + numberedLines(40));
    const int64_t lineStart = int64_t(before.size());

    // The layout manager's colours up to where the code view has coloured the text (below that it
    // colours again whatever comes into view), and those of the same text coloured once from its
    // start to there, as runs of one colour.
    auto shown = [&] {
        RecordingColouringTarget colours(UString(harness.text().string()));
        appkit::LayoutManager& layout = harness.text().layoutManager();
        const int64_t length = int64_t(harness.codeView->syntaxColoringLocation());
        for (int64_t at = 0; at < length;) {
            foundation::Range run;
            const appkit::TemporaryAttributes attributes = layout.temporaryAttributesAtCharacterIndex(foundation::Utf16Offset(at), &run);
            const int64_t end = std::max(at + 1, std::min(run.end().value, length));
            if (attributes.foregroundColor)
                colours.setTemporaryForegroundColor(*attributes.foregroundColor, R(at, end - at));
            at = end;
        }
        return colours.spans();
    };
    auto fresh = [&] {
        RecordingColouringTarget colours(UString(harness.text().string()));
        const int64_t coloured = int64_t(harness.codeView->syntaxColoringLocation());
        QKSyntaxColoringDelegate().textView(colours, R(0, coloured));
        // A block string found in the whole text colours past the range too: not compared.
        colours.removeTemporaryForegroundColor(R(coloured, int64_t(colours.syntaxColouringText().size()) - coloured));
        return colours.spans();
    };
    // The long line runs on far below the view: it is coloured to the end of the view only.
    ASSERT_GT(int64_t(harness.codeView->syntaxColoringLocation()), lineStart);
    ASSERT_LT(int64_t(harness.codeView->syntaxColoringLocation()), lineStart + int64_t(longLine.size()) / 2);
    ASSERT_EQ(shown(), fresh());

    struct Edit {
        const char* what;
        int64_t at;       // in the long line; from its end when negative (-1: at the end)
        int64_t removing; // characters after `at`
        UString typed;
    };
    const Edit edits[] = {
        { "a letter in the middle", 10'000, 0, u"x" },
        { "a quote near the start", 40, 0, u"\"" },
        { "a hash after it", 41, 0, u"#" },
        { "the quote taken out again", 40, 1, u"" },
        { "an apostrophe in the middle", 9'000, 0, u"'" },
        { "a block string opened", 5'000, 0, u"'''" },
        { "and closed further on", 15'000, 0, u"'''" },
        { "a stretch deleted", 2'000, 300, u"" },
        { "an interpolation typed", 100, 0, u"#{x}" },
        // Edits at the line's ends that change how all of it colours.
        { "a hash at the start: all of the line is a comment", 0, 0, u"#" },
        { "the hash taken out again", 0, 1, u"" },
        { "a quote at the start", 0, 0, u"'" },
        { "a quote at the end, after the comment, which takes it along", -1, 0, u"'" },
        { "the quote at the end taken out", -2, 1, u"" },
        { "the quote at the start taken out", 0, 1, u"" },
        { "a slash at the start", 0, 0, u"/" },
        { "a slash at the end", -1, 0, u"/" },
        { "a hash in the middle", 10'000, 0, u"#" },
        { "and the first letter deleted", 0, 1, u"" },
    };
    for (const Edit& edit : edits) {
        const int64_t lineEnd = int64_t(harness.text().string().find(u'\n', size_t(lineStart)));
        harness.text().setSelectedRange(R(edit.at >= 0 ? lineStart + edit.at : lineEnd + edit.at + 1, edit.removing));
        if (edit.typed.empty())
            harness.text().deleteBackward();
        else
            harness.text().insertText(edit.typed);
        ASSERT_EQ(shown(), fresh()) << "after " << edit.what;
    }
    // Scrolled to the bottom, the rest of the long line and the lines after it are coloured as one
    // colouring of the whole text colours them.
    harness.codeView->scrollToLineIndex(42, false);
    ASSERT_GT(int64_t(harness.codeView->syntaxColoringLocation()), int64_t(harness.text().string().find(u"# after")));
    ASSERT_EQ(shown(), fresh()) << "after scrolling to the end";
}

// An edit below the coloured text (the caret out of view) leaves the lines between it and the
// coloured ones to be coloured when they are scrolled to.
TEST(CodeViewColouring, AnEditBelowTheColouredTextLeavesTheLinesAboveItToColour)
{
    // Lines never shown before the edit, in the middle and near the edit, are coloured once they
    // are scrolled to (typing at the end scrolls there and colours what it shows first).
    for (const int64_t target : { int64_t(200), int64_t(395) }) {
        CodeViewHarness harness({ 400, 200 });
        harness.text().setString(numberedLines(400));
        harness.text().setSelectedRange(R(harness.text().textStorage().length().value, 0));
        harness.text().insertText(u"tail = 1 # end");

        harness.codeView->scrollToLineIndex(target, false);
        const foundation::LineIndices visible = harness.text().visibleLineIndices();
        ASSERT_LE(visible.first.value, target);
        for (int64_t line = visible.first.value; line < visible.first.value + visible.count; ++line) {
            const foundation::Range range = harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(line));
            const size_t comment = harness.text().string().find(u"# ", size_t(range.location.value));
            ASSERT_NE(comment, UString::npos);
            EXPECT_EQ(harness.text().layoutManager().temporaryAttributesAtCharacterIndex(foundation::Utf16Offset(int64_t(comment))).foregroundColor,
                      hex("626262"))
                << "line " << line + 1 << " after scrolling to " << target + 1;
        }
    }
}

// An edit drops the cached rectangles from its line down and redraws the column only when it can
// have moved a number: a new line or a line that wraps anew. Typing within a line keeps them all.
TEST(LineNumberRuler, AnEditDropsTheRectanglesItMovesAndRedrawsOnlyThen)
{
    struct Case {
        const char* name;
        UString typed;
        bool movesLines;
    };
    const Case cases[] = {
        { "a character", u"x", false },
        { "a line break", u"\n", true },
        { "enough to wrap the line", UString(300, u'w'), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeViewHarness harness({ 500, 900 }); // every line in sight: typing scrolls nothing
        harness.text().setString(numberedLines(30));
        QKCodeLineNumberRulerView& ruler = *harness.codeView->lineNumberRulerView();
        for (uint64_t line = 1; line <= 25; ++line)
            ruler.rectForLine(line);
        ruler.setNeedsDisplay(false);
        const foundation::Range line20 = harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(19));
        harness.text().setSelectedRange(R(line20.location.value + 2, 0));
        harness.text().insertText(c.typed);
        for (uint64_t line = 1; line <= 19; ++line)
            EXPECT_TRUE(ruler.isCached(line)) << line;
        for (uint64_t line = 21; line <= 25; ++line)
            EXPECT_EQ(ruler.isCached(line), !c.movesLines) << line;
        EXPECT_EQ(ruler.needsDisplay(), c.movesLines);
        // What stays cached is where the line is now drawn.
        for (uint64_t line = 1; line <= 25; ++line) {
            if (ruler.isCached(line)) {
                EXPECT_EQ(ruler.rectForLine(line),
                          harness.text().rectForRange(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(int64_t(line) - 1))))
                    << line;
            }
        }
        ruler.reset();
        EXPECT_FALSE(ruler.isCached(1));
    }
}

// A resize rewraps the lines and shows others: the ruler's numbers stand beside the lines where
// they are now drawn, and the lines that come into view are coloured.
TEST(CodeViewResizing, RulerAndColouringFollowTheNewSize)
{
    CodeViewHarness harness({ 600, 200 });
    UString text;
    for (int i = 0; i < 80; ++i)
        text += foundation::fromUtf8("value" + std::to_string(i) + " = 'a string long enough to wrap in a narrow pane' # line\n");
    harness.text().setString(text);
    harness.window.display();
    QKCodeLineNumberRulerView& ruler = *harness.codeView->lineNumberRulerView();
    auto lineRect = [&](int64_t index) {
        return harness.text().rectForRange(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(index)));
    };
    auto colourAt = [&](int64_t index) { return harness.text().layoutManager().temporaryAttributesAtCharacterIndex(foundation::Utf16Offset(index)).foregroundColor; };

    struct Step {
        const char* name;
        graphics::Size size;
    };
    const Step steps[] = {
        { "narrower: every line wraps", { 300, 200 } },
        { "taller: more lines show", { 300, 500 } },
        { "wider again", { 600, 500 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        harness.codeView->setFrameSize(step.size);
        harness.window.display();
        const foundation::LineIndices visible = harness.text().visibleLineIndices();
        ASSERT_GT(visible.count, 2);
        for (int64_t line = visible.first.value; line < visible.first.value + visible.count; ++line) {
            EXPECT_EQ(ruler.rectForLine(uint64_t(line) + 1), lineRect(line)) << "line " << line + 1;
            const foundation::Range range = harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(line));
            const size_t comment = harness.text().string().find(u"# line", size_t(range.location.value));
            EXPECT_EQ(colourAt(int64_t(comment)), hex("626262")) << "line " << line + 1;
        }
    }
}

// The ruler keeps its numbers laid out between draws; a change of colour, font or column width
// must still show on the next draw.
TEST(LineNumberRuler, NumbersFollowAChangeOfColourFontAndWidth)
{
    CodeViewHarness harness;
    harness.text().setString(numberedLines(30));
    harness.window.display();
    QKCodeLineNumberRulerView& ruler = *harness.codeView->lineNumberRulerView();
    const graphics::Rect rulerRect = ruler.convertRectToView(ruler.bounds(), nullptr);
    ASSERT_GT(pixelsOfColor(harness.window, rulerRect, hex("36363A")), 0);

    auto redraw = [&] {
        ruler.setNeedsDisplay(true);
        harness.window.display();
    };
    ruler.fontColor = hex("00E000");
    redraw();
    EXPECT_EQ(pixelsOfColor(harness.window, rulerRect, hex("36363A")), 0);
    const int small = pixelsOfColor(harness.window, rulerRect, hex("00E000"));
    EXPECT_GT(small, 0);
    // The right-most column of the ruler that shows a number.
    auto rightEdge = [&] {
        for (double x = rulerRect.maxX() - 1; x >= rulerRect.minX(); --x)
            if (pixelsOfColor(harness.window, graphics::Rect { x, rulerRect.minY(), 1, rulerRect.height() }, hex("00E000")) > 0)
                return x;
        return -1.0;
    };
    const double before = rightEdge();

    ruler.font = graphics::Font::named(kEditorFontName, 14);
    redraw();
    EXPECT_GT(pixelsOfColor(harness.window, rulerRect, hex("00E000")), small * 5 / 4);

    // Numbers are right-aligned in the column: a narrower one moves their right edges left.
    ruler.font = graphics::Font::named(kEditorFontName, 10);
    ruler.defaultWidth = 30;
    redraw();
    EXPECT_NEAR(rightEdge(), before - 10, 1);
}

TEST(CodeViewDrawing, BlankMarksShowInTheSelectionOrWhenInvisiblesAreOn)
{
    CodeViewHarness harness;
    harness.text().setString(u"a b\n");
    const graphics::Rect space = harness.windowRect(R(1, 1));
    auto marked = [&](const char* background) {
        // Pixels of the blank that are not plain background: its mark.
        const graphics::Image shot = host::headless::snapshot(harness.window);
        const double height = harness.window.contentView()->frame().height();
        int count = 0;
        for (int x = int(space.minX()) + 1; x < int(space.maxX()) - 1; ++x)
            for (int y = int(height - space.maxY()) + 1; y < int(height - space.minY()) - 1; ++y)
                if (!near(shot.pixelAt(x, y), hex(background), 2.0 / 255))
                    ++count;
        return count;
    };
    harness.window.display();
    EXPECT_EQ(marked("19191B"), 0);
    harness.text().setSelectedRange(R(0, 3));
    harness.window.display();
    EXPECT_GT(marked("363636"), 0) << "a selected blank always shows its mark";
    harness.text().setSelectedRange(R(4, 0));
    harness.window.display();
    EXPECT_EQ(marked("19191B"), 0);
    harness.scratch.defaults.setBool(QKCodeEditorShowInvisibles, true);
    harness.window.display();
    EXPECT_GT(marked("19191B"), 0);
}

// Scrolling to a line shows it also when the lines above it wrap, however far down it is.
TEST(CodeViewScrolling, ToALineBelowWrappedLines)
{
    CodeViewHarness harness({ 300, 200 });
    UString text;
    for (int i = 0; i < 300; ++i)
        text += foundation::fromUtf8("value" + std::to_string(i) + " = 'a string long enough to wrap in a narrow pane' # line\n");
    text += u"last = 1";
    harness.text().setString(text);
    harness.window.display();
    for (int64_t line : { int64_t(150), int64_t(299), int64_t(300) }) {
        SCOPED_TRACE(line);
        harness.codeView->scrollToLineIndex(line, false);
        harness.window.display();
        const graphics::Rect lineRect = harness.text().rectForRange(harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(line)));
        const graphics::Rect visible = harness.codeView->scrollView()->documentVisibleRect();
        EXPECT_TRUE(visible.intersects(lineRect)) << "line " << lineRect.minY() << "-" << lineRect.maxY() << " visible " << visible.minY() << "-" << visible.maxY();
    }
}

TEST(CodeViewScrolling, AnEmptyTextScrollsNowhere)
{
    CodeViewHarness harness;
    harness.codeView->scrollToLineIndex(5, true);
    harness.codeView->scrollToLineIndex(-3, true);
    EXPECT_FALSE(harness.codeView->scrollView()->contentView()->isAnimatingBoundsOrigin());
    EXPECT_EQ(harness.codeView->scrollView()->contentView()->bounds().origin.y, 0);
}
