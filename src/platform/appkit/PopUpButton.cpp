/*
 * Shows a menu's selected item, or a fixed title when it pulls down, and lets an installed
 * presenter display the menu. A mouse press hands the presenter the menu and a callback; the
 * callback leads to chooseItemAtIndex, which selects the item and then sends an action. Drawing
 * goes through the cell for the title, so a replaced cell changes only that part.
 */
#include "platform/appkit/PopUpButton.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <cmath>

namespace appkit {

using graphics::Color;
using graphics::Rect;

namespace {
MenuPresenter& popUpButtonPresenterSlot()
{
    static MenuPresenter presenter;
    return presenter;
}
}

void setMenuPresenter(MenuPresenter presenter) { popUpButtonPresenterSlot() = std::move(presenter); }

Rect PopUpButtonCell::drawTitle(const graphics::AttributedString& title, const Rect& frame, View&)
{
    if (graphics::Context* context = graphics::Context::current())
        title.drawInRect(*context, frame);
    return frame;
}

PopUpButton::PopUpButton(Rect frame, bool pullsDown)
    : Button(frame)
    , m_menu(std::make_shared<Menu>())
    , m_cell(std::make_unique<PopUpButtonCell>())
    , m_pullsDown(pullsDown)
{
}

void PopUpButton::setMenu(std::shared_ptr<Menu> menu)
{
    // Neither the menu nor, below, the cell is ever null, so the other methods use them unchecked.
    m_menu = menu ? std::move(menu) : std::make_shared<Menu>();
    // Indexes into the former menu mean nothing now; the first item is selected instead, or none
    // if it is missing or a separator. No action is sent.
    m_selectedIndex = -1;
    selectItemAtIndex(0);
}

void PopUpButton::selectItemAtIndex(int index)
{
    MenuItem* item = m_menu->itemAtIndex(index);
    if (!item || item->isSeparatorItem()) {
        m_selectedIndex = -1;
        setNeedsDisplay(true);
        return;
    }
    m_selectedIndex = index;
    // A pull-down shows its own title whatever its menu holds; a pop-up shows its selected item.
    if (!m_pullsDown)
        m_displayedTitle = item->title();
    setNeedsDisplay(true);
}

bool PopUpButton::selectItemWithTag(int tag)
{
    int index = m_menu->indexOfItemWithTag(tag);
    // An unknown tag leaves the selection alone, whereas selectItemAtIndex clears it for an index
    // that is not there.
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

void PopUpButton::setTitle(const std::string& title)
{
    m_displayedTitle = title;
    setNeedsDisplay(true);
}

void PopUpButton::setCell(std::unique_ptr<PopUpButtonCell> cell)
{
    m_cell = cell ? std::move(cell) : std::make_unique<PopUpButtonCell>();
    setNeedsDisplay(true);
}

void PopUpButton::chooseItemAtIndex(int index)
{
    MenuItem* item = m_menu->itemAtIndex(index);
    if (!item || item->isSeparatorItem() || !item->isEnabled())
        return;
    // The action may give this button another menu, and the old one must last until its own call
    // returns.
    std::shared_ptr<Menu> keep = m_menu;
    // Selected first, so that the action already finds the new choice.
    selectItemAtIndex(index);
    // An item with an action of its own sends that, with the item as sender; otherwise the
    // button's action goes out.
    if (!item->action().empty())
        m_menu->performActionForItemAtIndex(index);
    else
        sendAction();
}

void PopUpButton::mouseDown(const Event&)
{
    if (!isEnabled() || !popUpButtonPresenterSlot())
        return;
    // The presenter may keep the callback past the button's life. The weak reference then yields
    // nothing and the choice is dropped; when it does lock, it holds the button through the
    // action.
    std::weak_ptr<Responder> self = weakReference();
    popUpButtonPresenterSlot()(*m_menu, *this, [self](int index) {
        if (std::shared_ptr<Responder> button = self.lock())
            static_cast<PopUpButton*>(button.get())->chooseItemAtIndex(index);
    });
}

void PopUpButton::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    Rect b = bounds();
    if (isBordered()) {
        // Inset by half the stroke's width, so the line covers 0 to 1 at the edge instead of being
        // half outside the bounds.
        auto bezel = graphics::Path::roundedRect(b.insetBy(0.5, 0.5), 4, 4);
        context->fillPath(bezel, Color::white());
        context->strokePath(bezel, Color::fromBytes(0xB0, 0xB0, 0xB0), 1);
    }
    graphics::TextAttributes attributes;
    attributes.font = graphics::Font::systemFont(13);
    attributes.foregroundColor = Color::black();
    // One line, ending in an ellipsis where the button is too narrow.
    graphics::ParagraphStyle oneLine;
    oneLine.lineBreakMode = graphics::LineBreakMode::ByTruncatingTail;
    attributes.paragraphStyle = oneLine;
    // An image stands at the left end, the title after it.
    double titleLeft = b.minX() + 8;
    if (const auto& picture = image()) {
        graphics::Size size = picture->size();
        // Rounded to a whole coordinate: a picture 15 high in a button 22 high from 0 goes to 4,
        // not 3.5.
        context->drawImage(*picture, { b.minX() + 8, std::round(b.midY() - size.height / 2), size.width, size.height });
        titleLeft += size.width + 4;
    }
    graphics::AttributedString title = graphics::AttributedString::fromUtf8(m_displayedTitle, attributes);
    // Measured with practically unlimited height, only to centre the title vertically.
    double height = title.boundingRect({ b.width(), 1e9 }, graphics::UsesLineFragmentOrigin).height();
    // The last 20 units are left to the arrows: a button 100 wide from 0 without an image gives
    // the title 72, and one 25 wide gives 0 rather than -3.
    Rect titleFrame { titleLeft, b.midY() - height / 2, std::max(0.0, b.maxX() - 20 - titleLeft), height };
    m_cell->drawTitle(title, titleFrame, *this);
    // The double arrow at the right end.
    Color arrow = Color::fromBytes(0x60, 0x60, 0x60);
    // The triangles reach 3 to either side, from 17 to 11 before the right edge, so they stay
    // within the 20 kept free of the title.
    double x = b.maxX() - 14, y = b.midY();
    graphics::Path up, down;
    up.moveTo({ x - 3, y + 1.5 });
    up.lineTo({ x + 3, y + 1.5 });
    up.lineTo({ x, y + 5 });
    up.close();
    down.moveTo({ x - 3, y - 1.5 });
    down.lineTo({ x + 3, y - 1.5 });
    down.lineTo({ x, y - 5 });
    down.close();
    context->fillPath(up, arrow);
    context->fillPath(down, arrow);
}

} // namespace appkit
