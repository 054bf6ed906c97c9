/*
 * Recolours a copy of the title before handing it to the base cell, so the caller's string keeps
 * its own attributes.
 */
#include "app/NRPopUpButtonCell.h"

namespace app {

graphics::Rect NRPopUpButtonCell::drawTitle(const graphics::AttributedString& title, const graphics::Rect& frame, appkit::View& controlView)
{
    graphics::AttributedString white = title;
    graphics::TextAttributes foreground;
    foreground.foregroundColor = graphics::Color::white();
    white.addAttributes(foreground, white.fullRange());
    return appkit::PopUpButtonCell::drawTitle(white, frame, controlView);
}

} // namespace app
