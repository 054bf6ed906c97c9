#pragma once
// The device catalogue: every device frame the preview can draw, grouped by model ("category"),
// with titles, defaults, which models can be held in a hand, and the ids of the previous
// catalogue with their current replacements (used to upgrade older projects). A device is known
// everywhere else only by its id; ids compare by exact string equality.
//
// The tables are built once, on first use, and are read-only afterwards (safe from any thread).
// A lookup that finds nothing answers an empty optional.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

class QKDeviceManager {
public:
    using DeviceList = std::vector<std::string>;

    static QKDeviceManager& sharedInstance();

    // The device of a new project, and the frameless full-screen pseudo-device.
    std::string defaultDevice() const { return "apple-iphone-6s-silver"; }
    std::string noDevice() const { return "fullscreen"; }

    // The id is a device of some category (old ids are not).
    bool deviceIsIncluded(std::string_view device) const;
    bool deviceCategorySupportsHand(std::string_view category) const;
    bool deviceSupportsHand(std::string_view device) const;
    // No for the watches, "No Device" and "Desktop Browser"; yes for anything else, including a
    // name that is no category.
    bool deviceCategorySupportLandscapeOrientation(std::string_view category) const;
    // The id belongs to the previous catalogue.
    bool deviceIsDeprecated(std::string_view device) const;
    bool deviceCategoryIsWatch(std::string_view category) const;
    bool deviceCategoryIsFullscreen(std::string_view category) const;
    bool deviceIsFullscreen(std::string_view device) const;
    bool deviceCategoryIsDesktopBrowser(std::string_view category) const;
    bool deviceCanBeMappedToNewDevice(std::string_view device) const;
    std::optional<std::string> newDeviceFromOldDevice(std::string_view device) const;

    // The category's devices in list order, or null. The list lives as long as the process.
    const DeviceList* devicesForCategory(std::string_view category) const;
    std::optional<std::string> titleForDevice(std::string_view device) const;
    std::optional<std::string> defaultDeviceForCategory(std::string_view category) const;

    // The tables themselves.
    const DeviceList& deviceCategories() const;
    const std::map<std::string, DeviceList, std::less<>>& devicesByCategory() const;
    const std::map<std::string, std::string, std::less<>>& defaultDeviceForCategoryData() const;
    const std::map<std::string, std::string, std::less<>>& deviceTitles() const;
    const DeviceList& devicesCategoriesWithHands() const;
    // The previous catalogue's ids, in the order of the map below's listing.
    const DeviceList& oldDevices() const;
    const std::map<std::string, std::string, std::less<>>& fromOldToNewDeviceMap() const;

private:
    QKDeviceManager() = default;
};

} // namespace preview
