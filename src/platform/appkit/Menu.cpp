/*
 * Keeps an ordered list of shared items, each holding a raw pointer back to its menu. The adding
 * methods all end in insertItem, which sets that pointer; removal and the menu's destruction clear
 * it, so an item someone else still holds is not left pointing at a dead menu. Lookups answer
 * borrowed pointers, and performing an item passes it as the sender to the application's
 * sendAction.
 */
#include "platform/appkit/Menu.h"

#include "platform/appkit/Application.h"

#include <algorithm>

namespace appkit {

std::shared_ptr<MenuItem> MenuItem::separatorItem()
{
    auto item = std::make_shared<MenuItem>("", "", "");
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

Menu::~Menu()
{
    for (auto& item : m_items)
        item->m_menu = nullptr;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) { insertItem(std::move(item), numberOfItems()); }

MenuItem* Menu::addItem(std::string title, Selector action, std::string keyEquivalent)
{
    auto item = std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
    // Taken before the move empties the shared pointer; it stays valid while the menu holds the
    // item.
    MenuItem* raw = item.get();
    addItem(std::move(item));
    return raw;
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, int index)
{
    if (!item)
        return;
    // Positions outside the list go to the nearer end: with 3 items, -2 becomes 0 and 9 becomes 3,
    // which appends.
    index = std::clamp(index, 0, numberOfItems());
    item->m_menu = this;
    m_items.insert(m_items.begin() + index, std::move(item));
}

void Menu::removeItemAtIndex(int index)
{
    if (index < 0 || index >= numberOfItems())
        return;
    m_items[size_t(index)]->m_menu = nullptr;
    m_items.erase(m_items.begin() + index);
}

void Menu::removeAllItems()
{
    for (auto& item : m_items)
        item->m_menu = nullptr;
    m_items.clear();
}

MenuItem* Menu::itemAtIndex(int index) const
{
    return index >= 0 && index < numberOfItems() ? m_items[size_t(index)].get() : nullptr;
}

MenuItem* Menu::itemWithTag(int tag) const
{
    for (const auto& item : m_items) {
        // A separator keeps the default tag 0, so without this test a search for 0 could find one.
        if (!item->isSeparatorItem() && item->tag() == tag)
            return item.get();
    }
    return nullptr;
}

MenuItem* Menu::itemWithTitle(const std::string& title) const
{
    for (const auto& item : m_items) {
        if (!item->isSeparatorItem() && item->title() == title)
            return item.get();
    }
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const
{
    for (int i = 0; i < numberOfItems(); ++i) {
        if (m_items[size_t(i)].get() == item)
            return i;
    }
    return -1;
}

// An unknown tag gives a null item, which matches no entry because insertItem refuses null, so the
// answer is -1.
int Menu::indexOfItemWithTag(int tag) const { return indexOfItem(itemWithTag(tag)); }

void Menu::performActionForItemAtIndex(int index)
{
    MenuItem* item = itemAtIndex(index);
    if (!item || !item->isEnabled() || item->isSeparatorItem() || item->hasSubmenu())
        return;
    // Held for the call: the action may rebuild this menu.
    std::shared_ptr<MenuItem> keep = m_items[size_t(index)];
    Application::shared().sendAction(item->action(), item->target(), item);
}

} // namespace appkit
