// An alert run as a sheet: the call answers the code of the button clicked during the modal run,
// and the sheet is gone afterwards.

#include "platform/appkit/AlertSynchronousSheet.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

using appkit::runModalSheetForWindow;

TEST(SynchronousSheet, AnswersTheCodeOfTheClickedButton)
{
    host::headless::install();
    appkit::Window parent({ 0, 0, 500, 300 }, appkit::WindowStyleTitled);
    parent.makeKeyAndOrderFront();
    for (int pressed = 0; pressed < 3; ++pressed) {
        appkit::Alert alert;
        alert.setMessageText("Import Failed");
        alert.addButtonWithTitle("OK");
        alert.addButtonWithTitle("Retry");
        alert.addButtonWithTitle("Cancel");
        // The click happens while the modal run is going on.
        dispatch::mainQueue().async([&] {
            EXPECT_EQ(parent.attachedSheet(), &alert.window());
            EXPECT_EQ(appkit::Application::shared().modalWindow(), &alert.window());
            appkit::Button* button = alert.buttons()[size_t(pressed)];
            EXPECT_EQ(button->target(), &alert);
            EXPECT_EQ(button->action(), "BE_stopSynchronousSheet:");
            host::headless::click(alert.window(), host::headless::centerOf(*button));
        });
        EXPECT_EQ(runModalSheetForWindow(alert, parent), 1000 + pressed);
        EXPECT_EQ(parent.attachedSheet(), nullptr);
        EXPECT_FALSE(alert.window().isVisible());
    }
}
