#pragma once
// The device the preview shows its page in, kept in step both ways: a change of the project's
// scale or orientation setting is sent to the page's `Vorlen.Device`, and what the page reports of
// its device (type, scale, content scale, orientation, full screen, hand) is stored in the
// project's settings and shown in the device menu. Also steps the device scale through
// `kScaleSteps` and maps a device of the previous catalogue to its current one.

#include "project/ProjectSettings.h"
#include "platform/foundation/Lifetime.h"

#include "platform/foundation/Json.h"
#include "platform/webkit/NRWebViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace preview {

// What the preview tells the device menu when the page reports its device.
class PreviewDeviceMenu {
public:
    virtual ~PreviewDeviceMenu() = default;
    virtual void setDeviceType(const std::string& deviceType) = 0;
};

class DevicePresenter {
public:
    // The device scale steps, smallest first.
    static constexpr std::array<double, 6> kScaleSteps { 0.25, 0.5, 0.75, 1, 1.5, 2 };
    // The six device keys: the project setting and the page's `Vorlen.Device` property of each.
    struct DeviceKey {
        const char* settingsKey;
        const char* pageKey;
    };
    static constexpr std::array<DeviceKey, 6> kDeviceKeys { {
        { "deviceType", "deviceType" },
        { "deviceScale", "deviceScale" },
        { "contentScale", "contentScale" },
        { "deviceOrientation", "orientation" },
        { "fullScreen", "fullScreen" },
        { "selectedHand", "selectedHand" },
    } };

    // What the presenter works on; the slots (`deviceMenu`, `beep`) are read at each use.
    struct Parts {
        app::ProjectSettings& settings;
        // Writes the settings to the project.
        std::function<void()> saveSettings;
        webkit::NRWebViewController& page;
        const std::shared_ptr<PreviewDeviceMenu>& deviceMenu;
        // Sounds when a scale command is at the end of its list.
        const std::function<void()>& beep;
        // Rebuilds and loads the page.
        std::function<void()> reload;
    };
    // Starts observing the scale and orientation settings.
    explicit DevicePresenter(Parts parts);
    ~DevicePresenter();
    DevicePresenter(const DevicePresenter&) = delete;
    DevicePresenter& operator=(const DevicePresenter&) = delete;

    // Asks the page for its device and stores what it answers.
    void handleUpdateFromDevice();
    // The page's own scale of the phone while the device is fitted ("change:phoneScale").
    void setPhoneScale(std::optional<double> scale) { m_phoneScale = scale; }
    std::optional<double> phoneScale() const { return m_phoneScale; }

    static bool deviceCanBeMappedToNewDevice(const std::string& deviceId);
    // Replaces a device id of the previous catalogue by its current one, saves and reloads.
    void updateDevice();
    void increaseDeviceScale() { stepDeviceScale(true); }
    void decreaseDeviceScale() { stepDeviceScale(false); }
    void fitDeviceScale() { setScale(-1); }

private:
    void settingChanged(const std::string& key, const foundation::Json& value);
    void applyDeviceState(const foundation::Json& state);
    void setScale(double scale);
    // One scale step larger or smaller than the project's scale; a beep when there is none that way.
    void stepDeviceScale(bool larger);
    void tellMenu(const std::string& deviceType);

    Parts m_parts;
    std::optional<double> m_phoneScale;
    // Set while the page's device state is written into the settings: the page has it already.
    bool m_applyingPageState = false;
    std::vector<app::ProjectSettings::ObserverToken> m_settingsObservers;
    // Answers of the page that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
