#pragma once
// The mirror pop-over's bottom bar: white, with a light grey rule along its top edge.

#include "platform/appkit/View.h"

namespace preview {

class NRMirrorPopupBottomView : public appkit::View {
public:
    using View::View;

    void drawRect(const graphics::Rect& dirtyRect) override;
    bool isOpaque() const override { return true; }
    // Drawn as it is, never blended with what lies behind the pop-over.
    bool allowsVibrancy() const { return false; }
};

} // namespace preview
