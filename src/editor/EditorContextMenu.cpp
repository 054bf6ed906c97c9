/*
 * Builds a new menu from a fixed table of titles and action names, whose order is the order on
 * screen. Each command goes straight to the given text view, which also decides whether it is
 * enabled.
 */
#include "editor/EditorContextMenu.h"

#include "editor/QKCodeTextView.h"

namespace editor {

std::shared_ptr<appkit::Menu> makeEditorContextMenu(QKCodeTextView& textView)
{
    struct Entry {
        const char* title; // null: a separator
        const char* action;
    };
    static constexpr Entry entries[] = {
        { "Undo", "undo:" },
        { "Redo", "redo:" },
        { nullptr, nullptr },
        { "Cut", "cut:" },
        { "Copy", "copy:" },
        { "Paste", "paste:" },
        { "Delete", "delete:" },
        { nullptr, nullptr },
        { "Select All", "selectAll:" },
        { nullptr, nullptr },
        { "Toggle Comment", "commentSelection:" },
        { "Shift Left", "shiftLeft:" },
        { "Shift Right", "shiftRight:" },
    };
    auto menu = std::make_shared<appkit::Menu>();
    for (const Entry& entry : entries) {
        // The separator test comes first because a separator's action is null as well.
        if (!entry.title) {
            menu->addItem(appkit::MenuItem::separatorItem());
            continue;
        }
        appkit::MenuItem* item = menu->addItem(entry.title, entry.action, "");
        item->setTarget(&textView);
        // The state is worked out while the menu is built; validateAction is asked only about
        // actions the view responds to.
        item->setEnabled(textView.respondsToAction(entry.action) && textView.validateAction(entry.action));
    }
    return menu;
}

} // namespace editor
