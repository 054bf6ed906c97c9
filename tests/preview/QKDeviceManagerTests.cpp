/*
 * Pins down the device catalogue: which categories and device ids it offers, what it answers about
 * them, and which current devices the old ids lead to. The tests read one shared, constant
 * instance and change nothing in it, so they do not depend on their order. Expected counts and
 * names are written out by hand, so a change to the catalogue's tables has to be matched here. The
 * last test goes beyond the catalogue: it runs the runtime library in Node and compares the
 * library's own device table with the ids offered here.
 */
#include "preview/QKDeviceManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

using preview::QKDeviceManager;

namespace {

const QKDeviceManager& catalogue() { return QKDeviceManager::sharedInstance(); }

// Joins the lists in category order and keeps repeats, which lets a caller find an id that stands
// in two categories. Each name in deviceCategories() must have a list, since the pointer is
// dereferenced directly.
std::vector<std::string> allDeviceIds()
{
    std::vector<std::string> ids;
    for (const std::string& category : catalogue().deviceCategories())
        for (const std::string& id : *catalogue().devicesForCategory(category))
            ids.push_back(id);
    return ids;
}

} // namespace

TEST(QKDeviceManager, TablesHoldEveryDeviceOnceWithItsCategoryDefaultAndTitle)
{
    const auto& categories = catalogue().deviceCategories();
    ASSERT_EQ(categories.size(), 19u);
    EXPECT_EQ(categories.front(), "No Device");
    EXPECT_EQ(categories[8], "Apple Watch 38mm");
    EXPECT_EQ(categories.back(), "Desktop Browser");
    EXPECT_EQ(catalogue().devicesByCategory().size(), 19u);
    EXPECT_EQ(catalogue().defaultDeviceForCategoryData().size(), 19u);

    const auto ids = allDeviceIds();
    EXPECT_EQ(ids.size(), 75u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "an id stands in two categories";
    for (const std::string& category : categories) {
        ASSERT_NE(catalogue().devicesForCategory(category), nullptr) << category;
        const auto& devices = *catalogue().devicesForCategory(category);
        auto preferred = catalogue().defaultDeviceForCategory(category);
        ASSERT_TRUE(preferred.has_value()) << category;
        EXPECT_NE(std::find(devices.begin(), devices.end(), *preferred), devices.end()) << category;
    }

    // Every device has a title but the full-screen one and the four single-model Nexus phones.
    const std::set<std::string> untitled { "fullscreen", "google-nexus-4", "google-nexus-5x", "google-nexus-6p", "google-nexus-9" };
    // 75 ids less the 5 untitled ones leave 70 titles. The loop over the ids checks which of them
    // have one, and the loop over the titles then catches a title whose id the catalogue does not
    // include.
    EXPECT_EQ(catalogue().deviceTitles().size(), 70u);
    for (const std::string& id : ids)
        EXPECT_EQ(catalogue().titleForDevice(id).has_value(), !untitled.count(id)) << id;
    for (const auto& [id, title] : catalogue().deviceTitles())
        EXPECT_TRUE(catalogue().deviceIsIncluded(id)) << id;
}

TEST(QKDeviceManager, AnswersAboutIdsAndCategories)
{
    const auto& devices = catalogue();
    struct Case {
        const char* what;
        bool answer;
        bool expected;
    };
    // The answers are worked out while the table is built, and the loop then compares them under
    // the name in `what`. An empty or unknown category counts as turning, so the landscape
    // question is answered by exceptions: of the rows here, the watch, No Device and Desktop
    // Browser say no.
    const Case cases[] = {
        { "fullscreen is included", devices.deviceIsIncluded("fullscreen"), true },
        { "an old id is not included", devices.deviceIsIncluded("iphone-6-gold"), false },
        { "an old id is deprecated", devices.deviceIsDeprecated("iphone-6-gold"), true },
        { "a current id is not deprecated", devices.deviceIsDeprecated("apple-iphone-6s-gold"), false },
        { "a tablet has no hand", devices.deviceSupportsHand("google-nexus-9"), false },
        { "a Nexus 4 has a hand", devices.deviceSupportsHand("google-nexus-4"), true },
        { "full screen has no hand", devices.deviceSupportsHand("fullscreen"), false },
        { "a Note 5 has a hand", devices.deviceSupportsHand("samsung-galaxy-note-5-pink"), true },
        { "an iPhone category has a hand", devices.deviceCategorySupportsHand("Apple iPhone 6s+"), true },
        { "an iPad category has no hand", devices.deviceCategorySupportsHand("Apple iPad Pro"), false },
        { "a watch turns not", devices.deviceCategorySupportLandscapeOrientation("Apple Watch 42mm"), false },
        { "No Device turns not", devices.deviceCategorySupportLandscapeOrientation("No Device"), false },
        { "a desktop turns not", devices.deviceCategorySupportLandscapeOrientation("Desktop Browser"), false },
        { "an iPad turns", devices.deviceCategorySupportLandscapeOrientation("Apple iPad Pro"), true },
        { "no category turns", devices.deviceCategorySupportLandscapeOrientation(""), true },
        { "an unknown name turns", devices.deviceCategorySupportLandscapeOrientation("Toaster"), true },
        { "38mm is a watch", devices.deviceCategoryIsWatch("Apple Watch 38mm"), true },
        { "an id is no watch category", devices.deviceCategoryIsWatch("apple-watch-38mm-black-steel-black-closed"), false },
        { "No Device is full screen", devices.deviceCategoryIsFullscreen("No Device"), true },
        { "fullscreen is the full-screen id", devices.deviceIsFullscreen("fullscreen"), true },
        { "an iPhone is not full screen", devices.deviceIsFullscreen(devices.defaultDevice()), false },
        { "Desktop Browser", devices.deviceCategoryIsDesktopBrowser("Desktop Browser"), true },
        { "a hand twin maps", devices.deviceCanBeMappedToNewDevice("iphone-5c-pink-hand"), true },
        { "a current id does not map", devices.deviceCanBeMappedToNewDevice("apple-iphone-5c-red"), false },
    };
    for (const Case& item : cases)
        EXPECT_EQ(item.answer, item.expected) << item.what;

    EXPECT_EQ(devices.defaultDevice(), "apple-iphone-6s-silver");
    EXPECT_EQ(devices.noDevice(), "fullscreen");
    EXPECT_FALSE(devices.titleForDevice("google-nexus-5x"));
    EXPECT_FALSE(devices.titleForDevice("fullscreen"));
    // A title cannot be worked out from its id: this id says red and its title says Pink, so the
    // title has to be looked up.
    EXPECT_EQ(devices.titleForDevice("apple-iphone-5c-red"), "iPhone 5c Pink");
    EXPECT_EQ(devices.titleForDevice("apple-watch-42mm-rose-gold-black-leather-closed"), "Apple Watch Edition 42mm - Rose Gold - Black Leather");
    EXPECT_EQ(devices.titleForDevice("apple-watch-42mm-sport-space-gray-black-closed"),
              "Apple Watch Sports 42mm - Aluminum Space Gray - Sports Band Antique");
    // An unknown category gives a null pointer or an empty optional, not an empty list, so callers
    // have to test the result before they use it.
    EXPECT_EQ(devices.devicesForCategory("Toaster"), nullptr);
    EXPECT_FALSE(devices.defaultDeviceForCategory("Toaster"));
    EXPECT_EQ(devices.defaultDeviceForCategory("Apple Watch 42mm"), "apple-watch-42mm-stainless-steel-black-leather-closed");
}

TEST(QKDeviceManager, WatchListsDifferOnlyInSizeButForTheFifthBand)
{
    ASSERT_NE(catalogue().devicesForCategory("Apple Watch 38mm"), nullptr);
    ASSERT_NE(catalogue().devicesForCategory("Apple Watch 42mm"), nullptr);
    const auto& small = *catalogue().devicesForCategory("Apple Watch 38mm");
    const auto& large = *catalogue().devicesForCategory("Apple Watch 42mm");
    ASSERT_EQ(small.size(), 15u);
    ASSERT_EQ(large.size(), 15u);
    // The fifth ids differ in their endings too, -close against -closed, so swapping the size
    // alone would not turn one into the other. The loop passes over index 4 for this reason.
    EXPECT_EQ(small[4], "apple-watch-38mm-rose-gold-black-leather-close");
    EXPECT_EQ(large[4], "apple-watch-42mm-rose-gold-black-leather-closed");
    for (size_t i = 0; i < small.size(); ++i) {
        if (i == 4)
            continue;
        std::string expected = small[i];
        // Only the first "38mm" is replaced, four characters by four. An id without it would make
        // `find` return npos and `replace` throw std::out_of_range, which fails the test.
        expected.replace(expected.find("38mm"), 4, "42mm");
        EXPECT_EQ(large[i], expected);
    }
}

TEST(QKDeviceManager, OldIdsMapInTheirListedOrderToCurrentDevices)
{
    const auto& old = catalogue().oldDevices();
    const auto& map = catalogue().fromOldToNewDeviceMap();
    ASSERT_EQ(old.size(), 63u);
    EXPECT_EQ(map.size(), 63u);
    EXPECT_EQ(std::set<std::string>(old.begin(), old.end()).size(), 63u);
    for (const std::string& id : old) {
        ASSERT_TRUE(map.count(id)) << id;
        EXPECT_TRUE(catalogue().deviceIsIncluded(map.at(id))) << id << " maps to " << map.at(id);
        EXPECT_FALSE(catalogue().deviceIsIncluded(id)) << id;
    }
    // A "-hand" id comes right after its twin and maps where the twin does.
    for (size_t i = 0; i < old.size(); ++i) {
        const std::string& id = old[i];
        if (id.size() > 5 && id.ends_with("-hand")) {
            // Guards `old[i - 1]`: a hand id at the front of the list would have no twin before
            // it.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(old[i - 1] + "-hand", id);
            EXPECT_EQ(map.at(old[i - 1]), map.at(id));
        }
    }
    EXPECT_EQ(old.front(), "iphone-6-spacegray");
    EXPECT_EQ(old[1], "iphone-6-spacegray-hand");
    EXPECT_EQ(old[38], "nexus-9");
    EXPECT_EQ(old.back(), "applewatchedition-42-gold-sportband-white");

    // Old names do not lead to new ones by a rule: a steel bracelet becomes black leather, and a
    // pink phone becomes the red id. The 38 mm black sport band has to arrive at the id ending in
    // -close, since a mapped id must be spelt as in the catalogue.
    const std::pair<const char*, const char*> cases[] = {
        { "iphone-5c-pink-hand", "apple-iphone-5c-red" },
        { "nexus-5-black", "google-nexus-5x" },
        { "applewatch-38-steel-bracelet", "apple-watch-38mm-stainless-steel-black-leather-closed" },
        { "applewatchedition-38-gold-buckle-red", "apple-watch-38mm-rose-gold-lavender-closed" },
        { "applewatchedition-38-gold-sportband-black", "apple-watch-38mm-rose-gold-black-leather-close" },
        { "applewatchedition-42-gold-sportband-black", "apple-watch-42mm-rose-gold-black-leather-closed" },
        { "applewatchsport-42-aluminum-sportband-pink", "apple-watch-42mm-sport-aluminum-red-closed" },
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(catalogue().newDeviceFromOldDevice(from), to) << from;
    EXPECT_FALSE(catalogue().newDeviceFromOldDevice("apple-iphone-6s-silver"));
}

// The runtime library draws each device from its own table: an id the catalogue offers but the
// table lacks would show no frame. The table is read by running the library in Node.
TEST(QKDeviceManager, EveryFramedDeviceIsInTheRuntimeLibrarysDeviceTable)
{
    auto library = foundation::Bundle::main().pathForResource("vorlen", "js", "VorlenTemplate/vorlen");
    ASSERT_TRUE(library.has_value());
    // The library runs in a fresh vm context, so its globals land on `context` and DeviceComponent
    // can be read from there. Standard output carries the JSON list of keys and nothing else, as
    // the test parses it whole.
    const std::string program = "const vm = require('vm'), fs = require('fs'); const context = {}; vm.createContext(context);"
                                "vm.runInContext(fs.readFileSync(process.argv[1], 'utf8'), context);"
                                "process.stdout.write(JSON.stringify(Object.keys(context.DeviceComponent.Devices)));";
    // With -e there is no script file in process.argv, so the library path, the first argument
    // after the program, is argv[1]. The null ends the list for GLib.
    const gchar* argv[] = { VORLEN_NODE_EXECUTABLE, "-e", program.c_str(), library->c_str(), nullptr };
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // A true result only says that the child was started and waited for; its own outcome is in
    // `status`, a raw wait status that g_spawn_check_wait_status reads below. The default flags do
    // not search PATH, so the macro must hold a path.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error))
        << (error ? error->message : "");
    const std::string output = out ? out : "";
    const std::string errors = err ? err : "";
    // GLib allocated both buffers, so they go back through g_free, after their text has been
    // copied. g_free accepts null.
    g_free(out);
    g_free(err);
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errors;
    auto keys = foundation::parseJson(output);
    ASSERT_TRUE(keys && keys->is_array()) << output;
    const std::set<std::string> table(keys->begin(), keys->end());

    for (const std::string& id : allDeviceIds()) {
        if (catalogue().deviceIsFullscreen(id))
            continue; // frameless: drawn without the table
        EXPECT_TRUE(table.count(id)) << id << " is missing from the runtime library's device table";
    }
    // Generated start-up scripts still write to this entry of the previous catalogue.
    EXPECT_TRUE(table.count("iphone-6-silver"));
}
