// The link progress window on the headless host: the link, the spinner turning into a bar, and
// Cancel reaching the manager.

#include "app/NRDocumentURLManagerWindowController.h"

#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

namespace {

TEST(NRDocumentURLManagerWindowController, ShowsTheLinkAndTheProgressAndCancels)
{
    // The host goes in before the controller exists, so that the window it loads comes up on the
    // headless host and needs no display.
    host::headless::install();
    app::NRDocumentURLManagerWindowController controller;
    int cancels = 0;
    controller.show("vorlen://example.com/demo.zip", [&] { ++cancels; });
    ASSERT_TRUE(controller.isWindowLoaded());
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.urlTextField->stringValue(), "vorlen://example.com/demo.zip");
    EXPECT_TRUE(controller.progressIndicator->isIndeterminate());
    EXPECT_TRUE(controller.progressIndicator->isAnimating());

    // A known fraction turns the spinner into a bar that runs from 0 to 1, so 0.25 is stored
    // unscaled and reads as a quarter done.
    controller.showProgress(0.25);
    EXPECT_FALSE(controller.progressIndicator->isIndeterminate());
    EXPECT_DOUBLE_EQ(controller.progressIndicator->minValue(), 0);
    EXPECT_DOUBLE_EQ(controller.progressIndicator->maxValue(), 1);
    EXPECT_DOUBLE_EQ(controller.progressIndicator->doubleValue(), 0.25);
    controller.showIndeterminateProgress();
    EXPECT_TRUE(controller.progressIndicator->isIndeterminate());

    controller.cancelButton->performClick();
    EXPECT_EQ(cancels, 1);
    // The indicator was put back to indeterminate above, so closing has to leave it not animating
    // as well as hide the window.
    controller.close();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_FALSE(controller.progressIndicator->isAnimating());
}

} // namespace
