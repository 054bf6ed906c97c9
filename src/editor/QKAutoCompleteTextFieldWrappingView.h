#pragma once
// The cell of the word and type columns of the completion list: a view holding one
// `QKAutoCompleteTextField`, placed as four constraints would place it: its top `topConstraint`
// below the cell's top, its leading edge `leftConstraint` from the cell's, its trailing edge on the
// cell's, and one point taller than the cell.

#include "editor/QKAutoCompleteTextField.h"
#include "platform/appkit/View.h"

#include <memory>
#include <string>

namespace editor {

class QKAutoCompleteTextFieldWrappingView : public appkit::View {
public:
    explicit QKAutoCompleteTextFieldWrappingView(QKAutoCompleteListSource* owner);

    bool isFlipped() const override { return true; }
    QKAutoCompleteTextField& textField() const { return *m_textField; }
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // Places the field from the constants and the cell's size.
    void layoutTextField();
    void setFrameSize(graphics::Size size) override;

private:
    std::shared_ptr<QKAutoCompleteTextField> m_textField;
    std::string m_identifier;
};

} // namespace editor
