/*
 * Drives a text view through commands, key presses, the pasteboard and direct calls, and checks
 * the text, the selections and the order of its callbacks. Most expectations are strings with the
 * selections marked in them: one helper parses such a string, another loads it into the view, and
 * a third writes the view's state back in the same notation for comparison. Undo is checked by
 * stepping back and forth and by the name of the latest action. One test subclasses the view to
 * edit the text from inside the question whether a change is allowed.
 */
#include "TextViewHarness.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

using namespace texttest;
namespace KeyCode = appkit::KeyCode;
using foundation::Range;

namespace {

// "|" marks a caret, "[" and "]" a selection; several may appear.
struct Marked {
    std::u16string text;
    std::vector<Range> selections;
};

// Offsets count only the text built so far, not the markers: "a[bc]d|" gives "abcd" with a
// selection from 1 to 3 and a caret at 4. Each "]" needs a "[" before it, and the three marker
// characters cannot be part of the text itself.
Marked parseMarked(std::u16string_view marked)
{
    Marked result;
    int64_t start = -1;
    for (char16_t unit : marked) {
        const int64_t at = int64_t(result.text.size());
        if (unit == u'|')
            result.selections.push_back(R(at, 0));
        else if (unit == u'[')
            start = at;
        else if (unit == u']')
            result.selections.push_back(Range::fromBounds(U(start), U(at)));
        else
            result.text += unit;
    }
    return result;
}

std::u16string marked(const appkit::TextView& view)
{
    std::u16string text = view.string();
    const auto& ranges = view.selectedRanges();
    // Goes from the last range to the first, so a marker put in never shifts the offsets still to
    // be used. This relies on the view listing its ranges in ascending order.
    for (size_t i = ranges.size(); i-- > 0;) {
        if (ranges[i].length.value == 0) {
            text.insert(size_t(ranges[i].location.value), u"|");
        } else {
            // The closing bracket goes in first for the same reason: the opening one would move
            // the end by one.
            text.insert(size_t(ranges[i].end().value), u"]");
            text.insert(size_t(ranges[i].location.value), u"[");
        }
    }
    return text;
}

void place(TextViewHarness& harness, std::u16string_view before)
{
    Marked start = parseMarked(before);
    // The text is set before the selections because their offsets refer to it. A string without
    // markers passes an empty list, and the caller then sets the selection itself.
    harness.view->setString(start.text);
    harness.view->setSelectedRanges(start.selections);
}

} // namespace

// Each case: the text with its selections, one command, and the text and selections after it.
TEST(TextViewEditing, StandardCommandsOnTheTextAndItsSelections)
{
    struct Case {
        std::u16string before;
        const char* command;
        std::u16string after;
    };
    // A plain move collapses a selection to the end it heads for: from "a[bc]d" left gives 1 and
    // right gives 3. A "\r\n" pair is one step, so deleting back over it removes both units, and
    // the end of a paragraph lies before it. U+2028 starts a new paragraph too.
    const Case cases[] = {
        // Characters: an emoji (one or several code points) is one step and one deletion.
        { u"a\U0001F600|b", "deleteBackward:", u"a|b" },
        { u"a|\U0001F1EB\U0001F1F7b", "deleteForward:", u"a|b" },
        { u"a\U0001F468\u200D\U0001F469\u200D\U0001F467|", "moveLeft:", u"a|\U0001F468\u200D\U0001F469\u200D\U0001F467" },
        { u"|\U0001F600b", "moveRight:", u"\U0001F600|b" },
        { u"ab\r\n|c", "deleteBackward:", u"ab|c" },
        { u"|abc", "deleteBackward:", u"|abc" },
        { u"a[bc]d", "moveLeft:", u"a|bcd" },
        { u"a[bc]d", "moveRight:", u"abc|d" },
        { u"a[bc]d", "deleteForward:", u"a|d" },
        // Extending keeps the anchor.
        { u"ab|cd", "moveRightAndModifySelection:", u"ab[c]d" },
        { u"ab|cd", "moveLeftAndModifySelection:", u"a[b]cd" },
        { u"ab|cd", "moveToEndOfLineAndModifySelection:", u"ab[cd]" },
        // Words, lines, paragraphs and the document.
        { u"one two| three", "moveWordLeft:", u"one |two three" },
        { u"one |two three", "moveWordRight:", u"one two| three" },
        { u"one two| three", "moveWordRightAndModifySelection:", u"one two[ three]" },
        { u"one two three|", "deleteWordBackward:", u"one two |" },
        { u"|one two", "deleteWordForward:", u"| two" },
        { u"x\nab|c\ny", "moveToBeginningOfLine:", u"x\n|abc\ny" },
        { u"x\nab|c\ny", "moveToEndOfLine:", u"x\nabc|\ny" },
        { u"x\r\nab|c\r\ny", "moveToEndOfParagraph:", u"x\r\nabc|\r\ny" },
        { u"x\u2028ab|c", "moveToBeginningOfParagraph:", u"x\u2028|abc" },
        { u"ab\ncd|", "moveToBeginningOfDocument:", u"|ab\ncd" },
        { u"a|b\ncd", "moveToEndOfDocumentAndModifySelection:", u"a[b\ncd]" },
        { u"ab|c\nd", "selectAll:", u"[abc\nd]" },
        // Lines up and down keep their column; past the ends go to the ends.
        { u"abc\nab|c\nabc", "moveUp:", u"ab|c\nabc\nabc" },
        { u"abc\nab|c\nabc", "moveDown:", u"abc\nabc\nab|c" },
        { u"ab|c\nabc", "moveUp:", u"|abc\nabc" },
        { u"abc\nab|c", "moveDown:", u"abc\nabc|" },
        // Typing commands.
        { u"ab|c", "insertNewline:", u"ab\n|c" },
        { u"a[bc]", "insertTab:", u"a\t|" },
        // Several selections: each one is edited, and they stay apart.
        { u"a|b|c|", "deleteBackward:", u"|" }, // carets that meet become one
        { u"a|b\nc|d", "insertNewline:", u"a\n|b\nc\n|d" },
        { u"[ab] [cd]", "moveRight:", u"ab| cd|" },
        { u"a|bc a|bc", "moveWordRight:", u"abc| abc|" },
    };
    // One view serves all cases, and each one replaces its text and selections before the command
    // runs.
    TextViewHarness harness;
    for (const Case& c : cases) {
        place(harness, c.before);
        // Ends the test if the view does not take the command, since comparing the text afterwards
        // would then say nothing.
        ASSERT_TRUE(harness.view->performAction(c.command, nullptr)) << c.command;
        EXPECT_EQ(marked(*harness.view), c.after) << "from " << foundation::toUtf8(c.before) << " by " << c.command;
    }
}

