#pragma once
// A pop-up button: shows the title of its selected menu item (after its image, when it has one)
// and offers the menu when pressed. Its cell draws the title; subclasses of the cell change how.

#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"

#include <functional>
#include <memory>

namespace appkit {

class PopUpButtonCell {
public:
    virtual ~PopUpButtonCell() = default;
    // Draws `title` within `frame` of `controlView`; answers the rectangle drawn into.
    virtual graphics::Rect drawTitle(const graphics::AttributedString& title, const graphics::Rect& frame, View& controlView);
};

class PopUpButton : public Button {
public:
    explicit PopUpButton(graphics::Rect frame = {}, bool pullsDown = false);

    Menu* menu() const { return m_menu.get(); }
    void setMenu(std::shared_ptr<Menu> menu);

    MenuItem* selectedItem() const { return m_menu ? m_menu->itemAtIndex(m_selectedIndex) : nullptr; }
    int indexOfSelectedItem() const { return selectedItem() ? m_selectedIndex : -1; }
    int selectedTag() const { return selectedItem() ? selectedItem()->tag() : -1; }
    void selectItemAtIndex(int index);
    // Answers false (and selects nothing) when no item has the tag.
    bool selectItemWithTag(int tag);
    std::string titleOfSelectedItem() const { return selectedItem() ? selectedItem()->title() : std::string(); }

    // The title shown on the button; a selection shows the selected item's title.
    void setTitle(const std::string& title) override;
    const std::string& displayedTitle() const { return m_displayedTitle; }

    bool pullsDown() const { return m_pullsDown; }
    PopUpButtonCell& cell() const { return *m_cell; }
    void setCell(std::unique_ptr<PopUpButtonCell> cell);

    // What a choice in the shown menu does: select the item and send its action (the button's
    // own action when the item has none).
    void chooseItemAtIndex(int index);

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event&) override {}
    void mouseUp(const Event&) override {}
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    std::shared_ptr<Menu> m_menu;
    std::unique_ptr<PopUpButtonCell> m_cell;
    std::string m_displayedTitle;
    int m_selectedIndex = -1;
    bool m_pullsDown;
};

// Shows `menu` for `button` and calls `chosen` with the index of the item chosen (or not at all).
// Hosts install one; without it, pressing a pop-up button shows nothing.
using MenuPresenter = std::function<void(Menu& menu, PopUpButton& button, std::function<void(int index)> chosen)>;
void setMenuPresenter(MenuPresenter presenter);

} // namespace appkit
