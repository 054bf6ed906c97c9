// The application's entry point: installs the program's colour for unfocused selections, gives the
// application object the real server, desktop, analytics clients, welcome windows and link opener,
// registers the code editor, the layer panel and the live preview as the project window's panes
// (on WebKitGTK), and runs it all as a single-instance GTK application.

#include "app/DesktopUserNotificationCenter.h"
#include "app/NRApplication.h"
#include "app/NRColor.h"
#include "app/NRDocumentController.h"
#include "app/QuitSequence.h"

#include "analytics/NRGoogleAnalytics.h"
#include "editor/QKAnchorLinkHelper.h"
#include "engine/CodeTranspiler.h"
#include "import/NRImportWindowController.h"
#include "inference/ModelFactory.h"
#include "preview/NRNetworkUtil.h"
#include "preview/NRPluginScriptHost.h"
#include "preview/NRServerController.h"
#include "shell/AnalyticsClients.h"
#include "shell/ApplicationWelcome.h"
#include "shell/EditorPane.h"
#include "shell/Autocompletion.h"
#include "shell/LayerDimming.h"
#include "shell/PreviewPanes.h"
#include "shell/ProjectLinks.h"
#include "shell/ProjectSharing.h"
#include "welcome/NRDocsWindowController.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/LaunchTrace.h"
#include "platform/foundation/Workspace.h"
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/RecentDocuments.h"
#include "platform/webkit/PagePainting.h"
#include "platform/webkit/WebProcessHeaps.h"
#include "platform/webkit/WebKitGtkEngine.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// The local preview server as the application starts and stops it.
class PreviewServer final : public app::ApplicationServer {
public:
    void start() override { preview::NRServerController::sharedInstance()->start(); }
    // Called at shut-down, once the application's main loop has ended: the server is asked to end
    // (and killed after its grace), and the main context runs on its own until it has gone, so that
    // no server outlives the application. No other loop is running at that point.
    void stop() override
    {
        bool ended = false;
        preview::NRServerController::sharedInstance()->stop([&ended] { ended = true; });
        dispatch::runMainLoopUntil([&ended] { return ended; }, dispatch::Seconds(5));
    }
    void mount(const std::filesystem::path& folder,
               std::function<void(const foundation::Json&, const std::optional<std::string>&)> completion) override
    {
        preview::NRServerController::sharedInstance()->mount(folder, std::move(completion));
    }
    void forgetMount(const std::filesystem::path& folder) override { preview::NRServerController::sharedInstance()->forgetMount(folder); }
    void eval(const std::string& script) override { preview::NRServerController::sharedInstance()->eval(script); }
    std::optional<std::string> url() const override { return preview::NRServerController::sharedInstance()->url(); }
    std::string pageKey() const override { return preview::NRServerController::sharedInstance()->pageKey(); }
};

// The desktop: other programs are started detached through xdg-open.
class Desktop final : public app::ApplicationPlatform {
public:
    void openURL(const std::string& url, bool) override { xdgOpen(url); }
    void openFolder(const std::filesystem::path& folder) override { xdgOpen(folder.string()); }
    void openFile(const std::filesystem::path& file) override { xdgOpen(file.string()); }
    void revealFile(const std::filesystem::path& file) override { foundation::Workspace::revealItem(file); }
    std::vector<std::string> interfaceAddresses() const override
    {
        std::vector<std::string> addresses;
        for (const auto& service : preview::NRNetworkUtil::getInterfaces())
            addresses.push_back(service.value("ip", ""));
        return addresses;
    }
    // The desktop's recently used files (GtkRecentManager), holding this application's projects.
    std::optional<std::vector<std::filesystem::path>> recentDocuments() const override
    {
        return host::gtk::RecentDocuments::recentDocumentURLs();
    }
    bool noteRecentDocument(const std::filesystem::path& folder) override
    {
        host::gtk::RecentDocuments::noteDocument(folder);
        return true;
    }
    bool isFrontmost() const override { return host::gtk::isApplicationActive(); }
    void terminate() override { host::gtk::requestQuit(); }

private:
    static void xdgOpen(const std::string& target)
    {
        const gchar* argv[] = { "xdg-open", target.c_str(), nullptr };
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr,
                           nullptr, &error)) {
            std::fprintf(stderr, "Could not open %s: %s\n", target.c_str(), error->message);
            g_error_free(error);
        }
    }
};

