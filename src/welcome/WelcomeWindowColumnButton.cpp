/*
 * Builds a push button from a nine-slice image and two stacked labels, and turns mouse events into
 * the opening of a link. The constructor styles the caption first because configure() measures it
 * to set the frame, and the subviews then take their size from that frame. The mouse handlers go
 * through setState(), which swaps the image and the labels' opacity, so m_state and the visible
 * look change together.
 */
#include "welcome/WelcomeWindowColumnButton.h"

#include "platform/foundation/Workspace.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/AntiAliasedLabel.h"

#include <cfloat>
#include <cmath>

namespace welcome {

using graphics::colorWithHexColorString;

std::string imageName(WelcomeWindowColumnButtonState state)
{
    return state == WelcomeWindowColumnButtonState::Normal ? "columnButton" : "columnButtonActive";
}

namespace {

graphics::Image imageOrBlank(const std::string& name)
{
    if (auto image = graphics::Image::named(name))
        return *image;
    // A missing image becomes a blank one of 41 by 24. With the side insets of 20 used in
    // configure(), its width splits into 20 + 1 + 20, which leaves a middle column to stretch.
    return graphics::Image::drawn({ 41, 24 }, [](graphics::Context&) {});
}

} // namespace

WelcomeWindowColumnButton::WelcomeWindowColumnButton(graphics::Rect frame, std::string title, std::string url)
    : appkit::View(frame)
    , m_url(std::move(url))
    , m_title(std::move(title))
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = colorWithHexColorString("62626B");
    attributes.font = graphics::Font::systemFont(11);
    attributes.backgroundColor = colorWithHexColorString("151517");
    attributes.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Center };
    m_attTitle = graphics::AttributedString::fromUtf8(m_title, attributes);
    configure();
}

double WelcomeWindowColumnButton::width() const
{
    // The unbounded size keeps the caption from being wrapped by a limit. A caption 61.3 wide
    // gives 61.3 + 28 = 89.3, rounded up to 90.
    graphics::Rect measured = m_attTitle.boundingRect({ DBL_MAX, DBL_MAX }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading);
    return std::ceil(measured.width() + m_margin);
}

void WelcomeWindowColumnButton::configure()
{
    // Has to come first: the image view and both labels are created with bounds(), which follows
    // this frame.
    setFrame({ frame().minX(), frame().minY(), width(), frame().height() });
    m_imageView = std::make_shared<NineSliceImageView>(bounds(), imageOrBlank(imageName(WelcomeWindowColumnButtonState::Normal)),
                                                       graphics::TMEdgeInsets { 1, 20, 1, 20 });
    addSubview(m_imageView);
    auto makeLabel = [&](const char* background) {
        return std::make_shared<AntiAliasedLabel>(bounds(), m_title, graphics::Font::systemFont(11), colorWithHexColorString("62626B"),
                                                  colorWithHexColorString(background), graphics::TextAlignment::Center, 0.0f);
    };
    m_textField = makeLabel("151517");
    addSubview(m_textField);
    // The same caption over the darker background of the active look. It starts at opacity 0,
    // matching the initial Normal state.
    m_textField2 = makeLabel("0C0C0D");
    addSubview(m_textField2);
    m_textField2->setWantsLayer(true);
    m_textField2->layer()->opacity = 0;
    m_textField->setWantsLayer(true);
    if (!isEnabled())
        setAlphaValue(kDisabledAlpha);
}

void WelcomeWindowColumnButton::setState(WelcomeWindowColumnButtonState state)
{
    // Repeated drag events ask for the same state; returning here spares the image lookup and the
    // redraws.
    if (state == m_state)
        return;
    m_state = state;
    m_imageView->setImage(imageOrBlank(imageName(state)));
    bool active = state == WelcomeWindowColumnButtonState::Active;
    m_textField->layer()->opacity = active ? 0 : 1;
    m_textField2->layer()->opacity = active ? 1 : 0;
    m_textField->setNeedsDisplay(true);
    m_textField2->setNeedsDisplay(true);
}

bool WelcomeWindowColumnButton::locationInButton(const appkit::Event& event) const
{
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void WelcomeWindowColumnButton::mouseDown(const appkit::Event&)
{
    if (isEnabled())
        setState(WelcomeWindowColumnButtonState::Active);
}

void WelcomeWindowColumnButton::mouseDragged(const appkit::Event& event)
{
    if (!isEnabled())
        return;
    setState(locationInButton(event) ? WelcomeWindowColumnButtonState::Active : WelcomeWindowColumnButtonState::Normal);
}

void WelcomeWindowColumnButton::mouseUp(const appkit::Event& event)
{
    // Reset before the checks, so a release outside the button clears the active look too.
    setState(WelcomeWindowColumnButtonState::Normal);
    if (!isEnabled() || !locationInButton(event))
        return;
    foundation::Workspace::openURL(m_url);
}

} // namespace welcome
