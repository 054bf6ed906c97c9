#pragma once
// A row of the completion list: the window colour behind every row; on the selected row the
// active background and, when the offer's type has a colour, a bar of it one point from the left
// edge (1 point wide, 2 above editor size 18, 3 above 24). Drawing a row also sets the state of its
// cells: every row is drawn normal, the selected one then active.

#include "platform/appkit/TableView.h"

#include <optional>

namespace editor {

class QKAutoCompleteListSource;

class QKAutoCompleteTableRowView : public appkit::TableRowView {
public:
    explicit QKAutoCompleteTableRowView(QKAutoCompleteListSource* owner) : m_owner(owner) {}

    std::optional<graphics::Color> typeColorHighlight;

    // The width of the type bar at an editor font size.
    static double typeBarWidth(double editorFontSize);

    void drawBackgroundInRect(const graphics::Rect& rect) override;
    void drawSelectionInRect(const graphics::Rect& rect) override;
    // Sends `state` to the cells of every column (their views that take a row state, then the cell).
    void setColumnStyle(uint64_t state);

private:
    QKAutoCompleteListSource* m_owner; // the pop-up, which outlives its rows
};

} // namespace editor
