// The device menu: its layout from the catalogue, the marks for the project's device, what a
// choice writes and reloads, the orientation and hand buttons and the zoom per category, the
// upgrade of an old device id, and a choice landing in a real project's "vorlen/config.json".

#include "preview/NRDeviceSettingsMenuController.h"

#include "PreviewTestSupport.h"
#include "app/document/NRDocument.h"
#include "app/document/NRConfig.h"
#include "preview/QKDeviceManager.h"

#include <gtest/gtest.h>

using foundation::Json;
using preview::NRDeviceSettingsMenuController;

namespace {

// The preview's side, recording what the menu asked of it.
struct RecordingClient : preview::NRDeviceSettingsMenuClient {
    app::ProjectSettings settings;
    int saves = 0;
    int reloads = 0;
    // Empty until the menu first sets it, so a test can tell a button that was switched off from
    // one that was never touched; an empty value equals neither true nor false.
    std::optional<bool> orientationEnabled;
    std::optional<bool> handsEnabled;
    std::string orientationImage;

    // The menu gets the settings themselves, so what it writes shows in `settings` at once,
    // whether or not it saves. Saving is checked separately through the count.
    app::ProjectSettings& config() override { return settings; }
    void saveConfig() override { ++saves; }
    void setOrientationEnabled(bool enabled) override { orientationEnabled = enabled; }
    void setOrientationImage(const std::string& imageName) override { orientationImage = imageName; }
    void setHandsEnabled(bool enabled) override { handsEnabled = enabled; }
    void reload() override { ++reloads; }
};

// The defaults are an upright device and a zoom of 1.5, which differs from the -1 a new category
// stores, so a reset of the zoom is visible.
std::shared_ptr<RecordingClient> clientWith(const std::string& device, int orientation = 0, double scale = 1.5)
{
    auto client = std::make_shared<RecordingClient>();
    // The values must be in place before a menu is built on the client, because the constructor
    // already marks the device and sets the buttons from them.
    client->settings.setValue(app::DeviceType, device);
    client->settings.setValue(app::DeviceOrientation, orientation);
    client->settings.setValue(app::DeviceScale, scale);
    return client;
}

appkit::MenuItem* categoryItem(NRDeviceSettingsMenuController& menu, const std::string& title)
{
    return menu.deviceMenu()->itemWithTitle(title);
}

// Chooses a device as the user does: through the item's action.
void choose(NRDeviceSettingsMenuController& menu, const std::string& category, const std::string& deviceTitle = {})
{
    appkit::MenuItem* top = categoryItem(menu, category);
    // A failed ASSERT in this helper leaves the helper, not the test: the failure is recorded and
    // the calling test goes on without the choice.
    ASSERT_NE(top, nullptr) << category;
    // The index passed to the action at the end counts within one menu, so `owner` has to move to
    // the submenu together with `item`.
    appkit::Menu* owner = menu.deviceMenu().get();
    appkit::MenuItem* item = top;
    if (!deviceTitle.empty()) {
        ASSERT_TRUE(top->hasSubmenu()) << category;
        owner = top->submenu();
        item = owner->itemWithTitle(deviceTitle);
        ASSERT_NE(item, nullptr) << deviceTitle;
    }
    owner->performActionForItemAtIndex(owner->indexOfItem(item));
}

// Every marked item, as "Category" or "Category / Device".
std::vector<std::string> marks(const NRDeviceSettingsMenuController& menu)
{
    // A category and its device are marked separately, so a choice from a submenu gives two
    // entries, category first. A device marked under an unmarked category would still be listed.
    std::vector<std::string> marked;
    for (const auto& top : menu.deviceMenu()->items()) {
        if (top->state() == 1)
            marked.push_back(top->title());
        if (top->submenu())
            for (const auto& item : top->submenu()->items())
                if (item->state() == 1)
                    marked.push_back(top->title() + " / " + item->title());
    }
    return marked;
}

} // namespace

