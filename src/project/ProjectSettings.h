#pragma once
// A project's live settings: the values of "vorlen/config.json" over the defaults made when the
// document is created, with observers per key. Keys the program does not know are kept as they
// came and written back.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace app {

inline constexpr const char* UpdateDelay = "updateDelay"; // seconds; 0 or less turns live updates off
// The live-update delay of a project whose settings hold no number for it.
inline constexpr double kDefaultUpdateDelay = 0.3;
inline constexpr const char* DeviceType = "deviceType"; // a device id of the catalogue
inline constexpr const char* DeviceScale = "deviceScale"; // -1 fits the window, else a zoom factor
inline constexpr const char* ContentScale = "contentScale";
inline constexpr const char* DeviceOrientation = "deviceOrientation"; // degrees: 0 or 90
inline constexpr const char* SharedPrototype = "sharedPrototype"; // 1 once shared by upload
inline constexpr const char* SelectedHand = "selectedHand";

// The device shown when a project names none: the catalogue's default device.
inline constexpr const char* kDefaultDeviceType = "apple-iphone-6s-silver";

class ProjectSettings {
public:
    using Observer = std::function<void(const std::string& key, const foundation::Json& value)>;
    using ObserverToken = uint64_t;

    // The seven defaults, in the order the settings table lists them.
    static foundation::Json makeDefaults(const std::string& defaultDevice = kDefaultDeviceType);

    explicit ProjectSettings(foundation::Json defaults = makeDefaults());

    const foundation::Json& defaults() const { return m_defaults; }
    // The whole live dictionary (an object).
    const foundation::Json& values() const { return m_values; }
    // The value for `key`, or null.
    const foundation::Json* value(const std::string& key) const { return foundation::member(m_values, key); }

    // Sets the value and tells the observers of that key, even when the value did not change.
    void setValue(const std::string& key, foundation::Json value);
    // Removes the key; its observers are told with a null value. A key that is not there changes
    // nothing and tells no one.
    void removeValue(const std::string& key);

    // Takes every key of a settings file's object. A file value of the wrong type for a known key
    // is left out, so that readers always find the type they expect. Answers false, changing
    // nothing, when `file` is not an object.
    bool merge(const foundation::Json& file);

    // Whether `value` has the type the readers of a known `key` expect; any value for another key.
    static bool acceptsValue(const std::string& key, const foundation::Json& value);

    ObserverToken addObserver(const std::string& key, Observer observer);
    // Removing an observer that is already gone does nothing.
    void removeObserver(ObserverToken token);
    void removeAllObservers() { m_observers.clear(); }

    // Typed readers of the known keys.
    // The one reader of "updateDelay", for the preview, the editor pane and the editor settings:
    // the live value in seconds, or `kDefaultUpdateDelay` when it is missing or not a number.
    double updateDelay() const;
    // Whether the preview runs each new program after the delay: a delay of 0 or less turns that off.
    bool liveUpdatesOn() const { return updateDelay() > 0; }
    std::string deviceType() const { return string(DeviceType); }
    double deviceScale() const { return number(DeviceScale); }
    double contentScale() const { return number(ContentScale); }
    double deviceOrientation() const { return number(DeviceOrientation); }
    bool sharedPrototype() const { return number(SharedPrototype) != 0; }
    std::string selectedHand() const { return string(SelectedHand); }

private:
    double number(const char* key) const;
    std::string string(const char* key) const;

    foundation::Json m_defaults;
    foundation::Json m_values;
    struct Entry {
        std::string key;
        Observer observer;
    };
    std::map<ObserverToken, Entry> m_observers;
    ObserverToken m_nextToken = 1;
};

} // namespace app
