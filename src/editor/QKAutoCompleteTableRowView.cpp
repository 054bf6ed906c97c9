/*
 * Drawing a row is also how its cells learn their state: the background pass fills the row and
 * sends state 1, and the selection pass paints over it and sends state 0. A selected row ends up
 * active only if its selection pass runs after its background pass. Colours and font size are read
 * from the owner at each draw, so nothing here has to be refreshed when they change.
 */
#include "editor/QKAutoCompleteTableRowView.h"

#include "editor/QKAutoCompleteListSource.h"
#include "editor/QKAutoCompleteTableRowSelectionProtocol.h"
#include "platform/graphics/Context.h"

namespace editor {

double QKAutoCompleteTableRowView::typeBarWidth(double editorFontSize)
{
    // The limits are exclusive: size 18 still gives 1, 19 and 24 give 2, and 25 gives 3.
    if (editorFontSize > 24)
        return 3;
    if (editorFontSize > 18)
        return 2;
    return 1;
}

void QKAutoCompleteTableRowView::drawBackgroundInRect(const graphics::Rect& rect)
{
    if (graphics::Context* context = graphics::Context::current())
        context->fillRect(rect, m_owner->look().windowColor);
    // Sent even without a current context, so the cells' state does not depend on the fill.
    setColumnStyle(1);
}

void QKAutoCompleteTableRowView::drawSelectionInRect(const graphics::Rect& rect)
{
    if (graphics::Context* context = graphics::Context::current()) {
        context->fillRect(rect, m_owner->look().backgroundActiveColor);
        // The bar spans the whole row, whatever part of it is being redrawn.
        if (typeColorHighlight)
            context->fillRect({ 1, 0, typeBarWidth(m_owner->editorFontSize()), bounds().height() }, *typeColorHighlight);
    }
    setColumnStyle(0);
}

void QKAutoCompleteTableRowView::setColumnStyle(uint64_t state)
{
    // The row holds one content view whose subviews are the cells, one per column, in order.
    for (const auto& content : subviews()) {
        for (const auto& cell : content->subviews()) {
            // A text field sits one level below its wrapping cell, so both levels are tried; the
            // cast passes over views that take no row state.
            for (const auto& part : cell->subviews())
                if (auto* target = dynamic_cast<QKAutoCompleteTableRowSelectionProtocol*>(part.get()))
                    target->setRowState(state);
            if (auto* target = dynamic_cast<QKAutoCompleteTableRowSelectionProtocol*>(cell.get()))
                target->setRowState(state);
        }
    }
}

} // namespace editor
