/*
 * Edits through the view's commands, counts the steps in its undo manager, then walks them back
 * and forth and compares text and selection. Neighbouring edits of one kind join into one step
 * until the caret is moved elsewhere. Text changes that go round these commands drop the recorded
 * steps, while changes of attributes leave them alone. The window is not shown, as nothing here
 * depends on focus or drawing.
 */
#include "TextViewHarness.h"

#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

using namespace texttest;
using foundation::UString;

TEST(TextViewUndo, TypingCoalescesUntilTheSelectionMovesAndRedoWalksBack)
{
    TextViewHarness harness;
    appkit::TextView& view = *harness.view;
    foundation::UndoManager& undo = view.undoManager();
    type(view, u"abc");
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), "Typing");
    // Two deletions turn "abc" into "a" and share the second step.
    view.deleteBackward();
    view.deleteBackward();
    EXPECT_EQ(undo.undoCount(), 2u) << "deletions coalesce with each other, not with the typing";
    view.moveToBeginningOfDocument();
    type(view, u"xy");
    EXPECT_EQ(harness.text(), u"xya");
    EXPECT_EQ(undo.undoCount(), 3u) << "a moved caret starts a new step";

    // Newest first: index 0 is the text as it stands, so the undo loop starts at 1 and each undo
    // moves one entry on.
    const std::u16string states[] = { u"xya", u"a", u"abc", u"" };
    for (size_t i = 1; i < std::size(states); ++i) {
        view.undo();
        EXPECT_EQ(harness.text(), states[i]) << "undo " << i;
    }
    {
        BeepCounter beeps;
        view.undo();
        EXPECT_EQ(beeps.count, 1) << "nothing left to undo beeps";
    }
    // The test comes before the decrement, so the body sees 2, 1 and 0 and the unsigned index does
    // not wrap inside it.
    for (size_t i = std::size(states) - 1; i-- > 0;) {
        view.redo();
        EXPECT_EQ(harness.text(), states[i]) << "redo to " << i;
    }
    EXPECT_EQ(undo.redoCount(), 0u);
    // Undo selects what it restored; a new change after an undo drops the redo steps.
    view.undo();
    // The step undone had inserted "xy" at 0; taking it out restores no text, so the selection is
    // an empty range at that place.
    EXPECT_EQ(view.selectedRange(), R(0, 0));
    type(view, u"!");
    EXPECT_FALSE(undo.canRedo());
}

TEST(TextViewUndo, BackspacesOverTypedTextAndForwardDeletionsEachMakeOneStep)
{
    TextViewHarness harness(u"0123456789");
    appkit::TextView& view = *harness.view;
    view.setSelectedRange(R(5, 0));
    view.deleteBackward();
    view.deleteBackward();
    view.deleteBackward();
    EXPECT_EQ(harness.text(), u"0156789");
    // The caret is now at 2, where the backward deletions of 4, 3 and 2 ended. Deleting forward
    // takes 5 and 6 from the same place, so the step grows to cover "23456".
    view.deleteForward();
    view.deleteForward();
    EXPECT_EQ(harness.text(), u"01789");
    EXPECT_EQ(view.undoManager().undoCount(), 1u);
    view.undo();
    EXPECT_EQ(harness.text(), u"0123456789");
    // The five restored characters, from offset 2, are selected.
    EXPECT_EQ(view.selectedRange(), R(2, 5));
}

TEST(TextViewUndo, UnannouncedChangesDropTheStepsTheyWouldCorrupt)
{
    TextViewHarness harness;
    appkit::TextView& view = *harness.view;
    type(view, u"hello");
    ASSERT_TRUE(view.undoManager().canUndo());
    view.setString(u"a much longer replacement text");
    EXPECT_FALSE(view.undoManager().canUndo()) << "setString makes no step and leaves none that no longer fit";
    EXPECT_EQ(view.selectedRange(), R(30, 0));

    type(view, u"!");
    ASSERT_TRUE(view.undoManager().canUndo());
    // Taking out two characters moves the typed "!" from 30 to 28, so a step that still named 30
    // would change the wrong place.
    view.textStorage().replaceCharacters(R(0, 2), u""); // an edit from outside the view
    EXPECT_FALSE(view.undoManager().canUndo());
    view.undo(); // must not touch the text
    EXPECT_EQ(harness.text(), u"much longer replacement text!");
}

