// Finding in the editor: the matching rule, and the find bar above the code driven by keys as a
// user drives it (typing searches as you go, Return and Shift-Return step, Escape hands the focus
// back), with Replace and a Replace All that is one undoable edit.

#include "EditorHarness.h"

#include "editor/TextFinder.h"
#include "platform/appkit/Application.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using foundation::Range;
using foundation::UString;

TEST(TextFinder, FindsEveryOccurrenceWithoutRegardToCaseAndStepsAroundTheEnds)
{
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        std::vector<Range> matches;
    };
    const Case cases[] = {
        { u"Layer layer LAYER", u"layer", { R(0, 5), R(6, 5), R(12, 5) } },
        { u"aaaa", u"aa", { R(0, 2), R(2, 2) } }, // never overlapping
        { u"\u00C9t\u00E9 \u00E9t\u00E9", u"\u00E9T\u00C9", { R(0, 3), R(4, 3) } },
        { u"abc", u"", {} },
        { u"ab", u"abc", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(foundation::toUtf8(c.text));
        EXPECT_EQ(findMatches(c.text, c.needle), c.matches);
    }

    const std::vector<Range> matches { R(2, 3), R(10, 3), R(20, 3) };
    struct Step {
        Range selection;
        bool forward;
        bool fromStart;
        std::optional<size_t> expected;
    };
    const Step steps[] = {
        { R(0, 0), true, false, 0 },
        { R(2, 3), true, false, 1 },   // from a match, the next one
        { R(2, 3), true, true, 0 },    // growing an incremental search keeps it
        { R(21, 0), true, false, 0 },  // wraps past the end
        { R(10, 3), false, false, 0 },
        { R(1, 0), false, false, 2 },  // wraps before the start
        { R(12, 0), false, false, 0 }, // inside a match: the one before it
    };
    for (const Step& step : steps)
        EXPECT_EQ(matchIndexFrom(matches, step.selection, step.forward, step.fromStart), step.expected)
            << step.selection.location.value << (step.forward ? " forward" : " backward");
    EXPECT_EQ(matchIndexFrom({}, R(0, 0), true), std::nullopt);
}

namespace {

// A 300-line program with "needle" on lines 3, 4, 150 and 290.
UString haystack()
{
    UString text;
    for (int i = 0; i < 300; ++i) {
        const bool needle = i == 3 || i == 4 || i == 150 || i == 290;
        text += foundation::fromUtf8("line" + std::to_string(i) + (needle ? " = needle()\n" : " = other()\n"));
    }
    return text;
}

int64_t lineOf(QKCodeTextView& view, foundation::Utf16Offset location) { return view.lineNumbersManager().lineIndexForLocation(location).value; }

struct FindHarness : CodeViewHarness {
    FindHarness()
    {
        show();
        text().setString(haystack());
        text().setSelectedRange(R(0, 0));
    }
    FindBar& bar() { return *codeView->findBar(); }
    int64_t selectedLine() { return lineOf(text(), text().selectedRange().location); }
    bool editing(appkit::TextField& field)
    {
        appkit::Responder* focused = window.firstResponder();
        return focused && (focused == &field || focused == field.currentEditor());
    }
    void key(uint16_t code, const char* characters = "", uint32_t modifiers = 0) { host::headless::keyDown(window, code, characters, modifiers); }
};

} // namespace

