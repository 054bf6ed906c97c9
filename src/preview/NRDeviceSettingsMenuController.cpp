/*
 * Keeps the device menu, the project's settings and the window's toolbar buttons in step. A choice
 * in the menu is stored and saved, then setDeviceType() marks the items and finds the device's
 * category, and that category drives the orientation button, the hands button and the zoom; the
 * preview reloads last. The controller holds the client weakly and locks it anew in each method
 * that needs it, so these do nothing once it is gone. The current and the previous category are
 * the state these steps share.
 */
#include "preview/NRDeviceSettingsMenuController.h"

#include "app/document/NRDocument.h"
#include "preview/QKDeviceManager.h"

namespace preview {

using foundation::Json;

NRDocumentDeviceMenuClient::NRDocumentDeviceMenuClient(app::NRDocument& document, std::function<void()> reload)
    : m_document(document)
    , m_reload(std::move(reload))
{
}

app::ProjectSettings& NRDocumentDeviceMenuClient::config() { return m_document.config(); }
void NRDocumentDeviceMenuClient::saveConfig() { m_document.saveConfig(); }

void NRDocumentDeviceMenuClient::setOrientationEnabled(bool enabled)
{
    // A document may have no window; the toolbar calls are then dropped, while the settings stay
    // reachable.
    if (m_document.window)
        m_document.window->setOrientationEnabled(enabled);
}

void NRDocumentDeviceMenuClient::setOrientationImage(const std::string& imageName)
{
    if (m_document.window)
        m_document.window->setOrientationImage(imageName);
}

void NRDocumentDeviceMenuClient::setHandsEnabled(bool enabled)
{
    if (m_document.window)
        m_document.window->setHandsEnabled(enabled);
}

void NRDocumentDeviceMenuClient::reload()
{
    if (m_reload)
        m_reload();
}

NRDeviceSettingsMenuController::NRDeviceSettingsMenuController(std::weak_ptr<NRDeviceSettingsMenuClient> vorlenViewController)
    : m_vorlenViewController(std::move(vorlenViewController))
{
    // Senders that are not menu items are ignored.
    addAction(kUpdateAction, [this](appkit::Responder* sender) {
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender))
            update(*item);
    });
    // The menu has to exist before the first setDeviceType(), which finds the category by walking
    // its items.
    makeMenu();
    if (auto client = m_vorlenViewController.lock())
        setDeviceType(client->config().deviceType());
}

void NRDeviceSettingsMenuController::makeMenu()
{
    const QKDeviceManager& catalogue = QKDeviceManager::sharedInstance();
    for (const std::string& category : catalogue.deviceCategories()) {
        std::optional<std::string> defaultDevice = catalogue.defaultDeviceForCategory(category);
        // Choosing the category itself means choosing its default device. Without a default the
        // item carries a null value, which update() ignores.
        std::shared_ptr<appkit::MenuItem> categoryItem = makeMenuItem(category, defaultDevice ? Json(*defaultDevice) : Json());
        const QKDeviceManager::DeviceList* devices = catalogue.devicesForCategory(category);
        // A category with a single device gets no submenu; its own item stands for the default
        // device.
        if (devices && devices->size() >= 2) {
            auto submenu = std::make_shared<appkit::Menu>("Menu");
            for (const std::string& device : *devices)
                submenu->addItem(makeMenuItem(catalogue.titleForDevice(device).value_or(device), Json(device)));
            categoryItem->setSubmenu(std::move(submenu));
        }
        m_deviceMenu->addItem(std::move(categoryItem));
    }
}

std::shared_ptr<appkit::MenuItem> NRDeviceSettingsMenuController::makeMenuItem(const std::string& title, const Json& representedObject)
{
    auto item = std::make_shared<appkit::MenuItem>(title, kUpdateAction, "");
    item->setRepresentedObject(representedObject);
    item->setTarget(this);
    return item;
}

void NRDeviceSettingsMenuController::update(appkit::MenuItem& item)
{
    auto client = m_vorlenViewController.lock();
    // An item without a device (a category whose catalogue entry has no default) stores nothing:
    // "deviceType" must always name a device.
    if (!client || !item.representedObject().is_string())
        return;
    const std::string device = item.representedObject().get<std::string>();
    client->config().setValue(app::DeviceType, device);
    client->saveConfig();
    // Runs before the reload because the new category may still change the orientation and the
    // zoom in the settings.
    setDeviceType(device);
    client->reload();
}

