#pragma once
// Pops a menu up over a view, as a toolbar button does with its menu: the user's choice of an item
// (in the menu or one of its submenus) performs that item's action. Hosts install the presenter
// (the GTK host shows a GTK menu); without one nothing is shown.

#include "platform/appkit/Menu.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>

namespace appkit {

class View;

// `location` is in `view`'s coordinates; the item at `positionedItem` is placed there when the
// host can, else the menu opens below it.
using MenuPopUpPresenter = std::function<void(std::shared_ptr<Menu> menu, int positionedItem, graphics::Point location, View& view)>;
void setMenuPopUpPresenter(MenuPopUpPresenter presenter);

// Shows `menu`; the menu is kept alive while it is shown. Answers false when no host shows menus.
bool popUpMenuPositioningItem(std::shared_ptr<Menu> menu, int positionedItem, graphics::Point location, View& view);

} // namespace appkit
