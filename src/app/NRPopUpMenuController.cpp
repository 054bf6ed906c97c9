/*
 * Turns a JSON array into a menu and keeps the array, the menu and the selected item in step. A
 * normal entry's tag is its index in the array, which leads a click back to its JSON. Setting a
 * new list rebuilds the menu and selects the first entry. A click runs the change action, which
 * selects the item and then writes its value to the document; selecting from code updates the
 * button but writes no setting.
 */
#include "app/NRPopUpMenuController.h"

#include "platform/foundation/Log.h"

#include "project/ProjectSettings.h"

#include <glib.h>

namespace app {

using foundation::Json;

namespace {
constexpr const char* kPopUpMenuLogDomain = "NRPopUpMenuController";
} // namespace

NRPopUpMenuController::NRPopUpMenuController(std::shared_ptr<appkit::PopUpButton> popUpButton, Json menuContents)
    : m_popUpButton(std::move(popUpButton))
{
    addAction("change:", [this](appkit::Responder* sender) { change(sender); });
    setMenuContents(std::move(menuContents));
}

void NRPopUpMenuController::setMenuContents(Json items)
{
    m_menuContents = std::move(items);
    updateMenu();
}

int NRPopUpMenuController::positionOf(const Json& item) const
{
    if (!m_menuContents.is_array())
        return -1;
    for (size_t i = 0; i < m_menuContents.size(); ++i) {
        // Items are compared whole, so two identical entries both resolve to the first one's
        // index.
        if (m_menuContents[i] == item)
            return int(i);
    }
    return -1;
}

void NRPopUpMenuController::updateMenu()
{
    // A list that is not an array leaves the previous menu on the button.
    if (!m_menuContents.is_array() || !m_popUpButton)
        return;
    m_menu = std::make_shared<appkit::Menu>("");
    for (size_t i = 0; i < m_menuContents.size(); ++i) {
        const Json& item = m_menuContents[i];
        const Json* type = foundation::member(item, "type");
        if (type && type->is_string() && type->get<std::string>() == "separator") {
            m_menu->addItem(appkit::MenuItem::separatorItem());
            continue;
        }
        const Json* name = foundation::member(item, "name");
        std::string title = name && name->is_string() ? name->get<std::string>() : std::string();
        appkit::MenuItem* menuItem = m_menu->addItem(title, "change:", "");
        menuItem->setTarget(this);
        // Separators use up an index too: with one at index 1, the entry after it gets tag 2, not
        // 1.
        menuItem->setTag(int(i));
    }
    m_popUpButton->setMenu(m_menu);
    // An empty list selects nothing, so the item selected before stays stored.
    if (!m_menuContents.empty())
        selectItem(m_menuContents[0]);
}

void NRPopUpMenuController::selectItem(const Json& item)
{
    m_selectedItem = item;
    // An item that is not in the list gives -1 here, yet it is still stored and its name still
    // shown.
    int tag = positionOf(item);
    m_popUpButton->selectItemWithTag(tag);
    const Json* name = foundation::member(item, "name");
    m_popUpButton->setTitle(name && name->is_string() ? name->get<std::string>() : std::string());
    if (!m_menu)
        return;
    for (const auto& menuItem : m_menu->items())
        menuItem->setState(0);
    if (appkit::MenuItem* chosen = m_menu->itemWithTag(tag))
        chosen->setState(1);
}

void NRPopUpMenuController::selectItemWithKey(const std::string& key, const Json& value)
{
    if (m_menuContents.is_array()) {
        for (const Json& item : m_menuContents) {
            const Json* candidate = foundation::member(item, key);
            // JSON equality already keeps texts and numbers apart ("2" is not 2).
            if (candidate && *candidate == value) {
                selectItem(item);
                return;
            }
        }
    }
    foundation::logMessage(kPopUpMenuLogDomain, foundation::LogLevelMessage, "Could not select item for key %s with value %s", key.c_str(), value.dump().c_str());
}

void NRPopUpMenuController::selectItemWithName(const std::string& name)
{
    if (!m_menuContents.is_array())
        return;
    // Loops over a copy, so each item stays valid even if the list is replaced during a selection.
    for (const Json& item : Json(m_menuContents)) {
        const Json* itemName = foundation::member(item, "name");
        if (itemName && itemName->is_string() && itemName->get<std::string>() == name)
            selectItem(item);
    }
}

void NRPopUpMenuController::change(appkit::Responder*)
{
    int tag = m_popUpButton->selectedTag();
    if (!m_menuContents.is_array() || tag < 0 || size_t(tag) >= m_menuContents.size())
        return;
    Json item = m_menuContents[size_t(tag)];
    selectItem(item);
    // Once the document is gone the choice still shows on the button, but nothing is written.
    if (auto owner = document.lock()) {
        const Json* value = foundation::member(item, "value");
        owner->config().setValue(DeviceScale, value ? *value : Json());
    }
}

} // namespace app