std::string webEngineVersion()
{
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "."
        + std::to_string(webkit_get_micro_version());
}

// Commands that act on what has the focus: sent to the key window's responders, enabled when one
// of them answers and finds it applies. The editor answers all of them; a text field the ones it knows.
bool isFocusCommand(const std::string& action)
{
    static const char* const actions[] = { "undo:", "redo:", "cut:", "copy:", "paste:", "delete:", "selectAll:", "showFindBar:",
                                           "findNext:", "findPrevious:", "commentSelection:", "shiftLeft:", "shiftRight:",
                                           "menuLarger:", "menuSmaller:", "menuReset:" };
    for (const char* known : actions)
        if (action == known)
            return true;
    return false;
}

constexpr const char* kOpenRecentPrefix = "openRecent:";

std::vector<host::gtk::MenuCommand> recentProjects(app::NRApplication& application)
{
    std::vector<host::gtk::MenuCommand> commands;
    for (const auto& folder : application.documentController().recentDocumentURLs())
        commands.push_back({ folder.stem().string(), kOpenRecentPrefix + folder.string(), "", {} });
    return commands;
}

std::vector<host::gtk::MenuSection> menuBar(app::NRApplication& application)
{
    return {
        { "File",
          { { "New", "newDocument:", "<Control>n" },
            { "Open\u2026", "openDocument:", "<Control>o" },
            { "Open Recent", "", "", [&application] { return recentProjects(application); } },
            {},
            { "Close", "performClose:", "<Control>w" },
            { "Save", "saveDocument:", "<Control>s" },
            { "Save As\u2026", "saveDocumentAs:", "<Control><Shift>s" },
            {},
            { "Update Vorlen", "updateVorlenLibrary:", "" },
            {},
            { "Quit", "terminate:", "<Control>q" } } },
        { "Edit",
          { { "Undo", "undo:", "<Control>z" },
            { "Redo", "redo:", "<Control><Shift>z" },
            {},
            { "Cut", "cut:", "<Control>x" },
            { "Copy", "copy:", "<Control>c" },
            { "Paste", "paste:", "<Control>v" },
            { "Delete", "delete:", "" },
            {},
            { "Select All", "selectAll:", "<Control>a" },
            {},
            { "Find\u2026", "showFindBar:", "<Control>f" },
            { "Find Next", "findNext:", "<Control>g" },
            { "Find Previous", "findPrevious:", "<Control><Shift>g" },
            {},
            { "Toggle Comment", "commentSelection:", "<Control>slash" },
            { "Shift Left", "shiftLeft:", "<Control>bracketleft" },
            { "Shift Right", "shiftRight:", "<Control>bracketright" } } },
        { "View",
          { { "Zoom In", "menuLarger:", "<Control>plus <Control>equal <Control>KP_Add" },
            { "Zoom Out", "menuSmaller:", "<Control>minus <Control>KP_Subtract" },
            { "Normal Size", "menuReset:", "<Control>0 <Control>KP_0" },
            {},
            { "Full Screen", "toggleFullScreen:", "F11" } } },
        { "Help",
          { { "Vorlen Davuve Help", "showHelpVorlen:", "" },
            { "API Documentation", "showHelpVorlenApi:", "" },
            { "CoffeeScript", "showHelpCoffeeScript:", "" },
            {},
            { "Show Snippets Folder\u2026", "showPluginsPath:", "" },
            { "About Vorlen Davuve", "orderFrontStandardAboutPanel:", "" } } },
    };
}

// The project whose window has the focus; none while another window of the application (the
// documentation, the server log, the about window, the welcome window, a sheet) has it.
std::shared_ptr<app::NRDocumentWindowController> focusedDocument()
{
    auto* controller = app::NRDocumentController::shared();
    appkit::Window* key = appkit::Application::shared().keyWindow();
    if (!controller || !key)
        return nullptr;
    for (const auto& document : controller->documents()) {
        if (&document->window() == key)
            return document;
    }
    return nullptr;
}

// Closes the window that has the focus, whichever it is, as its close button does; a sheet or
// an alert waiting for an answer is not closed this way.
void closeFocusedWindow()
{
    appkit::Application& application = appkit::Application::shared();
    appkit::Window* key = application.keyWindow();
    if (!key || !(key->styleMask() & appkit::WindowStyleClosable) || key->sheetParent() || key->attachedSheet()
        || application.modalWindow())
        return;
    key->close();
}

