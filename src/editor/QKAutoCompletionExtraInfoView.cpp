/*
 * Shows a description text in a pane and, for anchors the helper accepts, a button that opens the
 * documentation. Construction takes two steps: `make` creates the object and then sets up its
 * layer, border and action. Each `setDescription` stores the anchor, replaces the label, lays out
 * the parts and then shows or hides the button. The layout and the choice of button image follow
 * the editor font size, read from the user defaults on each use. A click comes back as a named
 * action and opens the anchor stored last.
 */
#include "editor/QKAutoCompletionExtraInfoView.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAnchorLinkHelper.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace editor {

namespace {

constexpr const char* kDocsLinkClickedAction = "docsLinkClicked";

// The documentation link: its image, and its alternate image while it is pressed.
class DocsLinkButton : public appkit::Button {
public:
    using appkit::Button::Button;
    std::optional<graphics::Image> alternateImage;
    void drawRect(const graphics::Rect& dirtyRect) override
    {
        graphics::Context* context = graphics::Context::current();
        // Without an alternate image a pressed button keeps its normal one, so it does not go
        // blank.
        const std::optional<graphics::Image>& shown = isHighlighted() && alternateImage ? alternateImage : image();
        if (!context || !shown)
            return;
        const graphics::Rect b = bounds();
        const graphics::Size size = shown->size();
        // Drawn at the image's own size around the centre: 16 points wide in a 30-point button, it
        // starts 7 points from the left.
        context->drawImage(*shown, { b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height });
    }
};

} // namespace

std::shared_ptr<QKAutoCompletionExtraInfoView> QKAutoCompletionExtraInfoView::make(foundation::UserDefaults& defaults, graphics::Rect frame)
{
    std::shared_ptr<QKAutoCompletionExtraInfoView> pane(new QKAutoCompletionExtraInfoView(defaults, frame));
    // The constructor leaves the border layer null and `borderLayer()` dereferences it, so the
    // pane must be configured before a caller gets it.
    pane->configure();
    return pane;
}

QKAutoCompletionExtraInfoView::QKAutoCompletionExtraInfoView(foundation::UserDefaults& defaults, graphics::Rect frame)
    : appkit::View(frame)
    , m_defaults(defaults)
{
}

void QKAutoCompletionExtraInfoView::configure()
{
    setWantsLayer(true);
    layer()->backgroundColor = kBackgroundColor;
    m_borderLayer = appkit::Layer::make();
    m_borderLayer->backgroundColor = graphics::colorWithHexColorString("272729");
    layer()->addSublayer(m_borderLayer);
    addAction(kDocsLinkClickedAction, [this](appkit::Responder*) { docsLinkClicked(); });
    // Sets the present size once more, because the border layer did not exist yet when the base
    // class took the frame.
    setFrameSize(frame().size);
}

double QKAutoCompletionExtraInfoView::editorFontSize() const
{
    const double size = m_defaults.doubleForKey(QKCodeEditorFontSize);
    // A size of zero or less, as a key that was never set gives, falls back to the default.
    return size > 0 ? size : kDefaultEditorFontSize;
}

void QKAutoCompletionExtraInfoView::setFrameSize(graphics::Size size)
{
    appkit::View::setFrameSize(size);
    if (m_borderLayer) {
        // In a pane 30 points high the top line covers y 29 to 30. This class reads
        // `borderAtBottom` only here, so a change to it shows after the next `setFrameSize`.
        m_borderLayer->frame = { 0, borderAtBottom ? 0 : size.height - 1, size.width, 1 };
        setNeedsDisplay(true);
    }
    layoutParts();
}

