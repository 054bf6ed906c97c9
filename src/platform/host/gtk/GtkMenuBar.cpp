/*
 * Turns a list of menu sections into one GMenu model plus application actions, and puts a menu bar
 * built from that model above a window's content. A single static state links the steps:
 * setMenuBar stores the sections and the callback, installMenuActions builds the model and actions
 * from them, and addMenuBarTo does nothing until that model exists. Choosing an item activates an
 * "app." action, which passes the command's own action string to the stored callback.
 * updateMenuBar then brings enabled states and listed submenus up to date, both after a command
 * and when a menu opens.
 */
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkMenuBar.h"

#include <gtk/gtk.h>

#include <sstream>

namespace host::gtk {

namespace {

// A submenu whose commands are listed afresh on every update, and what it lists now.
struct DynamicSubmenu {
    std::function<std::vector<MenuCommand>()> list;
    // Not owned: the parent menu's model holds the reference, so this pointer lasts only as long
    // as that model does.
    GMenu* model = nullptr;
    std::vector<std::pair<std::string, std::string>> shown; // titles and actions
};

// Callbacks are looked up here when an action fires, so replacing one takes effect without
// registering the actions again.
struct MenuState {
    std::vector<MenuSection> sections;
    std::function<void(const std::string&)> perform;
    std::function<bool(const std::string&)> validate;
    GMenu* model = nullptr;
    GtkApplication* application = nullptr;
    // The action name of each command of the bar, with the command's own action.
    std::vector<std::pair<std::string, std::string>> actions;
    std::vector<DynamicSubmenu> submenus;
};

MenuState& state()
{
    static MenuState value;
    return value;
}

// The one parameterised action of the items of dynamic submenus: its target is the command's action.
constexpr const char* kListedItemAction = "listed-item";

std::string actionName(const std::string& action)
{
    // GAction names take letters, digits, "-" and "."; our action names end with ":".
    std::string name;
    // For example, "copy:" becomes "copy-". Actions that differ only in replaced characters end up
    // with the same name.
    for (char c : action)
        name += (g_ascii_isalnum(c) || c == '-' || c == '.') ? c : '-';
    return name;
}

// Splits at whitespace, so "<Control>c <Control>Insert" gives two accelerators and an empty text
// gives none.
std::vector<std::string> accelerators(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        found.push_back(word);
    return found;
}

// A name that is already registered keeps its first handler, and the new `run` is dropped. This
// makes it possible to install again on the same application.
void addAction(GtkApplication* application, const std::string& name, const GVariantType* parameter,
               std::function<void(GVariant*)> run)
{
    if (g_action_map_lookup_action(G_ACTION_MAP(application), name.c_str()))
        return;
    GSimpleAction* action = g_simple_action_new(name.c_str(), parameter);
    // The callback lives on the heap because the signal outlasts this call; the destroy function
    // deletes it when the connection goes away.
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* value, std::function<void(GVariant*)>* call) {
        (*call)(value);
    }), new std::function<void(GVariant*)>(std::move(run)), [](gpointer data, GClosure*) { delete static_cast<std::function<void(GVariant*)>*>(data); },
                          GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
}

void refill(DynamicSubmenu& submenu)
{
    std::vector<std::pair<std::string, std::string>> listed;
    for (const MenuCommand& command : submenu.list())
        listed.emplace_back(command.title, command.action);
    // An unchanged list leaves the model alone, so menus showing it are not rebuilt on each
    // update.
    if (listed == submenu.shown)
        return;
    submenu.shown = std::move(listed);
    g_menu_remove_all(submenu.model);
    for (const auto& [title, action] : submenu.shown) {
        GMenuItem* item = g_menu_item_new(title.c_str(), nullptr);
        // The target carries the action string, so one registered action serves every listed item.
        // The item takes over the new variant's floating reference, so it needs no unref.
        g_menu_item_set_action_and_target_value(item, (std::string("app.") + kListedItemAction).c_str(), g_variant_new_string(action.c_str()));
        g_menu_append_item(submenu.model, item);
        g_object_unref(item);
    }
}

// Keys go to a focused GTK text entry before the application's accelerators, so that Control-C
// and the like edit there; our own views get them after the accelerators.
gboolean entryKeysFirst(GtkWidget* window, GdkEventKey* key, gpointer)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    // Passing the key on here returns TRUE if the entry used it, which ends handling. Otherwise
    // FALSE lets the window go on to its accelerators.
    if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)) && (key->state & GDK_CONTROL_MASK))
        return gtk_window_propagate_key_event(GTK_WINDOW(window), key);
    return FALSE;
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

