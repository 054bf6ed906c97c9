#pragma once
// The line commands of the code text view over several selected ranges: shift right, shift left
// and comment toggling. Each answers one replacement (the span from the first changed unit to the
// last), so the command is one undoable edit, and the selections to set afterwards.
//
// Ranges are handled in order, each seeing the text as the ranges before it left it. A range
// touches the lines from the one holding its location to the one holding its last unit; a range
// ending exactly at a line start does not touch that line, and every range touches at least one.

#include "editor/TypingAids.h"

namespace editor {

struct LineEditPlan {
    // The span of the text before the command that changes, and its new text.
    foundation::Range replaced;
    foundation::UString replacement;
    // The selections afterwards, in the new text; empty to leave the selection as the edit
    // leaves it.
    std::vector<foundation::Range> selections;
    // The command could do nothing it was asked to: the view beeps.
    bool beep = false;

    bool changesText() const { return replaced.length.value > 0 || !replacement.empty(); }
};

// One indent unit (a tab, or the spaces a Tab would insert at the first range's location) at the
// start of every touched line. Nothing for an empty text.
LineEditPlan planShiftRight(foundation::UStringView text, const std::vector<foundation::Range>& selections,
                            const TypingAidSettings& settings);
// One level of leading blanks off every touched line: one blank, or with tab stops and spaces the
// spaces back to the previous tab stop (a tab ends the removal). Beeps when nothing was removed.
LineEditPlan planShiftLeft(foundation::UStringView text, const std::vector<foundation::Range>& selections,
                           const TypingAidSettings& settings);
// Comments every touched line ("# " at its very start) or uncomments them (the marker, and one
// space after it, behind the leading blanks), as the first touched line of each range decides.
// Beeps, changing nothing, for an empty marker or a text shorter than it.
LineEditPlan planCommentSelection(foundation::UStringView text, const std::vector<foundation::Range>& selections,
                                  const TypingAidSettings& settings);

} // namespace editor
