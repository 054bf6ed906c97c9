#pragma once
// An image button: the default image at rest, the active image while the mouse is held down over
// it, a plain background layer behind, and the action sent once on a release inside.

#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"

namespace welcome {

class ImageMouseOverButton : public appkit::Button {
public:
    ImageMouseOverButton(graphics::Rect frame, const std::string& defaultImageName, const std::string& activeImageName);

    void setFrameSize(graphics::Size size) override;
    std::optional<graphics::Color> backgroundColor() const { return m_bgLayer->backgroundColor; }
    void setBackgroundColor(graphics::Color color);

    bool locationInButton(const appkit::Event& event) const;
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;

    appkit::Layer& bgLayer() const { return *m_bgLayer; }
    appkit::ImageView& imageView() const { return *m_imageView; }
    const std::optional<graphics::Image>& defaultImage() const { return m_defaultImage; }
    const std::optional<graphics::Image>& activeImage() const { return m_activeImage; }

private:
    void setup();

    std::shared_ptr<appkit::Layer> m_bgLayer;
    std::shared_ptr<appkit::ImageView> m_imageView;
    std::optional<graphics::Image> m_defaultImage;
    std::optional<graphics::Image> m_activeImage;
};

} // namespace welcome
