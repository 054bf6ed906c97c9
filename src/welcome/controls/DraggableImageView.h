#pragma once
// An image view by which a window that is movable by its background can be dragged.

#include "platform/appkit/ImageView.h"

namespace welcome {

class DraggableImageView : public appkit::ImageView {
public:
    using appkit::ImageView::ImageView;
    bool mouseDownCanMoveWindow() const override { return true; }
};

} // namespace welcome
