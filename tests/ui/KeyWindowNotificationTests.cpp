// Windows tell observers when they gain and lose the key status, once per change, whether the
// application or the windowing system moved it.

#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace appkit;

TEST(KeyWindowNotifications, EachGainAndLossIsPostedOnce)
{
    Window first({ 0, 0, 100, 100 }, WindowStyleTitled);
    Window second({ 200, 0, 100, 100 }, WindowStyleTitled);
    std::vector<std::string> heard;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto record = [&](const foundation::Notification& n) {
        std::string who = n.object == &first ? "first" : n.object == &second ? "second" : "other";
        heard.push_back(who + (n.name == WindowDidBecomeKeyNotification ? " key" : " resigned"));
    };
    foundation::ScopedObserver becomes(center, center.addObserver(WindowDidBecomeKeyNotification, nullptr, record));
    foundation::ScopedObserver resigns(center, center.addObserver(WindowDidResignKeyNotification, nullptr, record));

    first.makeKeyAndOrderFront();
    second.makeKeyAndOrderFront();
    // The windowing system then reports the focus it already moved: nothing more to tell.
    first.resignedKeyFromHost();
    second.becameKeyFromHost();
    EXPECT_EQ(heard, (std::vector<std::string> { "first key", "first resigned", "second key" }));

    // The whole application loses the focus (another program's window was clicked), and gets it back.
    heard.clear();
    second.resignedKeyFromHost();
    second.resignedKeyFromHost();
    second.becameKeyFromHost();
    EXPECT_EQ(heard, (std::vector<std::string> { "second resigned", "second key" }));
    EXPECT_TRUE(second.isKeyWindow());

    // A window that can never be key posts nothing.
    heard.clear();
    Window borderless({ 0, 0, 10, 10 }, WindowStyleBorderless);
    borderless.makeKeyWindow();
    borderless.becameKeyFromHost();
    borderless.resignedKeyFromHost();
    EXPECT_TRUE(heard.empty());
}