TEST(NRDeviceSettingsMenuController, OneItemPerCategoryWithASubmenuOfItsDevicesWhenItHasSeveral)
{
    auto client = clientWith("apple-iphone-6s-silver");
    NRDeviceSettingsMenuController menu(client);
    // The expected layout is read from the catalogue the menu is built from, so new devices need
    // no change in the loop below.
    const preview::QKDeviceManager& catalogue = preview::QKDeviceManager::sharedInstance();

    EXPECT_EQ(menu.deviceMenu()->title(), "Device Menu");
    ASSERT_EQ(menu.deviceMenu()->numberOfItems(), int(catalogue.deviceCategories().size()));
    for (int i = 0; i < menu.deviceMenu()->numberOfItems(); ++i) {
        appkit::MenuItem* top = menu.deviceMenu()->itemAtIndex(i);
        const std::string& category = catalogue.deviceCategories()[size_t(i)];
        EXPECT_EQ(top->title(), category);
        EXPECT_EQ(top->action(), "update:");
        EXPECT_EQ(top->target(), &menu);
        // A category's own item carries its default device, which is what choosing it stores when
        // there is no submenu.
        EXPECT_EQ(top->representedObject(), Json(*catalogue.defaultDeviceForCategory(category)));
        const auto& devices = *catalogue.devicesForCategory(category);
        // A category with a single device is chosen directly. The rest of the loop body reads the
        // submenu, hence the `continue`.
        if (devices.size() < 2) {
            EXPECT_FALSE(top->hasSubmenu()) << category;
            continue;
        }
        ASSERT_TRUE(top->hasSubmenu()) << category;
        EXPECT_EQ(top->submenu()->title(), "Menu");
        ASSERT_EQ(top->submenu()->numberOfItems(), int(devices.size()));
        for (int d = 0; d < int(devices.size()); ++d) {
            appkit::MenuItem* item = top->submenu()->itemAtIndex(d);
            EXPECT_EQ(item->representedObject(), Json(devices[size_t(d)]));
            EXPECT_EQ(item->title(), catalogue.titleForDevice(devices[size_t(d)]).value_or("?"));
            EXPECT_EQ(item->target(), &menu);
        }
    }
    // Two categories named outright, so that the case without a submenu is tested whatever the
    // loop met.
    EXPECT_FALSE(categoryItem(menu, "No Device")->hasSubmenu());
    EXPECT_FALSE(categoryItem(menu, "Google Nexus 5X")->hasSubmenu());

    // Choosing an item that only opens its submenu chooses nothing.
    const int saves = client->saves;
    menu.deviceMenu()->performActionForItemAtIndex(menu.deviceMenu()->indexOfItem(categoryItem(menu, "Apple iPad Pro")));
    EXPECT_EQ(client->saves, saves);
    EXPECT_EQ(client->reloads, 0);
}

TEST(NRDeviceSettingsMenuController, OpeningMarksTheProjectsDeviceWithoutResettingTheZoom)
{
    auto client = clientWith("apple-iphone-6s-gold");
    NRDeviceSettingsMenuController menu(client);
    // The constructor alone has to produce these marks; nothing has been chosen yet.
    EXPECT_EQ(marks(menu), (std::vector<std::string> { "Apple iPhone 6s", "Apple iPhone 6s / iPhone 6s Gold" }));
    EXPECT_EQ(menu.deviceCategory(), "Apple iPhone 6s");
    EXPECT_EQ(client->settings.deviceScale(), 1.5);
    EXPECT_EQ(client->saves, 0);
    EXPECT_EQ(client->reloads, 0);
    EXPECT_EQ(client->orientationEnabled, true);
    EXPECT_EQ(client->handsEnabled, true);
    // The image goes by the stored orientation: 0 gives "icon-orientation-landscape", 90 gives
    // "icon-orientation".
    EXPECT_EQ(client->orientationImage, "icon-orientation-landscape");
}

TEST(NRDeviceSettingsMenuController, AChoiceIsStoredAndReloadsAndANewCategoryFitsTheZoom)
{
    auto client = clientWith("apple-iphone-6s-gold");
    NRDeviceSettingsMenuController menu(client);

    // Gold to rose gold stays within "Apple iPhone 6s", so the category does not change and the
    // zoom of 1.5 must survive.
    choose(menu, "Apple iPhone 6s", "iPhone 6s Rose Gold");
    EXPECT_EQ(client->settings.deviceType(), "apple-iphone-6s-rose-gold");
    EXPECT_EQ(client->settings.deviceScale(), 1.5) << "another colour of the same model keeps the zoom";
    EXPECT_EQ(client->reloads, 1);
    // One choice may save more than once, so just a lower bound is checked, while reloads are
    // counted exactly.
    EXPECT_GE(client->saves, 1);
    EXPECT_EQ(marks(menu), (std::vector<std::string> { "Apple iPhone 6s", "Apple iPhone 6s / iPhone 6s Rose Gold" }));

    choose(menu, "Apple iPad Pro", "iPad Pro Silver");
    EXPECT_EQ(client->settings.deviceType(), "apple-ipad-pro-silver");
    // The category changed, so 1.5 gives way to -1, the stored value for a zoom that fits.
    EXPECT_EQ(client->settings.deviceScale(), -1);
    EXPECT_EQ(client->reloads, 2);
    EXPECT_EQ(menu.previousDeviceCategory(), "Apple iPhone 6s");
    EXPECT_EQ(client->handsEnabled, false) << "no hand for tablets";

    choose(menu, "Google Nexus 5X");
    EXPECT_EQ(client->settings.deviceType(), "google-nexus-5x");
    // This category has no submenu, so its own mark is the whole list, without a "Category /
    // Device" entry.
    EXPECT_EQ(marks(menu), std::vector<std::string> { "Google Nexus 5X" });
}

