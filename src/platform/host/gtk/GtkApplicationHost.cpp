#include "platform/host/gtk/GtkApplicationHost.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkMenuBar.h"
#include "platform/host/gtk/GtkWindowHooks.h"

#include <gtk/gtk.h>

#include <set>

namespace host::gtk {

namespace {

struct HostState {
    GtkApplication* application = nullptr;
    ApplicationCallbacks callbacks;
    bool launched = false;
    bool active = false;
    bool terminated = false;
    bool quitting = false;
    guint activationCheck = 0;
    std::set<GtkWidget*> windows;
};

HostState& host()
{
    static HostState value;
    return value;
}

bool anyWindowHasFocus()
{
    for (GtkWidget* window : host().windows) {
        if (gtk_window_is_active(GTK_WINDOW(window)))
            return true;
    }
    return false;
}

// Focus moving between two of our windows passes through a moment when neither has it: the
// application's activation changes only once the focus has settled.
void scheduleActivationCheck()
{
    if (host().activationCheck)
        g_source_remove(host().activationCheck);
    host().activationCheck = g_timeout_add(guint(kActivationDebounce.count()), [](gpointer) -> gboolean {
        host().activationCheck = 0;
        bool active = anyWindowHasFocus();
        if (active != host().active) {
            host().active = active;
            auto& callbacks = host().callbacks;
            if (active && callbacks.didBecomeActive)
                callbacks.didBecomeActive();
            else if (!active && callbacks.willResignActive)
                callbacks.willResignActive();
        }
        return G_SOURCE_REMOVE;
    }, nullptr);
}

void windowCreated(appkit::Window& window, GtkWidget* gtkWindow)
{
    if (!host().application)
        return;
    gtk_application_add_window(host().application, GTK_WINDOW(gtkWindow));
    // The application's accelerators (Control-Q, Control-W) reach a window only through its
    // action muxer, which GTK makes only for windows with a menu bar or actions of their own:
    // making one lets every window of the application take them (the welcome and about windows).
    gtk_widget_insert_action_group(gtkWindow, "window", nullptr);
    host().windows.insert(gtkWindow);
    g_signal_connect(gtkWindow, "notify::is-active", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { scheduleActivationCheck(); }), nullptr);
    g_signal_connect(gtkWindow, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        host().windows.erase(widget);
        scheduleActivationCheck();
    }), nullptr);
    letEntriesTakeKeysFirst(gtkWindow);
    if (windowTakesMenuBar(window))
        addMenuBarTo(gtkWindow);
}

// A sheet, or an alert run modally over a project window, is attached to its parent: kept above
// it, modal to it, and destroyed with it.
void windowWillShow(appkit::Window& window, GtkWidget* gtkWindow)
{
    appkit::Window* parent = window.sheetParent();
    if (!parent && appkit::Application::shared().modalWindow() == &window) {
        parent = appkit::Application::shared().mainWindow();
        if (!parent || parent == &window)
            parent = appkit::Application::shared().keyWindow();
    }
    GtkWidget* parentWidget = parent && parent != &window ? gtkWindowFor(*parent) : nullptr;
    gtk_window_set_transient_for(GTK_WINDOW(gtkWindow), parentWidget ? GTK_WINDOW(parentWidget) : nullptr);
    gtk_window_set_modal(GTK_WINDOW(gtkWindow), parentWidget != nullptr);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(gtkWindow), parentWidget != nullptr);
    if (parentWidget)
        gtk_window_set_position(GTK_WINDOW(gtkWindow), GTK_WIN_POS_CENTER_ON_PARENT);
}

void onStartup(GApplication* application, gpointer)
{
    if (!g_application_get_dbus_connection(application))
        g_warning("No session bus: this instance will not receive later launches' projects");
    install();
    installFileChooser();
    installWindowHooks();
    installMenuActions(host().application);
    // Closing every window does not end the application: the Quit command does.
    g_application_hold(G_APPLICATION(host().application));
}