TEST(FindBar, TypingSearchesAsYouGoAndReturnStepsThroughTheMatches)
{
    FindHarness harness;
    ASSERT_TRUE(appkit::Application::shared().sendAction("showFindBar:", nullptr, nullptr));
    ASSERT_TRUE(harness.codeView->isFindBarShown());
    EXPECT_TRUE(harness.editing(harness.bar().findField()));
    // The bar sits above the code, which gives up its height.
    EXPECT_EQ(harness.codeView->scrollView()->frame().height(), 400 - FindBar::kHeight);

    host::headless::typeText(harness.window, "need");
    EXPECT_EQ(harness.bar().matches().size(), 4u);
    EXPECT_EQ(harness.selectedLine(), 3);
    EXPECT_EQ(harness.text().selectedRange().length.value, 4);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "1 of 4");
    // The other matches are marked; the selected one shows as the selection.
    const FindBar& bar = harness.bar();
    auto marked = [&](size_t index) {
        return harness.text().layoutManager().temporaryAttributesAtCharacterIndex(bar.matches()[index].location).backgroundColor
            == FindBar::matchBackgroundColor();
    };
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    EXPECT_TRUE(marked(3));
    host::headless::typeText(harness.window, "le");
    EXPECT_EQ(harness.selectedLine(), 3) << "a longer string stays on the match it is on";
    EXPECT_EQ(harness.text().selectedRange().length.value, 6);

    harness.key(appkit::KeyCode::Return, "\r");
    EXPECT_EQ(harness.selectedLine(), 4);
    harness.key(appkit::KeyCode::Return, "\r");
    EXPECT_EQ(harness.selectedLine(), 150);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "3 of 4");
    // Scrolled into view.
    EXPECT_TRUE(harness.text().visibleRange().contains(harness.text().selectedRange().location));
    harness.key(appkit::KeyCode::Return, "\r", appkit::ShiftKeyMask);
    EXPECT_EQ(harness.selectedLine(), 4);
    ASSERT_TRUE(appkit::Application::shared().sendAction("findPrevious:", nullptr, nullptr));
    EXPECT_EQ(harness.selectedLine(), 3);
    ASSERT_TRUE(appkit::Application::shared().sendAction("findPrevious:", nullptr, nullptr));
    EXPECT_EQ(harness.selectedLine(), 290) << "wrapping before the start";

    // Escape closes the bar, takes the marks off and gives the focus back with the match selected.
    harness.key(appkit::KeyCode::Escape, "\x1b");
    EXPECT_FALSE(harness.codeView->isFindBarShown());
    EXPECT_EQ(harness.window.firstResponder(), &harness.text());
    EXPECT_EQ(harness.codeView->scrollView()->frame().height(), 400);
    EXPECT_FALSE(marked(1));
    harness.key(appkit::KeyCode::Other, "X");
    EXPECT_NE(harness.text().string().find(u"line290 = X()"), UString::npos);

    // Find Next still steps with the bar closed; with nothing left it wraps to the first.
    ASSERT_TRUE(appkit::Application::shared().canSendAction("findNext:"));
    ASSERT_TRUE(appkit::Application::shared().sendAction("findNext:", nullptr, nullptr));
    EXPECT_EQ(harness.selectedLine(), 3);
}

TEST(FindBar, NoMatchCountsNothingAndTheSelectionFillsTheField)
{
    FindHarness harness;
    const size_t at = harness.text().string().find(u"other");
    harness.text().setSelectedRange(R(int64_t(at), 5));
    harness.codeView->showFindBar();
    EXPECT_EQ(harness.bar().findField().stringValue(), "other");
    EXPECT_EQ(harness.bar().matches().size(), 296u);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "1 of 296");
    harness.key(appkit::KeyCode::Other, "q"); // replaces the selected field text
    EXPECT_EQ(harness.bar().findField().stringValue(), "q");
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "No matches");
    harness.key(appkit::KeyCode::Delete);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "");
}

TEST(FindBar, ReplaceGoesOnToTheNextAndReplaceAllIsOneUndoableEdit)
{
    FindHarness harness;
    const UString original = harness.text().string();
    harness.codeView->showFindBar();
    host::headless::typeText(harness.window, "needle");
    // Tab goes to the replacement; Return there replaces the selected match and goes on.
    harness.key(appkit::KeyCode::Tab, "\t");
    EXPECT_TRUE(harness.editing(harness.bar().replaceField()));
    host::headless::typeText(harness.window, "pin");
    harness.key(appkit::KeyCode::Return, "\r");
    EXPECT_NE(harness.text().string().find(u"line3 = pin()"), UString::npos);
    EXPECT_EQ(harness.selectedLine(), 4);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "1 of 3");

    harness.text().undo();
    EXPECT_EQ(harness.text().string(), original);

    // Alt-Return replaces every match at once; one undo puts them all back.
    harness.key(appkit::KeyCode::Return, "\r", appkit::AlternateKeyMask);
    const UString& replaced = harness.text().string();
    EXPECT_EQ(replaced.find(u"needle"), UString::npos);
    EXPECT_NE(replaced.find(u"line290 = pin()"), UString::npos);
    EXPECT_EQ(harness.bar().countLabel().stringValue(), "No matches");
    EXPECT_EQ(harness.text().selectedRange(), R(int64_t(replaced.find(u"line290 = pin") + 13), 0));
    harness.text().undo();
    EXPECT_EQ(harness.text().string(), original);
    EXPECT_EQ(harness.bar().matches().size(), 4u);
}
