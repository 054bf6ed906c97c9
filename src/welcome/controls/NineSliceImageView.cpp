/*
 * Holds an image with its edge insets and draws the two over the full bounds. Each setter stores
 * its value and then requests a redraw, which makes the change visible. Without a current graphics
 * context drawRect does nothing.
 */
#include "welcome/controls/NineSliceImageView.h"

namespace welcome {

NineSliceImageView::NineSliceImageView(graphics::Rect frame, graphics::Image image, graphics::TMEdgeInsets insets)
    : appkit::View(frame)
    , m_image(std::move(image))
    , m_insets(insets)
{
}

void NineSliceImageView::setImage(graphics::Image image)
{
    m_image = std::move(image);
    setNeedsDisplay(true);
}

void NineSliceImageView::setInsets(graphics::TMEdgeInsets insets)
{
    m_insets = insets;
    setNeedsDisplay(true);
}

void NineSliceImageView::drawRect(const graphics::Rect&)
{
    if (graphics::Context* context = graphics::Context::current())
        graphics::drawInRect(m_image, *context, bounds(), m_insets);
}

} // namespace welcome
