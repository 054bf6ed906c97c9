#pragma once
// Where the completion pop-up goes, as plain arithmetic over the word's rectangle on the screen
// (origin bottom-left, y upward): below the word when it fits above the screen's bottom edge,
// otherwise above it with the description pane on top. Without a description the window loses the
// pane's height and, below the word, keeps its top edge where it was.

#include "platform/graphics/Geometry.h"

namespace editor {

struct QKAutoCompletePlacementInput {
    // The word's rectangle on the screen (already given the pop-up's line height and made integral).
    graphics::Rect wordOnScreen;
    // The text view's text container origin (its inset).
    graphics::Point textContainerOrigin;
    // `windowOffset`: horizontal and vertical.
    graphics::Point windowOffset;
    // The text view font's point size.
    double fontPointSize = 12;
    // The content size (list rows and description) and the description's height.
    graphics::Size contentSize;
    double descriptionHeight = 0;
    double borderWidth = 1;
    bool hasDescription = true;
};

struct QKAutoCompletePlacement {
    bool above = false;
    // In screen coordinates.
    graphics::Rect windowFrame;
    // In the window's content coordinates (origin bottom-left).
    graphics::Rect descriptionFrame;
    graphics::Rect listFrame;
};

QKAutoCompletePlacement placeAutoCompleteWindow(const QKAutoCompletePlacementInput& input);

} // namespace editor