void NRDeviceSettingsMenuController::setDeviceType(const std::string& device)
{
    // Stays empty when no item carries the device. The hands button is then disabled and the zoom
    // reset.
    std::optional<std::string> found;
    for (const auto& categoryItem : m_deviceMenu->items()) {
        // Clears the old mark first; a category with a submenu is marked again only through one of
        // its devices. The walk does not stop at a match, so for a device listed in several
        // categories the last one decides the toolbar.
        categoryItem->setState(0);
        if (appkit::Menu* submenu = categoryItem->submenu()) {
            for (const auto& deviceItem : submenu->items()) {
                const bool chosen = deviceItem->representedObject() == Json(device);
                deviceItem->setState(chosen ? 1 : 0);
                if (chosen) {
                    categoryItem->setState(1);
                    found = categoryItem->title();
                }
            }
        } else if (categoryItem->representedObject() == Json(device)) {
            categoryItem->setState(1);
            found = categoryItem->title();
        }
    }
    setupToolbarForDeviceCategory(found);
}

void NRDeviceSettingsMenuController::updateDevice()
{
    auto client = m_vorlenViewController.lock();
    if (!client)
        return;
    // No result means there is nothing to replace: the settings stay untouched and the preview is
    // not reloaded.
    std::optional<std::string> current = QKDeviceManager::sharedInstance().newDeviceFromOldDevice(client->config().deviceType());
    if (!current)
        return;
    client->config().setValue(app::DeviceType, *current);
    client->saveConfig();
    setDeviceType(*current);
    client->reload();
}

void NRDeviceSettingsMenuController::orientationChanged()
{
    // The hands button depends on the orientation as well as the category, so it is worked out
    // again here.
    enableHandsButton(m_deviceCategory);
    setOrientationButton();
}

void NRDeviceSettingsMenuController::setupToolbarForDeviceCategory(const std::optional<std::string>& category)
{
    std::optional<std::string> trimmed = category;
    if (trimmed) {
        const std::size_t first = trimmed->find_first_not_of(" \t\r\n\f\v");
        // Removes leading whitespace only; a title of nothing but whitespace becomes an empty
        // string, not an absent category.
        trimmed->erase(0, first == std::string::npos ? trimmed->size() : first);
    }
    // Must run before the current category is overwritten. On the first call there is none yet, so
    // the new one counts as previous too and the saved zoom survives opening the project: first
    // "Phone" gives "Phone" and "Phone", no reset; then "Watch" gives "Phone" and "Watch", and the
    // zoom is reset.
    m_previousDeviceCategory = m_deviceCategory ? m_deviceCategory : trimmed;
    m_deviceCategory = trimmed;
    // Goes first because it may force the orientation upright, which the hands button and the
    // orientation image then read.
    enableOrientationButton(m_deviceCategory);
    enableHandsButton(m_deviceCategory);
    setZoomLevelForDevice();
    setOrientationButton();
}

bool NRDeviceSettingsMenuController::isPortrait(NRDeviceSettingsMenuClient& client) const
{
    // Every value other than 0 counts as landscape.
    return client.config().deviceOrientation() == 0;
}

void NRDeviceSettingsMenuController::enableOrientationButton(const std::optional<std::string>& category)
{
    auto client = m_vorlenViewController.lock();
    if (!client)
        return;
    const QKDeviceManager& catalogue = QKDeviceManager::sharedInstance();
    const std::string name = category.value_or("");
    // An absent category is looked up under the empty name.
    client->setOrientationEnabled(catalogue.deviceCategorySupportLandscapeOrientation(name));
    // Watches and desktop browsers are shown upright only.
    if ((catalogue.deviceCategoryIsWatch(name) || catalogue.deviceCategoryIsDesktopBrowser(name)) && !isPortrait(*client)) {
        client->config().setValue(app::DeviceOrientation, 0);
        client->saveConfig();
    }
}

void NRDeviceSettingsMenuController::enableHandsButton(const std::optional<std::string>& category)
{
    auto client = m_vorlenViewController.lock();
    if (!client)
        return;
    const bool supportsHand = category && QKDeviceManager::sharedInstance().deviceCategorySupportsHand(*category);
    client->setHandsEnabled(supportsHand && isPortrait(*client));
}

void NRDeviceSettingsMenuController::setZoomLevelForDevice()
{
    auto client = m_vorlenViewController.lock();
    if (!client)
        return;
    // Two absent categories would compare equal, so absence is tested on its own and also resets
    // the zoom.
    if (!m_deviceCategory || m_deviceCategory != m_previousDeviceCategory) {
        client->config().setValue(app::DeviceScale, -1);
        client->saveConfig();
    }
}

void NRDeviceSettingsMenuController::setOrientationButton()
{
    auto client = m_vorlenViewController.lock();
    if (!client)
        return;
    // The image shows the orientation a click leads to, not the present one.
    client->setOrientationImage(isPortrait(*client) ? kLandscapeImage : kPortraitImage);
}

} // namespace preview
