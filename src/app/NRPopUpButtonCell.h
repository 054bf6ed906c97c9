#pragma once
// A pop-up button cell that draws its title in white, for dark toolbars.

#include "platform/appkit/PopUpButton.h"

namespace app {

class NRPopUpButtonCell : public appkit::PopUpButtonCell {
public:
    graphics::Rect drawTitle(const graphics::AttributedString& title, const graphics::Rect& frame, appkit::View& controlView) override;
};

} // namespace app
