// The project window on the real GTK host: resized by the X server (even and odd amounts) and with
// its 0-thick dividers dragged by the real pointer, its containers follow the split rules.

#include "app/NRDocumentWindowController.h"
#include "app/NRSplitRules.h"

#include "platform/appkit/FilePanel.h"

#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkWindowHooks.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace {

using testsupport::run;
using testsupport::syncWithDisplay;

class DocumentWindowOnGtk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHost();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (!testsupport::xdotoolInstalled())
            GTEST_SKIP() << "xdotool is not installed";
        app::DocumentEnvironment environment;
        app::DocumentPaneFactory* noPanes = &m_panes;
        environment.panes = noPanes;
        controller = app::NRDocumentWindowController::make(environment, std::make_shared<app::NRDocument>());
        controller->showWindow();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(controller->window()); }, 60s));
        ASSERT_TRUE(syncWithDisplay());
        id = std::to_string(host::gtk::x11WindowId(controller->window()));
        ASSERT_NE(id, "0");
    }

    void TearDown() override
    {
        if (controller)
            controller->window().closeNow();
        controller.reset();
        testsupport::drainMainQueue();
    }

    // Resizes the X window and waits until the window has taken the new width.
    bool resizeTo(int width)
    {
        int height = int(controller->window().frame().height());
        if (!run("xdotool windowsize --sync " + id + " " + std::to_string(width) + " " + std::to_string(height)))
            return false;
        double expected = app::split::evenWindowWidth(width);
        return dispatch::runMainLoopUntil([&] { return controller->window().frame().width() == expected; }, 60s) && syncWithDisplay();
    }

    // Presses on `view`'s divider (an x in the split view's coordinates), moves to `toX` and lets go.
    // The X server may still be reading xdotool's events when xdotool has ended, so the drag is over
    // only once the divider has moved and been let go: every drag of these tests moves it.
    bool drag(app::NRSplitView& view, double fromX, double toX)
    {
        const double before = view.splitPosition();
        double height = controller->window().frame().height();
        graphics::Point from = view.convertPointToView({ fromX, view.bounds().height() / 2 }, nullptr);
        graphics::Point to = view.convertPointToView({ toX, view.bounds().height() / 2 }, nullptr);
        auto at = [&](graphics::Point p) { return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(height - p.y))); };
        bool sent = run("xdotool mousemove --window " + id + " " + at(from) + " mousedown 1 mousemove --window " + id + " " + at(to)
                        + " mouseup 1");
        return sent && dispatch::runMainLoopUntil([&] { return view.splitPosition() != before && !view.isDraggingDivider(); }, 60s)
            && syncWithDisplay();
    }

    app::DocumentPaneFactory m_panes;
    std::shared_ptr<app::NRDocumentWindowController> controller;
    std::string id;
    static inline bool hostReady = false;
};

TEST_F(DocumentWindowOnGtk, OpensWithItsContainersAndFollowsTheRulesOnResize)
{
    auto& window = controller->window();
    auto& left = controller->mainLeftView();
    auto& preview = controller->mainRightView();
    auto& editor = controller->codeEditLeftView();
    auto& panel = controller->codeEditRightView();
    for (appkit::View* container : { &editor, &panel, &preview })
        EXPECT_EQ(container->subviews().size(), 1u);

    bool floored = controller->centerSplitViewFloored();
    for (int width : { 1300, 1311, 1321, 1240, 1001, 880, 760 }) {
        SCOPED_TRACE(width);
        double oldWidth = controller->splitView().frame().width();
        app::split::ResizeWidths before { app::split::evenWindowWidth(width), left.frame().width(), preview.frame().width() };
        double oldEditor = editor.frame().width();
        double oldPanel = panel.frame().width();
        ASSERT_TRUE(resizeTo(width));
        EXPECT_EQ(int(window.frame().width()) % 2, 0);

        // The main split as the rules say, from the widths it had.
        app::split::ResizeResult expected = app::split::resize(app::split::Which::Main, oldWidth, before, floored, 0, false);
        floored = expected.centerSplitViewFloored;
        EXPECT_EQ(left.frame().width(), expected.position);
        EXPECT_EQ(preview.frame().minX(), expected.position);
        EXPECT_EQ(preview.frame().maxX(), window.frame().width());
        // The editor split inside the left side, likewise.
        app::split::ResizeResult inner = app::split::resize(app::split::Which::Editor, oldEditor + oldPanel,
                                                            { left.frame().width(), oldEditor, oldPanel }, floored, left.frame().width(), false);
        floored = inner.centerSplitViewFloored;
        EXPECT_EQ(editor.frame().width(), inner.position);
        EXPECT_EQ(panel.frame().maxX(), left.frame().width());
        EXPECT_EQ(floored, controller->centerSplitViewFloored());
    }
}

