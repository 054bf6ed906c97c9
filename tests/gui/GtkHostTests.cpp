// A real window on the GTK host, driven by real X input through xdotool.

#include "platform/graphics/ColorExtras.h"
#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkMenuPopUp.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PopUpButton.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/FontWeight.h"
#include "welcome/controls/SimpleButton.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include "support/GtkDisplay.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace std::chrono_literals;
using graphics::Color;
using graphics::Rect;

// GTK, GDK and the X and font libraries keep caches for the life of the process, some of them
// made on their own threads at moments that vary from run to run; they are not this program's.
extern "C" const char* __lsan_default_suppressions()
{
    return VORLEN_GTK_LEAK_SUPPRESSIONS;
}

namespace {

using testsupport::run;
using testsupport::syncWithDisplay;
using testsupport::showAndSync;

class GtkHostWindow : public ::testing::Test {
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
    }

    // A GTK menu is up (popped up, mapped, and holding the keyboard and pointer).
    static bool aMenuIsShown()
    {
        GList* toplevels = gtk_window_list_toplevels();
        bool shown = false;
        for (GList* item = toplevels; item; item = item->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
            shown |= child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child);
        }
        g_list_free(toplevels);
        return shown;
    }

    static inline bool hostReady = false;
};

struct ClickCounter : appkit::Responder {
    int clicks = 0;
    ClickCounter() { addAction("press:", [this](appkit::Responder*) { ++clicks; }); }
};

} // namespace

TEST_F(GtkHostWindow, PointerClicksFireTheButtonOnceAndKeysReachTheField)
{
    appkit::Window window({ 100, 300, 320, 160 }, appkit::WindowStyleTitled);
    window.setTitle("Controls");
    window.setBackgroundColor(graphics::colorWithHexColorString("19191B"));

    auto button = std::make_shared<welcome::SimpleButton>(Rect { 20, 20, 120, 40 });
    button->backgroundColor(graphics::colorWithHexColorString("28AFFA"), welcome::SimpleButtonState::Normal);
    button->titleColor(Color::white(), welcome::SimpleButtonState::Normal);
    button->setCornerRadius(4);
    button->setTitle("Get Started");
    ClickCounter counter;
    button->setTarget(&counter);
    button->setAction("press:");
    window.contentView()->addSubview(button);

    auto field = std::make_shared<welcome::WelcomeWindowRoundedTextFieldView>(Rect { 20, 90, 184, 40 }, "Your name");
    window.contentView()->addSubview(field);

    ASSERT_TRUE(showAndSync(window));

    unsigned long xid = host::gtk::x11WindowId(window);
    ASSERT_NE(xid, 0u);
    std::string id = std::to_string(xid);

    // The button's centre in X's coordinates (from the top-left of the window).
    // Raised and focused, so that no other test's window takes the pointer or the keys.
    testsupport::raiseAndFocus(id);
    auto clickAt = [&](double x, double yFromTop) {
        return run("xdotool mousemove --window " + id + " " + std::to_string(int(x)) + " " + std::to_string(int(yFromTop)) + " click 1");
    };
    ASSERT_TRUE(clickAt(80, 160 - 40));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return counter.clicks > 0; }, 60s));
    // Every event of the click handled: a second action would have come by now.
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(button->buttonState(), welcome::SimpleButtonState::Normal);

    // A click into the field gives it the keyboard; typed keys arrive as text.
    ASSERT_TRUE(clickAt(100, 160 - 110));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(window.firstResponder(), field->textField().get());
    ASSERT_TRUE(run("xdotool windowfocus --sync " + id + " 2>/dev/null || true"));
    ASSERT_TRUE(run("xdotool type --delay 30 hello"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return field->textField()->stringValue() == "hello"; }, 60s))
        << "field holds \"" << field->textField()->stringValue() << "\"";
    // Return is consumed by the field: no line break, the text unchanged.
    ASSERT_TRUE(run("xdotool key Return"));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(field->textField()->stringValue(), "hello");
    EXPECT_EQ(counter.clicks, 1);

    // The display shows both: the button's blue and the field's grey at their places.
    std::filesystem::path shot = std::filesystem::current_path() / "gui-controls-window.png";
    ASSERT_TRUE(host::gtk::writeScreenshot(window, shot));
    auto image = graphics::Image::fromFile(shot);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(30, 160 - 30).isClose(graphics::colorWithHexColorString("28AFFA"), 3.0 / 255));
    EXPECT_TRUE(image->pixelAt(25, 160 - 100).isClose(graphics::colorWithHexColorString("36363A"), 3.0 / 255));
    EXPECT_TRUE(image->pixelAt(300, 10).isClose(graphics::colorWithHexColorString("19191B"), 3.0 / 255));
    window.orderOut();
}

