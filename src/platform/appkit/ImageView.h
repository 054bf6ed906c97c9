#pragma once
// A view that shows one image, scaled to fit its bounds and centred.

#include "platform/appkit/Control.h"
#include "platform/graphics/Image.h"

#include <optional>

namespace appkit {

// Scaling with the platform's values.
enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

class ImageView : public Control {
public:
    using Control::Control;

    const std::optional<graphics::Image>& image() const { return m_image; }
    void setImage(std::optional<graphics::Image> image);
    ImageScaling imageScaling() const { return m_scaling; }
    void setImageScaling(ImageScaling scaling);

    // Where the image is drawn within the bounds.
    graphics::Rect imageRect() const;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    std::optional<graphics::Image> m_image;
    ImageScaling m_scaling = ImageScaling::ProportionallyDown;
};

} // namespace appkit
