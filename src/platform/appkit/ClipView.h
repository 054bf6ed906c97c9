#pragma once
// The view a scroll view looks through: it holds the document view and shows the part of it that
// its bounds cover. Scrolling moves the bounds origin, kept inside the document; it may also move
// there over a duration (an animated scroll), one animation step per display frame. After every
// move the enclosing scroll view reflects it (scrollers, ruler).

#include "platform/appkit/Animation.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"

#include <functional>
#include <memory>

namespace appkit {

class ClipView : public View {
public:
    explicit ClipView(graphics::Rect frame = {});
    ~ClipView() override;

    View* documentView() const { return m_documentView.get(); }
    // Replaces the document view, which is placed at the clip view's origin and scrolled to its
    // start.
    void setDocumentView(std::shared_ptr<View> documentView);

    // The clip view runs the way its document does, so that bounds and document agree.
    bool isFlipped() const override { return m_documentView && m_documentView->isFlipped(); }

    // The document view's frame (in this view's coordinates); the bounds when there is none.
    graphics::Rect documentRect() const;
    // The part of the document that shows, in the document view's coordinates.
    graphics::Rect documentVisibleRect() const;

    // The nearest origin that keeps the bounds inside the document (at its start on an axis where
    // the document is smaller than this view).
    graphics::Point constrainScrollPoint(graphics::Point proposed) const;
    // Moves the bounds origin to `point`, kept inside the document; ends an animated scroll.
    void scrollToPoint(graphics::Point point);
    // The bounds origin, kept inside the document; an animated scroll keeps running.
    void setBoundsOrigin(graphics::Point origin) override;

    // Moves the bounds origin to `target` (kept inside the document) over `duration` seconds
    // along `timing`, then calls `completion` with true; with false when a new scroll or another
    // animation ends it first. A duration of 0 or less moves at once.
    void animateBoundsOrigin(graphics::Point target, double duration, std::function<void(bool finished)> completion = {},
                             TimingFunction timing = TimingFunction::named(TimingFunction::Name::EaseInEaseOut));
    bool isAnimatingBoundsOrigin() const;
    // Where an animated scroll ends; the bounds origin when none runs.
    graphics::Point targetBoundsOrigin() const;

    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(graphics::Color color);
    bool isOpaque() const override { return m_drawsBackground && m_backgroundColor.alpha >= 1; }
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    // The document changed size: the origin must stay inside it.
    void documentFrameDidChange();
    // Tells the enclosing scroll view that the visible part moved or the document changed.
    void reflect();
    void applyAnimationStep();

    std::shared_ptr<View> m_documentView;
    foundation::ScopedObserver m_documentFrameObserver;
    // Runs the animated scroll: its "bounds.origin.x" and "bounds.origin.y" animations give the
    // origin of every frame.
    std::shared_ptr<Layer> m_scrollAnimation;
    graphics::Point m_animationTarget;
    bool m_drawsBackground = true;
    graphics::Color m_backgroundColor = graphics::Color::white();
};

} // namespace appkit
