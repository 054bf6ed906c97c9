/*
 * Turns an appkit menu into a tree of GTK menu widgets, pops it up over a view and sends the
 * choice back to the appkit menu it came from. installMenuPopUp registers presentMenu as the
 * presenter; presentMenu builds the tree through buildMenu, ties the appkit menu's lifetime to it
 * and opens it at a place worked out from the view's coordinates. A fresh tree is built for each
 * pop-up, so titles, marks and enabled states are those of that moment.
 */
#include "platform/host/gtk/GtkMenuPopUp.h"

#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/host/gtk/GtkHost.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace host::gtk {

namespace {

// The GTK menu of one appkit menu. Each GTK item knows its appkit menu and index; the appkit
// menus stay alive through the root menu, which the GTK menu holds while it exists.
GtkWidget* buildMenu(appkit::Menu& menu)
{
    GtkWidget* gtkMenu = gtk_menu_new();
    // Decided for each menu level by itself: a submenu with an item that is on shows radio marks
    // while its parent can stay plain.
    const bool choice = isChoiceMenu(menu);
    for (int index = 0; index < menu.numberOfItems(); ++index) {
        appkit::MenuItem* item = menu.itemAtIndex(index);
        GtkWidget* widget = makeMenuItemWidget(*item, choice);
        if (!item->isSeparatorItem()) {
            if (appkit::Menu* submenu = item->submenu()) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(*submenu));
            } else {
                // The index is the one at build time, so the appkit menu must keep its items in
                // the same order while the GTK menu is open.
                g_object_set_data(G_OBJECT(widget), "appkit-menu", &menu);
                g_object_set_data(G_OBJECT(widget), "appkit-index", GINT_TO_POINTER(index));
                g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer) {
                    auto* owner = static_cast<appkit::Menu*>(g_object_get_data(G_OBJECT(chosen), "appkit-menu"));
                    owner->performActionForItemAtIndex(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "appkit-index")));
                }), nullptr);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), widget);
    }
    return gtkMenu;
}

void presentMenu(std::shared_ptr<appkit::Menu> menu, int positionedItem, graphics::Point location, appkit::View& view)
{
    GtkWidget* gtkMenu = buildMenu(*menu);
    // The tree must be built before this line, since the move leaves `menu` empty. GTK runs the
    // deleter when the menu object goes away, which drops the shared ownership.
    g_object_set_data_full(G_OBJECT(gtkMenu), "appkit-root-menu", new std::shared_ptr<appkit::Menu>(std::move(menu)),
                           [](gpointer data) { delete static_cast<std::shared_ptr<appkit::Menu>*>(data); });
    gtk_widget_show_all(gtkMenu);
    g_signal_connect(gtkMenu, "deactivate", G_CALLBACK(+[](GtkWidget* widget) {
        // Destroyed after the item's activation, which GTK delivers after "deactivate".
        g_idle_add([](gpointer data) { gtk_widget_destroy(GTK_WIDGET(data)); return G_SOURCE_REMOVE; }, widget);
    }), nullptr);

    appkit::Window* window = view.window();
    GtkWidget* gtkWindow = window ? gtkWindowFor(*window) : nullptr;
    GdkWindow* gdkWindow = gtkWindow ? gtk_widget_get_window(gtkWindow) : nullptr;
    // With no realised GTK window there is nothing to anchor to, so the menu opens at the pointer,
    // and the location and positioned item are not used.
    if (!gdkWindow) {
        gtk_menu_popup_at_pointer(GTK_MENU(gtkMenu), nullptr);
        return;
    }
    // The positioned item's top goes to the location: the menu opens that far above it.
    double itemOffset = 0;
    // Adds up the heights of the items above the positioned one: for index 2 and rows of 24 the
    // offset is 48. An index of zero or less leaves it at 0.
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtkMenu));
    int index = 0;
    for (GList* child = children; child && index < positionedItem; child = child->next, ++index) {
        int height = 0;
        gtk_widget_get_preferred_height(GTK_WIDGET(child->data), nullptr, &height);
        itemOffset += height;
    }
    g_list_free(children);
    const graphics::Point inWindow = view.convertPointToView(location, nullptr);
    // Flips the bottom-left origin to GTK's top-left. In a window 600 high, y = 500 is 100 from
    // the top; with an offset of 48 the menu opens at 52. A negative result is held at 0.
    const double fromTop = window->frame().height() - inWindow.y;
    GdkRectangle anchor { int(inWindow.x), int(std::max(0.0, fromTop - itemOffset)), 1, 1 };
    gtk_menu_popup_at_rect(GTK_MENU(gtkMenu), gdkWindow, &anchor, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

} // namespace

bool isChoiceMenu(const appkit::Menu& menu)
{
    for (const auto& item : menu.items()) {
        if (!item->isSeparatorItem() && item->state() == 1)
            return true;
    }
    return false;
}

GtkWidget* makeMenuItemWidget(appkit::MenuItem& item, bool choice)
{
    if (item.isSeparatorItem())
        return gtk_separator_menu_item_new();
    GtkWidget* widget;
    if (choice) {
        widget = gtk_check_menu_item_new_with_label(item.title().c_str());
        // Only the look is that of a radio button: the items form no GTK radio group, so the marks
        // come from the appkit states alone.
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), TRUE);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.state() == 1);
    } else {
        widget = gtk_menu_item_new_with_label(item.title().c_str());
    }
    gtk_widget_set_sensitive(widget, item.isEnabled());
    return widget;
}

void installMenuPopUp() { appkit::setMenuPopUpPresenter(presentMenu); }

} // namespace host::gtk
