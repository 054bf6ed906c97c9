#pragma once
// The content view of the borderless welcome window: a dark panel with rounded corners, fully
// transparent outside them.

#include "platform/appkit/View.h"

namespace welcome {

class WelcomeWindowBackgroundView : public appkit::View {
public:
    using appkit::View::View;
    bool isFlipped() const override { return true; }
    void drawRect(const graphics::Rect& dirtyRect) override;
};

} // namespace welcome
