#pragma once
// A spinner: the image "spinner" on a layer turning once clockwise every 1.2 s, easing at the ends
// of each turn. It draws nothing itself and swallows clicks.

#include "platform/appkit/View.h"

namespace app {

class CSSpinningProgressIndicator : public appkit::View {
public:
    explicit CSSpinningProgressIndicator(graphics::Rect frame);

    static constexpr const char* kRotationKey = "transform.rotation";

    // Sets the spinner up again (layer and animation, when missing) before hiding or showing.
    void setHidden(bool hidden) override;
    void drawRect(const graphics::Rect&) override {}
    void mouseDown(const appkit::Event&) override {}

    appkit::Layer* imageLayer() const { return m_imageLayer.get(); }

private:
    void setup();

    std::shared_ptr<appkit::Layer> m_imageLayer;
};

} // namespace app
