#pragma once
// The editor's right-click menu: the Edit menu's commands that act on the text (Undo, Redo, Cut,
// Copy, Paste, Delete, Select All, Toggle Comment, Shift Left, Shift Right), in the menu bar's
// order. Each item targets the text view and is enabled only when its action applies there.

#include "platform/appkit/Menu.h"

#include <memory>

namespace editor {

class QKCodeTextView;

std::shared_ptr<appkit::Menu> makeEditorContextMenu(QKCodeTextView& textView);

} // namespace editor
