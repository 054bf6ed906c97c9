// The about window on the GTK host: no frame of the window manager, the content under a clear
// title bar that shows the close button and no title; the bar's close button closes the window
// and a drag on its empty part moves it.

#include "platform/appkit/Window.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkHost.h"
#include "support/GtkDisplay.h"
#include "support/Waiting.h"
#include "welcome/QKAboutWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

using namespace std::chrono_literals;

namespace {

// The title-bar button with the style class `name` ("close") inside `widget`, internal children
// included.
GtkWidget* titleButton(GtkWidget* widget, const char* name)
{
    if (GTK_IS_BUTTON(widget) && gtk_style_context_has_class(gtk_widget_get_style_context(widget), name))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    struct Search {
        const char* name;
        GtkWidget* found = nullptr;
    } search { name };
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found)
            s->found = titleButton(child, s->name);
    }, &search);
    return search.found;
}

} // namespace

TEST(AboutWindowOnTheDisplay, ContentUnderAClearTitleBarWithACloseButtonAndNoTitle)
{
    if (!testsupport::installGtkHost())
        GTEST_SKIP() << "no X display";
    if (!testsupport::xdotoolInstalled())
        GTEST_SKIP() << "xdotool is not installed";
    auto& about = welcome::QKAboutWindow::sharedInstance();
    about.showWindow(nullptr);
    appkit::Window* window = about.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(*window); }, 60s));
    ASSERT_TRUE(testsupport::syncWithDisplay());

    GtkWindow* gtkWindow = GTK_WINDOW(host::gtk::gtkWindowFor(*window));
    EXPECT_FALSE(gtk_window_get_decorated(gtkWindow));
    EXPECT_STREQ(gtk_window_get_title(gtkWindow), "About Vorlen Davuve");
    GtkWidget* bar = host::gtk::overlaidTitleBarFor(*window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), nullptr);
    GtkWidget* close = titleButton(bar, "close");
    ASSERT_TRUE(close);
    EXPECT_TRUE(gtk_widget_get_mapped(close));
    // The whole GTK window is the content: nothing of it lies above or beside the content's frame.
    int width = 0, height = 0;
    gtk_window_get_size(gtkWindow, &width, &height);
    EXPECT_EQ(width, int(window->frame().width()));
    EXPECT_EQ(height, int(window->frame().height()));

    // The window's white content shows through the bar; the bar draws its close button over it.
    std::filesystem::path shot = std::filesystem::current_path() / "gui-about-window.png";
    ASSERT_TRUE(host::gtk::writeScreenshot(*window, shot));
    auto image = graphics::Image::fromFile(shot);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(int(window->frame().width() / 2), 6).isClose(graphics::Color::white(), 3.0 / 255));
    GtkAllocation button;
    gtk_widget_get_allocation(close, &button);
    int buttonX = 0, buttonY = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(close, host::gtk::gtkWindowFor(*window), 0, 0, &buttonX, &buttonY));
    bool buttonDrawn = false;
    for (int y = buttonY; y < buttonY + button.height && !buttonDrawn; ++y)
        for (int x = buttonX; x < buttonX + button.width && !buttonDrawn; ++x)
            buttonDrawn = !image->pixelAt(x, y).isClose(graphics::Color::white(), 24.0 / 255);
    EXPECT_TRUE(buttonDrawn);

    // A drag on the bar's empty part moves the window.
    std::string id = std::to_string(host::gtk::x11WindowId(*window));
    testsupport::raiseAndFocus(id);
    int startX = 0, startY = 0;
    gtk_window_get_position(gtkWindow, &startX, &startY);
    ASSERT_TRUE(testsupport::run("xdotool mousemove --window " + id + " " + std::to_string(int(window->frame().width() / 2))
                                 + " 8 mousedown 1 mousemove_relative --sync 20 10 mousemove_relative --sync 20 20 mouseup 1"));
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] {
        int x = 0, y = 0;
        gtk_window_get_position(gtkWindow, &x, &y);
        return x == startX + 40 && y == startY + 30;
    }, 60s));

    // Its close button closes the window.
    gtk_button_clicked(GTK_BUTTON(close));
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !window->isVisible(); }, 60s));
}
