// A project window as the application builds it, for real: the pane factory's layer panel and
// preview on WebKitGTK in a shown GTK window, the project served by the preview server program, the
// program compiled by the editor's pipeline. The preview's web widget sits in the project window
// and the program runs ("success"); the layer panel's page comes up in its container; stopping the
// server leaves no server process.

#include "shell/PreviewPanes.h"

#include "app/NRDocumentWindowController.h"
#include "preview/NRServerController.h"

#include "preview/PreviewControllerSupport.h"

#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/WebKitGtkEngine.h"

#include <gtk/gtk.h>
#include <signal.h>

using namespace previewtest;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libatk\nleak:libgdk_pixbuf\nleak:libfontconfig\n"
           "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libsoup-3.0.so\nleak:libEGL\nleak:libGLX\n"
           "leak:libgstreamer\nleak:libgobject\nleak:libglib\nleak:libv8\nleak:libnode\n";
}

namespace {

constexpr dispatch::Seconds kBound { 60.0 };

// The process ids whose parent is this process.
std::vector<pid_t> ownChildren()
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = readText(entry.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state != 'Z')
            found.push_back(std::stoi(name));
    }
    return found;
}

std::string commandOf(pid_t pid) { return readText(fs::path("/proc") / std::to_string(pid) / "cmdline"); }

class ProjectWindowGui : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("NO_AT_BRIDGE", "1", 1);
        hostReady = host::gtk::install();
        if (hostReady)
            webkit::installWebKitGtkEngine();
    }

    static inline bool hostReady = false;
};

TEST_F(ProjectWindowGui, ThePreviewRunsTheProgramInTheWindowBesideTheLayerPanel)
{
    if (!hostReady)
        GTEST_SKIP() << "no X display";
    ScratchFolder scratch;
    auto server = std::make_shared<preview::NRServerController>();
    server->start();
    fs::path project = scratch / "Live Project.vorlen";
    {
        app::NRDocument maker;
        ASSERT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n  backgroundColor: \"red\"\n")));
    }
    app::DocumentPaneFactory panes;
    auto editor = std::make_shared<FakeEditorPane>();
    panes.registerEditor([&](app::NRDocument&) { return editor; });
    shell::registerPreviewPanes(panes);

    auto document = std::make_shared<app::NRDocument>();
    document->server = server;
    ReportRecorder reports(document.get());
    ASSERT_TRUE(document->readFromURL(project));
    document->config().setValue(app::UpdateDelay, 0.001);
    app::DocumentEnvironment environment;
    environment.server = server;
    environment.panes = &panes;
    auto controller = app::NRDocumentWindowController::make(environment, document);
    controller->showWindow();

    auto preview = std::dynamic_pointer_cast<shell::PreviewPane>(controller->vorlenViewController());
    auto panel = std::dynamic_pointer_cast<shell::LayerPanelPane>(controller->layerPanelViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(panel);

    // The program ran in the page.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        for (const auto& report : reports.reports)
            if (report.state == app::NRDocumentStateOk && report.duration)
                return true;
        return false;
    }, kBound)) << "no successful run";

    // The preview's WebKit widget is shown inside the project window.
    auto* widget = static_cast<GtkWidget*>(preview->webViewController().webView()->engine().nativeWidget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(gtk_widget_get_toplevel(widget), host::gtk::gtkWindowFor(controller->window()));
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return gtk_widget_get_mapped(widget); }, kBound));
    EXPECT_TRUE(preview->webViewController().webView()->uri().starts_with(*server->url()));

    // The layer panel's page came up and its web view was added to the panel's container.
    const auto& panelWebView = panel->controller()->webViewController().webView();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return panelWebView->superview() == panel->view().get(); }, kBound));
    auto* panelWidget = static_cast<GtkWidget*>(panelWebView->engine().nativeWidget());
    ASSERT_NE(panelWidget, nullptr);
    EXPECT_EQ(gtk_widget_get_toplevel(panelWidget), host::gtk::gtkWindowFor(controller->window()));

    // The server is a child of this process until it is stopped, and none is left afterwards.
    std::vector<pid_t> servers;
    for (pid_t child : ownChildren())
        if (commandOf(child).find("run.py") != std::string::npos)
            servers.push_back(child);
    EXPECT_EQ(servers.size(), 1u);
    controller->window().closeNow();
    preview.reset();
    panel.reset();
    controller.reset();
    bool stopped = false;
    server->stop([&] { stopped = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return stopped; }, kBound));
    for (pid_t pid : servers)
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !fs::exists(fs::path("/proc") / std::to_string(pid) / "stat") || commandOf(pid).empty(); }, kBound))
            << "server " << pid << " outlived its stop";
}

} // namespace