TEST(NRDeviceSettingsMenuController, CategoriesDecideTheOrientationAndHandButtons)
{
    // An empty `device` means the first one of the category. `startDevice` lies in another
    // category than the one chosen, so each case goes through a change of category.
    struct Case {
        const char* name;
        std::string startDevice;
        int orientation;
        std::string category;
        std::string device;
        int storedOrientation;
        bool orientationEnabled;
        bool handsEnabled;
        std::string image;
    };
    // The hand needs both a phone and an upright device: the iPhone at 90 has none, at 0 it has
    // one. The watch is the case that rewrites the orientation, from 90 to 0, and its image
    // follows; "No Device" keeps 90 and so the other image, though both of its buttons are off.
    const Case cases[] = {
        { "a watch turns upright", "apple-iphone-6s-gold", 90, "Apple Watch 38mm", "", 0, false, false, "icon-orientation-landscape" },
        { "no device keeps landscape", "apple-iphone-6s-gold", 90, "No Device", "", 90, false, false, "icon-orientation" },
        { "a phone in landscape has no hand", "apple-ipad-pro-silver", 90, "Apple iPhone 6s", "iPhone 6s Gold", 90, true, false, "icon-orientation" },
        { "a phone upright has one", "apple-ipad-pro-silver", 0, "Apple iPhone 6s", "iPhone 6s Gold", 0, true, true, "icon-orientation-landscape" },
    };
    for (const Case& test : cases) {
        // A fresh client and menu for each case, so neither the previous category nor recorded
        // button states carry over.
        auto client = clientWith(test.startDevice, test.orientation);
        NRDeviceSettingsMenuController menu(client);
        if (test.device.empty()) {
            // Any device of the category: its first.
            appkit::MenuItem* top = categoryItem(menu, test.category);
            ASSERT_NE(top, nullptr);
            if (top->hasSubmenu())
                choose(menu, test.category, top->submenu()->itemAtIndex(0)->title());
            else
                choose(menu, test.category);
        } else {
            choose(menu, test.category, test.device);
        }
        EXPECT_EQ(client->settings.deviceOrientation(), test.storedOrientation) << test.name;
        EXPECT_EQ(client->orientationEnabled, test.orientationEnabled) << test.name;
        EXPECT_EQ(client->handsEnabled, test.handsEnabled) << test.name;
        EXPECT_EQ(client->orientationImage, test.image) << test.name;
    }
}

TEST(NRDeviceSettingsMenuController, TurningUprightEnablesTheHandAgain)
{
    auto client = clientWith("apple-iphone-6s-gold", 90);
    NRDeviceSettingsMenuController menu(client);
    EXPECT_EQ(client->handsEnabled, false);
    EXPECT_EQ(client->orientationImage, "icon-orientation");
    // Writing the setting does not reach the menu by itself; `orientationChanged` makes it read
    // the value again and set the hand and the image.
    client->settings.setValue(app::DeviceOrientation, 0);
    menu.orientationChanged();
    EXPECT_EQ(client->handsEnabled, true);
    EXPECT_EQ(client->orientationImage, "icon-orientation-landscape");
}

TEST(NRDeviceSettingsMenuController, AnOldDeviceIsReplacedByItsCurrentOneAndAnUnknownOneMarksNothing)
{
    // This id belongs to no category of the catalogue, so the constructor finds nothing to mark.
    // It leaves the id as it is; the replacement waits for `updateDevice`.
    auto old = clientWith("iphone-6-silver-hand");
    NRDeviceSettingsMenuController menu(old);
    EXPECT_TRUE(marks(menu).empty());
    EXPECT_FALSE(menu.deviceCategory().has_value());
    EXPECT_EQ(old->orientationEnabled, true) << "the catalogue's answer for no category";
    EXPECT_EQ(old->handsEnabled, false);
    // Going from no previous category to none still resets the zoom, here from the helper's 1.5 to
    // -1.
    EXPECT_EQ(old->settings.deviceScale(), -1) << "no category counts as a change";

    // Taken after the constructor, so that the increase below comes from `updateDevice` alone.
    const int saves = old->saves;
    menu.updateDevice();
    EXPECT_EQ(old->settings.deviceType(), "apple-iphone-6s-silver");
    EXPECT_GT(old->saves, saves);
    EXPECT_EQ(old->reloads, 1);
    EXPECT_EQ(marks(menu), (std::vector<std::string> { "Apple iPhone 6s", "Apple iPhone 6s / iPhone 6s Silver" }));

    // A current id has no replacement: nothing happens.
    const int savesBefore = old->saves;
    // The first call stored "apple-iphone-6s-silver", so this one starts from a current id and
    // must neither save nor reload.
    menu.updateDevice();
    EXPECT_EQ(old->saves, savesBefore);
    EXPECT_EQ(old->reloads, 1);
}