void finishLaunching()
{
    if (host().launched)
        return;
    host().launched = true;
    if (host().callbacks.willFinishLaunching)
        host().callbacks.willFinishLaunching();
    if (host().callbacks.didFinishLaunching)
        host().callbacks.didFinishLaunching();
}

void onActivate(GApplication*, gpointer)
{
    finishLaunching();
    if (host().callbacks.activate)
        host().callbacks.activate();
}

void onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer)
{
    finishLaunching();
    std::vector<std::string> paths;
    std::vector<std::string> uris;
    for (gint i = 0; i < count; ++i) {
        gchar* scheme = g_file_get_uri_scheme(files[i]);
        bool local = scheme && g_strcmp0(scheme, "file") == 0;
        g_free(scheme);
        if (local) {
            if (gchar* path = g_file_get_path(files[i])) {
                paths.emplace_back(path);
                g_free(path);
            }
        } else if (gchar* uri = g_file_get_uri(files[i])) {
            uris.emplace_back(uri);
            g_free(uri);
        }
    }
    if (host().callbacks.open)
        host().callbacks.open(paths, uris);
}

void onShutdown(GApplication*, gpointer)
{
    if (host().terminated)
        return;
    host().terminated = true;
    if (host().activationCheck) {
        g_source_remove(host().activationCheck);
        host().activationCheck = 0;
    }
    if (host().launched && host().callbacks.willTerminate)
        host().callbacks.willTerminate();
}

} // namespace

void installWindowHooks() { setWindowHooks({ windowCreated, windowWillShow }); }

int runApplication(const std::string& applicationId, int argc, char** argv, ApplicationCallbacks callbacks)
{
    host().callbacks = std::move(callbacks);
    // One instance per session needs the session bus. The application reaches it as it registers,
    // once: without one (where none runs, the attempt to start one fails and costs a child process
    // that looks for "dbus-launch"), it runs on its own, and says so as it starts up.
    host().application = gtk_application_new(applicationId.c_str(), G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(host().application, "startup", G_CALLBACK(onStartup), nullptr);
    g_signal_connect(host().application, "activate", G_CALLBACK(onActivate), nullptr);
    g_signal_connect(host().application, "open", G_CALLBACK(onOpen), nullptr);
    g_signal_connect(host().application, "shutdown", G_CALLBACK(onShutdown), nullptr);
    // Registered with the session manager, where one runs, to learn when the session ends.
    g_object_set(host().application, "register-session", TRUE, nullptr);
    g_signal_connect(host().application, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer) {
        if (host().callbacks.sessionWillEnd)
            host().callbacks.sessionWillEnd();
    }), nullptr);
    int status = g_application_run(G_APPLICATION(host().application), argc, argv);
    g_object_unref(host().application);
    host().application = nullptr;
    return status;
}

void requestQuit()
{
    if (!host().application || host().quitting)
        return;
    if (host().callbacks.shouldTerminate && !host().callbacks.shouldTerminate())
        return;
    host().quitting = true;
    g_application_release(G_APPLICATION(host().application));
    g_application_quit(G_APPLICATION(host().application));
    // A window waiting for an answer (an error alert, a file chooser) runs a loop of its own,
    // which would hold the application until someone answers: a terminating signal or the
    // session's end would then go unheeded.
    appkit::Application::shared().abortAllModalSessions();
}

bool isApplicationActive() { return host().active; }

void setFullScreen(const appkit::Window& window, bool fullScreen)
{
    if (GtkWidget* widget = gtkWindowFor(window)) {
        if (fullScreen)
            gtk_window_fullscreen(GTK_WINDOW(widget));
        else
            gtk_window_unfullscreen(GTK_WINDOW(widget));
    }
}

bool isFullScreen(const appkit::Window& window)
{
    GtkWidget* widget = gtkWindowFor(window);
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_FULLSCREEN);
}

} // namespace host::gtk
