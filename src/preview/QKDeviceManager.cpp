/*
 * Answers questions about the device frames a preview can show: which categories exist, which
 * device ids each holds, their titles and defaults, whether a hand or landscape applies, and which
 * current id replaces an id of the previous catalogue. Two tables built on first use feed the
 * lookups: one row per current category, and one pair per old id. The accessors turn them into
 * lists and maps kept in function-local statics, so the references they hand out stay valid while
 * the program runs. The yes/no and lookup methods then search those lists and maps by exact,
 * case-sensitive text. An old id is unknown to the current-device lookups, so it has to go through
 * `newDeviceFromOldDevice` first.
 */
#include "preview/QKDeviceManager.h"

#include <algorithm>
#include <utility>

namespace preview {

namespace {

using DeviceList = QKDeviceManager::DeviceList;
using StringMap = std::map<std::string, std::string, std::less<>>;

// These four names must stay equal, character for character, to the names in `categoryTable`: the
// category tests compare text, and a renamed row would silently stop counting as a watch, a
// desktop browser or no device.
constexpr std::string_view kNoDeviceCategory = "No Device";
constexpr std::string_view kDesktopBrowserCategory = "Desktop Browser";
constexpr std::string_view kWatch38Category = "Apple Watch 38mm";
constexpr std::string_view kWatch42Category = "Apple Watch 42mm";

// Replaces every occurrence of `from`. The search goes on behind the inserted text, so a `to` that
// contains `from` is not replaced again and the loop ends. `from` must not be empty, since an
// empty one is found at each position and the text would grow without end.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The watch bands of the 38 mm model, in list order, with their titles. The 42 mm model has the
// same bands with "42mm" in id and title, except that its fifth id ends in "closed" where the
// 38 mm one ends in "close".
struct WatchBand {
    // Also the key that the category lists, the titles and the old-device table share; a changed
    // id must change in all of them.
    const char* id;
    const char* title;
};
// The order here is the order of the devices in both watch categories. A band added here appears
// in both sizes, with its 42 mm id and title derived from the 38 mm text.
constexpr WatchBand kWatch38Bands[] = {
    { "apple-watch-38mm-black-steel-black-closed", "Apple Watch 38mm - Black Steel - Sports Band Black" },
    { "apple-watch-38mm-stainless-steel-black-leather-closed", "Apple Watch 38mm - Stainless Steel - Black Leather" },
    { "apple-watch-38mm-gold-black-leather-closed", "Apple Watch Edition 38mm - Gold - Leather" },
    { "apple-watch-38mm-gold-midnight-blue-closed", "Apple Watch Edition 38mm - Gold - Modern Buckle Midnight Blue" },
    { "apple-watch-38mm-rose-gold-black-leather-close", "Apple Watch Edition 38mm - Rose Gold - Black Leather" },
    { "apple-watch-38mm-rose-gold-lavender-closed", "Apple Watch Edition 38mm - Rose Gold - Sports Band Lavender" },
    { "apple-watch-38mm-sport-aluminum-blue-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band Blue" },
    { "apple-watch-38mm-sport-aluminum-fog-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band Fog" },
    { "apple-watch-38mm-sport-aluminum-green-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band Green" },
    { "apple-watch-38mm-sport-aluminum-red-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band Red" },
    { "apple-watch-38mm-sport-aluminum-walnut-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band Walnut" },
    { "apple-watch-38mm-sport-aluminum-white-closed", "Apple Watch Sports 38mm - Aluminum - Sports Band White" },
    { "apple-watch-38mm-sport-aluminum-gold-antique-white-closed", "Apple Watch Sports 38mm - Aluminum Gold - Sports Band Antique White" },
    { "apple-watch-38mm-sport-aluminum-rose-gold-stone-closed", "Apple Watch Sports 38mm - Aluminum Rose Gold - Sports Band Stone" },
    { "apple-watch-38mm-sport-space-gray-black-closed", "Apple Watch Sports 38mm - Aluminum Space Gray - Sports Band Antique" },
};

// Gives the 42 mm twin of a 38 mm id. Lists, titles and old-device replacements all get their 42
// mm ids here, which keeps them equal to each other.
std::string watch42Id(std::string_view watch38Id)
{
    // The one id that a change of size alone would get wrong: it would end in "-close", which
    // matches no 42 mm entry. So it is answered whole, before the general rule.
    if (watch38Id == "apple-watch-38mm-rose-gold-black-leather-close")
        return "apple-watch-42mm-rose-gold-black-leather-closed";
    // For example "apple-watch-38mm-gold-black-leather-closed" becomes
    // "apple-watch-42mm-gold-black-leather-closed"; an id without "38mm" comes back unchanged.
    return replaced(std::string(watch38Id), "38mm", "42mm");
}

// The ids of one watch category in band order: the 42 mm ones when `large`, else the 38 mm ones as
// written.
DeviceList watchIds(bool large)
{
    DeviceList ids;
    for (const WatchBand& band : kWatch38Bands)
        ids.push_back(large ? watch42Id(band.id) : std::string(band.id));
    return ids;
}

// One row of the current catalogue. `defaultDevice` must be one of `devices`, as it is in every
// row; nothing checks this when the table is built.
struct Category {
    const char* name;
    DeviceList devices;
    const char* defaultDevice;
};

// The single source for the category list, the devices by category and the defaults, so a category
// added here reaches all three. Titles and hand support are kept apart and need their own entries.
const std::vector<Category>& categoryTable()
{
    // Built at the first call, which also means no other static object can see it half made. The
    // rows' order is what `deviceCategories` returns; the maps made from them lose it.
    static const std::vector<Category> table {
        { "No Device", { "fullscreen" }, "fullscreen" },
        { "Apple iPad Air 2", { "apple-ipad-air-2-gold", "apple-ipad-air-2-silver", "apple-ipad-air-2-space-gray" }, "apple-ipad-air-2-silver" },
        { "Apple iPad Mini 4", { "apple-ipad-mini-4-gold", "apple-ipad-mini-4-silver", "apple-ipad-mini-4-space-gray" }, "apple-ipad-mini-4-silver" },
        { "Apple iPad Pro", { "apple-ipad-pro-gold", "apple-ipad-pro-silver", "apple-ipad-pro-space-gray" }, "apple-ipad-pro-silver" },
        { "Apple iPhone 5c",
          { "apple-iphone-5c-blue", "apple-iphone-5c-green", "apple-iphone-5c-red", "apple-iphone-5c-white", "apple-iphone-5c-yellow" },
          "apple-iphone-5c-white" },
        { "Apple iPhone 5s", { "apple-iphone-5s-gold", "apple-iphone-5s-silver", "apple-iphone-5s-space-gray" }, "apple-iphone-5s-silver" },
        { "Apple iPhone 6s",
          { "apple-iphone-6s-gold", "apple-iphone-6s-rose-gold", "apple-iphone-6s-silver", "apple-iphone-6s-space-gray" },
          "apple-iphone-6s-silver" },
        { "Apple iPhone 6s+",
          { "apple-iphone-6s-plus-gold", "apple-iphone-6s-plus-rose-gold", "apple-iphone-6s-plus-silver", "apple-iphone-6s-plus-space-gray" },
          "apple-iphone-6s-plus-silver" },
        { "Apple Watch 38mm", watchIds(false), "apple-watch-38mm-stainless-steel-black-leather-closed" },
        { "Apple Watch 42mm", watchIds(true), "apple-watch-42mm-stainless-steel-black-leather-closed" },
        { "Google Nexus 4", { "google-nexus-4" }, "google-nexus-4" },
        { "Google Nexus 5X", { "google-nexus-5x" }, "google-nexus-5x" },
        { "Google Nexus 6P", { "google-nexus-6p" }, "google-nexus-6p" },
        { "Google Nexus 9", { "google-nexus-9" }, "google-nexus-9" },
        { "HTC One A9", { "htc-one-a9-black", "htc-one-a9-white" }, "htc-one-a9-white" },
        { "HTC One M8", { "htc-one-m8-black", "htc-one-m8-gold", "htc-one-m8-silver" }, "htc-one-m8-silver" },
        { "Microsoft Lumia 950", { "microsoft-lumia-950-black", "microsoft-lumia-950-white" }, "microsoft-lumia-950-white" },
        { "Samsung Note 5",
          { "samsung-galaxy-note-5-black", "samsung-galaxy-note-5-gold", "samsung-galaxy-note-5-pink",
            "samsung-galaxy-note-5-silver-titanium", "samsung-galaxy-note-5-white" },
          "samsung-galaxy-note-5-white" },
        { "Desktop Browser", { "desktop-safari-1024-600", "desktop-safari-1280-800", "desktop-safari-1440-900" }, "desktop-safari-1024-600" },
    };
    return table;
}

// The previous catalogue in its order, each id with its current replacement; a "-hand" id comes
// right after its twin. The 42 mm watches follow the 38 mm ones band for band.
std::vector<std::pair<std::string, std::string>> makeOldDeviceTable()
{
    std::vector<std::pair<std::string, std::string>> table;
    const std::pair<const char*, const char*> framed[] = {
        { "iphone-6-spacegray", "apple-iphone-6s-space-gray" },
        { "iphone-6-silver", "apple-iphone-6s-silver" },
        { "iphone-6-gold", "apple-iphone-6s-gold" },
        { "iphone-6plus-spacegray", "apple-iphone-6s-plus-space-gray" },
        { "iphone-6plus-silver", "apple-iphone-6s-plus-silver" },
        { "iphone-6plus-gold", "apple-iphone-6s-plus-gold" },
        { "iphone-5s-spacegray", "apple-iphone-5s-space-gray" },
        { "iphone-5s-silver", "apple-iphone-5s-silver" },
        { "iphone-5s-gold", "apple-iphone-5s-gold" },
        { "iphone-5c-green", "apple-iphone-5c-green" },
        { "iphone-5c-blue", "apple-iphone-5c-blue" },
        { "iphone-5c-pink", "apple-iphone-5c-red" },
        { "iphone-5c-white", "apple-iphone-5c-white" },
        { "iphone-5c-yellow", "apple-iphone-5c-yellow" },
        { "ipad-mini-spacegray", "apple-ipad-mini-4-space-gray" },
        { "ipad-mini-silver", "apple-ipad-mini-4-silver" },
        { "ipad-air-spacegray", "apple-ipad-air-2-space-gray" },
        { "ipad-air-silver", "apple-ipad-air-2-silver" },
        { "nexus-5-black", "google-nexus-5x" },
    };
    // Each of these 19 old ids yields two entries, with and without the hand, and both lead to the
    // same current id: "iphone-6-gold" and "iphone-6-gold-hand" both give "apple-iphone-6s-gold".
    // The replacement therefore no longer says that a hand was shown.
    for (const auto& [old, current] : framed) {
        table.emplace_back(old, current);
        table.emplace_back(std::string(old) + "-hand", current);
    }
    // Kept out of the list above because that loop would also add a "nexus-9-hand" entry.
    table.emplace_back("nexus-9", "google-nexus-9");

    // Written for the 38 mm size; the 42 mm entries are the same with the size changed.
    const std::pair<const char*, const char*> watches[] = {
        { "applewatchsport-38-aluminum-sportband-black", "apple-watch-38mm-sport-space-gray-black-closed" },
        { "applewatchsport-38-aluminum-sportband-blue", "apple-watch-38mm-sport-aluminum-blue-closed" },
        { "applewatchsport-38-aluminum-sportband-green", "apple-watch-38mm-sport-aluminum-green-closed" },
        { "applewatchsport-38-aluminum-sportband-pink", "apple-watch-38mm-sport-aluminum-red-closed" },
        { "applewatchsport-38-aluminum-sportband-white", "apple-watch-38mm-sport-aluminum-white-closed" },
        { "applewatch-38-black-bracelet", "apple-watch-38mm-stainless-steel-black-leather-closed" },
        { "applewatch-38-steel-bracelet", "apple-watch-38mm-stainless-steel-black-leather-closed" },
        { "applewatchedition-38-gold-buckle-blue", "apple-watch-38mm-gold-midnight-blue-closed" },
        { "applewatchedition-38-gold-buckle-gray", "apple-watch-38mm-gold-black-leather-closed" },
        { "applewatchedition-38-gold-buckle-red", "apple-watch-38mm-rose-gold-lavender-closed" },
        { "applewatchedition-38-gold-sportband-black", "apple-watch-38mm-rose-gold-black-leather-close" },
        { "applewatchedition-38-gold-sportband-white", "apple-watch-38mm-rose-gold-lavender-closed" },
    };
    // The 12 watches go in as two full passes, first 38 mm and then 42 mm; a single loop would
    // interleave the sizes and change the order `oldDevices` returns. With the 38 framed entries
    // and "nexus-9" that makes 63.
    for (const auto& [old, current] : watches)
        table.emplace_back(old, current);
    // Old ids carry the size as "-38-" and current ones as "38mm", so each side needs its own
    // change. "applewatchedition-38-gold-sportband-black" becomes
    // "applewatchedition-42-gold-sportband-black", paired with
    // "apple-watch-42mm-rose-gold-black-leather-closed" through the special case in `watch42Id`.
    for (const auto& [old, current] : watches)
        table.emplace_back(replaced(old, "-38-", "-42-"), watch42Id(current));
    return table;
}

const std::vector<std::pair<std::string, std::string>>& oldDeviceTable()
{
    static const auto table = makeOldDeviceTable();
    return table;
}

// A linear search for the whole text; a prefix or a different case does not match.
bool contains(const DeviceList& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Creates the instance at the first call and returns that same one afterwards.
QKDeviceManager& QKDeviceManager::sharedInstance()
{
    static QKDeviceManager instance;
    return instance;
}

const DeviceList& QKDeviceManager::deviceCategories() const
{
    // The lambda runs once, at the first call; later calls return the finished list.
    static const DeviceList categories = [] {
        DeviceList names;
        for (const Category& category : categoryTable())
            names.push_back(category.name);
        return names;
    }();
    return categories;
}

// The map is sorted by name, so iterating it does not give the catalogue's order: "No Device" is
// the first row but not the first key. Take the order from `deviceCategories`. `std::less<>` lets
// `find` take a `string_view` without building a string.
const std::map<std::string, DeviceList, std::less<>>& QKDeviceManager::devicesByCategory() const
{
    static const std::map<std::string, DeviceList, std::less<>> table = [] {
        std::map<std::string, DeviceList, std::less<>> made;
        // `emplace` keeps the first entry of a name, so a second row with the same name would be
        // ignored here while `deviceCategories` would list it twice.
        for (const Category& category : categoryTable())
            made.emplace(category.name, category.devices);
        return made;
    }();
    return table;
}

const StringMap& QKDeviceManager::defaultDeviceForCategoryData() const
{
    static const StringMap table = [] {
        StringMap made;
        for (const Category& category : categoryTable())
            made.emplace(category.name, category.defaultDevice);
        return made;
    }();
    return table;
}

// Titles by current device id. Not every device has one: "fullscreen" and the Google Nexus ids
// have no entry, so `titleForDevice` answers none for them.
const StringMap& QKDeviceManager::deviceTitles() const
{
    static const StringMap table = [] {
        StringMap made {
            { "apple-ipad-air-2-silver", "iPad Air 2 Silver" },
            { "apple-ipad-air-2-gold", "iPad Air 2 Gold" },
            { "apple-ipad-air-2-space-gray", "iPad Air 2 Space Gray" },
            { "apple-ipad-mini-4-silver", "iPad Mini 4 Silver" },
            { "apple-ipad-mini-4-gold", "iPad Mini 4 Gold" },
            { "apple-ipad-mini-4-space-gray", "iPad Mini 4 Space Gray" },
            { "apple-ipad-pro-silver", "iPad Pro Silver" },
            { "apple-ipad-pro-gold", "iPad Pro Gold" },
            { "apple-ipad-pro-space-gray", "iPad Pro Space Gray" },
            { "apple-iphone-5c-white", "iPhone 5c White" },
            // The id stays "red"; the colour is shown as pink.
            { "apple-iphone-5c-red", "iPhone 5c Pink" },
            { "apple-iphone-5c-yellow", "iPhone 5c Yellow" },
            { "apple-iphone-5c-blue", "iPhone 5c Blue" },
            { "apple-iphone-5c-green", "iPhone 5c Green" },
            { "apple-iphone-5s-silver", "iPhone 5s Silver" },
            { "apple-iphone-5s-gold", "iPhone 5s Gold" },
            { "apple-iphone-5s-space-gray", "iPhone 5s Space Gray" },
            { "apple-iphone-6s-silver", "iPhone 6s Silver" },
            { "apple-iphone-6s-gold", "iPhone 6s Gold" },
            { "apple-iphone-6s-rose-gold", "iPhone 6s Rose Gold" },
            { "apple-iphone-6s-space-gray", "iPhone 6s Space Gray" },
            { "apple-iphone-6s-plus-silver", "iPhone 6s+ Silver" },
            { "apple-iphone-6s-plus-gold", "iPhone 6s+ Gold" },
            { "apple-iphone-6s-plus-rose-gold", "iPhone 6s+ Rose Gold" },
            { "apple-iphone-6s-plus-space-gray", "iPhone 6s+ Space Gray" },
            { "htc-one-a9-white", "HTC One A9 White" },
            { "htc-one-a9-black", "HTC One A9 Black" },
            { "htc-one-m8-silver", "HTC One M8 Silver" },
            { "htc-one-m8-black", "HTC One M8 Black" },
            { "htc-one-m8-gold", "HTC One M8 Gold" },
            { "microsoft-lumia-950-white", "Microsoft Lumia 950 White" },
            { "microsoft-lumia-950-black", "Microsoft Lumia 950 Black" },
            { "samsung-galaxy-note-5-white", "Samsung Note 5 White" },
            { "samsung-galaxy-note-5-black", "Samsung Note 5 Black" },
            { "samsung-galaxy-note-5-gold", "Samsung Note 5 Gold" },
            { "samsung-galaxy-note-5-pink", "Samsung Note 5 Pink" },
            { "samsung-galaxy-note-5-silver-titanium", "Samsung Note 5 Silver Titanium" },
            { "desktop-safari-1024-600", "Safari Desktop 1024 x 600" },
            { "desktop-safari-1280-800", "Safari Desktop 1280 x 800" },
            { "desktop-safari-1440-900", "Safari Desktop 1440 x 900" },
        };
        // Adds two titles per band, 30 for the 15 bands. The 42 mm title is the 38 mm one with the
        // size changed, as in "Apple Watch Edition 42mm - Gold - Leather".
        for (const WatchBand& band : kWatch38Bands) {
            made.emplace(band.id, band.title);
            made.emplace(watch42Id(band.id), replaced(band.title, "38mm", "42mm"));
        }
        return made;
    }();
    return table;
}

const DeviceList& QKDeviceManager::devicesCategoriesWithHands() const
{
    // Each name must exist in `categoryTable`: `deviceSupportsHand` looks it up and uses the
    // result without testing for a miss.
    static const DeviceList categories {
        "Apple iPhone 5c", "Apple iPhone 5s", "Apple iPhone 6s", "Apple iPhone 6s+", "Google Nexus 4", "Google Nexus 5X",
        "Google Nexus 6P", "HTC One A9", "HTC One M8", "Microsoft Lumia 950", "Samsung Note 5",
    };
    return categories;
}

const DeviceList& QKDeviceManager::oldDevices() const
{
    static const DeviceList ids = [] {
        DeviceList made;
        for (const auto& entry : oldDeviceTable())
            made.push_back(entry.first);
        return made;
    }();
    return ids;
}

// Several old ids may share a replacement, as both "applewatch-38" bracelets do, so the map cannot
// be turned round to find the old id.
const StringMap& QKDeviceManager::fromOldToNewDeviceMap() const
{
    static const StringMap table(oldDeviceTable().begin(), oldDeviceTable().end());
    return table;
}

// True for ids of the current catalogue only; an old id such as "iphone-6-gold" gives false
// although it has a replacement.
bool QKDeviceManager::deviceIsIncluded(std::string_view device) const
{
    // The lookup needs no test for a miss, because the names and the map's keys come from the same
    // rows.
    for (const std::string& category : deviceCategories())
        if (contains(devicesByCategory().find(category)->second, device))
            return true;
    return false;
}

bool QKDeviceManager::deviceCategorySupportsHand(std::string_view category) const
{
    return contains(devicesCategoriesWithHands(), category);
}

// Hand support belongs to the category, so the id is searched for in the devices of each category
// that has it: "google-nexus-5x" gives true, "google-nexus-9" false. An old id gives false, even
// one ending in "-hand".
bool QKDeviceManager::deviceSupportsHand(std::string_view device) const
{
    for (const std::string& category : devicesCategoriesWithHands())
        if (contains(devicesByCategory().find(category)->second, device))
            return true;
    return false;
}

// Defined by exclusion, so a name that is in no row also answers true. Callers that may hold an
// unknown category have to check it separately.
bool QKDeviceManager::deviceCategorySupportLandscapeOrientation(std::string_view category) const
{
    return !deviceCategoryIsWatch(category) && !deviceCategoryIsFullscreen(category) && !deviceCategoryIsDesktopBrowser(category);
}

bool QKDeviceManager::deviceIsDeprecated(std::string_view device) const { return contains(oldDevices(), device); }

bool QKDeviceManager::deviceCategoryIsWatch(std::string_view category) const
{
    return category == kWatch38Category || category == kWatch42Category;
}

bool QKDeviceManager::deviceCategoryIsFullscreen(std::string_view category) const { return category == kNoDeviceCategory; }

// Tests a device id, where `deviceCategoryIsFullscreen` tests a category name; the two kinds of
// text are not interchangeable.
bool QKDeviceManager::deviceIsFullscreen(std::string_view device) const { return device == noDevice(); }

bool QKDeviceManager::deviceCategoryIsDesktopBrowser(std::string_view category) const { return category == kDesktopBrowserCategory; }

// Agrees with `deviceIsDeprecated` for every id, since the map and the old list are made from the
// same table; this one searches the map instead of walking the list.
bool QKDeviceManager::deviceCanBeMappedToNewDevice(std::string_view device) const
{
    return fromOldToNewDeviceMap().find(device) != fromOldToNewDeviceMap().end();
}

// None for a current id as well as for an unknown one, so a caller keeps the id it has only after
// checking `deviceIsIncluded`. For example "iphone-5c-pink" gives "apple-iphone-5c-red", whose
// title is "iPhone 5c Pink".
std::optional<std::string> QKDeviceManager::newDeviceFromOldDevice(std::string_view device) const
{
    auto found = fromOldToNewDeviceMap().find(device);
    return found == fromOldToNewDeviceMap().end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Points into the static map, so the caller must not free it and may keep it; null when the
// category is unknown.
const DeviceList* QKDeviceManager::devicesForCategory(std::string_view category) const
{
    auto found = devicesByCategory().find(category);
    return found == devicesByCategory().end() ? nullptr : &found->second;
}

std::optional<std::string> QKDeviceManager::titleForDevice(std::string_view device) const
{
    auto found = deviceTitles().find(device);
    return found == deviceTitles().end() ? std::nullopt : std::optional<std::string>(found->second);
}

// None for an unknown category. The name has to be the category's, not a device id: "Apple iPhone
// 5c" gives "apple-iphone-5c-white".
std::optional<std::string> QKDeviceManager::defaultDeviceForCategory(std::string_view category) const
{
    auto found = defaultDeviceForCategoryData().find(category);
    return found == defaultDeviceForCategoryData().end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace preview
