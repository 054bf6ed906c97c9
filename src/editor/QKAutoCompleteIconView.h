#pragma once
// The cell of the completion list's icon column: the icon of the offer's type, in its active
// form on the selected row and its tinted form elsewhere (the owner's image functions).

#include "editor/QKAutoCompleteTableRowSelectionProtocol.h"
#include "platform/appkit/ImageView.h"

#include <string>

namespace editor {

class QKAutoCompleteListSource;

class QKAutoCompleteIconView : public appkit::ImageView, public QKAutoCompleteTableRowSelectionProtocol {
public:
    explicit QKAutoCompleteIconView(QKAutoCompleteListSource* owner) : m_owner(owner) {}

    std::string type;
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // Called while the row draws: the state is recorded and the image chosen when the icon draws.
    void setRowState(uint64_t state) override;
    uint64_t rowState() const { return m_rowState; }
    // The image for the recorded state.
    std::optional<graphics::Image> currentImage() const;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    QKAutoCompleteListSource* m_owner; // the pop-up, which outlives its cells
    std::string m_identifier;
    uint64_t m_rowState = QKAutoCompleteRowStateNormal;
};

} // namespace editor
