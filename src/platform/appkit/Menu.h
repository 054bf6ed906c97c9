#pragma once
// Menus and menu items: titles, actions with targets, tags, key equivalents, check marks,
// separators and submenus. A menu item is the sender of its action; an item with a submenu opens
// it and is not chosen itself.

#include "platform/appkit/Responder.h"
#include "platform/foundation/Json.h"

#include <memory>
#include <string>
#include <vector>

namespace appkit {

class Menu;

class MenuItem : public Responder {
public:
    MenuItem(std::string title, Selector action, std::string keyEquivalent)
        : m_title(std::move(title)), m_action(std::move(action)), m_keyEquivalent(std::move(keyEquivalent)) {}
    static std::shared_ptr<MenuItem> separatorItem();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const Selector& action() const { return m_action; }
    void setAction(Selector action) { m_action = std::move(action); }
    Responder* target() const { return m_target.lock().get(); }
    void setTarget(Responder* target) { m_target = weakReferenceTo(target); }
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Check mark: 1 on, 0 off, -1 mixed.
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isSeparatorItem() const { return m_separator; }
    const foundation::Json& representedObject() const { return m_representedObject; }
    void setRepresentedObject(foundation::Json object) { m_representedObject = std::move(object); }
    Menu* menu() const { return m_menu; }
    bool hasSubmenu() const { return m_submenu != nullptr; }
    Menu* submenu() const { return m_submenu.get(); }
    void setSubmenu(std::shared_ptr<Menu> submenu) { m_submenu = std::move(submenu); }

private:
    friend class Menu;
    std::string m_title;
    Selector m_action;
    std::string m_keyEquivalent;
    std::weak_ptr<Responder> m_target;
    int m_tag = 0;
    int m_state = 0;
    bool m_enabled = true;
    bool m_separator = false;
    foundation::Json m_representedObject;
    Menu* m_menu = nullptr;
    std::shared_ptr<Menu> m_submenu;
};

class Menu {
public:
    explicit Menu(std::string title = {}) : m_title(std::move(title)) {}
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return m_title; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return m_items; }
    int numberOfItems() const { return int(m_items.size()); }
    void addItem(std::shared_ptr<MenuItem> item);
    MenuItem* addItem(std::string title, Selector action, std::string keyEquivalent);
    void insertItem(std::shared_ptr<MenuItem> item, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    MenuItem* itemAtIndex(int index) const;
    MenuItem* itemWithTag(int tag) const;
    MenuItem* itemWithTitle(const std::string& title) const;
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;

    // Sends the item's action to its target (or along the chain), as a choice of it does. An item
    // with a submenu sends nothing.
    void performActionForItemAtIndex(int index);

private:
    std::string m_title;
    std::vector<std::shared_ptr<MenuItem>> m_items;
};

} // namespace appkit
