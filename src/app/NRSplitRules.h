#pragma once
// The sizing rules of the project window's two split views, as pure functions of the widths
// involved: the main split (the left side holding the editor split, and the preview) and the
// editor split (the editor and the layer panel). The window's split views ask them on every drag
// of a divider and every resize.

namespace app::split {

enum class Which { Main, Editor, Other };

// The left side never gets narrower than this by a drag.
inline constexpr double kMainMinimum = 540;
// The editor never gets narrower than this by a drag.
inline constexpr double kEditorMinimum = 340;
// The preview keeps at least this width when the main divider is dragged.
inline constexpr double kPreviewMinimum = 200;
// A layer panel narrower than this snaps to it; narrower than the close width it closes.
inline constexpr double kLayerPanelSnap = 100;
inline constexpr double kLayerPanelClose = 50;

double minCoordinate(Which which);
// `boundsWidth`: the split view's own width.
double maxCoordinate(Which which, double boundsWidth);

struct PositionAnswer {
    double position;
    // The editor pane's layer-panel button must reflect a panel that snapped or closed.
    bool updatesLayerPanelButton = false;
};
// The divider position for a proposed one. `leftSideWidth` is the width of the main split's left
// side (which the editor split fills). While the layer panel animates, positions pass unchanged.
PositionAnswer constrainSplitPosition(Which which, double proposed, double leftSideWidth, bool layerPanelAnimating);

// The widths a resize decision depends on: the split view's new frame width and its two subviews'
// widths as they still are.
struct ResizeWidths {
    double frameWidth;
    double firstWidth;
    double lastWidth;
};
struct Participation {
    bool first;
    bool last;
};
// Which subviews take part in a resize. For the editor split the first subview is the editor's
// container and the last the layer panel's; for the main split the left side and the preview.
Participation subviewsTakingPart(Which which, const ResizeWidths& widths);

struct ResizeResult {
    double position;
    // The alternation flag after this resize: successive odd resizes round alternately down and up.
    bool centerSplitViewFloored;
    bool updatesLayerPanelButton;
};
// The new divider position after the split view went from `oldWidth` to `widths.frameWidth`.
ResizeResult resize(Which which, double oldWidth, const ResizeWidths& widths, bool centerSplitViewFloored, double leftSideWidth,
                    bool layerPanelAnimating);

// A window width made even by dropping one from an odd whole-number part (the fraction is kept).
double evenWindowWidth(double width);

} // namespace app::split
