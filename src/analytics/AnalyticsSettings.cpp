/*
 * Works out each analytics setting on every call and caches nothing here. The two addresses share
 * one lookup that prefers the stored default and strips trailing slashes, while the folder and the
 * application name come from the bundle and fall back to the running program's own file name.
 */
#include "analytics/AnalyticsSettings.h"

#include "analytics/DataCollectionSwitch.h"

#include <cstdlib>
#include <system_error>

namespace analytics {

namespace {
std::string setting(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle, const char* key)
{
    // A default that is present wins even when it is empty, so it can blank out an address the
    // bundle sets.
    std::string value = defaults.stringForKey(key).value_or(bundle.infoString(key));
    // Text made only of slashes ends up empty and so counts as no address.
    while (!value.empty() && value.back() == '/')
        value.pop_back();
    return value;
}

std::string programName()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("vorlen-davuve") : executable.filename().string();
}
} // namespace

bool AnalyticsSettings::dataCollectionDisabled(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle)
{
    return analytics::dataCollectionDisabled(defaults, bundle);
}

std::string AnalyticsSettings::eventsAPIURL(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle)
{
    return setting(defaults, bundle, kEventsAPIURLKey);
}

std::string AnalyticsSettings::analyticsPageURL(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle)
{
    return setting(defaults, bundle, kAnalyticsPageURLKey);
}

std::filesystem::path AnalyticsSettings::archiveFolder(const foundation::Bundle& bundle)
{
    std::filesystem::path base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome && std::filesystem::path(dataHome).is_absolute()) {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        // With neither variable usable the base becomes /tmp/.local/share.
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    std::string executable = bundle.infoString("CFBundleExecutable");
    // Both the bundle name and the fallback are relative, so they extend the base instead of
    // replacing it.
    return base / (executable.empty() ? programName() : executable);
}

std::string AnalyticsSettings::applicationName(const foundation::Bundle& bundle)
{
    std::string name = bundle.infoString("CFBundleName");
    return name.empty() ? programName() : name;
}

} // namespace analytics
