// This program becomes active when the focus comes to one of its windows from outside; moving the
// focus between its own windows is no activation.

#include "platform/appkit/ApplicationActivation.h"
#include "platform/appkit/Window.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace appkit;

TEST(ApplicationActivation, PostedOnceWhenTheFocusComesBackFromOutside)
{
    ApplicationActivation& activation = ApplicationActivation::shared();
    Window first({ 0, 0, 100, 100 }, WindowStyleTitled);
    Window second({ 200, 0, 100, 100 }, WindowStyleTitled);
    int activations = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver observer(center, center.addObserver(ApplicationDidBecomeActiveNotification, nullptr, [&](const foundation::Notification&) { ++activations; }));

    first.makeKeyAndOrderFront();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(activation.isActive());
    const int start = activations;

    // Between our own windows: no activation.
    second.makeKeyAndOrderFront();
    first.makeKeyAndOrderFront();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(activations, start);

    // Another program took the focus, then it came back: one activation.
    first.resignedKeyFromHost();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(activation.isActive());
    second.becameKeyFromHost();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(activations, start + 1);
    EXPECT_TRUE(activation.isActive());
}
