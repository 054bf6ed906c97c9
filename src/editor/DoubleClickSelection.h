#pragma once
// What a double-click on a word selects in code: a bracket selects through its partner, and a
// name inside a dotted chain ("a.b.c") or beside a colon selects only that name.
//
// The view decides when these rules apply (a left-button double-click selecting by words, not at
// the end of the text) and supplies the text system's own answers: the clicked character and the
// word around it.

#include "platform/foundation/UString.h"

namespace editor {

struct DoubleClickSelection {
    foundation::Range range;
    // No partner was found for a clicked bracket: the view beeps, and `range` is the bracket alone.
    bool beep = false;
    bool operator==(const DoubleClickSelection&) const = default;
};

// `clickedCharacter` is the character range under the click, `wordRange` the word range the text
// system proposes for it.
DoubleClickSelection selectionRangeForDoubleClick(foundation::UStringView text, foundation::Range clickedCharacter,
                                                  foundation::Range wordRange);

// True for the ">" of "->" and "=>": an arrow's head, not a closing angle bracket.
bool isArrowHead(foundation::UStringView text, foundation::Utf16Offset location);

} // namespace editor