TEST(TextViewUndo, AttributesAndTemporaryAttributesAreNeverUndone)
{
    TextViewHarness harness(u"one\ntwo\nthree");
    appkit::TextView& view = *harness.view;
    view.setSelectedRange(R(3, 0));
    type(view, u"X");
    const size_t steps = view.undoManager().undoCount();
    appkit::TemporaryAttributes red;
    red.foregroundColor = graphics::Color::rgba(1, 0, 0);
    // With the X typed in, "three" is at 9 to 13. Undo moves it to 8 to 12 and redo moves it back,
    // so 9 and then 10 below are both its "h".
    view.layoutManager().setTemporaryAttributes(red, R(9, 5));
    view.setTextColor(graphics::Color::rgba(0, 0, 1));
    appkit::StorageAttributes underline;
    underline.underlineStyle = graphics::UnderlineStyle::Single;
    view.textStorage().addAttributes(underline, R(0, 3));
    EXPECT_EQ(view.undoManager().undoCount(), steps);
    EXPECT_TRUE(view.undoManager().canUndo()) << "attribute changes leave the steps alone";

    view.undo();
    EXPECT_EQ(harness.text(), u"one\ntwo\nthree");
    EXPECT_EQ(view.layoutManager().temporaryAttributesAtCharacterIndex(U(9)).foregroundColor, red.foregroundColor)
        << "colours of other lines stay where they were";
    EXPECT_EQ(view.textStorage().attributesAt(U(1)).underlineStyle, graphics::UnderlineStyle::Single);
    view.redo();
    EXPECT_EQ(harness.text(), u"oneX\ntwo\nthree");
    EXPECT_EQ(view.layoutManager().temporaryAttributesAtCharacterIndex(U(10)).foregroundColor, red.foregroundColor);
}

TEST(TextViewUndo, AFiveMegabytePasteIsOneUndoableChange)
{
    appkit::Pasteboard::general().setBackend(nullptr);
    std::string big;
    // The loop can pass the limit by one line of at most 33 bytes, so 64 spare bytes avoid another
    // allocation.
    big.reserve(5 * 1024 * 1024 + 64);
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += "value" + std::to_string(i) + " = compute(" + std::to_string(i % 97) + ") # line\n";
    appkit::Pasteboard::general().setString(big);

    TextViewHarness harness(u"before|after");
    appkit::TextView& view = *harness.view;
    // Selects the "|", which the paste replaces: 12 - 1 = 11 units of the old text remain.
    view.setSelectedRange(R(6, 1));
    view.paste();
    const int64_t pastedLength = int64_t(big.size()); // ASCII: one unit per byte
    EXPECT_EQ(view.textStorage().length().value, 11 + pastedLength);
    EXPECT_EQ(view.selectedRange(), R(6 + pastedLength, 0));
    // Removing the selected character and inserting the text count as one step.
    EXPECT_EQ(view.undoManager().undoCount(), 1u);
    // Lines of at most 33 bytes make over 150,000 of them, so even one point a line would pass
    // this bound.
    EXPECT_GT(view.frame().height(), 100000.0) << "the view grows to the text's height without laying it all out";

    view.undo();
    EXPECT_EQ(harness.text(), u"before|after");
    EXPECT_EQ(view.layoutManager().paragraphCount(), 1u);
    view.redo();
    EXPECT_EQ(view.textStorage().length().value, 11 + pastedLength);
    // Compares the first 40 units from offset 6, where the paste begins; in ASCII these are the
    // first 40 bytes.
    EXPECT_EQ(foundation::toUtf8(foundation::substring(view.string(), R(6, 40))), big.substr(0, 40));
}
