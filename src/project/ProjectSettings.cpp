/*
 * Keeps a live JSON object beside the defaults it was copied from and tells per-key observers of
 * each change. Merging a file checks each pair's type and passes the accepted ones through the
 * ordinary setter, so loading notifies just as an edit does. The general number and string readers
 * try the live value, then the default, then zero or empty text.
 */
#include "project/ProjectSettings.h"

#include <string_view>
#include <vector>

namespace app {

using foundation::Json;

Json ProjectSettings::makeDefaults(const std::string& defaultDevice)
{
    Json defaults = Json::object();
    defaults[UpdateDelay] = kDefaultUpdateDelay;
    defaults[DeviceType] = defaultDevice;
    defaults[DeviceScale] = -1;
    defaults[ContentScale] = 1;
    defaults[DeviceOrientation] = 0;
    defaults[SharedPrototype] = 0;
    defaults[SelectedHand] = "";
    return defaults;
}

// Anything but an object, null included, is replaced by the built-in defaults. The live values are
// copied from the finished member, which works because m_defaults is declared first.
ProjectSettings::ProjectSettings(Json defaults)
    : m_defaults(defaults.is_object() ? std::move(defaults) : makeDefaults())
    , m_values(m_defaults)
{
}

void ProjectSettings::setValue(const std::string& key, Json value)
{
    m_values[key] = std::move(value);
    // Observers may add or remove observers: they are called from a copy.
    std::vector<Observer> toCall;
    // The map is ordered by token and tokens count up, so observers are called in the order they
    // were added.
    for (const auto& [token, entry] : m_observers)
        if (entry.key == key)
            toCall.push_back(entry.observer);
    for (const Observer& observer : toCall)
        observer(key, m_values[key]);
}

void ProjectSettings::removeValue(const std::string& key)
{
    if (!m_values.is_object() || !m_values.contains(key))
        return;
    // Erased before the calls, so an observer that reads the setting back already gets its
    // fallback.
    m_values.erase(key);
    std::vector<Observer> toCall;
    for (const auto& [token, entry] : m_observers)
        if (entry.key == key)
            toCall.push_back(entry.observer);
    for (const Observer& observer : toCall)
        observer(key, nullptr);
}

bool ProjectSettings::merge(const Json& file)
{
    if (!file.is_object())
        return false;
    // Live keys that the file lacks keep their values.
    for (const auto& [key, value] : file.items())
        if (acceptsValue(key, value))
            setValue(key, value);
    return true;
}

bool ProjectSettings::acceptsValue(const std::string& key, const Json& value)
{
    static const std::vector<std::string_view> numbers { UpdateDelay, DeviceScale, ContentScale, DeviceOrientation };
    static const std::vector<std::string_view> strings { DeviceType, SelectedHand };
    for (std::string_view known : numbers)
        if (key == known)
            return value.is_number();
    for (std::string_view known : strings)
        if (key == known)
            return value.is_string();
    // A boolean passes too, because number() reads true as 1 and false as 0.
    if (key == SharedPrototype)
        return value.is_number() || value.is_boolean();
    return true;
}

ProjectSettings::ObserverToken ProjectSettings::addObserver(const std::string& key, Observer observer)
{
    ObserverToken token = m_nextToken++;
    m_observers.emplace(token, Entry { key, std::move(observer) });
    return token;
}

void ProjectSettings::removeObserver(ObserverToken token) { m_observers.erase(token); }

double ProjectSettings::updateDelay() const
{
    const Json* stored = value(UpdateDelay);
    // m_defaults is not consulted here: stored text gives 0.3.
    return stored && stored->is_number() ? stored->get<double>() : kDefaultUpdateDelay;
}

double ProjectSettings::number(const char* key) const
{
    // setValue checks no types, so a live value may be unusable: a contentScale of "2" is passed
    // over for the default 1.
    for (const Json* source : { value(key), foundation::member(m_defaults, key) })
        if (source && source->is_number())
            return source->get<double>();
        else if (source && source->is_boolean())
            return source->get<bool>() ? 1 : 0;
    return 0;
}

std::string ProjectSettings::string(const char* key) const
{
    for (const Json* source : { value(key), foundation::member(m_defaults, key) })
        if (source && source->is_string())
            return source->get<std::string>();
    return {};
}

} // namespace app
