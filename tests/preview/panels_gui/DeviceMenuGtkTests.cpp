// The device menu popped up as a real GTK menu over a window: its categories, submenus and check
// marks, and a choice made in it reaching the project's settings.

#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"
#include "preview/NRDeviceSettingsMenuController.h"
#include "support/GtkDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

using preview::NRDeviceSettingsMenuController;

namespace {

// An upper limit for each wait in the test, not a delay: a wait ends as soon as its condition
// holds.
constexpr dispatch::Seconds kMenuWaitBound { 60.0 };

// Keeps the settings in memory and counts reloads; the other callbacks do nothing, so the test
// sees a choice only through the settings value and the reload count.
struct SettingsClient : preview::NRDeviceSettingsMenuClient {
    app::ProjectSettings settings;
    int reloads = 0;
    app::ProjectSettings& config() override { return settings; }
    void saveConfig() override {}
    void setOrientationEnabled(bool) override {}
    void setOrientationImage(const std::string&) override {}
    void setHandsEnabled(bool) override {}
    void reload() override { ++reloads; }
};

// The menu GTK shows on screen now, or null.
GtkMenu* shownMenu()
{
    // GTK 3 puts a popped-up menu inside a popup window of its own, so the menu is found as the
    // single child of a toplevel rather than under the window that holds the button.
    GtkMenu* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* each = toplevels; each && !found; each = each->next) {
        GtkWidget* child = GTK_IS_BIN(each->data) ? gtk_bin_get_child(GTK_BIN(each->data)) : nullptr;
        // A menu that has been closed can still sit in its toplevel, so existing is not enough;
        // being mapped is what tells a menu on screen from a hidden one, and the wait for closing
        // relies on it.
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            found = GTK_MENU(child);
    }
    // Frees only the list nodes. The widgets belong to GTK, so the pointer found above stays
    // usable.
    g_list_free(toplevels);
    return found;
}

// Looks at the direct children only, so an item inside a category has to be sought in that
// category's submenu. The first exact match wins, and null means there is none. The label is
// tested for null first because comparing a std::string with a null pointer is undefined.
GtkMenuItem* itemLabelled(GtkWidget* menu, const std::string& label)
{
    GtkMenuItem* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* each = children; each && !found; each = each->next)
        if (GTK_IS_MENU_ITEM(each->data) && gtk_menu_item_get_label(GTK_MENU_ITEM(each->data)) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(each->data)))
            found = GTK_MENU_ITEM(each->data);
    g_list_free(children);
    return found;
}

// The GTK type check is false for null and for plain items, so both read as unchecked and never
// reach the cast.
bool isChecked(GtkMenuItem* item) { return GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)); }

} // namespace

TEST(DeviceMenuOnGtk, TheMenuShowsTheCatalogueWithItsMarksAndAChoiceIsStored)
{
    if (!testsupport::installGtkHost())
        GTEST_SKIP() << "no X display";

    auto client = std::make_shared<SettingsClient>();
    // Set before the controller is made, so the marks expected further down come from a stored
    // value and not from a choice made in the menu.
    client->settings.setValue(app::DeviceType, "apple-iphone-6s-gold");
    auto menu = std::make_shared<NRDeviceSettingsMenuController>(client);

    appkit::Window window(graphics::Rect { 100, 100, 400, 300 }, appkit::WindowStyleTitled);
    auto button = std::make_shared<appkit::View>(graphics::Rect { 20, 240, 40, 40 });
    window.contentView()->addSubview(button);
    window.makeKeyAndOrderFront();
    // The menu is placed relative to a view in this window, so the window has to be on screen
    // before the menu is popped up.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(window); }, kMenuWaitBound));

    ASSERT_TRUE(appkit::popUpMenuPositioningItem(menu->deviceMenu(), 0, { 0, 0 }, *button));
    ASSERT_TRUE(dispatch::runMainLoopUntil([] { return shownMenu() != nullptr; }, kMenuWaitBound));
    GtkMenu* gtkMenu = shownMenu();

    GList* items = gtk_container_get_children(GTK_CONTAINER(gtkMenu));
    EXPECT_EQ(int(g_list_length(items)), menu->deviceMenu()->numberOfItems());
    g_list_free(items);

    GtkMenuItem* phone = itemLabelled(GTK_WIDGET(gtkMenu), "Apple iPhone 6s");
    ASSERT_NE(phone, nullptr);
    // The mark shows at two levels: on the category that holds the current device and on the
    // device inside its submenu.
    EXPECT_TRUE(isChecked(phone));
    GtkWidget* phones = gtk_menu_item_get_submenu(phone);
    ASSERT_NE(phones, nullptr);
    EXPECT_TRUE(isChecked(itemLabelled(phones, "iPhone 6s Gold")));
    EXPECT_FALSE(isChecked(itemLabelled(phones, "iPhone 6s Silver")));
    GtkMenuItem* nexus = itemLabelled(GTK_WIDGET(gtkMenu), "Google Nexus 5X");
    ASSERT_NE(nexus, nullptr);
    // This entry has no submenu, so it stands in the top level as a plain entry beside the
    // categories.
    EXPECT_EQ(gtk_menu_item_get_submenu(nexus), nullptr);
    EXPECT_FALSE(isChecked(nexus));

    GtkMenuItem* pads = itemLabelled(GTK_WIDGET(gtkMenu), "Apple iPad Pro");
    ASSERT_NE(pads, nullptr);
    GtkMenuItem* silver = itemLabelled(gtk_menu_item_get_submenu(pads), "iPad Pro Silver");
    ASSERT_NE(silver, nullptr);
    // Activating an item only emits its signal; unlike a click it does not close the menu, which
    // is why the shell is deactivated separately.
    gtk_menu_item_activate(silver);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtkMenu));

    // No main loop runs between the activation and these checks, so the choice must have reached
    // the settings, with exactly one reload, by the time the calls above return.
    EXPECT_EQ(client->settings.deviceType(), "apple-ipad-pro-silver");
    EXPECT_EQ(client->reloads, 1);
    EXPECT_EQ(menu->deviceCategory(), "Apple iPad Pro");
    // The GTK menu goes once it has closed; the device menu itself stays for the next time.
    EXPECT_TRUE(dispatch::runMainLoopUntil([] { return shownMenu() == nullptr; }, kMenuWaitBound));
    // Read from the device menu and not from GTK, whose menu is gone by now: the mark has moved to
    // the category of the new choice.
    EXPECT_EQ(menu->deviceMenu()->itemWithTitle("Apple iPad Pro")->state(), 1);
}
