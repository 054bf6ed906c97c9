#pragma once
// The standard key bindings of a multi-line text view, as GTK's text views have them: which
// editing command a key press asks for ("insertNewline:", "moveWordLeftAndModifySelection:",
// "undo:" …), or none when the key types its characters (or does nothing). The hosts report the
// Control key as the Command flag.
//
//   arrows                  move by character and line; with Shift, extend the selection
//   Control + arrows        move by word (left and right) or paragraph (up and down); Alternate
//                           moves by word and paragraph too
//   Home / End              the line's ends; with Control, the document's
//   Page Up / Page Down     move the caret by a page, scrolling as far
//   Backspace / Delete      delete backward / forward; with Control (or Alternate), a word
//   Shift + Tab             "insertBacktab:"
//   Control + A C X V Z     select all, copy, cut, paste, undo; Control + Shift + Z redoes

#include "platform/appkit/Responder.h"

#include <optional>

namespace appkit {

// The command of a key press; an empty selector for a Command combination the text view does not
// know (it goes up the responder chain, to menus); none when the key types its characters.
std::optional<Selector> textCommandForKeyEvent(const Event& event);

} // namespace appkit
