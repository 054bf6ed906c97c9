#pragma once
// Fills a pop-up button from a list of item dictionaries ("name", "value", "type": "separator")
// and writes the chosen item's value into the document's settings under "deviceScale". Used for
// the device-scale pop-up of the document toolbar.

#include "platform/appkit/PopUpButton.h"
#include "platform/foundation/Json.h"

#include <functional>
#include <memory>

namespace app {

class ProjectSettings;

// What the controller needs of its document: the live settings a choice writes into. The project
// document provides it (directly or through the toolbar that owns the controller).
class NRPopUpMenuDocument {
public:
    virtual ~NRPopUpMenuDocument() = default;
    virtual ProjectSettings& config() = 0;
};

class NRPopUpMenuController : public appkit::Responder {
public:
    NRPopUpMenuController(std::shared_ptr<appkit::PopUpButton> popUpButton, foundation::Json menuContents);

    // Whose settings a choice changes; not kept alive by the controller.
    std::weak_ptr<NRPopUpMenuDocument> document;
    // Kept for the owner; the controller never calls it.
    std::function<void()> changeHandler;

    const foundation::Json& menuContents() const { return m_menuContents; }
    void setMenuContents(foundation::Json items);
    appkit::PopUpButton& popUpButton() const { return *m_popUpButton; }
    appkit::Menu* menu() const { return m_menu.get(); }
    // A copy of the item last selected (null before any).
    const foundation::Json& selectedItem() const { return m_selectedItem; }

    void updateMenu();
    void selectItem(const foundation::Json& item);
    // Selects the first item whose value under `key` equals `value` (texts equal only texts,
    // numbers only numbers); logs when none does.
    void selectItemWithKey(const std::string& key, const foundation::Json& value);
    // Selects every item named `name` in turn, so the last one ends selected.
    void selectItemWithName(const std::string& name);
    // The action of every normal item.
    void change(appkit::Responder* sender);

private:
    // The position of the first item equal to `item`, or -1.
    int positionOf(const foundation::Json& item) const;

    std::shared_ptr<appkit::PopUpButton> m_popUpButton;
    std::shared_ptr<appkit::Menu> m_menu;
    foundation::Json m_menuContents;
    foundation::Json m_selectedItem;
};

} // namespace app
