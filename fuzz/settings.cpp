// Settings files ("vorlen/config.json"): any text is JSON or refused; a settings object merges
// into the project's settings with every known key keeping the type its readers expect, and a
// value written back reads back the same.
#include "FuzzSupport.h"
#include "app/document/NRConfig.h"
#include "project/ProjectSettings.h"

using app::NRConfig;
using app::ProjectSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::optional<foundation::Json> file = NRConfig::fromJson(fuzz::textOf(data, size), &error);
    if (!file) {
        fuzz::check(!error.empty());
        return 0;
    }

    ProjectSettings settings;
    fuzz::check(settings.merge(*file) == file->is_object());
    fuzz::check(settings.values().is_object());
    if (file->is_object())
        for (const auto& [key, value] : file->items())
            if (ProjectSettings::acceptsValue(key, value))
                fuzz::check(*settings.value(key) == value);
    for (const char* key : { app::UpdateDelay, app::DeviceScale, app::ContentScale, app::DeviceOrientation })
        fuzz::check(settings.value(key)->is_number());
    for (const char* key : { app::DeviceType, app::SelectedHand })
        fuzz::check(settings.value(key)->is_string());
    (void)settings.updateDelay();
    (void)settings.deviceType();
    (void)settings.deviceScale();
    (void)settings.contentScale();
    (void)settings.deviceOrientation();
    (void)settings.sharedPrototype();
    (void)settings.selectedHand();

    // Saving writes the text NRConfig::toJson makes: it reads back as the same value, or (for
    // strings that are not UTF-8) is refused with a reason.
    std::string writeError;
    if (const std::optional<std::string> written = NRConfig::toJson(*file, &writeError))
        fuzz::check(NRConfig::fromJson(*written) == *file);
    else
        fuzz::check(!writeError.empty());
    return 0;
}
