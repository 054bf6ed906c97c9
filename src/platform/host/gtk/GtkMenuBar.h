#pragma once
// The menu bar's GActions and menu model, made once the GtkApplication exists, and its widget in
// each project window.

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace host::gtk {

void installMenuActions(GtkApplication* application);
// Puts the menu bar above the window's content.
void addMenuBarTo(GtkWidget* gtkWindow);
// Control keys reach a focused GTK text entry of the window before the menu accelerators.
void letEntriesTakeKeysFirst(GtkWidget* gtkWindow);

} // namespace host::gtk
