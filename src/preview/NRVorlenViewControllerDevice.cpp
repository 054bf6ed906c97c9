// Keeping the project's device settings and the page's device object in step, and the scale steps.

#include "preview/NRVorlenViewController.h"

#include "preview/QKDeviceManager.h"

#include "app/NRDocument.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace preview {

using foundation::Json;

namespace {

// A number as script text: whole numbers without a fraction, others as JSON writes them.
std::string numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    return Json(value).dump();
}

bool sameAsFloat(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

// Moves `scale` (the document's scale; -1 while the device is fitted, which counts as the phone's
// own `phoneScale`, or as 1 before that is known) one of `steps` larger or smaller through `set`;
// `refuse` when there is no step that way. A scale that is none of the steps stays as it is.
template<typename Steps, typename Set, typename Refuse>
void stepScale(const Steps& steps, double scale, std::optional<double> phoneScale, bool larger, Set set, Refuse refuse)
{
    if (scale == -1) {
        if (phoneScale) {
            const float phone = static_cast<float>(*phoneScale);
            if (larger) {
                for (double step : steps)
                    if (static_cast<float>(step) > phone) {
                        set(step);
                        return;
                    }
            } else {
                for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                    if (static_cast<float>(*step) < phone) {
                        set(*step);
                        return;
                    }
            }
            refuse();
            return;
        }
        scale = 1;
    }
    for (size_t i = 0; i < steps.size(); ++i)
        if (sameAsFloat(steps[i], scale)) {
            if (larger ? i + 1 < steps.size() : i > 0)
                set(steps[larger ? i + 1 : i - 1]);
            else
                refuse();
            return;
        }
}

} // namespace

// Settings to page ----------------------------------------------------------------------------

void NRVorlenViewController::settingChanged(const std::string& key, const Json& value)
{
    // A removed setting has no value to give the page; what the page has already stays.
    if (value.is_null() || m_applyingPageState || !m_webViewController->isDocumentReady())
        return;
    if (key == app::DeviceScale) {
        const double scale = value.is_number() ? value.get<double>() : -1;
        const std::string argument = scale < 0 ? webkit::NRWebViewController::toJson(Json("fit")) : numberText(scale);
        m_webViewController->evaluateJavaScript("window.setTimeout(function() {Vorlen.Device.setDeviceScale(" + argument + ", true)}, 100)");
    } else if (key == app::DeviceOrientation) {
        const std::string argument = value.is_number() ? numberText(value.get<double>()) : webkit::NRWebViewController::toJson(value);
        m_webViewController->evaluateJavaScript("window.setTimeout(function() {Vorlen.Device.setOrientation(" + argument + ", true)}, 100)");
    }
}

// Page to settings ----------------------------------------------------------------------------

void NRVorlenViewController::handleUpdateFromDevice()
{
    Json keys = Json::array();
    for (const DeviceKey& key : kDeviceKeys)
        keys.push_back(key.pageKey);
    const std::string script = "JSON.stringify(_.pick(Vorlen.Device, " + keys.dump() + "));";
    std::weak_ptr<bool> alive = m_alive;
    m_webViewController->evaluateJavaScript(script, [this, alive](const Json& result, const std::optional<std::string>& error) {
        if (!alive.lock())
            return;
        // A page that could not answer (no runtime, a broken page) tells nothing about the device:
        // the project keeps its settings.
        if (error || !result.is_string())
            return;
        std::optional<Json> state = webkit::NRWebViewController::fromJson(result.get<std::string>());
        if (!state || !state->is_object())
            return;
        applyDeviceState(*state);
    });
}

void NRVorlenViewController::applyDeviceState(const Json& state)
{
    const QKDeviceManager& devices = QKDeviceManager::sharedInstance();
    app::ProjectSettings& settings = m_document.config();
    const Json* typeValue = foundation::member(state, "deviceType");
    const std::string deviceType = typeValue && typeValue->is_string() ? typeValue->get<std::string>() : "";
    if (!devices.deviceIsIncluded(deviceType)) {
        if (devices.deviceIsDeprecated(deviceType))
            return;
        settings.setValue(app::DeviceType, devices.noDevice());
        settings.setValue(app::DeviceOrientation, 0);
        m_document.saveConfig();
        if (m_deviceMenu)
            m_deviceMenu->setDeviceType(devices.noDevice());
        return;
    }
    // The page has these values already: they are stored, not sent back to it.
    m_applyingPageState = true;
    for (const DeviceKey& key : kDeviceKeys) {
        const Json* value = foundation::member(state, key.pageKey);
        const Json* current = settings.value(key.settingsKey);
        if (!value) {
            if (current)
                settings.removeValue(key.settingsKey);
        } else if (!current || *current != *value) {
            settings.setValue(key.settingsKey, *value);
        }
    }
    m_applyingPageState = false;
    m_document.saveConfig();
    if (m_deviceMenu)
        m_deviceMenu->setDeviceType(deviceType);
}

bool NRVorlenViewController::deviceCanBeMappedToNewDevice(const std::string& deviceId) const
{
    return QKDeviceManager::sharedInstance().deviceCanBeMappedToNewDevice(deviceId);
}

void NRVorlenViewController::updateDevice()
{
    std::optional<std::string> current = QKDeviceManager::sharedInstance().newDeviceFromOldDevice(m_document.config().deviceType());
    if (!current)
        return;
    m_document.config().setValue(app::DeviceType, *current);
    m_document.saveConfig();
    if (m_deviceMenu)
        m_deviceMenu->setDeviceType(*current);
    reload();
}

// Scale steps ---------------------------------------------------------------------------------

void NRVorlenViewController::setScale(double scale) { m_document.config().setValue(app::DeviceScale, scale); }

void NRVorlenViewController::stepDeviceScale(bool larger)
{
    const Json* value = m_document.config().value(app::DeviceScale);
    const double scale = value && value->is_number() ? value->get<double>() : -1;
    stepScale(kScaleSteps, scale, m_phoneScale, larger, [this](double step) { setScale(step); }, [this] { beep(); });
}

void NRVorlenViewController::increaseDeviceScale() { stepDeviceScale(true); }

void NRVorlenViewController::decreaseDeviceScale() { stepDeviceScale(false); }

void NRVorlenViewController::fitDeviceScale() { setScale(-1); }

} // namespace preview
