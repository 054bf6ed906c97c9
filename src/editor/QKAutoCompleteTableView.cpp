/*
 * Adds a flat selection fill to the table's own drawing: the base class draws first, then the
 * dirty rectangle is passed on as the clip, so the selected row is filled only when it meets that
 * area.
 */
#include "editor/QKAutoCompleteTableView.h"

#include "platform/graphics/Context.h"

namespace editor {

void QKAutoCompleteTableView::highlightSelectionInClipRect(const graphics::Rect& clipRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    for (int row = 0; row < numberOfRows(); ++row) {
        const graphics::Rect rect = rectOfRow(row);
        if (row == selectedRow() && rect.intersects(clipRect))
            context->fillRect(rect, kSelectionColor);
    }
}

void QKAutoCompleteTableView::drawRect(const graphics::Rect& dirtyRect)
{
    appkit::TableView::drawRect(dirtyRect);
    highlightSelectionInClipRect(dirtyRect);
}

} // namespace editor
