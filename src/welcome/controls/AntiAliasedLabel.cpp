/*
 * Builds the label's attributed title and adapts it for drawing. The constructor stores the font
 * before it calls setTitle, which reads that font for the kerning, the line height and the text
 * itself. titleForDrawing starts from the stored title and switches to truncation only when the
 * wrapped text is too tall for the bounds.
 */
#include "welcome/controls/AntiAliasedLabel.h"

#include "welcome/controls/FontSmoothing.h"

#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace welcome {

float modulate(double value, const std::vector<double>& from, const std::vector<double>& to, bool limit)
{
    if (from.size() < 2 || to.size() < 2)
        return float(value);
    double sourceSpan = std::abs(from[1] - from[0]);
    double r = sourceSpan == 0 ? to[0] : to[0] + std::abs(value - from[0]) * std::abs(to[1] - to[0]) / sourceSpan;
    // std::clamp requires its lower bound not to exceed its upper one, so the bounds are sorted
    // here in case `to` is given in descending order.
    if (limit)
        r = std::clamp(r, std::min(to[0], to[1]), std::max(to[0], to[1]));
    return float(r);
}

AntiAliasedLabel::AntiAliasedLabel(graphics::Rect frame, const std::string& title, graphics::Font font, graphics::Color textColor,
                                   graphics::Color backgroundColor, graphics::TextAlignment textAlignment, std::optional<float> letterSpacing)
    : appkit::Button(frame)
    , m_font(std::move(font))
{
    configure();
    setTitle(title, textColor, backgroundColor, textAlignment, letterSpacing);
}

void AntiAliasedLabel::configure()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
}

void AntiAliasedLabel::setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor,
                                graphics::TextAlignment textAlignment, std::optional<float> letterSpacing)
{
    // A given letter spacing is used as it is, with no clamping. Otherwise sizes from 12 to 36
    // points map onto 0.4 to 0.9: 24 points give 0.4 + 12 × 0.5 ÷ 24 = 0.65, while 48 points give
    // 1.15, which the limit cuts to 0.9.
    float kern = letterSpacing ? *letterSpacing : modulate(m_font.pointSize(), { 12, 36 }, { 0.4, 0.9 }, true);
    graphics::ParagraphStyle style;
    style.alignment = textAlignment;
    // Caps each line at 1.3 times the font size, so a 20-point font gets lines of at most 26
    // points.
    style.maximumLineHeight = m_font.pointSize() * 1.3;
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = m_font;
    attributes.kern = kern;
    attributes.backgroundColor = backgroundColor;
    attributes.paragraphStyle = style;
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

graphics::AttributedString AntiAliasedLabel::titleForDrawing() const
{
    graphics::AttributedString title = attributedTitle();
    graphics::Rect box = bounds();
    // The empty title is tested first, so no layout is made for it. The height is measured at the
    // label's full width, and a text exactly as tall as the label still counts as fitting.
    if (title.length().value == 0 || graphics::TextLayout(title, box.width()).size().height <= box.height())
        return title;
    for (const auto& run : title.runs()) {
        graphics::TextAttributes attributes = run.attributes;
        // Starting from the run's own paragraph style keeps its alignment and line height; only
        // the line break mode changes.
        graphics::ParagraphStyle style = attributes.paragraphStyle.value_or(graphics::ParagraphStyle {});
        style.lineBreakMode = graphics::LineBreakMode::ByTruncatingTail;
        attributes.paragraphStyle = style;
        title.setAttributes(attributes, run.range);
    }
    return title;
}

// The label never handles the mouse itself: the containing view does.
void AntiAliasedLabel::mouseDown(const appkit::Event& event)
{
    // A label that is in no superview drops the event.
    if (appkit::View* parent = superview())
        parent->mouseDown(event);
}

void AntiAliasedLabel::mouseDragged(const appkit::Event& event)
{
    if (appkit::View* parent = superview())
        parent->mouseDragged(event);
}

void AntiAliasedLabel::mouseUp(const appkit::Event& event)
{
    if (appkit::View* parent = superview())
        parent->mouseUp(event);
}

void AntiAliasedLabel::drawRect(const graphics::Rect& dirtyRect)
{
    drawWithFontSmoothing([&] { appkit::Button::drawRect(dirtyRect); });
}

} // namespace welcome
