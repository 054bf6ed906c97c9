/*
 * Backs a small settings panel with a live-refresh switch and a delay menu, and writes both into
 * one project setting, the update delay, where -1 stands for refresh off. setDocument loads the
 * state from the project, and the views are built on the first call to view(). Control actions go
 * through setValueForKeyPath, which updates the fields, stores them and then syncs the controls
 * back from the fields.
 */
#include "editor/NREditorSettingsViewController.h"

#include "platform/appkit/Menu.h"

#include <cmath>
#include <sstream>

namespace editor {

const std::vector<double>& NREditorSettingsViewController::offeredDelays()
{
    // The menu items are added in this order, so a selected index maps straight back to its delay.
    static const std::vector<double> delays { 0.1, 0.3, 0.5, 1, 2 };
    return delays;
}

NREditorSettingsViewController::NREditorSettingsViewController() = default;

void NREditorSettingsViewController::setDocument(app::ProjectSettings* settings, std::function<void()> save)
{
    m_settings = settings;
    m_save = std::move(save);
    m_isRefreshEnabled = settings && settings->liveUpdatesOn();
    // With refresh off the stored value is no usable delay, so the default stands in until one is
    // chosen.
    m_updateDelay = m_isRefreshEnabled ? settings->updateDelay() : app::kDefaultUpdateDelay;
    syncControls();
}

void NREditorSettingsViewController::setValueForKeyPath(const std::string& keyPath, const foundation::Json& value)
{
    // An unknown key, a wrong type or a delay of 0 or less changes nothing and saves nothing.
    if (keyPath == "isRefreshEnabled" && value.is_boolean())
        m_isRefreshEnabled = value.get<bool>();
    else if (keyPath == "updateDelay" && value.is_number() && value.get<double>() > 0)
        m_updateDelay = value.get<double>();
    else
        return;
    store();
    syncControls();
}

void NREditorSettingsViewController::store()
{
    if (!m_settings)
        return;
    // Refresh on never stores 0 or less, which would read back as off.
    const bool on = m_isRefreshEnabled && m_updateDelay > 0;
    // A delay picked while refresh is off stays in the field only; -1 is stored until the switch
    // goes on.
    m_settings->setValue(app::UpdateDelay, on ? foundation::Json(m_updateDelay) : foundation::Json(-1));
    if (m_save)
        m_save();
}

namespace {
std::string delayTitle(double seconds)
{
    std::ostringstream text;
    // Default stream formatting drops trailing zeros, so 1 gives "1 s" and 0.3 gives "0.3 s".
    text << seconds << " s";
    return text.str();
}
} // namespace

std::shared_ptr<appkit::View> NREditorSettingsViewController::view()
{
    if (m_view)
        return m_view;
    m_view = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 220, 70 });
    m_refreshCheckBox = std::make_shared<appkit::Button>(graphics::Rect { 12, 38, 196, 20 });
    m_refreshCheckBox->setButtonType(appkit::ButtonType::Switch);
    m_refreshCheckBox->setTitle("Live refresh");
    // The action captures this unowned, so the controller must outlive any use of the controls.
    m_refreshCheckBox->addAction("toggleRefresh:", [this](appkit::Responder*) {
        setValueForKeyPath("isRefreshEnabled", m_refreshCheckBox->state() == appkit::ControlStateValue::On);
    });
    m_refreshCheckBox->setTarget(m_refreshCheckBox.get());
    m_refreshCheckBox->setAction("toggleRefresh:");

    m_delayPopUp = std::make_shared<appkit::PopUpButton>(graphics::Rect { 12, 10, 120, 22 });
    auto menu = std::make_shared<appkit::Menu>();
    for (double delay : offeredDelays())
        menu->addItem(delayTitle(delay), "", "");
    m_delayPopUp->setMenu(menu);
    m_delayPopUp->addAction("chooseDelay:", [this](appkit::Responder*) {
        const int index = m_delayPopUp->indexOfSelectedItem();
        if (index >= 0 && size_t(index) < offeredDelays().size())
            setValueForKeyPath("updateDelay", offeredDelays()[size_t(index)]);
    });
    m_delayPopUp->setTarget(m_delayPopUp.get());
    m_delayPopUp->setAction("chooseDelay:");

    m_view->addSubview(m_refreshCheckBox);
    m_view->addSubview(m_delayPopUp);
    syncControls();
    return m_view;
}

void NREditorSettingsViewController::syncControls()
{
    // Before view() has run there are no controls; it syncs them itself once they exist.
    if (!m_view)
        return;
    m_refreshCheckBox->setState(m_isRefreshEnabled ? appkit::ControlStateValue::On : appkit::ControlStateValue::Off);
    // A stored delay that isn't offered selects the closest item without being changed: 0.7 shows
    // 0.5. On a tie the earlier item stays, so 1.5 shows 1.
    int nearest = 0;
    for (size_t i = 0; i < offeredDelays().size(); ++i)
        if (std::abs(offeredDelays()[i] - m_updateDelay) < std::abs(offeredDelays()[size_t(nearest)] - m_updateDelay))
            nearest = int(i);
    m_delayPopUp->selectItemAtIndex(nearest);
}

} // namespace editor
