#pragma once
// The device menu of a project window: one item per category of the device catalogue, with a
// submenu of its devices when it has two or more. A choice is stored as the project's
// "deviceType" in "vorlen/config.json" and reloads the preview. The check marks follow the
// project's device, and the category of that device decides the orientation and hand buttons and
// whether the zoom goes back to fitting the preview (it does whenever the category changes).
//
// The controller gets what it works on when it is made (the preview's client, which reaches the
// project's settings), so it never runs before the document is there. Main thread only.

#include "project/ProjectSettings.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {
class NRDocument;
}

namespace preview {

// What the device menu reaches through the preview that owns it.
class NRDeviceSettingsMenuClient {
public:
    virtual ~NRDeviceSettingsMenuClient() = default;
    // The project's live settings, and writing them to "vorlen/config.json".
    virtual app::ProjectSettings& config() = 0;
    virtual void saveConfig() = 0;
    // The project window's orientation and hand toolbar items.
    virtual void setOrientationEnabled(bool enabled) = 0;
    virtual void setOrientationImage(const std::string& imageName) = 0;
    virtual void setHandsEnabled(bool enabled) = 0;
    // Rebuilds and reloads the preview page.
    virtual void reload() = 0;
};

// The client over a project document and its window; `reload` reloads the preview. The document
// must outlive the client.
class NRDocumentDeviceMenuClient final : public NRDeviceSettingsMenuClient {
public:
    NRDocumentDeviceMenuClient(app::NRDocument& document, std::function<void()> reload);
    app::ProjectSettings& config() override;
    void saveConfig() override;
    void setOrientationEnabled(bool enabled) override;
    void setOrientationImage(const std::string& imageName) override;
    void setHandsEnabled(bool enabled) override;
    void reload() override;

private:
    app::NRDocument& m_document;
    std::function<void()> m_reload;
};

class NRDeviceSettingsMenuController final : public appkit::Responder {
public:
    // The items' action.
    static constexpr const char* kUpdateAction = "update:";
    static constexpr const char* kLandscapeImage = "icon-orientation-landscape";
    static constexpr const char* kPortraitImage = "icon-orientation";

    // Builds the menu and sets the marks and buttons for the project's "deviceType". The client
    // is held weakly: once it is gone the menu's actions do nothing.
    explicit NRDeviceSettingsMenuController(std::weak_ptr<NRDeviceSettingsMenuClient> vorlenViewController);

    const std::shared_ptr<appkit::Menu>& deviceMenu() const { return m_deviceMenu; }
    const std::optional<std::string>& deviceCategory() const { return m_deviceCategory; }
    const std::optional<std::string>& previousDeviceCategory() const { return m_previousDeviceCategory; }

    // A menu item's action: the item's represented object is the chosen device.
    void update(appkit::MenuItem& item);
    // Marks the device and sets the buttons for its category; writes no setting but those the
    // category forces (orientation, zoom).
    void setDeviceType(const std::string& device);
    // Replaces an old "deviceType" by its current id, saves and reloads; else nothing.
    void updateDevice();
    // After the orientation button toggled "deviceOrientation".
    void orientationChanged();

    void setupToolbarForDeviceCategory(const std::optional<std::string>& category);
    void enableOrientationButton(const std::optional<std::string>& category);
    void enableHandsButton(const std::optional<std::string>& category);
    void setZoomLevelForDevice();
    void setOrientationButton();

private:
    void makeMenu();
    std::shared_ptr<appkit::MenuItem> makeMenuItem(const std::string& title, const foundation::Json& representedObject);
    bool isPortrait(NRDeviceSettingsMenuClient& client) const;

    std::weak_ptr<NRDeviceSettingsMenuClient> m_vorlenViewController;
    std::shared_ptr<appkit::Menu> m_deviceMenu = std::make_shared<appkit::Menu>("Device Menu");
    std::optional<std::string> m_deviceCategory;
    std::optional<std::string> m_previousDeviceCategory;
};

} // namespace preview
