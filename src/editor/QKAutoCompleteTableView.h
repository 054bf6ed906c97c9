#pragma once
// A table that highlights its selected row with a flat blue fill, drawn under the rows. The
// completion pop-up's own list does not use it.

#include "platform/appkit/TableView.h"

namespace editor {

class QKAutoCompleteTableView : public appkit::TableView {
public:
    using appkit::TableView::TableView;

    static constexpr graphics::Color kSelectionColor = graphics::Color::rgba(0.156, 0.686, 0.98);

    // Fills each selected row's rectangle that meets `clipRect`.
    virtual void highlightSelectionInClipRect(const graphics::Rect& clipRect);
    void drawRect(const graphics::Rect& dirtyRect) override;
};

} // namespace editor
