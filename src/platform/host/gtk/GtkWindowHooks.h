#pragma once
// Points where code outside the window backend takes part in a GTK window's life: the
// application host adds every window to the running GtkApplication, gives project windows the
// menu bar, attaches sheets and alerts to their parent, and follows the focus.

#include "platform/appkit/Window.h"

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace host::gtk {

struct WindowHooks {
    // The GTK window of `window` was made (its content not shown yet).
    std::function<void(appkit::Window& window, GtkWidget* gtkWindow)> created;
    // The GTK window is about to be shown.
    std::function<void(appkit::Window& window, GtkWidget* gtkWindow)> willShow;
};

void setWindowHooks(WindowHooks hooks);
void notifyWindowCreated(appkit::Window& window, GtkWidget* gtkWindow);
void notifyWindowWillShow(appkit::Window& window, GtkWidget* gtkWindow);

} // namespace host::gtk
