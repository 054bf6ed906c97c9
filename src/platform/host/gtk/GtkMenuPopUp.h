#pragma once
// Menus popped up over views (`appkit::popUpMenuPositioningItem`) shown as GTK menus, submenus
// and check marks included. Installed by `host::gtk::install`.

#include <gtk/gtk.h>

namespace appkit {
class MenuItem;
}

namespace host::gtk {

void installMenuPopUp();

// The GTK item shown for `item`: a separator, or a check item with its title, its mark and whether
// it is enabled. The mark is set here, before the caller connects "activate": GTK activates an
// item whose mark it changes.
GtkWidget* makeMenuItemWidget(appkit::MenuItem& item);

} // namespace host::gtk
