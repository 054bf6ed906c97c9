#include "preview/NRMirrorPopupBottomView.h"

#include "platform/graphics/Context.h"

namespace preview {

void NRMirrorPopupBottomView::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    const graphics::Rect area = bounds();
    context->fillRect(area, graphics::Color::white());
    // One point high at the top edge; the view is unflipped unless a subclass says otherwise.
    const double top = isFlipped() ? area.origin.y : area.origin.y + area.size.height - 1;
    context->fillRect({ { area.origin.x, top }, { area.size.width, 1 } }, graphics::Color::rgba(0.75, 0.75, 0.75));
}

} // namespace preview