// The project window whose preview fills the screen, if one does.
std::shared_ptr<app::NRDocumentWindowController> documentWithFullScreenPreview()
{
    auto* controller = app::NRDocumentController::shared();
    if (!controller)
        return nullptr;
    for (const auto& document : controller->documents())
        if (document->vorlenViewController() && document->vorlenViewController()->isInFullScreenMode())
            return document;
    return nullptr;
}

void performMenuAction(app::NRApplication& application, const std::string& action)
{
    auto& documents = application.documentController();
    if (isFocusCommand(action))
        appkit::Application::shared().sendAction(action, nullptr, nullptr);
    else if (action.rfind(kOpenRecentPrefix, 0) == 0)
        // As File ▸ Open: a project that cannot be opened is told in an alert, run once the menu has gone.
        dispatch::mainQueue().async([&documents, path = action.substr(std::string(kOpenRecentPrefix).size())] {
            documents.openDocumentChosenByUser(path);
        });
    else if (action == "newDocument:")
        documents.newDocument();
    else if (action == "openDocument:")
        documents.openDocument();
    else if (action == "terminate:")
        host::gtk::requestQuit();
    else if (action == "performClose:")
        closeFocusedWindow();
    else if (action == "showHelpVorlen:")
        application.showHelpVorlen();
    else if (action == "showHelpVorlenApi:")
        application.showHelpVorlenApi();
    else if (action == "showHelpCoffeeScript:")
        application.showHelpCoffeeScript();
    else if (action == "showPluginsPath:")
        application.showPluginsPath();
    else if (action == "orderFrontStandardAboutPanel:")
        application.orderFrontStandardAboutPanel();
    else if (auto fullScreen = action == "toggleFullScreen:" ? documentWithFullScreenPreview() : nullptr)
        // Inside the full-screen preview the command leaves it, as the toolbar's button does.
        fullScreen->toolbarFullscreen();
    else if (auto current = focusedDocument(); !current)
        return;
    else if (action == "saveDocument:")
        current->document().saveDocument();
    else if (action == "saveDocumentAs:")
        current->document().saveDocumentAs();
    else if (action == "updateVorlenLibrary:")
        current->updateVorlenLibrary();
    else if (action == "toggleFullScreen:")
        host::gtk::setFullScreen(current->window(), !host::gtk::isFullScreen(current->window()));
}

// Asks about each project with unsaved changes before the application quits; made with the
// document controller.
std::unique_ptr<app::QuitSequence> g_quitSequence;

bool shouldTerminate() { return !g_quitSequence || g_quitSequence->shouldTerminate(); }

// Whether the user is being asked whether to save (by a quit, or by a window's close).
bool unsavedChangesQuestionIsUp()
{
    if (g_quitSequence && g_quitSequence->isAsking())
        return true;
    if (auto* controller = app::NRDocumentController::shared()) {
        for (const auto& document : controller->documents()) {
            if (document->isAskingToClose())
                return true;
        }
    }
    return false;
}

// The application must end and nobody can answer: unsaved work is kept on disk, then it quits.
void endWithoutAsking()
{
    if (g_quitSequence)
        g_quitSequence->preserveUnsavedWorkAndCloseAll();
    host::gtk::requestQuit();
}

// What the running program keeps from its launch until the main loop has ended, released in
// this order once it has: the link opener and the share action, made on first use, then the
// application.
struct Launch {
    std::shared_ptr<shell::ProjectLinks> links;
    std::shared_ptr<shell::ProjectSharing> sharing;
    std::unique_ptr<app::NRApplication> application;
};

// The work that can start before the toolkit: the web processes' environment, the preview server
// and the compile pipeline's factories.
void startBeforeToolkit()
{
    foundation::launchMark("main");
    // Before any thread starts: these set the environment the web processes inherit.
    webkit::choosePagePainting();
    webkit::keepWebProcessHeapsForFrames();
    // The preview server is a python3 child that takes a good part of a second to start: it starts
    // first, so that it gets ready while the toolkit, the script engine and the first window come
    // up, instead of after them. The application's own start at launch then finds it running. A
    // launch that only hands its projects to a running instance ends its child with itself.
    preview::NRServerController::sharedInstance()->start();
    app::NRColor::install();

    // The compile pipeline builds real syntax trees, scopes and types, and reports compile times.
    inference::installModelFactory();
    engine::setEventTracker(analytics::NRGoogleAnalytics::sharedInstance());
}

