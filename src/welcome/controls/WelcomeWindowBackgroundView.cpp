#include "welcome/controls/WelcomeWindowBackgroundView.h"

#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace welcome {

void WelcomeWindowBackgroundView::drawRect(const graphics::Rect& dirtyRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    context->saveGState();
    // Replace, not paint over: the area becomes fully transparent before the panel is filled.
    context->fillRect(dirtyRect, graphics::Color::clear(), graphics::CompositeOperation::Copy);
    context->fillPath(graphics::Path::roundedRect(bounds(), 8.0, 8.0), graphics::colorWithHexColorString("19191B"));
    context->restoreGState();
}

} // namespace welcome
