/*
 * Drives the mirror pop-over's controller through its menu, its direct methods and its built view,
 * while the test supplies the address, the sharing services and the close callback. The controller
 * asks for the address through a callback, so resetting the test's variable is enough to put it in
 * the state without one. Requests to share, open or copy are visible as soon as the call returns,
 * but a close comes later from the main loop, so the tests run that loop before they count closes.
 * The general pasteboard is shared between the tests, and those that depend on its old content set
 * it first.
 */
#include "preview/NRMirrorPopupViewController.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/dispatch/Queue.h"
#include "preview/NRMirrorSharing.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using preview::NRMirrorPopupViewController;

namespace {

// Answers with the service list a test sets and records each request instead of carrying it out.
struct RecordedSharing : preview::NRMirrorSharing {
    std::vector<std::string> services;
    std::vector<std::pair<std::string, std::string>> shared;
    std::vector<std::string> opened;
    std::vector<std::string> sharingServices(const std::string&) override { return services; }
    void performSharingService(const std::string& service, const std::string& text) override { shared.emplace_back(service, text); }
    void openUrl(const std::string& url) override { opened.push_back(url); }
};

// The controller's callbacks capture `this`, so a Popover has to stay where it was built: a copy's
// controller would still read the address and count the closes of the first one.
struct Popover {
    std::optional<std::string> address = "http://192.168.1.20:8421/0123456789abcdef/My%20Project/";
    std::shared_ptr<RecordedSharing> sharing = std::make_shared<RecordedSharing>();
    int closes = 0;
    // Comes last because members are initialised in declaration order and this one is handed
    // `sharing`.
    std::shared_ptr<NRMirrorPopupViewController> controller = std::make_shared<NRMirrorPopupViewController>(
        [this] { return address; }, sharing, [this] { ++closes; }, "file:///help/mirroring.html");
};

// The parts of a menu item that the tests compare. The defaulted comparison lets whole menus be
// compared as vectors, order and length included.
struct ItemShape {
    std::string title;
    bool enabled;
    bool separator;
    bool operator==(const ItemShape&) const = default;
};

// A separator's title is flattened to an empty string, so the comparison does not depend on what
// title a separator reports.
std::vector<ItemShape> shape(const appkit::Menu& menu)
{
    std::vector<ItemShape> items;
    for (const auto& item : menu.items())
        items.push_back({ item->isSeparatorItem() ? std::string() : item->title(), item->isEnabled(), item->isSeparatorItem() });
    return items;
}

// GoogleTest finds this overload by its argument type and uses it in failure messages: a disabled
// copy item reads "Copy to Clipboard (disabled)".
void PrintTo(const ItemShape& item, std::ostream* out) { *out << (item.separator ? "---" : item.title) << (item.enabled ? "" : " (disabled)"); }

} // namespace

TEST(NRMirrorPopupViewController, ShareMenuAlwaysOffersOpenAndCopyDisabledWithoutAnAddress)
{
    // A separator reports itself as disabled, hence the false.
    const ItemShape separator { "", false, true };
    struct Case {
        const char* what;
        std::vector<std::string> services;
        bool hasAddress;
        std::vector<ItemShape> items;
    };
    // AirDrop is offered in the first case but gets no item. The separator comes only with share
    // items, and without an address even the offered Mail service is left out, while the two fixed
    // items stay in place, disabled.
    const std::vector<Case> cases {
        { "mail and messages", { "Messages", "AirDrop", "Mail" }, true,
          { { "Send as Message…", true, false }, { "Send as Mail…", true, false }, separator, { "Open in Browser…", true, false },
            { "Copy to Clipboard", true, false } } },
        { "no sharing service", {}, true, { { "Open in Browser…", true, false }, { "Copy to Clipboard", true, false } } },
        { "no address yet", { "Mail" }, false, { { "Open in Browser…", false, false }, { "Copy to Clipboard", false, false } } },
    };
    for (const Case& item : cases) {
        Popover popover;
        popover.sharing->services = item.services;
        if (!item.hasAddress)
            popover.address.reset();
        std::shared_ptr<appkit::Menu> menu = popover.controller->shareMenu();
        EXPECT_EQ(menu->title(), "SharingMenu") << item.what;
        EXPECT_EQ(shape(*menu), item.items) << item.what;
        for (const auto& entry : menu->items()) {
            if (!entry->isSeparatorItem()) {
                // Choosing an item has to reach this very controller, so the target is compared by
                // address.
                EXPECT_EQ(entry->target(), popover.controller.get()) << item.what << ": " << entry->title();
            }
        }
    }
}

