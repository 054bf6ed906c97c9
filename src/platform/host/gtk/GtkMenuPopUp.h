#pragma once
// Menus popped up over views (`appkit::popUpMenuPositioningItem`) shown as GTK menus, submenus
// and check marks included. Installed by `host::gtk::install`.

#include <gtk/gtk.h>

namespace appkit {
class Menu;
class MenuItem;
}

namespace host::gtk {

void installMenuPopUp();

// Whether the menu offers a choice among states (a device, a scale, a delay): one of its items is
// on. Its items then show radio marks; a menu of plain actions shows none.
bool isChoiceMenu(const appkit::Menu& menu);

// The GTK item shown for `item`: a separator, or an item with its title and whether it is
// enabled; in a choice menu a radio item with its mark. The mark is set here, before the caller
// connects "activate": GTK activates an item whose mark it changes.
GtkWidget* makeMenuItemWidget(appkit::MenuItem& item, bool choice);

} // namespace host::gtk
