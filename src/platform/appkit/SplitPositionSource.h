#pragma once
// A divider someone else owns (the project window's split between the editor and the layer
// panel): the editor reads where it is and moves it without knowing the split view.

#include <functional>

namespace appkit {

class SplitPositionSource {
public:
    virtual ~SplitPositionSource() = default;
    // Where the divider is, in points from the split view's leading edge.
    virtual double splitPosition() const = 0;
    // The split view's length along the divider's axis (its width for side-by-side panes).
    virtual double splitLength() const = 0;
    // The furthest the divider may go (a pane collapsed).
    virtual double maximumSplitPosition() const = 0;
    // Moves the divider, over a short animation when `animate`; `completion` runs once it is there.
    virtual void setSplitPosition(double position, bool animate, std::function<void()> completion = {}) = 0;
};

} // namespace appkit