void QKAutoCompletionExtraInfoView::layoutParts()
{
    const graphics::Size size = bounds().size;
    const double f = editorFontSize();
    // The margin grows by half a point for each point of font size: 6 at size 9, 8 at size 13.
    const double m = (f - 9) * 0.5 + 6;
    // Origin at the bottom-left: a part whose top is on the pane's top starts at height − its height.
    if (m_textField) {
        // At font size 12 in a 40-point pane the label is 36 high and starts at y = 4, so its top
        // meets the pane's top. A pane smaller than the offset gives height 0, not a negative one.
        const double height = std::max(0.0, size.height - f / 3);
        const double left = m - 1;
        m_textField->setFrame({ left, size.height - height, std::max(0.0, size.width + 6 - left), height });
    }
    if (m_docsLinkButton) {
        const double height = std::max(0.0, size.height - 2);
        // As wide as the pane is high, with one point left free above and below: a 30-point pane
        // gives a button 28 high at y = 1.
        m_docsLinkButton->setFrame({ size.width - size.height, size.height - 1 - height, size.height, height });
    }
}

void QKAutoCompletionExtraInfoView::setDescription(const std::string& description, const std::optional<std::string>& anchorLink)
{
    const double f = editorFontSize();
    m_currentAnchor = anchorLink;
    if (m_textField)
        m_textField->removeFromSuperview();
    m_textField = std::make_shared<QKAntialiasedLabel>(description, graphics::Font::named("Roboto-Regular", f - 1), graphics::colorWithHexColorString("666666"),
                                                       kBackgroundColor, graphics::TextAlignment::Left, 0);
    // Below the documentation button, when there is one.
    if (m_docsLinkButton) {
        std::shared_ptr<appkit::View> button = m_docsLinkButton;
        // A view added later lies above the earlier ones, so the button is taken out and put back
        // after the new label.
        button->removeFromSuperview();
        addSubview(m_textField);
        addSubview(button);
    } else {
        addSubview(m_textField);
    }
    layoutParts();
    // An anchor the helper turns down only hides the button, which is kept for a later
    // description.
    if (anchorLink && QKAnchorLinkHelper::isVorlenSource(*anchorLink))
        addDocsLinkForFontSize(f);
    else if (m_docsLinkButton)
        m_docsLinkButton->setHidden(true);
}

void QKAutoCompletionExtraInfoView::addDocsLinkForFontSize(double fontSize)
{
    if (!m_docsLinkButton) {
        auto button = std::make_shared<DocsLinkButton>();
        button->setWantsLayer(true);
        button->layer()->backgroundColor = kBackgroundColor;
        button->setButtonType(appkit::ButtonType::MomentaryChange);
        button->setBordered(false);
        m_docsImage = graphics::Image::named("icon-docs-link");
        m_docsImageActive = graphics::Image::named("icon-docs-link-active");
        m_docsImageLarge = graphics::Image::named("icon-docs-link-large");
        m_docsImageActiveLarge = graphics::Image::named("icon-docs-link-active-large");
        m_docsSeparator = appkit::Layer::make();
        m_docsSeparator->backgroundColor = graphics::colorWithHexColorString("272729");
        m_docsSeparator->frame = { 0, 0, 1, 60 };
        button->layer()->addSublayer(m_docsSeparator);
        m_docsLinkButton = button;
        addSubview(button);
        // `setDescription` laid out the parts before this button existed, so a new button has no
        // frame until this call.
        layoutParts();
    }
    m_docsLinkButton->setHidden(false);
    // Chosen on each call and not only at creation, since the font size may have changed since
    // then. Size 18 still takes the small images.
    const bool large = fontSize > 18;
    m_docsLinkButton->setImage(large ? m_docsImageLarge : m_docsImage);
    // The cast holds because `m_docsLinkButton` is assigned only above, with a `DocsLinkButton`.
    static_cast<DocsLinkButton&>(*m_docsLinkButton).alternateImage = large ? m_docsImageActiveLarge : m_docsImageActive;
    m_docsLinkButton->setTarget(this);
    m_docsLinkButton->setAction(kDocsLinkClickedAction);
}

void QKAutoCompletionExtraInfoView::docsLinkClicked()
{
    if (m_currentAnchor)
        QKAnchorLinkHelper::openAnchor(*m_currentAnchor);
}

} // namespace editor
