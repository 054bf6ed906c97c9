#pragma once
// A scroll view: a clip view showing part of a document view, scrollers, and an optional vertical
// ruler at the clip view's left. It scrolls on the wheel and on its scrollers, and reflects every
// move of its clip view (scrollers placed, overlay scrollers shown for a moment, ruler redrawn).
//
// Its frame, and its clip view's bounds, can be watched through `ViewFrameDidChangeNotification`
// and `ViewBoundsDidChangeNotification` once the views are asked to post them.

#include "platform/appkit/ClipView.h"
#include "platform/appkit/RulerView.h"
#include "platform/appkit/Scroller.h"
#include "platform/appkit/View.h"

#include <memory>

namespace dispatch { class Timer; }

namespace appkit {

class ScrollView : public View {
public:
    // How long overlay scrollers stay shown after the last scroll.
    static constexpr double kOverlayScrollersShowSeconds = 1.0;

    explicit ScrollView(graphics::Rect frame);
    ~ScrollView() override;

    ClipView* contentView() const { return m_clipView.get(); }
    View* documentView() const { return m_clipView->documentView(); }
    void setDocumentView(std::shared_ptr<View> documentView);
    // The part of the document that shows, in the document view's coordinates.
    graphics::Rect documentVisibleRect() const { return m_clipView->documentVisibleRect(); }
    graphics::Size contentSize() const { return m_clipView->frame().size; }

    // Scrollers.
    bool hasVerticalScroller() const { return m_hasVerticalScroller; }
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const { return m_hasHorizontalScroller; }
    void setHasHorizontalScroller(bool has);
    // Hides a scroller while the whole document shows along its axis.
    bool autohidesScrollers() const { return m_autohidesScrollers; }
    void setAutohidesScrollers(bool autohides);
    ScrollerStyle scrollerStyle() const { return m_scrollerStyle; }
    virtual void setScrollerStyle(ScrollerStyle style);
    ScrollerKnobStyle scrollerKnobStyle() const { return m_knobStyle; }
    void setScrollerKnobStyle(ScrollerKnobStyle style);
    Scroller* verticalScroller() const { return m_verticalScroller.get(); }
    Scroller* horizontalScroller() const { return m_horizontalScroller.get(); }
    // Shows overlay scrollers for `kOverlayScrollersShowSeconds` (legacy ones always show).
    void flashScrollers();

    // The vertical ruler.
    RulerView* verticalRulerView() const { return m_verticalRuler.get(); }
    void setVerticalRulerView(std::shared_ptr<RulerView> ruler);
    bool hasVerticalRuler() const { return m_hasVerticalRuler; }
    void setHasVerticalRuler(bool has);
    bool rulersVisible() const { return m_rulersVisible; }
    void setRulersVisible(bool visible);

    // The clip view's background.
    graphics::Color backgroundColor() const { return m_clipView->backgroundColor(); }
    void setBackgroundColor(graphics::Color color) { m_clipView->setBackgroundColor(color); }
    bool drawsBackground() const { return m_clipView->drawsBackground(); }
    void setDrawsBackground(bool draws) { m_clipView->setDrawsBackground(draws); }

    // Places the ruler, the clip view and the scrollers in the frame.
    void tile();
    // The clip view moved or its document changed: scrollers and ruler follow.
    virtual void reflectScrolledClipView(ClipView& clipView);
    // A scroller was dragged or its track clicked: scrolls to its value.
    void scrollerDidTrack(Scroller& scroller);

    // A new size tiles the scroll view before its frame-changed notification is posted, so that
    // observers find the clip view and document already at the new size.
    void setFrameSize(graphics::Size size) override;
    void resizeSubviewsWithOldSize(graphics::Size oldSize) override;
    void scrollWheel(const Event& event) override;

private:
    void updateScrollers();
    void updateScrollerVisibility();
    bool verticalRulerShows() const;

    std::shared_ptr<ClipView> m_clipView;
    std::shared_ptr<Scroller> m_verticalScroller;
    std::shared_ptr<Scroller> m_horizontalScroller;
    std::shared_ptr<RulerView> m_verticalRuler;
    std::shared_ptr<dispatch::Timer> m_hideScrollersTimer;
    bool m_hasVerticalScroller = false;
    bool m_hasHorizontalScroller = false;
    bool m_autohidesScrollers = false;
    bool m_hasVerticalRuler = false;
    bool m_rulersVisible = false;
    bool m_overlayScrollersShown = false;
    ScrollerStyle m_scrollerStyle = ScrollerStyle::Overlay;
    ScrollerKnobStyle m_knobStyle = ScrollerKnobStyle::Default;
};

// The nearest scroll view `view` is shown in (through its clip view); null when there is none.
ScrollView* enclosingScrollView(const View& view);

} // namespace appkit