TEST(NRMirrorPopupViewController, MenuChoicesShareOpenAndCopyTheAddressThenClose)
{
    Popover popover;
    popover.sharing->services = { "Mail" };
    std::shared_ptr<appkit::Menu> shown;
    // Replacing this hook captures the menu instead of showing it, so the test can choose items by
    // index.
    popover.controller->popUpShareMenu = [&](std::shared_ptr<appkit::Menu> menu) { shown = std::move(menu); };
    ASSERT_TRUE(popover.controller->performAction("share:", nullptr));
    ASSERT_TRUE(shown);

    // With Mail as the only service the indices are 0 mail, 1 separator, 2 open and 3 copy: the
    // separator counts.
    shown->performActionForItemAtIndex(0); // Send as Mail…
    EXPECT_EQ(popover.sharing->shared, (std::vector<std::pair<std::string, std::string>> { { "Mail", *popover.address } }));
    EXPECT_EQ(popover.controller->currentSharingService(), "Mail");

    // Taken before the click, so the time measured below cannot come out shorter than the delay
    // itself.
    const auto copied = std::chrono::steady_clock::now();
    shown->performActionForItemAtIndex(3); // Copy to Clipboard
    EXPECT_EQ(appkit::Pasteboard::general().string(), popover.address);
    EXPECT_EQ(popover.closes, 0) << "the pop-over stays while the click shows";
    // The wait ends as soon as the condition holds; 60 s is only the point at which the test gives
    // up.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return popover.closes == 1; }, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - copied, 290ms);

    shown->performActionForItemAtIndex(2); // Open in Browser…
    EXPECT_EQ(popover.sharing->opened, std::vector<std::string> { *popover.address });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return popover.closes == 2; }, 60s));

    // Help opens its page through the same sharing object, after the address recorded above, so
    // only the last entry is compared.
    popover.controller->help();
    EXPECT_EQ(popover.sharing->opened.back(), "file:///help/mirroring.html");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return popover.closes == 3; }, 60s));
}

TEST(NRMirrorPopupViewController, WithoutAnAddressNothingIsCopiedOpenedOrClosed)
{
    Popover popover;
    popover.address.reset();
    // A known value goes in first, since an unwanted copy could not be told from leftovers of an
    // earlier test.
    appkit::Pasteboard::general().setString("kept");
    popover.controller->copy();
    popover.controller->open();
    popover.controller->shareMenuClick("Mail");
    bool later = false;
    // A close arrives late, so finding zero closes right after the calls would prove nothing. The
    // loop first runs for half a second, past the 290 ms that the copy test uses as its lower
    // bound.
    dispatch::after(0.5s, [&] { later = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return later; }, 60s));
    EXPECT_EQ(appkit::Pasteboard::general().string(), "kept");
    EXPECT_TRUE(popover.sharing->opened.empty());
    EXPECT_TRUE(popover.sharing->shared.empty());
    EXPECT_EQ(popover.closes, 0);
}

TEST(NRMirrorPopupViewController, AControllerGoneBeforeTheDelayClosesNothing)
{
    Popover popover;
    popover.controller->copy();
    // The test gives up its reference while the close asked for by `copy` is still pending. The
    // counter lives in `popover`, which outlasts the controller, so a stray close would still be
    // counted.
    popover.controller.reset();
    bool later = false;
    dispatch::after(0.5s, [&] { later = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return later; }, 60s));
    EXPECT_EQ(popover.closes, 0);
}