TEST_F(DocumentWindowOnGtk, DividersDraggedAtTheirHitZonesSnapCloseAndStopAtTheirLimits)
{
    ASSERT_TRUE(resizeTo(1300));
    auto& main = controller->splitView();
    auto& inner = controller->codeEditSplitView();
    double side = controller->mainLeftView().frame().width();

    // Just left of the layer panel's divider; dropped 80 from the edge: snaps to 100.
    ASSERT_TRUE(drag(inner, inner.splitPosition() - 2, side - 82));
    EXPECT_EQ(inner.splitPosition(), side - 100);
    // Dropped 30 from the edge: the panel closes.
    ASSERT_TRUE(drag(inner, inner.splitPosition() - 2, side - 32));
    EXPECT_EQ(inner.splitPosition(), std::floor(side));
    EXPECT_EQ(controller->codeEditRightView().frame().width(), 0);
    // The closed panel's divider is still there, on the left half of the shared zone.
    ASSERT_TRUE(drag(inner, inner.splitPosition() - 2, 398)); // grabbed 2 left of it: lands at 400
    EXPECT_EQ(inner.splitPosition(), 400);
    ASSERT_TRUE(drag(inner, 399, 100));
    EXPECT_EQ(inner.splitPosition(), 340);

    // The main divider, from the right half of its zone: never below 540, never within 200 of the edge.
    ASSERT_TRUE(drag(main, main.splitPosition() + 2, 200));
    EXPECT_EQ(main.splitPosition(), 540);
    ASSERT_TRUE(drag(main, main.splitPosition() + 2, main.bounds().width() - 50));
    EXPECT_EQ(main.splitPosition(), main.bounds().width() - 200);
    EXPECT_EQ(controller->mainRightView().frame().width(), 200);
}

} // namespace

namespace {

TEST_F(DocumentWindowOnGtk, SheetsAndModalAlertsAreAttachedToTheirParentWindow)
{
    host::gtk::installWindowHooks();
    // The alert of a module link that names nothing, shown as a sheet on the project window.
    app::DocumentWindowServices& services = *controller->document().window;
    int answer = -1;
    services.presentSheet({ app::AlertContent::Style::Warning, "\"x\" could not be found.", "", { "OK", "Show Modules Folder" } },
                          [&](int button) { answer = button; });
    appkit::Window* sheet = controller->window().attachedSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(*sheet); }, 60s));
    GtkWidget* sheetWidget = host::gtk::gtkWindowFor(*sheet);
    GtkWidget* parentWidget = host::gtk::gtkWindowFor(controller->window());
    ASSERT_NE(sheetWidget, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(sheetWidget)), GTK_WINDOW(parentWidget));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(sheetWidget)));
    sheet->keyDown([] {
        appkit::Event escape;
        escape.type = appkit::EventType::KeyDown;
        escape.keyCode = appkit::KeyCode::Return;
        return escape;
    }());
    EXPECT_EQ(answer, 0);
    host::gtk::setWindowHooks({});
}

} // namespace

namespace {

GtkWidget* shownFileChooser()
{
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    return found;
}

TEST_F(DocumentWindowOnGtk, SavePanelIsGtksChooserOnTheWindowWithANameConfirmHookAndAccessoryText)
{
    host::gtk::installFileChooser();
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    int confirmations = 0;
    std::optional<std::optional<std::filesystem::path>> result;
    appkit::FilePanelOptions options;
    options.proposedName = "demo";
    options.directory = folder;
    options.allowedFileType = "vorlen";
    appkit::FilePanelHooks hooks;
    hooks.confirmName = [&](const std::filesystem::path& directory, const std::string& name) -> std::optional<std::string> {
        EXPECT_EQ(name, "demo.vorlen");
        // The first confirmation is refused: the panel stays open.
        return ++confirmations == 1 ? std::nullopt : std::optional<std::string>("demo-update.vorlen");
    };
    auto session = appkit::runFilePanel(&controller->window(), options, hooks, [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    ASSERT_TRUE(session);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return (dialog = shownFileChooser()) != nullptr; }, 60s));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(host::gtk::gtkWindowFor(controller->window())));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "demo.vorlen");
    g_free(name);

    session->setAccessoryText("The project will be saved as a copy.");
    GtkWidget* accessory = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(dialog));
    ASSERT_TRUE(GTK_IS_LABEL(accessory));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(accessory)), "The project will be saved as a copy.");
    EXPECT_TRUE(gtk_widget_get_visible(accessory));

    // Return in the name field, as the user confirms; the chooser checks the name in the folder
    // before it answers.
    auto pressReturn = [&] {
        std::string dialogId = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(dialog)));
        return run("xdotool windowfocus --sync " + dialogId + " key --clearmodifiers Return");
    };
    ASSERT_TRUE(pressReturn());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return confirmations == 1; }, 60s));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(session->isRunning());
    // The keyboard's way to the answer is shown above; the second answer goes to the dialog
    // directly, so a focus lost to a loaded machine between the two presses cannot swallow it.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(result->value().filename(), "demo-update.vorlen");
    EXPECT_FALSE(session->isRunning());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return shownFileChooser() == nullptr; }, 60s));

    // Cancel ends it with no choice.
    result.reset();
    session = appkit::runFilePanel(&controller->window(), options, {}, [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return (dialog = shownFileChooser()) != nullptr; }, 60s));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return result.has_value(); }, 60s));
    EXPECT_FALSE(result->has_value());
    session.reset();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return shownFileChooser() == nullptr; }, 60s));
    appkit::setFilePanelPresenter(nullptr);
}

} // namespace