// The real server, desktop, welcome windows, analytics clients and link opener the application
// is made with.
app::ApplicationServices applicationServices(Launch& launch)
{
    app::ApplicationServices services;
    services.server = std::make_shared<PreviewServer>();
    services.platform = std::make_shared<Desktop>();
    services.welcome = std::make_shared<shell::ApplicationWelcome>();
    // The page sender and the event client; the application sets them up once its defaults are
    // registered, and makes neither send anything while data collection is off.
    services.analytics = std::make_shared<shell::AnalyticsClients>();
    // The welcome window opens and creates projects through the document controller and reports
    // to the same clients.
    shell::installWelcomeServices(services.analytics);
    services.webEngineVersion = webEngineVersion;
    // Links open through the document controller, which exists once the application does.
    services.openVorlenLink = [&links = launch.links](const std::string& link) {
        std::fprintf(stderr, "Received link: %s\n", link.c_str());
        auto* controller = app::NRDocumentController::shared();
        if (!controller)
            return;
        if (!links) {
            // The controller lives as long as the application, longer than any link.
            links = std::make_shared<shell::ProjectLinks>(std::shared_ptr<app::DocumentOpener>(std::shared_ptr<void>(), controller));
        }
        links->openLink(link);
    };
    return services;
}

// The project window's panes and the toolbar's actions that live outside the app library.
void installProjectWindowParts(Launch& launch)
{
    app::NRApplication* app = launch.application.get();
    // The project window's panes: the code editor, the layer panel, then the live preview. The
    // editor's documentation links open the documentation window at their anchor.
    shell::installLayerDimming();
    shell::installAutocompletion();
    shell::registerEditorPane(app::DocumentPaneFactory::shared());
    shell::registerPreviewPanes(app::DocumentPaneFactory::shared());
    editor::QKAnchorLinkHelper::setOpenAnchorHandler(welcome::NRDocsWindowController::openAnchorHandler());
    // The toolbar's Import opens the import sheet on the project window.
    app->documentController().environment().makeImportSheet = [](app::NRDocumentWindowController& window) {
        auto sheet = import::NRImportWindowController::make();
        std::weak_ptr<app::NRDocumentWindow> projectWindow = window.windowPointer();
        sheet->parentWindow = [projectWindow]() -> appkit::Window* { return projectWindow.lock().get(); };
        return sheet;
    };
    // The share action uploads the project and tells the outcome in a desktop notification; the
    // notification service is reached on the first share, once the application is registered.
    app->documentController().environment().share = [&sharing = launch.sharing](app::NRDocumentWindowController& window) {
        if (!sharing)
            sharing = std::make_shared<shell::ProjectSharing>(std::make_shared<app::DesktopUserNotificationCenter>());
        sharing->share(window);
    };
}

// Quitting asks about each project with unsaved changes, whether it comes from the Quit command
// or from a terminating signal.
void installQuitSequence(app::NRApplication& app)
{
    g_quitSequence = std::make_unique<app::QuitSequence>(app.documentController());
    g_quitSequence->quit = [] { host::gtk::requestQuit(); };
    // A terminating signal (the terminal closed, Control-C in it, the system shutting down) is a
    // request to quit, with the same questions as Quit. One that comes while a question waits for
    // its answer means the answer cannot come: the unsaved work is kept on disk and the
    // application ends.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        g_unix_signal_add(signal, [](gpointer) -> gboolean {
            if (unsavedChangesQuestionIsUp())
                endWithoutAsking();
            else
                host::gtk::requestQuit();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
}

void installMenuBar(app::NRApplication* app)
{
    host::gtk::setMenuBar(menuBar(*app), [app](const std::string& action) { performMenuAction(*app, action); });
    // Commands for the focused view apply when a responder takes them; the help pages are on a
    // web site of the build's configuration, and without one they are off.
    host::gtk::setMenuValidator([app](const std::string& action) {
        if (action == "showHelpVorlen:" || action == "showHelpVorlenApi:" || action == "showHelpCoffeeScript:")
            return app->hasHelpPages();
        return !isFocusCommand(action) || appkit::Application::shared().canSendAction(action);
    });
}