TEST(NRMirrorPopupViewController, AddressFieldDrawsOnlyTheHttpPrefixGrey)
{
    struct Case {
        std::optional<std::string> address;
        // Empty means that there is no text at all, which differs from a text with an empty grey
        // prefix.
        std::optional<std::pair<std::string, std::string>> parts;
    };
    const std::vector<Case> cases {
        { "http://192.168.1.20:8421/a/", std::pair<std::string, std::string> { "http://", "192.168.1.20:8421/a/" } },
        { "https://192.168.1.20/a/", std::pair<std::string, std::string> { "", "https://192.168.1.20/a/" } },
        { "192.168.1.20/a/", std::pair<std::string, std::string> { "", "192.168.1.20/a/" } },
        { std::nullopt, std::nullopt },
    };
    for (const Case& item : cases) {
        Popover popover;
        popover.address = item.address;
        auto text = popover.controller->urlText();
        // Stops the test on a mismatch, because the comparisons below dereference `item.parts`
        // whenever there is a text.
        ASSERT_EQ(text.has_value(), item.parts.has_value()) << item.address.value_or("none");
        if (text) {
            EXPECT_EQ(text->greyPrefix, item.parts->first);
            EXPECT_EQ(text->rest, item.parts->second);
        }
    }
}

namespace {

// Searches depth first, the view itself before its subviews, and returns the first match or null.
// The view tree keeps ownership, so the pointer is good only while the tree is held.
appkit::Button* buttonTitled(appkit::View& view, const std::string& title)
{
    if (auto* button = dynamic_cast<appkit::Button*>(&view); button && button->title() == title)
        return button;
    for (const auto& subview : view.subviews())
        if (appkit::Button* found = buttonTitled(*subview, title))
            return found;
    return nullptr;
}

// The same walk, but it looks for the type instead of a title.
preview::NRMirrorAddressView* addressView(appkit::View& view)
{
    if (auto* found = dynamic_cast<preview::NRMirrorAddressView*>(&view))
        return found;
    for (const auto& subview : view.subviews())
        if (auto* found = addressView(*subview))
            return found;
    return nullptr;
}

} // namespace

// The pop-over as the project window shows it: the address line, and buttons that act only when
// there is something to act on.
TEST(NRMirrorPopupViewController, ThePopoverShowsTheAddressAndItsButtonsAct)
{
    struct Case {
        const char* what;
        bool hasAddress;
        std::string helpUrl;
    };
    for (const Case& item : { Case { "an address and a help page", true, "file:///help/mirroring.html" },
                              Case { "no help page", true, "" }, Case { "no address yet", false, "" } }) {
        // The callbacks hold `address` and `closes` by reference. Both are declared before the
        // controller and so are destroyed after it.
        std::optional<std::string> address;
        if (item.hasAddress)
            address = "http://192.168.1.20:8421/a/";
        auto sharing = std::make_shared<RecordedSharing>();
        int closes = 0;
        auto controller = std::make_shared<NRMirrorPopupViewController>([&] { return address; }, sharing, [&] { ++closes; }, item.helpUrl);
        std::shared_ptr<appkit::View> view = controller->view();
        ASSERT_TRUE(view);
        preview::NRMirrorAddressView* line = addressView(*view);
        // The address line has to be there even when there is no address; only its text is then
        // missing.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->urlText().has_value(), item.hasAddress) << item.what;
        std::map<std::string, appkit::Button*> buttons;
        for (const char* title : { "Share…", "Open", "Copy", "Help" }) {
            buttons[title] = buttonTitled(*view, title);
            ASSERT_NE(buttons[title], nullptr) << item.what << ": " << title;
        }
        EXPECT_EQ(buttons["Share…"]->isEnabled(), item.hasAddress) << item.what;
        EXPECT_EQ(buttons["Open"]->isEnabled(), item.hasAddress) << item.what;
        EXPECT_EQ(buttons["Copy"]->isEnabled(), item.hasAddress) << item.what;
        EXPECT_EQ(buttons["Help"]->isEnabled(), !item.helpUrl.empty()) << item.what;
        // The clicks below compare against `*address`, which must not be dereferenced when empty.
        if (!item.hasAddress)
            continue;
        appkit::Pasteboard::general().setString("before");
        buttons["Copy"]->performClick();
        EXPECT_EQ(appkit::Pasteboard::general().string(), address) << item.what;
        buttons["Open"]->performClick();
        EXPECT_EQ(sharing->opened, std::vector<std::string> { *address }) << item.what;
        // Two clicks bring two closes: Copy and Open each ask for their own, even when the second
        // click comes before the first close.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return closes == 2; }, 60s)) << item.what;
    }
}
