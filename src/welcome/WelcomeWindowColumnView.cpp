/*
 * Lays out one column at fixed vertical positions: heading, body text, then the link button, with
 * a row of random avatars before the button when the column is social. Everything is built once,
 * from the constructor, and the frame's width at that time sets the width of the labels. The
 * button sizes itself, so it is created first and only moved aside once the avatars are in place.
 */
#include "welcome/WelcomeWindowColumnView.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/WelcomeWindowColumnButton.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/DraggableImageView.h"
#include "welcome/controls/FontWeight.h"

namespace welcome {

using graphics::colorWithHexColorString;

const std::vector<std::string>& avatarImageNames()
{
    static const std::vector<std::string> names { "avatar1", "avatar2", "avatar3", "avatar4", "avatar5" };
    return names;
}

WelcomeWindowColumnView::WelcomeWindowColumnView(graphics::Rect frame, std::string title, std::string text, std::string buttonTitle,
                                                 bool social, std::string url)
    : appkit::View(frame)
    , m_title(std::move(title))
    , m_text(std::move(text))
    , m_buttonTitle(std::move(buttonTitle))
    , m_social(social)
    , m_url(std::move(url))
{
    configure();
}

void WelcomeWindowColumnView::configure()
{
    double width = frame().width();
    graphics::Color background = colorWithHexColorString("19191B");
    addSubview(std::make_shared<AntiAliasedLabel>(graphics::Rect { -2, 2, width, 22 }, m_title, systemFontOfSize(14, FontWeight::Light),
                                                  graphics::Color::white(), background, graphics::TextAlignment::Left));
    addSubview(std::make_shared<AntiAliasedLabel>(graphics::Rect { -2, 25, width, 42 }, m_text, systemFontOfSize(12, FontWeight::Light),
                                                  colorWithHexColorString("62626B"), background, graphics::TextAlignment::Left));
    // The width of 0 is a filler: the button's constructor replaces it with the measured caption
    // width.
    m_columnButton = std::make_shared<WelcomeWindowColumnButton>(graphics::Rect { 0, 76, 0, 24 }, m_buttonTitle, m_url);
    addSubview(m_columnButton);
    if (!m_social)
        return;
    // A copy, because the shared list is const and shuffling works in place. Cutting the shuffled
    // five to four gives a random choice without duplicates.
    std::vector<std::string> names = avatarImageNames();
    shuffle(names);
    names.resize(4);
    m_avatarNames = names;
    for (size_t i = 0; i < names.size(); ++i) {
        auto avatar = std::make_shared<DraggableImageView>();
        avatar->setWantsLayer(true);
        avatar->setImage(graphics::Image::named(names[i]));
        // The avatars start at x 0, 32, 64 and 96, each 24 wide, so the gaps are 8.
        avatar->setFrame({ 32.0 * double(i), 76, 24, 24 });
        // Half of the side of 24, which makes the square a circle once the layer masks its
        // contents.
        avatar->layer()->cornerRadius = 12;
        avatar->layer()->masksToBounds = true;
        addSubview(avatar);
        m_avatars.push_back(avatar);
    }
    graphics::Rect buttonFrame = m_columnButton->frame();
    // Four steps of 32 make 128. The last avatar ends at 96 + 24 = 120, so the button follows
    // after the same gap of 8. Only the origin moves; the measured width stays.
    m_columnButton->setFrameOrigin({ buttonFrame.minX() + 128, buttonFrame.minY() });
}

} // namespace welcome
