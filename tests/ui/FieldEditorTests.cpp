/*
 * Checks the text editing model without a window or a view: commands and insertions go straight
 * into a FieldEditor, and its string and selection are read back. Key events are tested apart from
 * that, through a static function that only translates an event into a command, into text to
 * insert, or into neither. Positions count UTF-16 units throughout, so a character outside the
 * basic plane takes two.
 */
#include "platform/appkit/FieldEditor.h"

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace appkit;
using foundation::Range;
using foundation::Utf16Offset;


// Each case: the text and selection before, one command, the text and selection after.
TEST(FieldEditor, EditingCommandsKeepCharactersWhole)
{
    // A range is a start and a length, so R(3, 0) is a caret after the third unit and R(1, 2)
    // selects two units.
    struct Case { std::u16string text; Range selection; Selector command; std::u16string after; Range selectionAfter; };
    const Case cases[] = {
        { u"abc", R(3, 0), "deleteBackward:", u"ab", R(2, 0) },
        { u"abc", R(0, 0), "deleteBackward:", u"abc", R(0, 0) },
        { u"abc", R(1, 0), "deleteForward:", u"ac", R(1, 0) },
        { u"abc", R(3, 0), "deleteForward:", u"abc", R(3, 0) },
        { u"abcd", R(1, 2), "deleteBackward:", u"ad", R(1, 0) },
        { u"a\U0001F600", R(3, 0), "deleteBackward:", u"a", R(1, 0) },   // both halves of the pair go
        { u"\U0001F600b", R(0, 0), "deleteForward:", u"b", R(0, 0) },
        { u"a\U0001F600b", R(3, 0), "moveLeft:", u"a\U0001F600b", R(1, 0) },
        { u"a\U0001F600b", R(1, 0), "moveRight:", u"a\U0001F600b", R(3, 0) },
        { u"abc", R(1, 1), "moveLeft:", u"abc", R(1, 0) },                // a selection collapses to its start
        { u"abc", R(1, 1), "moveRight:", u"abc", R(2, 0) },
        { u"abc", R(1, 0), "moveRightAndModifySelection:", u"abc", R(1, 1) },
        { u"abc", R(2, 0), "moveLeftAndModifySelection:", u"abc", R(1, 1) },
        { u"abc", R(2, 0), "moveToBeginningOfLine:", u"abc", R(0, 0) },
        { u"abc", R(0, 0), "moveToEndOfLine:", u"abc", R(3, 0) },
        { u"abc", R(1, 0), "selectAll:", u"abc", R(0, 3) },
    };
    for (const Case& c : cases) {
        // A fresh editor keeps cases independent. The string must be set before the selection,
        // which is clipped to the text present at that moment.
        FieldEditor editor;
        editor.setString(c.text);
        editor.setSelectedRange(c.selection);
        // True means that the command is known, not that it changed anything: deleting backward at
        // position 0 also returns true.
        ASSERT_TRUE(editor.performEditingCommand(c.command)) << c.command;
        EXPECT_EQ(editor.string(), c.after) << c.command;
        EXPECT_EQ(editor.selectedRange(), c.selectionAfter) << c.command;
    }
    FieldEditor editor;
    EXPECT_FALSE(editor.performEditingCommand("transpose:"));
}

TEST(FieldEditor, SelectionsOutsideTheTextAreClipped)
{
    FieldEditor editor;
    editor.setString(u"abc");
    editor.setSelectedRange(R(2, 50));
    EXPECT_EQ(editor.selectedRange(), R(2, 1));
    // A start that is not found lies past the end, so it becomes a caret at the end.
    editor.setSelectedRange(R(foundation::kNotFound.value, 1));
    EXPECT_EQ(editor.selectedRange(), R(3, 0));
    // Shortening the text pulls the caret from 3 back to 1, where the next insertion goes.
    editor.setString(u"a");
    EXPECT_EQ(editor.selectedRange(), R(1, 0));
    editor.insertUtf8("é");
    EXPECT_EQ(editor.string(), u"aé");
}

TEST(FieldEditor, KeysBecomeCommandsOrText)
{
    auto interpret = [](uint16_t keyCode, std::string characters, uint32_t modifiers = 0) {
        Event event;
        event.type = EventType::KeyDown;
        event.keyCode = keyCode;
        event.characters = std::move(characters);
        event.modifierFlags = modifiers;
        return FieldEditor::interpretKeyEvent(event);
    };
    auto command = [](const FieldEditor::Interpretation& i) {
        auto* c = std::get_if<FieldEditor::Command>(&i);
        // The dash stands for any result that is not a command, so a mismatch shows up as a plain
        // string difference.
        return c ? c->selector : std::string("-");
    };
    EXPECT_EQ(command(interpret(KeyCode::Return, "\r")), "insertNewline:");
    EXPECT_EQ(command(interpret(KeyCode::Return, "\r", AlternateKeyMask)), "insertNewlineIgnoringFieldEditor:");
    EXPECT_EQ(command(interpret(KeyCode::Tab, "\t", ShiftKeyMask)), "insertBacktab:");
    EXPECT_EQ(command(interpret(KeyCode::Other, "v", CommandKeyMask)), "paste:");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(interpret(KeyCode::Other, "q", CommandKeyMask)));
    // A control character is not text and must not be inserted.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(interpret(KeyCode::Other, "\x01")));
    // The result needs a name because the pointer taken from it below points into it.
    FieldEditor::Interpretation typed = interpret(KeyCode::Other, "ß");
    auto* text = std::get_if<FieldEditor::Insertion>(&typed);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->utf8, "ß");
}
