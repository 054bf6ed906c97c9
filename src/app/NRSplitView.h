#pragma once
// A vertical split of two subviews (left and right) with a divider drawn 0 thick. The divider is
// dragged from a few points either side of it; where it may go and how a resize shares out the
// width are asked of the delegate, which the project window answers with the rules of
// NRSplitRules.h. Without a delegate a drag is unconstrained and a resize widens the right side.

#include "platform/appkit/View.h"

#include <functional>
#include <memory>

namespace dispatch {
class Timer;
}

namespace app {

class NRSplitView;

class NRSplitViewDelegate {
public:
    virtual ~NRSplitViewDelegate() = default;
    virtual double constrainMinCoordinate(NRSplitView&, double proposed) { return proposed; }
    virtual double constrainMaxCoordinate(NRSplitView&, double proposed) { return proposed; }
    virtual double constrainSplitPosition(NRSplitView&, double proposed) { return proposed; }
    // Lays the two subviews out after the split view's size changed; answers false to leave it to
    // the split view.
    virtual bool resizeSubviewsWithOldSize(NRSplitView&, graphics::Size oldSize) { return false; }
};

class NRSplitView : public appkit::View {
public:
    // Half the width of the strip around the 0-thick divider that takes a drag.
    static constexpr double kDividerHitHalfWidth = 3;

    using appkit::View::View;

    static constexpr double dividerThickness() { return 0.0; }
    static graphics::Color dividerColor();

    // The first subview's right edge.
    double splitPosition() const;
    // Moves divider 0: the first subview ends and the second begins at `position`.
    void setSplitPosition(double position);
    void setPosition(double position) { setSplitPosition(position); }

    // Moves the divider to `position` over `kAnimationDuration` (timed by the animation clock);
    // `completion` runs once it is there. A new animation or `setSplitPosition` replaces a running
    // one, whose completion then does not run.
    static constexpr double kAnimationDuration = 0.15;
    void animateSplitPosition(double position, std::function<void()> completion = {});
    bool isAnimatingSplitPosition() const { return m_animationTimer != nullptr; }

    View* firstSubview() const;
    View* lastSubview() const;

    void setDelegate(std::weak_ptr<NRSplitViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<NRSplitViewDelegate> delegate() const { return m_delegate.lock(); }

    bool isDraggingDivider() const { return m_dragging; }

    void drawRect(const graphics::Rect& dirtyRect) override;
    void drawDividerInRect(const graphics::Rect& rect);
    View* hitTest(graphics::Point pointInSuperview) override;
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;
    void resizeSubviewsWithOldSize(graphics::Size oldSize) override;

private:
    void dragTo(const appkit::Event& event);
    void stopAnimation();
    void moveDivider(double position);

    std::weak_ptr<NRSplitViewDelegate> m_delegate;
    bool m_dragging = false;
    double m_grabOffset = 0;
    std::shared_ptr<dispatch::Timer> m_animationTimer;
};

} // namespace app
