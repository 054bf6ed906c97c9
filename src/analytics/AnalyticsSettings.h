#pragma once
// Where the analytics clients find their switches and addresses: the user defaults first, then
// the information dictionary the build writes ("Info.json"). Addresses are empty by default, and an
// empty address means nothing is sent or loaded.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <string>

namespace analytics {

struct AnalyticsSettings {
    static constexpr const char* kDataCollectionDisabledKey = "NRDataCollectionDisabled";
    static constexpr const char* kEventsAPIURLKey = "VorlenEventsAPIURL";
    static constexpr const char* kAnalyticsPageURLKey = "VorlenAnalyticsPageURL";

    // True when either the user defaults or the information dictionary switch collection off, as
    // the one reader of the switch (DataCollectionSwitch.h) takes their values.
    static bool dataCollectionDisabled(const foundation::UserDefaults& defaults = foundation::UserDefaults::standard(),
                                       const foundation::Bundle& bundle = foundation::Bundle::main());
    // The event service's base address without a trailing slash, or empty.
    static std::string eventsAPIURL(const foundation::UserDefaults& defaults = foundation::UserDefaults::standard(),
                                    const foundation::Bundle& bundle = foundation::Bundle::main());
    // The full address of the analytics page, or empty.
    static std::string analyticsPageURL(const foundation::UserDefaults& defaults = foundation::UserDefaults::standard(),
                                        const foundation::Bundle& bundle = foundation::Bundle::main());

    // $XDG_DATA_HOME/<executable> (~/.local/share when XDG_DATA_HOME is unset, empty or not
    // absolute), from the environment as it is now. The executable is the information dictionary's
    // "CFBundleExecutable", else this program's file name.
    static std::filesystem::path archiveFolder(const foundation::Bundle& bundle = foundation::Bundle::main());
    // The information dictionary's "CFBundleName", else this program's file name.
    static std::string applicationName(const foundation::Bundle& bundle = foundation::Bundle::main());
};

} // namespace analytics
