// A GTK window's file drops and top overlay over a real web view: the window's content takes
// "text/uri-list" drags once it has a drop target, and the top overlay draws over the page while
// clicks go through it to the page.

#include "platform/appkit/FileDrop.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/host/gtk/GtkFileDrop.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/WebKitGtkEngine.h"
#include "platform/webkit/WebView.h"

#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

using graphics::Rect;

using testsupport::waitFor;

namespace {

// These tests check how GDK drag actions translate to the application's drag operations, then
// drive one real window with a web view in it. The window test reads its results from GTK's target
// list, from screenshot pixels and from a flag the page sets when clicked. No drag is performed:
// the target here only gives the window something to register. The mapping test needs no display,
// while the window test is skipped without one.
struct RecordingTarget : appkit::FileDropTarget {
    uint32_t draggingEntered(const std::vector<std::filesystem::path>&, uint32_t) override { return appkit::DragOperationCopy; }
    bool performDragOperation(const std::vector<std::filesystem::path>&) override { return true; }
};

// A frame drawn along the edges of its bounds.
struct EdgeView : appkit::View {
    using appkit::View::View;
    void drawRect(const Rect&) override
    {
        // The stroke is centred on the edge, so about half of its width of 8 falls inside the
        // bounds. That covers the pixel at x = 1 and leaves the middle, at (150, 100), unpainted.
        graphics::Context::current()->strokePath(graphics::Path::roundedRect(bounds(), 3, 3), graphics::Color::rgba(0, 1, 0), 8);
    }
};

class GtkFileDropWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
    }
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so the body can rely on the host
        // being installed.
        if (!hostReady)
            GTEST_SKIP() << "no X display";
    }
    // Static because SetUpTestSuite() runs once, before any fixture object exists.
    static inline bool hostReady = false;
};

} // namespace

TEST(GtkFileDropActions, OperationsMapBothWays)
{
    using host::gtk::GtkFileDrop;
    // Copy widens to two operations on the way in, yet Copy alone maps back to the copy action, so
    // the two directions are not exact inverses.
    EXPECT_EQ(GtkFileDrop::operationMaskFromActions(GDK_ACTION_COPY), appkit::DragOperationCopy | appkit::DragOperationGeneric);
    EXPECT_EQ(GtkFileDrop::operationMaskFromActions(GdkDragAction(GDK_ACTION_MOVE | GDK_ACTION_LINK)), appkit::DragOperationMove | appkit::DragOperationLink);
    EXPECT_EQ(GtkFileDrop::operationMaskFromActions(GdkDragAction(0)), appkit::DragOperationNone);
    EXPECT_EQ(GtkFileDrop::actionFromOperation(appkit::DragOperationCopy), GDK_ACTION_COPY);
    EXPECT_EQ(GtkFileDrop::actionFromOperation(appkit::DragOperationLink), GDK_ACTION_LINK);
    EXPECT_EQ(GtkFileDrop::actionFromOperation(appkit::DragOperationNone), GdkDragAction(0));
}

TEST_F(GtkFileDropWindow, TheContentTakesUriListsAndTheTopOverlayDrawsOverThePageWithoutTakingClicks)
{
    appkit::Window window({ 100, 100, 300, 200 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<webkit::WebView>(Rect { 0, 0, 300, 200 });
    window.contentView()->addSubview(view);
    auto target = std::make_shared<RecordingTarget>();
    window.setFileDropTarget(target);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return host::gtk::isShownAndDrawn(window); }));

    // The drop target is looked up on the overlay inside the GtkWindow, not on the window itself.
    // GTK returns a null list for a widget that has none.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(host::gtk::gtkWindowFor(window)));
    ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
    GtkTargetList* targets = gtk_drag_dest_get_target_list(overlay);
    ASSERT_NE(targets, nullptr);
    guint info = 0;
    EXPECT_TRUE(gtk_target_list_find(targets, gdk_atom_intern_static_string("text/uri-list"), &info));

    bool loaded = false;
    view->setLoadFinishedHandler([&] { loaded = true; });
    // "%23" is an escaped "#", which would otherwise start the fragment and cut the page short.
    // Without a doctype the page is in quirks mode, where the body fills the viewport, so a click
    // in the middle lands on it.
    view->loadURI("data:text/html,<body style='margin:0;background:%23ffffff' onclick='window.clicked=true'></body>");
    ASSERT_TRUE(waitFor([&] { return loaded; }));

    // The process id keeps runs in parallel from overwriting each other's screenshot.
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / ("file-drop-" + std::to_string(getpid()) + ".png");
    // Every call takes a fresh screenshot. A failed write or read gives no colour, which the waits
    // below treat as "not yet" and try again.
    auto colourAt = [&](int x, int y) -> std::optional<graphics::Color> {
        if (!host::gtk::writeScreenshot(window, shot))
            return std::nullopt;
        auto image = graphics::Image::fromFile(shot);
        return image ? std::optional(image->pixelAt(x, y)) : std::nullopt;
    };
    const graphics::Color green = graphics::Color::rgba(0, 1, 0), white = graphics::Color::rgba(1, 1, 1);
    // The edge pixel must be white first, so that green later can only come from the overlay.
    EXPECT_TRUE(waitFor([&] { auto c = colourAt(1, 100); return c && c->isClose(white, 0.1); }));

    window.setTopOverlayView(std::make_shared<EdgeView>());
    // Declared outside the wait so that the failure message can name the last colour seen.
    std::optional<graphics::Color> edge;
    EXPECT_TRUE(waitFor([&] { edge = colourAt(1, 100); return edge && edge->isClose(green, 0.1); }))
        << "the overlay is drawn over the page, not " << edge.value_or(graphics::Color::clear());
    EXPECT_TRUE(colourAt(150, 100)->isClose(white, 0.1));

    // A click in the middle goes through the overlay to the page.
    if (std::system("command -v xdotool >/dev/null") == 0) {
        const std::string id = std::to_string(host::gtk::x11WindowId(window));
        // With --window the coordinates count from the window's own top-left corner, so 150 100 is
        // its middle wherever the window manager put it.
        std::system(("xdotool mousemove --window " + id + " 150 100 click 1").c_str());
        std::optional<std::string> clicked;
        // The click reaches the page in its own time, so the page is asked again until it says
        // "true"; before the click the comparison gives "false", as the flag is still undefined.
        EXPECT_TRUE(waitFor([&] {
            bool answered = false;
            view->evaluateJavaScript("window.clicked === true", [&](const webkit::JavaScriptResult& r) { clicked = r.json; answered = true; });
            waitFor([&] { return answered; });
            return clicked == std::string("true");
        })) << "the page was not clicked";
    }

    // White coming back at the edge shows that the overlay was removed and the page beneath it is
    // drawn again.
    window.setTopOverlayView(nullptr);
    EXPECT_TRUE(waitFor([&] { auto c = colourAt(1, 100); return c && c->isClose(white, 0.1); }));
    std::filesystem::remove(shot);
}
