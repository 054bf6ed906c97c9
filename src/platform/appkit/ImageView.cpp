/*
 * Keeps one optional image and draws it into the current context, in a rectangle worked out from
 * the bounds and the scaling mode at each draw.
 */
#include "platform/appkit/ImageView.h"

#include "platform/graphics/Context.h"

#include <algorithm>

namespace appkit {

using graphics::Rect;

void ImageView::setImage(std::optional<graphics::Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    m_scaling = scaling;
    setNeedsDisplay(true);
}

Rect ImageView::imageRect() const
{
    Rect b = bounds();
    if (!m_image)
        return {};
    graphics::Size size = m_image->size();
    double scale = 1;
    switch (m_scaling) {
    case ImageScaling::AxesIndependently: return b;
    case ImageScaling::None: break;
    case ImageScaling::ProportionallyDown:
        // The smaller ratio fits both axes and the 1.0 stops enlargement: a 200 by 100 image in
        // 100 by 100 bounds gets 0.5 and is drawn 100 by 50, with 25 left above and below.
        scale = std::min({ 1.0, b.width() / size.width, b.height() / size.height });
        break;
    case ImageScaling::ProportionallyUpOrDown:
        scale = std::min(b.width() / size.width, b.height() / size.height);
        break;
    }
    double w = size.width * scale, h = size.height * scale;
    return { b.midX() - w / 2, b.midY() - h / 2, w, h };
}

void ImageView::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (context && m_image)
        context->drawImage(*m_image, imageRect());
}

} // namespace appkit
