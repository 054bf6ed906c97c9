// Where windows first show on the headless host: centred over another window and kept on its
// screen, or fitted inside the screen's visible area.

#include "platform/appkit/Window.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace appkit;
using graphics::Rect;

TEST(WindowPlacement, CentresOverTheWindowTheUserWorksInAndKeepsOnTheScreen)
{
    host::headless::install();
    setMainScreenFrame({ 0, 0, 1280, 1024 });
    struct Case {
        Rect over;
        bool shown;
        Rect expected;
    };
    for (const Case& c : {
             Case { { 100, 200, 800, 600 }, true, { 320, 335, 360, 330 } },
             // Near the screen's right edge: slid back onto it.
             Case { { 1100, 200, 300, 300 }, true, { 920, 185, 360, 330 } },
             // A hidden window is no place to show over: the screen's centring instead.
             Case { { 100, 200, 800, 600 }, false, { 460, 463, 360, 330 } },
         }) {
        Window other(c.over, WindowStyleTitled);
        if (c.shown)
            other.makeKeyAndOrderFront();
        Window about({ 0, 0, 360, 330 }, WindowStyleTitled);
        centerOver(about, &other);
        EXPECT_EQ(about.frame(), c.expected) << c.over;
    }
    Window alone({ 0, 0, 360, 330 }, WindowStyleTitled);
    centerOver(alone, nullptr);
    EXPECT_EQ(alone.frame(), Rect(460, 463, 360, 330));
}

TEST(WindowPlacement, AWindowLargerThanTheScreenIsFittedInsideIt)
{
    host::headless::install();
    struct Case {
        Rect screen;
        Rect expected;
    };
    for (const Case& c : {
             // Room enough: the size is kept and the window centred.
             Case { { 0, 0, 1280, 1024 }, { 160, 162, 960, 700 } },
             // A low screen: as tall as the screen less the margins, as wide as it was.
             Case { { 0, 0, 1024, 600 }, { 32, 48, 960, 504 } },
             // A small one: both shrunk.
             Case { { 0, 0, 800, 600 }, { 24, 48, 752, 504 } },
         }) {
        setMainScreenFrame(c.screen);
        Window docs({ 0, 0, 960, 700 }, WindowStyleTitled | WindowStyleResizable);
        fitAndCenterOnScreen(docs, { 24, 48 });
        EXPECT_EQ(docs.frame(), c.expected) << c.screen;
    }
    setMainScreenFrame({ 0, 0, 1280, 1024 });
}
