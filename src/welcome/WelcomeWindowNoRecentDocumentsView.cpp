/*
 * Fills the view once, from the constructor: an image strip across the top and a centred caption
 * below it, both as wide as the bounds at that moment.
 */
#include "welcome/WelcomeWindowNoRecentDocumentsView.h"

#include "platform/appkit/ImageView.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/AntiAliasedLabel.h"

namespace welcome {

WelcomeWindowNoRecentDocumentsView::WelcomeWindowNoRecentDocumentsView(graphics::Rect frame)
    : appkit::View(frame)
{
    setup();
}

void WelcomeWindowNoRecentDocumentsView::setup()
{
    double width = bounds().width();
    auto image = std::make_shared<appkit::ImageView>(graphics::Rect { 0, 0, width, 22 });
    image->setImage(graphics::Image::named("recents"));
    addSubview(image);
    // The y of 31 leaves a gap of 9 points under the image, which ends at 22.
    addSubview(std::make_shared<AntiAliasedLabel>(graphics::Rect { 0, 31, width, 20 }, "No Recent Files", graphics::Font::systemFont(12),
                                                  graphics::colorWithHexColorString("D2D2D3"), graphics::Color::white(),
                                                  graphics::TextAlignment::Center));
}

} // namespace welcome