TEST(TextViewEditing, VerticalMovesKeepTheirColumnUntilTheSelectionChangesOtherwise)
{
    TextViewHarness harness;
    place(harness, u"abcdef\nab\nabcdef\nabcdef");
    // Column 5 does not exist in "ab", so the first move down stops at that line's end, offset 9.
    // The column is still remembered, and the second move returns to it.
    harness.view->setSelectedRange(R(5, 0));
    harness.view->moveDown();
    EXPECT_EQ(marked(*harness.view), u"abcdef\nab|\nabcdef\nabcdef");
    harness.view->moveDown();
    EXPECT_EQ(marked(*harness.view), u"abcdef\nab\nabcde|f\nabcdef") << "back in the column it started from";
    // Two steps left from column 5 make 3 the column that the next move down keeps.
    harness.view->moveLeft();
    harness.view->moveLeft();
    harness.view->moveDown();
    EXPECT_EQ(marked(*harness.view), u"abcdef\nab\nabcdef\nabc|def") << "a sideways move starts a new column";
    // The "X" goes in at column 3 and leaves the caret at 4. Moving up lands in column 4, which
    // shows that the 3 was dropped.
    harness.view->insertText(foundation::UString(u"X"));
    harness.view->moveUp();
    EXPECT_EQ(marked(*harness.view), u"abcdef\nab\nabcd|ef\nabcXdef") << "so does typing";
}

TEST(TextViewEditing, TypedTextReplacesEverySelectionAndTheCaretsFollow)
{
    TextViewHarness harness;
    place(harness, u"[one] two| three|");
    // Each replacement shifts the selections after it. "one" becoming "X" takes two units away, so
    // the caret at 7 drops to 5 and ends at 6 behind its own "X"; the last one, at 13, loses two
    // and gains two.
    harness.view->insertText(foundation::UString(u"X"));
    EXPECT_EQ(marked(*harness.view), u"X| twoX| threeX|");
    harness.view->insertText(foundation::UString(u"\U0001F600"));
    EXPECT_EQ(marked(*harness.view), u"X\U0001F600| twoX\U0001F600| threeX\U0001F600|");
    // The emoji takes two UTF-16 units, and one deletion removes both of them at every caret.
    harness.view->deleteBackward();
    EXPECT_EQ(marked(*harness.view), u"X| twoX| threeX|");
}

