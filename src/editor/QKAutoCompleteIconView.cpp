/*
 * Each draw picks the image afresh from the last recorded row state and paints it within the
 * cell's bounds; no image is kept between draws.
 */
#include "editor/QKAutoCompleteIconView.h"

#include "editor/QKAutoCompleteListSource.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace editor {

void QKAutoCompleteIconView::setRowState(uint64_t state)
{
    // Other values leave the previous state standing.
    if (state == QKAutoCompleteRowStateActive || state == QKAutoCompleteRowStateNormal)
        m_rowState = state;
}

std::optional<graphics::Image> QKAutoCompleteIconView::currentImage() const
{
    const auto& icon = m_rowState == QKAutoCompleteRowStateActive ? m_owner->look().selectedIconForType : m_owner->look().tintedIconForType;
    // Calling an empty std::function would throw, so an unset one yields no image.
    return icon ? icon(type) : std::nullopt;
}

void QKAutoCompleteIconView::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    std::optional<graphics::Image> image = currentImage();
    if (!context || !image)
        return;
    // Scaled down to fit, centred.
    const graphics::Rect b = bounds();
    graphics::Size size = image->size();
    // The 1.0 prevents enlargement; the zero tests avoid dividing by zero. A 32 x 16 image in a 16
    // x 16 cell gets 0.5.
    const double scale = std::min({ 1.0, size.width > 0 ? b.width() / size.width : 1.0, size.height > 0 ? b.height() / size.height : 1.0 });
    size = { size.width * scale, size.height * scale };
    context->drawImage(*image, { b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height });
}

} // namespace editor
