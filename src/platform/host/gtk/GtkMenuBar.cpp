#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkMenuBar.h"

#include <gtk/gtk.h>

#include <set>

namespace host::gtk {

namespace {

struct MenuState {
    std::vector<MenuSection> sections;
    std::function<void(const std::string&)> perform;
    GMenu* model = nullptr;
    GtkApplication* application = nullptr;
    std::set<std::string> disabled;
};

MenuState& state()
{
    static MenuState value;
    return value;
}

std::string actionName(const std::string& action)
{
    // GAction names take letters, digits, "-" and "."; our action names end with ":".
    std::string name;
    for (char c : action)
        name += (g_ascii_isalnum(c) || c == '-' || c == '.') ? c : '-';
    return name;
}

} // namespace

void setMenuBar(std::vector<MenuSection> sections, std::function<void(const std::string&)> perform)
{
    state().sections = std::move(sections);
    state().perform = std::move(perform);
    if (state().model)
        g_object_unref(state().model);
    state().model = nullptr;
}

void setMenuCommandEnabled(const std::string& action, bool enabled)
{
    if (enabled)
        state().disabled.erase(action);
    else
        state().disabled.insert(action);
    if (!state().application)
        return;
    if (GAction* made = g_action_map_lookup_action(G_ACTION_MAP(state().application), actionName(action).c_str()))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(made), enabled);
}

bool isMenuCommandEnabled(const std::string& action) { return !state().disabled.contains(action); }

bool windowTakesMenuBar(const appkit::Window& window)
{
    uint32_t mask = window.styleMask();
    return (mask & appkit::WindowStyleTitled) && (mask & appkit::WindowStyleResizable);
}

void installMenuActions(GtkApplication* application)
{
    state().application = application;
    GMenu* bar = g_menu_new();
    for (const MenuSection& section : state().sections) {
        GMenu* menu = g_menu_new();
        GMenu* group = g_menu_new();
        for (const MenuCommand& command : section.commands) {
            if (command.title.empty()) {
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(group));
                g_object_unref(group);
                group = g_menu_new();
                continue;
            }
            std::string name = actionName(command.action);
            if (!g_action_map_lookup_action(G_ACTION_MAP(application), name.c_str())) {
                GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
                auto* text = new std::string(command.action);
                g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, std::string* which) {
                    if (state().perform)
                        state().perform(*which);
                }), text, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
                g_simple_action_set_enabled(action, !state().disabled.contains(command.action));
                g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
                g_object_unref(action);
            }
            std::string detailed = "app." + name;
            g_menu_append(group, command.title.c_str(), detailed.c_str());
            if (!command.accelerator.empty()) {
                const char* accels[] = { command.accelerator.c_str(), nullptr };
                gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
            }
        }
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(group));
        g_object_unref(group);
        g_menu_append_submenu(bar, section.title.c_str(), G_MENU_MODEL(menu));
        g_object_unref(menu);
    }
    if (state().model)
        g_object_unref(state().model);
    state().model = bar;
}

void addMenuBarTo(GtkWidget* gtkWindow)
{
    if (!state().model)
        return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(gtkWindow));
    if (!child)
        return;
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(gtkWindow), child);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menuBar = gtk_menu_bar_new_from_model(G_MENU_MODEL(state().model));
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), child, TRUE, TRUE, 0);
    g_object_unref(child);
    gtk_container_add(GTK_CONTAINER(gtkWindow), box);
}

} // namespace host::gtk
