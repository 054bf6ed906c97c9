#include "platform/appkit/MenuPopUp.h"

namespace appkit {

namespace {

MenuPopUpPresenter& presenterSlot()
{
    static MenuPopUpPresenter presenter;
    return presenter;
}

} // namespace

void setMenuPopUpPresenter(MenuPopUpPresenter presenter) { presenterSlot() = std::move(presenter); }

bool popUpMenuPositioningItem(std::shared_ptr<Menu> menu, int positionedItem, graphics::Point location, View& view)
{
    if (!menu || !presenterSlot())
        return false;
    presenterSlot()(std::move(menu), positionedItem, location, view);
    return true;
}

} // namespace appkit
