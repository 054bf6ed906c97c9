/*
 * Packs the label's whole look into an attributed title and wraps the button's own drawing in
 * font-smoothing settings. The font lives in a member that setTitle reads, so it has to be in
 * place before a title is set.
 */
#include "editor/QKAntialiasedLabel.h"

#include "platform/graphics/Context.h"

namespace editor {

QKAntialiasedLabel::QKAntialiasedLabel(const std::string& title, graphics::Font font, graphics::Color textColor, graphics::Color backgroundColor,
                                       graphics::TextAlignment textAlignment, double letterSpacing)
    : m_font(std::move(font))
{
    configure();
    setTitle(title, textColor, backgroundColor, textAlignment, letterSpacing);
}

void QKAntialiasedLabel::configure()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
    // Every display this program runs on draws smoothed text.
    m_antiAliasingEnabled = true;
}

void QKAntialiasedLabel::setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor,
                                  graphics::TextAlignment textAlignment, double letterSpacing)
{
    graphics::ParagraphStyle style;
    style.alignment = textAlignment;
    // Both metrics follow the font size: 10 points give a maximum line height of 13 and a line
    // spacing of 20.
    style.maximumLineHeight = m_font.pointSize() * 1.3;
    style.lineSpacing = m_font.pointSize() * 2;
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    // The title takes the font held now; a later setFont shows only once setTitle runs again.
    attributes.font = m_font;
    attributes.kern = float(letterSpacing);
    attributes.backgroundColor = backgroundColor;
    attributes.paragraphStyle = style;
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

void QKAntialiasedLabel::drawRect(const graphics::Rect& dirtyRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!m_antiAliasingEnabled || !context) {
        appkit::Button::drawRect(dirtyRect);
        return;
    }
    // Saving and restoring the state keeps the smoothing settings from reaching whatever is drawn
    // next in the same context.
    context->saveGState();
    context->setShouldSmoothFonts(true);
    context->setShouldSubpixelPositionFonts(true);
    context->setShouldSubpixelQuantizeFonts(true);
    appkit::Button::drawRect(dirtyRect);
    context->restoreGState();
}

} // namespace editor