TEST_F(GtkHostWindow, ControlKeyStandsInForCommandAndTypedTextReplacesTheSelection)
{
    appkit::Window window({ 150, 250, 260, 80 }, appkit::WindowStyleTitled);
    auto field = std::make_shared<welcome::WelcomeWindowRoundedTextFieldView>(Rect { 20, 20, 184, 40 }, "Email");
    window.contentView()->addSubview(field);
    ASSERT_TRUE(showAndSync(window));
    std::string id = std::to_string(host::gtk::x11WindowId(window));
    testsupport::raiseAndFocus(id);
    window.makeFirstResponder(field->textField().get());

    // The system clipboard, through the general pasteboard, pasted with Control-V.
    appkit::Pasteboard::general().setString("ada@example.org");
    ASSERT_TRUE(run("xdotool key ctrl+v"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return field->textField()->stringValue() == "ada@example.org"; }, 60s))
        << field->textField()->stringValue();
    // Control-A selects everything; typed text (through the input method) replaces it.
    ASSERT_TRUE(run("xdotool key ctrl+a"));
    ASSERT_TRUE(run("xdotool type --delay 30 'Ada L'"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return field->textField()->stringValue() == "Ada L"; }, 60s))
        << field->textField()->stringValue();
    window.orderOut();
}

TEST_F(GtkHostWindow, BorderlessWindowMovesWhenDraggedByALabel)
{
    struct MovableWindow : appkit::Window {
        using appkit::Window::Window;
        bool canBecomeKeyWindow() const override { return true; }
    };
    MovableWindow window({ 200, 200, 300, 120 }, appkit::WindowStyleBorderless);
    window.setMovableByWindowBackground(true);
    window.setOpaque(false);
    window.setBackgroundColor(Color::clear());
    auto label = std::make_shared<welcome::AntiAliasedLabel>(Rect { 20, 40, 260, 40 }, "Drag me", welcome::systemFontOfSize(18, welcome::FontWeight::Light),
                                                             Color::white(), graphics::colorWithHexColorString("19191B"));
    window.contentView()->addSubview(label);
    ASSERT_TRUE(showAndSync(window));
    std::string id = std::to_string(host::gtk::x11WindowId(window));
    auto position = [&] {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(host::gtk::gtkWindowFor(window)), &x, &y);
        return std::pair { x, y };
    };
    auto before = position();
    const Rect frameBefore = window.frame();
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 150 60 mousedown 1 sleep 0.1 mousemove_relative 20 10 sleep 0.1 "
                    "mousemove_relative 40 20 sleep 0.1 mouseup 1"));
    // The drag has ended when xdotool returns: once every event of it is handled, the window
    // stays where the last one put it, and it knows where it went (its y grows upward).
    ASSERT_TRUE(syncWithDisplay());
    const Rect moved { frameBefore.minX() + 60, frameBefore.minY() - 30, 300, 120 };
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return window.frame() == moved && position() == std::pair { before.first + 60, before.second + 30 }; }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    auto after = position();
    EXPECT_EQ(after.first - before.first, 60);
    EXPECT_EQ(after.second - before.second, 30);
    EXPECT_EQ(window.frame(), moved);
    window.orderOut();
}

