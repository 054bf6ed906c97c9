/*
 * Keeps one presenter for the whole process and hands each request to it, answering false when the
 * menu is null or no presenter is installed.
 */
#include "platform/appkit/MenuPopUp.h"

namespace appkit {

namespace {

MenuPopUpPresenter& menuPopUpPresenterSlot()
{
    static MenuPopUpPresenter presenter;
    return presenter;
}

} // namespace

void setMenuPopUpPresenter(MenuPopUpPresenter presenter) { menuPopUpPresenterSlot() = std::move(presenter); }

bool popUpMenuPositioningItem(std::shared_ptr<Menu> menu, int positionedItem, graphics::Point location, View& view)
{
    if (!menu || !menuPopUpPresenterSlot())
        return false;
    menuPopUpPresenterSlot()(std::move(menu), positionedItem, location, view);
    return true;
}

} // namespace appkit
