/*
 * Keeps one set of window callbacks for the whole process; setting it replaces both callbacks at
 * once, and an empty callback is skipped when its moment comes.
 */
#include "platform/host/gtk/GtkWindowHooks.h"

namespace host::gtk {

namespace {
WindowHooks& hooks()
{
    static WindowHooks value;
    return value;
}
} // namespace

void setWindowHooks(WindowHooks value) { hooks() = std::move(value); }

void notifyWindowCreated(appkit::Window& window, GtkWidget* gtkWindow)
{
    if (hooks().created)
        hooks().created(window, gtkWindow);
}

void notifyWindowWillShow(appkit::Window& window, GtkWidget* gtkWindow)
{
    if (hooks().willShow)
        hooks().willShow(window, gtkWindow);
}

} // namespace host::gtk
