/*
 * Lays out a clip view, two scrollers and an optional ruler, and keeps the clip view's origin and
 * the scrollers' values in step. Layout settings end in tile(), which places the parts and then
 * updates the scrollers. Scrolling runs in two directions: the wheel and the scrollers move the
 * clip view's origin, while reflectScrolledClipView() turns a moved origin back into knob
 * positions. Overlay scrollers also depend on a flag that flashScrollers() sets and a timer
 * clears, and updateScrollerVisibility() combines that flag with the settings.
 */
#include "platform/appkit/ScrollView.h"

#include "platform/dispatch/Timer.h"

#include <algorithm>

namespace appkit {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

ScrollView::ScrollView(Rect frame)
    : View(frame)
    , m_clipView(std::make_shared<ClipView>())
    , m_verticalScroller(std::make_shared<Scroller>(Rect {}, Scroller::Orientation::Vertical))
    , m_horizontalScroller(std::make_shared<Scroller>(Rect {}, Scroller::Orientation::Horizontal))
{
    // Scrollers come after the clip view: overlay ones draw over the content.
    addSubview(m_clipView);
    addSubview(m_verticalScroller);
    addSubview(m_horizontalScroller);
    tile();
}

ScrollView::~ScrollView()
{
    // A pending hide is cancelled with the view; its callback holds only a weak reference in any
    // case.
    if (m_hideScrollersTimer)
        m_hideScrollersTimer->invalidate();
}

void ScrollView::setDocumentView(std::shared_ptr<View> documentView)
{
    m_clipView->setDocumentView(std::move(documentView));
    // A ruler that already measures a view keeps it; only one without a client takes the new
    // document. The parameter hides the accessor of the same name, hence the explicit this, and it
    // has been moved from by now.
    if (m_verticalRuler && !m_verticalRuler->clientView())
        m_verticalRuler->setClientView(this->documentView());
    reflectScrolledClipView(*m_clipView);
}

void ScrollView::setHasVerticalScroller(bool has)
{
    m_hasVerticalScroller = has;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool has)
{
    m_hasHorizontalScroller = has;
    tile();
}

void ScrollView::setAutohidesScrollers(bool autohides)
{
    m_autohidesScrollers = autohides;
    tile();
}

void ScrollView::setScrollerStyle(ScrollerStyle style)
{
    m_scrollerStyle = style;
    m_verticalScroller->setScrollerStyle(style);
    m_horizontalScroller->setScrollerStyle(style);
    // The style decides both the scroller width and whether the content gives up room for it, so
    // the layout must be redone.
    tile();
}

void ScrollView::setScrollerKnobStyle(ScrollerKnobStyle style)
{
    // Only the knob's colour depends on this, so no tiling is needed.
    m_knobStyle = style;
    m_verticalScroller->setKnobStyle(style);
    m_horizontalScroller->setKnobStyle(style);
}

void ScrollView::setVerticalRulerView(std::shared_ptr<RulerView> ruler)
{
    // The old ruler has to leave the subviews before its pointer is replaced, or it would stay in
    // the view with nothing here to place or hide it.
    if (m_verticalRuler)
        m_verticalRuler->removeFromSuperview();
    m_verticalRuler = std::move(ruler);
    if (m_verticalRuler) {
        if (!m_verticalRuler->clientView())
            m_verticalRuler->setClientView(documentView());
        // Below the scrollers, beside the clip view.
        addSubview(m_verticalRuler);
        for (auto scroller : { m_verticalScroller, m_horizontalScroller })
            addSubview(scroller);
    }
    tile();
}

void ScrollView::setHasVerticalRuler(bool has)
{
    m_hasVerticalRuler = has;
    tile();
}

void ScrollView::setRulersVisible(bool visible)
{
    m_rulersVisible = visible;
    tile();
}

// Three conditions must hold: a ruler is set, it is enabled, and rulers are visible. tile() gives
// the ruler no width otherwise.
bool ScrollView::verticalRulerShows() const { return m_verticalRuler && m_hasVerticalRuler && m_rulersVisible; }

// Works from the outside in: room for legacy scrollers and the ruler is taken off the bounds, the
// rest goes to the clip view, and the scrollers are placed against the clip view's edges. With
// both scrollers in 200 by 100 bounds and no ruler, the legacy style (15 wide) gives a clip view
// of 185 by 85 at y = 15. The overlay style (11 wide) leaves it the full 200 by 100, with the
// vertical scroller at x = 189, from y = 11 up.
void ScrollView::tile()
{
    Rect area = bounds();
    bool legacy = m_scrollerStyle == ScrollerStyle::Legacy;
    double scrollerWidth = Scroller::scrollerWidth(m_scrollerStyle);
    // Legacy scrollers take room from the content; overlay ones lie over it.
    double rightReserve = legacy && m_hasVerticalScroller ? scrollerWidth : 0;
    double bottomReserve = legacy && m_hasHorizontalScroller ? scrollerWidth : 0;
    double rulerWidth = verticalRulerShows() ? m_verticalRuler->requiredThickness() : 0;

    // The scroll view is unflipped: its bottom edge is y = 0.
    Rect clip { area.minX() + rulerWidth, area.minY() + bottomReserve, std::max(0.0, area.width() - rulerWidth - rightReserve),
                std::max(0.0, area.height() - bottomReserve) };
    m_clipView->setFrame(clip);
    if (m_verticalRuler) {
        // A ruler that does not show is hidden and also gets zero width, so the clip view starts
        // at the left edge.
        m_verticalRuler->setHidden(!verticalRulerShows());
        m_verticalRuler->setFrame({ area.minX(), clip.minY(), rulerWidth, clip.height() });
        m_verticalRuler->setNeedsDisplay(true);
    }
    bool both = m_hasVerticalScroller && m_hasHorizontalScroller;
    double corner = both ? scrollerWidth : 0;
    m_verticalScroller->setFrame({ clip.maxX() - (legacy ? 0 : scrollerWidth), clip.minY() + (legacy ? 0 : corner), scrollerWidth,
                                   std::max(0.0, clip.height() - (legacy ? 0 : corner)) });
    // Overlay scrollers leave the corner between them free; legacy ones meet beside the content.
    m_horizontalScroller->setFrame({ clip.minX(), area.minY(), std::max(0.0, clip.width() - (legacy ? 0 : corner)), scrollerWidth });
    // The clip view's new size may leave its origin outside the document.
    m_clipView->setBoundsOrigin(m_clipView->bounds().origin);
    // Comes last because knob sizes and positions are computed from the clip view's final size and
    // origin.
    updateScrollers();
}

void ScrollView::resizeSubviewsWithOldSize(Size oldSize)
{
    // Other subviews follow their masks; the ruler, the clip view and the scrollers are then placed
    // by tiling.
    View::resizeSubviewsWithOldSize(oldSize);
    tile();
}

void ScrollView::reflectScrolledClipView(ClipView& clipView)
{
    // Only this view's own clip view counts; another one says nothing about these scrollers.
    if (&clipView != m_clipView.get())
        return;
    updateScrollers();
    if (m_verticalRuler && verticalRulerShows())
        m_verticalRuler->setNeedsDisplay(true);
}

void ScrollView::updateScrollers()
{
    Rect document = m_clipView->documentRect();
    Rect visible = m_clipView->bounds();
    // Turns a visible stretch into a knob: with 200 of 1000 showing from 400, the proportion is
    // 200 / 1000 = 0.2 and the value 400 / 800 = 0.5. An empty document gives proportion 1, and
    // one that fits has no room to scroll, so its value is 0 and nothing is divided by zero.
    auto place = [](Scroller& scroller, double visibleStart, double visibleLength, double documentStart, double documentLength) {
        double room = documentLength - visibleLength;
        scroller.setKnobProportion(documentLength > 0 ? visibleLength / documentLength : 1);
        scroller.setDoubleValue(room > 0 ? (visibleStart - documentStart) / room : 0);
    };
    // The vertical value counts from the document's top: from its minimum y when the document is
    // flipped, from its maximum y otherwise.
    double verticalStart = m_clipView->isFlipped() ? visible.minY() - document.minY() : document.maxY() - visible.maxY();
    // The document start is passed as 0 because verticalStart is already a distance from the
    // document's top.
    place(*m_verticalScroller, verticalStart, visible.height(), 0, document.height());
    place(*m_horizontalScroller, visible.minX(), visible.width(), document.minX(), document.width());
    updateScrollerVisibility();
}

void ScrollView::updateScrollerVisibility()
{
    bool overlay = m_scrollerStyle == ScrollerStyle::Overlay;
    // The checks run in order: a scroller that is not enabled never shows, and one with nothing to
    // scroll is hidden if it is overlay or autohiding. After that a legacy scroller shows, while
    // an overlay one needs a recent flash or a knob being dragged.
    auto shows = [&](bool has, Scroller& scroller) {
        if (!has)
            return false;
        if (scroller.knobProportion() >= 1 && (m_autohidesScrollers || overlay))
            return false;
        return !overlay || m_overlayScrollersShown || scroller.isTrackingKnob();
    };
    m_verticalScroller->setHidden(!shows(m_hasVerticalScroller, *m_verticalScroller));
    m_horizontalScroller->setHidden(!shows(m_hasHorizontalScroller, *m_horizontalScroller));
}

void ScrollView::flashScrollers()
{
    if (m_scrollerStyle != ScrollerStyle::Overlay)
        return;
    m_overlayScrollersShown = true;
    updateScrollerVisibility();
    // Each flash replaces the earlier timer, so the countdown restarts with the latest scroll
    // instead of hiding the scrollers midway.
    if (m_hideScrollersTimer)
        m_hideScrollersTimer->invalidate();
    // The view owns the timer, so a strong reference in the callback would let the two keep each
    // other alive.
    std::weak_ptr<Responder> weakSelf = weakReference();
    m_hideScrollersTimer = dispatch::Timer::scheduled(dispatch::Seconds(kOverlayScrollersShowSeconds), false, [weakSelf](dispatch::Timer&) {
        auto self = std::static_pointer_cast<ScrollView>(std::shared_ptr<Responder>(weakSelf.lock()));
        if (!self)
            return;
        self->m_overlayScrollersShown = false;
        self->updateScrollerVisibility();
    });
}

// The inverse of updateScrollers(): a value becomes an origin, and the other axis keeps its
// position. In an unflipped document from 0 to 1000 with 200 showing, value 0.25 lies 200 below
// the top, so the origin, which is the bottom edge of the visible part, is 1000 - 200 - 200 = 600.
void ScrollView::scrollerDidTrack(Scroller& scroller)
{
    Rect document = m_clipView->documentRect();
    Rect visible = m_clipView->bounds();
    Point origin = visible.origin;
    double value = scroller.doubleValue();
    if (&scroller == m_verticalScroller.get()) {
        double fromTop = value * std::max(0.0, document.height() - visible.height());
        origin.y = m_clipView->isFlipped() ? document.minY() + fromTop : document.maxY() - visible.height() - fromTop;
    } else {
        origin.x = document.minX() + value * std::max(0.0, document.width() - visible.width());
    }
    m_clipView->scrollToPoint(origin);
    flashScrollers();
}

void ScrollView::scrollWheel(const Event& event)
{
    // Starts from the current origin, so successive wheel events add up. In a flipped clip view at
    // y = 50, a delta of 10 leads to y = 40.
    Point origin = m_clipView->bounds().origin;
    // Positive deltas move the content down and right, so the view shows more of the document's
    // top and left: up a flipped clip view's y, which grows downward, and along an unflipped one's.
    origin.y += m_clipView->isFlipped() ? -event.scrollingDeltaY : event.scrollingDeltaY;
    origin.x -= event.scrollingDeltaX;
    m_clipView->scrollToPoint(origin);
    flashScrollers();
}

ScrollView* enclosingScrollView(const View& view)
{
    // The search starts at the superview, so a clip view passed in does not count as its own
    // container. A clip view outside a scroll view is passed over and the climb goes on.
    for (View* ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto* clip = dynamic_cast<ClipView*>(ancestor)) {
            if (auto* scrollView = dynamic_cast<ScrollView*>(clip->superview()))
                return scrollView;
        }
    }
    return nullptr;
}

} // namespace appkit
