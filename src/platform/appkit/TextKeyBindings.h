#pragma once
// The standard key bindings of a multi-line text view: which editing command a key press asks
// for ("insertNewline:", "moveWordLeftAndModifySelection:", "undo:" …), or none when the key
// types its characters (or does nothing). Control stands in for Command, as the hosts map it.
//
//   arrows                  move by character and line; with Shift, extend the selection
//   Alternate + arrows      move by word (left and right) or paragraph (up and down)
//   Command + arrows        move to the line's ends (left and right) or the document's (up and down)
//   Home / End              the line's ends; with Command, the document's
//   Backspace / Delete      delete backward / forward; with Alternate, a word
//   Command + A C X V Z     select all, copy, cut, paste, undo; Command + Shift + Z redoes

#include "platform/appkit/Responder.h"

#include <optional>

namespace appkit {

// The command of a key press; an empty selector for a Command combination the text view does not
// know (it goes up the responder chain, to menus); none when the key types its characters.
std::optional<Selector> textCommandForKeyEvent(const Event& event);

} // namespace appkit