TEST_F(GtkHostWindow, AWindowResizedFromOutsideTakesTheNewSizeAndClicksStillLand)
{
    appkit::Window window({ 150, 250, 300, 200 }, appkit::WindowStyleTitled | appkit::WindowStyleResizable);
    window.setBackgroundColor(graphics::colorWithHexColorString("19191B"));
    // Kept 20 points below the top edge whatever the height.
    auto button = std::make_shared<welcome::SimpleButton>(Rect { 20, 140, 120, 40 });
    button->setAutoresizingMask(appkit::ViewMinYMargin);
    button->backgroundColor(graphics::colorWithHexColorString("28AFFA"), welcome::SimpleButtonState::Normal);
    button->setTitle("Press");
    ClickCounter counter;
    button->setTarget(&counter);
    button->setAction("press:");
    window.contentView()->addSubview(button);
    ASSERT_TRUE(showAndSync(window));

    // As a user dragging the window's corner would: the X window changes size, not our frame.
    std::string id = std::to_string(host::gtk::x11WindowId(window));
    ASSERT_TRUE(run("xdotool windowsize " + id + " 420 320"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window.frame().size == graphics::Size { 420, 320 }; }, 60s)) << window.frame().width() << "x" << window.frame().height();
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(window.contentView()->frame().size, (graphics::Size { 420, 320 }));
    EXPECT_EQ(button->frame(), (Rect { 20, 260, 120, 40 }));

    // The button is 40 points from the top of the area now: a click there presses it.
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 80 40 click 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return counter.clicks == 1; }, 60s));
    window.orderOut();
}

TEST_F(GtkHostWindow, PopUpButtonShowsItsMenuAndAChoiceSendsTheItemsAction)
{
    appkit::Window window({ 300, 300, 240, 80 }, appkit::WindowStyleTitled);
    auto popUp = std::make_shared<appkit::PopUpButton>(Rect { 20, 25, 160, 26 });
    ClickCounter counter;
    for (const char* title : { "100%", "50%", "Fit" }) {
        appkit::MenuItem* item = popUp->menu()->addItem(title, "press:", "");
        item->setTarget(&counter);
    }
    popUp->selectItemAtIndex(0);
    window.contentView()->addSubview(popUp);
    ASSERT_TRUE(showAndSync(window));
    std::string id = std::to_string(host::gtk::x11WindowId(window));
    testsupport::raiseAndFocus(id);
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 100 40 click 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil(aMenuIsShown, 60s));
    ASSERT_TRUE(syncWithDisplay());
    ASSERT_TRUE(run("xdotool key Down Down Return"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return counter.clicks > 0; }, 60s));
    ASSERT_TRUE(syncWithDisplay());
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(popUp->displayedTitle(), "50%");
    window.orderOut();
    ASSERT_TRUE(syncWithDisplay());
}

// Marks only where the menu offers a choice among states: a menu with an item that is on shows
// radio marks on every item, the chosen one set; a menu of plain actions shows no mark at all.
TEST(GtkMenuItems, OnlyChoiceMenusShowRadioMarks)
{
    // Menu item widgets need GTK up on a display, as the test program runs this test on its own.
    if (!testsupport::installGtkHost())
        GTEST_SKIP() << "no X display";
    struct Case {
        const char* name;
        std::vector<int> states;
        bool choice;
    };
    const Case cases[] = {
        { "plain actions", { 0, 0, 0 }, false },
        { "a device chosen", { 0, 1, 0 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appkit::Menu menu;
        for (size_t i = 0; i < c.states.size(); ++i)
            menu.addItem("Item " + std::to_string(i), "press:", "")->setState(c.states[i]);
        menu.addItem(appkit::MenuItem::separatorItem());
        EXPECT_EQ(host::gtk::isChoiceMenu(menu), c.choice);
        for (size_t i = 0; i < c.states.size(); ++i) {
            GtkWidget* widget = host::gtk::makeMenuItemWidget(*menu.itemAtIndex(int(i)), c.choice);
            g_object_ref_sink(widget);
            EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(widget), c.choice);
            if (GTK_IS_CHECK_MENU_ITEM(widget)) {
                EXPECT_TRUE(gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(widget)));
                EXPECT_EQ(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)), c.states[i] == 1);
            }
            g_object_unref(widget);
        }
    }
}