// Folders and links a launch was given (this one's, or a later one's handed over).
void openLaunchArguments(app::NRApplication* app, const std::vector<std::string>& paths, const std::vector<std::string>& uris)
{
    // At launch, the first project's preview page needs a web process, which takes about half a
    // second to start: it starts before the project opens, and the engine left over if none
    // opened goes once the projects have been opened.
    const bool firstProject = !paths.empty() && app->documentController().documents().empty();
    if (firstProject) {
        shell::preparePreviewEngine();
        foundation::launchMark("preview engine prepared");
    }
    // Opened on the next turn: a launch that handed its folders to this instance waits for
    // this call to return, not for the user to answer an alert about one of them.
    for (const auto& path : paths)
        dispatch::mainQueue().async([app, path] {
            foundation::launchMark("open document");
            app->documentController().openDocumentChosenByUser(path);
            foundation::launchMark("document opened");
        });
    if (firstProject)
        dispatch::mainQueue().async([] { shell::dropPreparedPreviewEngine(); });
    for (const auto& uri : uris)
        app->handleURLEvent(uri);
}

// What the toolkit calls as the application launches, is activated, opens and ends.
host::gtk::ApplicationCallbacks applicationCallbacks(app::NRApplication* app)
{
    host::gtk::ApplicationCallbacks callbacks;
    callbacks.willFinishLaunching = [app] {
        // Web views (the preview, the layer panel, the plug-in host, the page sender) run on
        // WebKitGTK from here on; GTK is initialised by now.
        foundation::launchMark("will finish launching");
        webkit::installWebKitGtkEngine();
        preview::NRPluginScriptHost::install();
        app->applicationWillFinishLaunching();
    };
    callbacks.didFinishLaunching = [app] {
        foundation::launchMark("did finish launching");
        app->applicationDidFinishLaunching();
        foundation::launchMark("launched");
    };
    callbacks.activate = [app] {
        auto* controller = app::NRDocumentController::shared();
        bool visible = controller && !controller->documents().empty();
        if (visible) {
            app->applicationShouldHandleReopen(true);
            controller->documents().back()->window().makeKeyAndOrderFront();
        } else {
            app->applicationShouldOpenUntitledFile();
        }
    };
    callbacks.open = [app](const std::vector<std::string>& paths, const std::vector<std::string>& uris) {
        openLaunchArguments(app, paths, uris);
    };
    callbacks.shouldTerminate = shouldTerminate;
    // The session is ending: no question could be answered in time.
    callbacks.sessionWillEnd = endWithoutAsking;
    callbacks.willTerminate = [app] {
        shell::dropPreparedPreviewEngine(); // a quit before the launch's projects opened
        // Nothing is thrown away, however the main loop came to end.
        if (g_quitSequence)
            g_quitSequence->preserveUnsavedWorkAndCloseAll();
        app->applicationWillTerminate();
    };
    callbacks.didBecomeActive = [app] { app->applicationDidBecomeActive(); };
    callbacks.willResignActive = [app] { app->applicationWillResignActive(); };
    return callbacks;
}

// The name the desktop knows the single instance by: the bundle's, unless the environment names
// another (benchmarks run instances of their own beside a running one).
std::string applicationIdentifier()
{
    std::string identifier = foundation::Bundle::main().infoString("CFBundleIdentifier");
    if (const char* override = g_getenv("VORLEN_APPLICATION_ID"); override && *override)
        identifier = override;
    if (identifier.empty())
        identifier = "com.vorlendavuve.VorlenDavuve";
    return identifier;
}

} // namespace

int main(int argc, char** argv)
{
    startBeforeToolkit();
    Launch launch;
    launch.application = std::make_unique<app::NRApplication>(applicationServices(launch));
    app::NRApplication* app = launch.application.get();
    installProjectWindowParts(launch);
    installQuitSequence(*app);
    installMenuBar(app);
    int status = host::gtk::runApplication(applicationIdentifier(), argc, argv, applicationCallbacks(app));
    launch.links.reset();
    launch.sharing.reset();
    g_quitSequence.reset();
    launch.application.reset();
    return status;
}
