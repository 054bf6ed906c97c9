#pragma once
// The description pane of the completion pop-up: the selected offer's description in a
// `QKAntialiasedLabel`, a one-point border line along its top edge (its bottom edge when the
// pop-up sits above the word), and, when the offer has documentation, a link button at its right
// edge that opens the documentation at the offer's anchor.

#include "editor/QKAntialiasedLabel.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>

namespace editor {

class QKAutoCompletionExtraInfoView : public appkit::View {
public:
    static constexpr graphics::Color kBackgroundColor = graphics::Color::rgba(0.06, 0.07, 0.08);

    // `defaults` (the editor font size) must outlive the pane. Views are shared: make one with `make`.
    static std::shared_ptr<QKAutoCompletionExtraInfoView> make(foundation::UserDefaults& defaults, graphics::Rect frame = {});

    bool borderAtBottom = false;
    QKAntialiasedLabel* textField() const { return m_textField.get(); }
    appkit::Layer& borderLayer() const { return *m_borderLayer; }
    // Made on first use.
    appkit::Button* docsLinkButton() const { return m_docsLinkButton.get(); }
    const std::optional<std::string>& currentAnchor() const { return m_currentAnchor; }

    void setFrameSize(graphics::Size size) override;
    // Shows `description` and, when `anchorLink` has documentation, the link to it.
    void setDescription(const std::string& description, const std::optional<std::string>& anchorLink);
    void addDocsLinkForFontSize(double fontSize);
    void docsLinkClicked();
    bool canBecomeKeyView() const override { return false; }

private:
    QKAutoCompletionExtraInfoView(foundation::UserDefaults& defaults, graphics::Rect frame);
    void configure();
    double editorFontSize() const;
    // Places the label and the button as their constraints would.
    void layoutParts();

    foundation::UserDefaults& m_defaults;
    std::shared_ptr<QKAntialiasedLabel> m_textField;
    std::shared_ptr<appkit::Layer> m_borderLayer;
    std::shared_ptr<appkit::Button> m_docsLinkButton;
    std::shared_ptr<appkit::Layer> m_docsSeparator;
    std::optional<graphics::Image> m_docsImage, m_docsImageActive, m_docsImageLarge, m_docsImageActiveLarge;
    std::optional<std::string> m_currentAnchor;
};

} // namespace editor