TEST(TextViewEditing, KeysBecomeCommandsOrTypedTextWithControlStandingInForCommand)
{
    TextViewHarness harness(u"one two");
    harness.show();
    harness.view->setSelectedRange(R(7, 0));
    namespace headless = host::headless;
    headless::typeText(harness.window, " \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(harness.text(), u"one two \u00e9t\u00e9");
    // Moves back by a word, over the accented letters to the start of the second "t" word at 8;
    // the next key extends from there to the end of the line.
    headless::keyDown(harness.window, KeyCode::LeftArrow, {}, appkit::AlternateKeyMask);
    EXPECT_EQ(harness.view->selectedRange(), R(8, 0));
    headless::keyDown(harness.window, KeyCode::RightArrow, {}, appkit::CommandKeyMask | appkit::ShiftKeyMask);
    EXPECT_EQ(harness.view->selectedRange(), R(8, 3));
    headless::keyDown(harness.window, KeyCode::Delete);
    EXPECT_EQ(harness.text(), u"one two ");
    headless::keyDown(harness.window, KeyCode::Return);
    headless::keyDown(harness.window, KeyCode::Tab);
    EXPECT_EQ(harness.text(), u"one two \n\t");
    // A single undo takes back both the Return and the Tab, so the two keys formed one step; the
    // redo restores them together.
    headless::keyDown(harness.window, KeyCode::Other, "z", appkit::CommandKeyMask);
    EXPECT_EQ(harness.text(), u"one two ");
    headless::keyDown(harness.window, KeyCode::Other, "Z", appkit::CommandKeyMask | appkit::ShiftKeyMask);
    EXPECT_EQ(harness.text(), u"one two \n\t");
    headless::keyDown(harness.window, KeyCode::Other, "a", appkit::CommandKeyMask);
    EXPECT_EQ(harness.view->selectedRange(), R(0, 10));
    // Control characters never become text.
    headless::keyDown(harness.window, KeyCode::Other, "\x01");
    // The whole text is still selected from the key before, so a control character taken as typing
    // would have replaced all of it.
    EXPECT_EQ(harness.text(), u"one two \n\t");
}

TEST(TextViewEditing, CopyCutAndPasteGoThroughThePasteboard)
{
    appkit::Pasteboard::general().setBackend(nullptr);
    TextViewHarness harness;
    place(harness, u"[alpha] beta [gamma]");
    harness.view->copy();
    // Several selections are copied in text order with a newline between them.
    EXPECT_EQ(appkit::Pasteboard::general().string(), "alpha\ngamma");
    place(harness, u"alpha [beta] gamma");
    harness.view->cut();
    EXPECT_EQ(appkit::Pasteboard::general().string(), "beta");
    // Cutting offers rich text beside the plain string, so both forms are checked.
    ASSERT_TRUE(appkit::Pasteboard::general().rtf().has_value());
    EXPECT_NE(appkit::Pasteboard::general().rtf()->find("beta"), std::string::npos);
    EXPECT_EQ(marked(*harness.view), u"alpha | gamma");
    appkit::Pasteboard::general().setString("A\xFF");
    harness.view->paste();
    EXPECT_EQ(marked(*harness.view), u"alpha A\uFFFD| gamma") << "bytes that are not UTF-8 paste as U+FFFD";
    EXPECT_EQ(harness.view->undoManager().undoActionName(), "Paste");
    appkit::Pasteboard::general().clearContents();
    // The application object is shared and may have beeped earlier, so only the difference is
    // compared.
    const int beeps = appkit::Application::shared().beepCount();
    harness.view->paste();
    EXPECT_EQ(appkit::Application::shared().beepCount(), beeps + 1) << "nothing to paste beeps";
}

TEST(TextViewEditing, EveryChangeAsksThenReplacesThenAnnouncesThenSelects)
{
    TextViewHarness harness(u"abc");
    std::vector<std::string>& log = harness.view->log;
    harness.view->setSelectedRange(R(3, 0));
    log.clear();
    // The callback writes to the view's own log, which puts the storage's notification in sequence
    // with the view's callbacks. The observer is declared after the harness and so is destroyed
    // before the log it refers to.
    foundation::ScopedObserver storageObserver(foundation::NotificationCenter::defaultCenter(),
                                               foundation::NotificationCenter::defaultCenter().addObserver(
                                                   foundation::TextStorage::DidProcessEditingNotification, &harness.view->textStorage(),
                                                   [&](const foundation::Notification&) { log.push_back("storage"); }));
    harness.view->insertText(foundation::UString(u"d"));
    EXPECT_EQ(log, (std::vector<std::string> { "shouldChange", "storage", "didChangeText", "textDidChange", "selection" }));

    // A refused change changes nothing and announces nothing.
    log.clear();
    harness.delegate->allowChanges = false;
    harness.view->insertText(foundation::UString(u"e"));
    harness.view->deleteBackward();
    EXPECT_EQ(harness.text(), u"abcd");
    // Two entries, one for each attempt: the insertion and the deletion both ask, and both stop at
    // the refusal.
    EXPECT_EQ(log, (std::vector<std::string> { "shouldChange", "shouldChange" }));
    // The one step is the "d" typed before the refusals.
    EXPECT_EQ(harness.view->undoManager().undoCount(), 1u);
}

namespace {

// Backspace over "(" right before ")" deletes both in a nested undoable change and refuses the
// one asked for.
class PairDeletingTextView : public texttest::RecordingTextView {
public:
    using RecordingTextView::RecordingTextView;
    // In "f()" with the caret at 2, backspace asks to empty the range from 1 to 2. That unit is
    // "(" and the one at 2 is ")", so the pair from 1 to 3 is deleted instead. A null replacement,
    // typed text or a longer range goes to the base class unchanged.
    bool shouldChangeTextInRange(Range range, const foundation::UString* replacement) override
    {
        const foundation::UString& text = string();
        // The pointer is tested before it is read, and the end of the range is compared with the
        // size before the unit there is looked at, since "(" may be the last character.
        if (replacement && replacement->empty() && range.length.value == 1 && text[size_t(range.location.value)] == u'('
            && range.end().value < int64_t(text.size()) && text[size_t(range.end().value)] == u')') {
            Range pair { range.location, U(2) };
            // The qualified name calls the base class directly, without coming back through this
            // override. The nested change keeps the usual order: ask, replace, then announce.
            if (appkit::TextView::shouldChangeTextInRange(pair, replacement)) {
                textStorage().beginEditing();
                replaceCharactersInRange(pair, u"");
                textStorage().endEditing();
                undoManager().setActionName("Content Change");
                didChangeText();
            }
            // Refused even when the pair was deleted. Otherwise the view would go on to delete the
            // range it asked about, which by then no longer holds the "(".
            return false;
        }
        return appkit::TextView::shouldChangeTextInRange(range, replacement);
    }
};

} // namespace

TEST(TextViewEditing, AnOverrideMayMakeANestedUndoableChangeAndRefuseTheOneAskedFor)
{
    // The window and view are built by hand because the view has to be of the subclass above.
    appkit::Window window({ 0, 0, 300, 100 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<PairDeletingTextView>(graphics::Rect { 0, 0, 300, 100 });
    window.contentView()->addSubview(view);
    view->insertText(foundation::UString(u"f()"));
    view->setSelectedRange(R(2, 0));
    view->deleteBackward();
    EXPECT_EQ(view->string(), u"f");
    EXPECT_EQ(view->undoManager().undoActionName(), "Content Change");
    // Two steps exist by now, the typed "f()" and the deletion of the pair. The undos take them
    // back in reverse, and the two redos end at "f" again.
    view->undo();
    EXPECT_EQ(view->string(), u"f()") << "one undo brings the pair back";
    view->undo();
    EXPECT_EQ(view->string(), u"");
    view->redo();
    view->redo();
    EXPECT_EQ(view->string(), u"f");
}

TEST(TextViewEditing, BaseCompletionOffersTheTextsOwnWordsForThePartialWordBeforeTheCaret)
{
    TextViewHarness harness;
    place(harness, u"layer = new Layer\nlayerTwo.x = layout(la|)\nlayer.on");
    const Range partial = harness.view->rangeForUserCompletion();
    // The first line takes 18 units and "layerTwo.x = layout(" another 20, so "la" starts at 38.
    EXPECT_EQ(partial, R(38, 2));
    // Starts at a value that is no index, so the 0 expected below must have been written by the
    // call.
    long selected = -1;
    std::vector<foundation::UString> words = harness.view->completionsForPartialWordRange(partial, &selected);
    // "Layer" is left out because the match is case-sensitive, and so is "la" itself, the word
    // being completed. "layer" occurs twice in the text but is listed once.
    EXPECT_EQ(words, (std::vector<foundation::UString> { u"layer", u"layerTwo", u"layout" })) << "sorted, once each, case kept";
    EXPECT_EQ(selected, 0);

    place(harness, u"a = (|)");
    EXPECT_EQ(harness.view->rangeForUserCompletion(), R(5, 0)) << "no word before the caret";
    // An empty partial word offers nothing, although the text has a word in it, and the pointer
    // for the selected index may be null.
    EXPECT_TRUE(harness.view->completionsForPartialWordRange(R(5, 0), nullptr).empty());
    place(harness, u"alpha [be]ta");
    // A selection is taken as the range just as it stands, without growing to the whole of "beta".
    EXPECT_EQ(harness.view->rangeForUserCompletion(), R(6, 2));
}
