#include "preview/DevicePresenter.h"

#include "preview/QKDeviceManager.h"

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

DevicePresenter::DevicePresenter(Parts parts)
    : m_parts(std::move(parts))
{
    for (const char* key : { app::DeviceScale, app::DeviceOrientation })
        m_settingsObservers.push_back(m_parts.settings.addObserver(key, [this](const std::string& changed, const Json& value) {
            settingChanged(changed, value);
        }));
}

DevicePresenter::~DevicePresenter()
{
    for (app::ProjectSettings::ObserverToken token : m_settingsObservers)
        m_parts.settings.removeObserver(token);
}

void DevicePresenter::tellMenu(const std::string& deviceType)
{
    if (m_parts.deviceMenu)
        m_parts.deviceMenu->setDeviceType(deviceType);
}

// Settings to page ----------------------------------------------------------------------------

void DevicePresenter::settingChanged(const std::string& key, const Json& value)
{
    // A removed setting has no value to give the page; what the page has already stays.
    if (value.is_null() || m_applyingPageState || !m_parts.page.isDocumentReady())
        return;
    if (key == app::DeviceScale) {
        const double scale = value.is_number() ? value.get<double>() : -1;
        const std::string argument = scale < 0 ? webkit::NRWebViewController::toJson(Json("fit")) : numberText(scale);
        m_parts.page.evaluateJavaScript("window.setTimeout(function() {Vorlen.Device.setDeviceScale(" + argument + ", true)}, 100)");
    } else if (key == app::DeviceOrientation) {
        const std::string argument = value.is_number() ? numberText(value.get<double>()) : webkit::NRWebViewController::toJson(value);
        m_parts.page.evaluateJavaScript("window.setTimeout(function() {Vorlen.Device.setOrientation(" + argument + ", true)}, 100)");
    }
}

// Page to settings ----------------------------------------------------------------------------

void DevicePresenter::handleUpdateFromDevice()
{
    Json keys = Json::array();
    for (const DeviceKey& key : kDeviceKeys)
        keys.push_back(key.pageKey);
    const std::string script = "JSON.stringify(_.pick(Vorlen.Device, " + keys.dump() + "));";
    foundation::ObjectHandle<DevicePresenter> alive = m_lifetime.handle(this);
    m_parts.page.evaluateJavaScript(script, [alive](const Json& result, const std::optional<std::string>& error) {
        auto presenter = alive.lock();
        if (!presenter)
            return;
        // A page that could not answer (no runtime, a broken page) tells nothing about the device:
        // the project keeps its settings.
        if (error || !result.is_string())
            return;
        std::optional<Json> state = webkit::NRWebViewController::fromJson(result.get<std::string>());
        if (!state || !state->is_object())
            return;
        presenter->applyDeviceState(*state);
    });
}

void DevicePresenter::applyDeviceState(const Json& state)
{
    const QKDeviceManager& devices = QKDeviceManager::sharedInstance();
    app::ProjectSettings& settings = m_parts.settings;
    const Json* typeValue = foundation::member(state, "deviceType");
    const std::string deviceType = typeValue && typeValue->is_string() ? typeValue->get<std::string>() : "";
    if (!devices.deviceIsIncluded(deviceType)) {
        if (devices.deviceIsDeprecated(deviceType))
            return;
        settings.setValue(app::DeviceType, devices.noDevice());
        settings.setValue(app::DeviceOrientation, 0);
        m_parts.saveSettings();
        tellMenu(devices.noDevice());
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
    m_parts.saveSettings();
    tellMenu(deviceType);
}

bool DevicePresenter::deviceCanBeMappedToNewDevice(const std::string& deviceId)
{
    return QKDeviceManager::sharedInstance().deviceCanBeMappedToNewDevice(deviceId);
}

void DevicePresenter::updateDevice()
{
    std::optional<std::string> current = QKDeviceManager::sharedInstance().newDeviceFromOldDevice(m_parts.settings.deviceType());
    if (!current)
        return;
    m_parts.settings.setValue(app::DeviceType, *current);
    m_parts.saveSettings();
    tellMenu(*current);
    m_parts.reload();
}

// Scale steps ---------------------------------------------------------------------------------

void DevicePresenter::setScale(double scale) { m_parts.settings.setValue(app::DeviceScale, scale); }

void DevicePresenter::stepDeviceScale(bool larger)
{
    const Json* value = m_parts.settings.value(app::DeviceScale);
    const double scale = value && value->is_number() ? value->get<double>() : -1;
    stepScale(kScaleSteps, scale, m_phoneScale, larger, [this](double step) { setScale(step); }, [this] {
        if (m_parts.beep)
            m_parts.beep();
    });
}

} // namespace preview
