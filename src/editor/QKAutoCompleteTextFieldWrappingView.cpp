/*
 * Ties the text field's frame to its cell: the field is recomputed on each resize, and by a direct
 * call when only its constraints changed.
 */
#include "editor/QKAutoCompleteTextFieldWrappingView.h"

#include <algorithm>

namespace editor {

QKAutoCompleteTextFieldWrappingView::QKAutoCompleteTextFieldWrappingView(QKAutoCompleteListSource* owner)
    : m_textField(std::make_shared<QKAutoCompleteTextField>(owner))
{
    addSubview(m_textField);
}

void QKAutoCompleteTextFieldWrappingView::layoutTextField()
{
    const graphics::Size size = bounds().size;
    const double left = m_textField->leftConstraint;
    // In a cell 100 by 28 with left 5 and top 1, the field is 95 wide and 29 high; a cell narrower
    // than the inset gives width 0.
    m_textField->setFrame({ left, m_textField->topConstraint, std::max(0.0, size.width - left), size.height + 1 });
}

void QKAutoCompleteTextFieldWrappingView::setFrameSize(graphics::Size size)
{
    appkit::View::setFrameSize(size);
    layoutTextField();
}

} // namespace editor
