#pragma once
// What the code text view does with typed text, a Return, a Tab and a Backspace, decided over the
// text and the selection alone. Each function answers a plan; the view carries it out through its
// ordinary edit path (so every change is one undoable, announced edit) and sets the selection.
//
// Offsets are UTF-16 units. "White space" is the platform's set: space separators and the tab,
// never a line terminator.

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UString.h"

#include <optional>
#include <vector>

namespace editor {

struct AutoClosingPair {
    foundation::UString opening;
    foundation::UString closing;
    // A quote pair opens and closes with the same character.
    bool isQuote() const { return opening == closing; }
};

// The text view's settings that the typing aids read, with the view's defaults.
struct TypingAidSettings {
    bool autoCloseCharactersEnabled = true;
    // "{" "}", "(" ")", "[" "]", "'" "'" and the double quote with itself, in this order.
    std::vector<AutoClosingPair> autoClosingCharacters = defaultAutoClosingCharacters();
    bool indentNewLinesAutomatically = false;
    bool indentBracesAutomatically = false;
    bool indentWithSpaces = false;
    bool usesTabStops = false;
    int64_t spacesPerTab = 0;
    foundation::CharacterSet variableCharacters;
    // The line-comment marker of comment toggling.
    foundation::UString commentString = u"#";

    TypingAidSettings();
    static std::vector<AutoClosingPair> defaultAutoClosingCharacters();
};

struct TypedTextPlan {
    enum class Kind {
        // Insert the typed text over the selection as typed (with the typing attributes).
        InsertTyped,
        // Insert the typed text over the selection with the view's default attributes.
        InsertPlainly,
        // Change nothing; only move the selection.
        StepOver,
        // Replace `range` by `replacement` (default attributes), in one edit.
        Replace,
    };
    Kind kind = Kind::InsertPlainly;
    foundation::Range range;
    foundation::UString replacement;
    // The selection afterwards, for StepOver and Replace.
    foundation::Range selection;
};

// Typed text (`insertText:`): wrapping a selection in a pair, re-indenting a typed "}", closing
// brackets and quotes, stepping over a closing character, or a plain insertion.
TypedTextPlan planTypedText(foundation::UStringView text, foundation::Range selection, foundation::UStringView typed,
                            const TypingAidSettings& settings);

// Backspace over the opening character of an empty pair: the range (opening and closing) to
// delete instead of the one requested, or none when the requested deletion stands.
std::optional<foundation::Range> emptyPairDeletion(foundation::UStringView text, foundation::Range range,
                                                   foundation::UStringView replacement, const TypingAidSettings& settings);

// The leading white space of the line holding `location`.
foundation::UString indentationOfLine(foundation::UStringView text, foundation::Utf16Offset location);

// What a Tab inserts at a caret (an empty selection): a tab character, or with `indentWithSpaces`
// `spacesPerTab` spaces, padded only to the next tab stop when `usesTabStops` is on.
foundation::UString tabInsertion(foundation::UStringView text, foundation::Utf16Offset caret, const TypingAidSettings& settings);

struct NewlinePlan {
    // Inserted at the caret, which then stands after it: the new line's indentation.
    foundation::UString beforeCaret;
    // Inserted after that, the caret staying where it is: a line break and the indentation of a
    // "}" that followed the caret, so it stands on its own line one level out.
    foundation::UString afterCaret;
};

// Return (`insertNewline:`), planned after the line terminator went in at `caret` − 1 … `caret`:
// the previous line's indentation, one level more after a line ending in "->" or "=" (each also
// with one trailing space), and the brace layout after a line ending in "{".
NewlinePlan planNewline(foundation::UStringView text, foundation::Utf16Offset caret, const TypingAidSettings& settings);

} // namespace editor
