#pragma once
// A view that draws one image over its whole bounds with nine-part drawing: the image's borders
// keep their size while the middle stretches.

#include "platform/graphics/ImageStretchable.h"
#include "platform/appkit/View.h"

namespace welcome {

class NineSliceImageView : public appkit::View {
public:
    NineSliceImageView(graphics::Rect frame, graphics::Image image, graphics::TMEdgeInsets insets);

    const graphics::Image& image() const { return m_image; }
    void setImage(graphics::Image image);
    graphics::TMEdgeInsets insets() const { return m_insets; }
    void setInsets(graphics::TMEdgeInsets insets);

    // Draws the whole image on every call, whatever the dirty rectangle.
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    graphics::Image m_image;
    graphics::TMEdgeInsets m_insets;
};

} // namespace welcome
