#pragma once
// Menus popped up over views (`appkit::popUpMenuPositioningItem`) shown as GTK menus, submenus
// and check marks included. Installed by `host::gtk::install`.

namespace host::gtk {

void installMenuPopUp();

} // namespace host::gtk