void setMenuValidator(std::function<bool(const std::string& action)> validate) { state().validate = std::move(validate); }

// Both style bits are required: a titled window of fixed size gets no menu bar.
bool windowTakesMenuBar(const appkit::Window& window)
{
    uint32_t mask = window.styleMask();
    return (mask & appkit::WindowStyleTitled) && (mask & appkit::WindowStyleResizable);
}

void installMenuActions(GtkApplication* application)
{
    // Must be set before the closing updateMenuBar call, which returns at once without an
    // application.
    state().application = application;
    state().actions.clear();
    state().submenus.clear();
    addAction(application, kListedItemAction, G_VARIANT_TYPE_STRING, [](GVariant* value) {
        if (state().perform && value)
            state().perform(g_variant_get_string(value, nullptr));
    });
    GMenu* bar = g_menu_new();
    for (const MenuSection& section : state().sections) {
        GMenu* menu = g_menu_new();
        GMenu* group = g_menu_new();
        for (const MenuCommand& command : section.commands) {
            // An empty title is a separator: it closes the current group as a section and starts
            // another. Titles "A", "", "B" give two sections of one item each.
            if (command.title.empty()) {
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(group));
                g_object_unref(group);
                group = g_menu_new();
                continue;
            }
            if (command.submenu) {
                DynamicSubmenu submenu { command.submenu, g_menu_new(), {} };
                g_menu_append_submenu(group, command.title.c_str(), G_MENU_MODEL(submenu.model));
                g_object_unref(submenu.model); // the bar's model holds it
                // The submenu is still empty here; the updateMenuBar call at the end fills it for
                // the first time.
                state().submenus.push_back(std::move(submenu));
                continue;
            }
            std::string name = actionName(command.action);
            // The action string is captured by copy, because `command` refers into the stored
            // sections, which setMenuBar can replace while the action lives on.
            addAction(application, name, nullptr, [which = command.action](GVariant*) {
                if (state().perform)
                    state().perform(which);
                updateMenuBar();
            });
            state().actions.emplace_back(name, command.action);
            std::string detailed = "app." + name;
            g_menu_append(group, command.title.c_str(), detailed.c_str());
            std::vector<std::string> keys = accelerators(command.accelerator);
            if (!keys.empty()) {
                std::vector<const char*> accels;
                for (const std::string& key : keys)
                    accels.push_back(key.c_str());
                // GTK reads the array up to a null pointer. The strings in `keys` must outlive the
                // call below.
                accels.push_back(nullptr);
                gtk_application_set_accels_for_action(application, detailed.c_str(), accels.data());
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
    updateMenuBar();
}

void updateMenuBar()
{
    GtkApplication* application = state().application;
    if (!application)
        return;
    for (const auto& [name, action] : state().actions) {
        GAction* gaction = g_action_map_lookup_action(G_ACTION_MAP(application), name.c_str());
        // Without a validator every command is enabled.
        if (gaction && G_IS_SIMPLE_ACTION(gaction))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(gaction), !state().validate || state().validate(action));
    }
    for (DynamicSubmenu& submenu : state().submenus)
        refill(submenu);
}

void addMenuBarTo(GtkWidget* gtkWindow)
{
    if (!state().model)
        return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(gtkWindow));
    if (!child)
        return;
    // Removing the child drops the container's reference, so this one keeps it alive until the box
    // holds it.
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(gtkWindow), child);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menuBar = gtk_menu_bar_new_from_model(G_MENU_MODEL(state().model));
    // A menu shows its commands as they apply at the moment it opens.
    GList* items = gtk_container_get_children(GTK_CONTAINER(menuBar));
    for (GList* item = items; item; item = item->next)
        g_signal_connect(item->data, "select", G_CALLBACK(+[](GtkMenuItem*, gpointer) { updateMenuBar(); }), nullptr);
    g_list_free(items);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), child, TRUE, TRUE, 0);
    g_object_unref(child);
    gtk_container_add(GTK_CONTAINER(gtkWindow), box);
}

void letEntriesTakeKeysFirst(GtkWidget* gtkWindow)
{
    // Handlers connected this way run before the window's own key handling, which is where
    // accelerators are tried.
    g_signal_connect(gtkWindow, "key-press-event", G_CALLBACK(entryKeysFirst), nullptr);
}

} // namespace host::gtk