TEST(NRDeviceSettingsMenuController, OnceThePreviewIsGoneChoicesDoNothing)
{
    auto client = clientWith("apple-iphone-6s-gold");
    NRDeviceSettingsMenuController menu(client);
    std::weak_ptr<RecordingClient> gone = client;
    client.reset();
    // Proves that the menu does not keep its client alive. Were it to hold a shared pointer, the
    // calls below would still reach a client and test nothing.
    ASSERT_TRUE(gone.expired());
    // The items outlive the client, so the choice is found and its action runs; the marks must
    // then stay on the gold iPhone, since nothing could be stored.
    choose(menu, "Apple iPad Pro", "iPad Pro Silver");
    menu.updateDevice();
    menu.orientationChanged();
    EXPECT_EQ(marks(menu), (std::vector<std::string> { "Apple iPhone 6s", "Apple iPhone 6s / iPhone 6s Gold" }));
}

// The project document's settings file is where a choice ends up, with the keys the menu does not
// know kept as they were.
TEST(NRDeviceSettingsMenuController, AChoiceLandsInTheProjectsConfigFile)
{
    // Declared first and so destroyed last, after the document and the menu that work on files in
    // it.
    previewtest::ScratchFolder scratch;
    const auto project = scratch / "Menu.vorlen";
    previewtest::writeText(project / "app.coffee", "a = 1\n");
    // The zoom of 2 differs from the -1 expected later, and "ownKey" is there to show whether
    // saving rewrites the file from known keys alone.
    previewtest::writeText(project / "vorlen" / "config.json",
                           R"({"deviceType": "apple-iphone-6s-gold", "deviceScale": 2, "deviceOrientation": 0, "ownKey": "kept"})");

    // Records the button calls in one list, so their order is checked too. The panels and alerts
    // do nothing and never call their completion functions, so a step that waited for an answer
    // would not go on.
    struct Window : app::DocumentWindowServices {
        std::vector<std::string> calls;
        void runSavePanel(const app::SavePanelOptions&, app::SavePanelDelegate&, std::function<void(std::optional<std::filesystem::path>)>) override {}
        void runAlert(const app::AlertContent&) override {}
        void presentSheet(const app::AlertContent&, std::function<void(int)>) override {}
        void setHandsEnabled(bool enabled) override { calls.push_back(std::string("hands ") + (enabled ? "on" : "off")); }
        void setOrientationEnabled(bool enabled) override { calls.push_back(std::string("orientation ") + (enabled ? "on" : "off")); }
        void setOrientationImage(const std::string& name) override { calls.push_back("image " + name); }
    };
    auto window = std::make_shared<Window>();
    app::NRDocument document;
    // Set before the menu is built, because the constructor's calls already go through the
    // document to this window.
    document.window = window;
    ASSERT_TRUE(document.readFromURL(project));
    EXPECT_EQ(document.config().deviceType(), "apple-iphone-6s-gold");

    int reloads = 0;
    // The real client in place of the recording one: it works on the document's settings and calls
    // the given function for a reload. The function refers to `reloads`, which is therefore
    // declared before it.
    auto client = std::make_shared<preview::NRDocumentDeviceMenuClient>(document, [&] { ++reloads; });
    NRDeviceSettingsMenuController menu(client);
    EXPECT_EQ(window->calls, (std::vector<std::string> { "orientation on", "hands on", "image icon-orientation-landscape" }));

    choose(menu, "Apple iPad Pro", "iPad Pro Silver");
    EXPECT_EQ(reloads, 1);
    // Read from disk through a new config object, so values merely held in the document's memory
    // would not pass.
    std::optional<Json> written = app::NRConfig(project / "vorlen" / "config.json").values();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->value("deviceType", ""), "apple-ipad-pro-silver");
    // The fallback of 0.0 is not the expected value, so a missing key fails here.
    EXPECT_EQ(written->value("deviceScale", 0.0), -1);
    EXPECT_EQ(written->value("ownKey", ""), "kept");
    document.cleanup();
}
