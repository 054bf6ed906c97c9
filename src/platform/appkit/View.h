#pragma once
// A view of the retained view tree: a frame in its superview's coordinates and bounds in its own,
// flipped (y downward from the top-left) or not (y upward from the bottom-left), subviews drawn in
// order above it, drawing through `drawRect` with the rectangle that needs it, hit testing, point
// conversion, tracking areas, autoresizing, and an optional layer with the look properties of a
// layer-backed view.

#include "platform/appkit/Layer.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace graphics { class Context; }

namespace appkit {

class Window;

// Autoresizing bits with the platform's values.
enum AutoresizingMask : uint32_t {
    ViewNotSizable = 0,
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

// Posted on the default notification centre, with the view as object, by views that are asked to:
// after their frame moved or changed size, and after their bounds origin moved (a clip view that
// scrolled).
inline constexpr const char* ViewFrameDidChangeNotification = "ViewFrameDidChangeNotification";
inline constexpr const char* ViewBoundsDidChangeNotification = "ViewBoundsDidChangeNotification";

class View : public Responder {
public:
    View() = default;
    explicit View(graphics::Rect frame);
    ~View() override;

    // Geometry.
    graphics::Rect frame() const { return m_frame; }
    void setFrame(const graphics::Rect& frame);
    void setFrameOrigin(graphics::Point origin);
    virtual void setFrameSize(graphics::Size size);
    graphics::Rect bounds() const { return { m_boundsOrigin, m_frame.size }; }
    virtual void setBoundsOrigin(graphics::Point origin);
    virtual bool isFlipped() const { return false; }
    // Whether drawing (the view's own and its subviews') is clipped to the bounds; a view that
    // answers false lets subviews placed partly outside it show whole.
    virtual bool wantsDefaultClipping() const { return true; }
    bool postsFrameChangedNotifications() const { return m_postsFrameChanged; }
    void setPostsFrameChangedNotifications(bool on) { m_postsFrameChanged = on; }
    bool postsBoundsChangedNotifications() const { return m_postsBoundsChanged; }
    void setPostsBoundsChangedNotifications(bool on) { m_postsBoundsChanged = on; }

    // Hierarchy.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const;
    Window* window() const { return m_window; }
    virtual void viewDidMoveToSuperview() {}
    virtual void viewDidMoveToWindow() {}

    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    // Drawing.
    bool needsDisplay() const { return !m_dirtyRect.isEmpty(); }
    void setNeedsDisplay(bool needsDisplay);
    virtual void setNeedsDisplayInRect(const graphics::Rect& rect);
    // What `drawRect` is asked to redraw at the next display (in bounds coordinates).
    graphics::Rect dirtyRect() const { return m_dirtyRect; }
    virtual void drawRect(const graphics::Rect& dirtyRect) {}
    // Whether drawRect paints every point of the view at full opacity: what lies beneath it is
    // then not drawn at all.
    virtual bool isOpaque() const { return false; }
    // Draws this view and its subviews into `context`, whose user space is the window's (origin
    // at the bottom-left of the content area). Only what meets `windowRect` is drawn.
    void displayInWindowContext(graphics::Context& context, const graphics::Rect& windowRect);

    // The layer: made on `setWantsLayer(true)`.
    bool wantsLayer() const { return m_layer != nullptr; }
    void setWantsLayer(bool wantsLayer);
    Layer* layer() const { return m_layer.get(); }

    // Coordinates. A null view means the window's coordinates.
    graphics::Point convertPointFromView(graphics::Point point, const View* from) const;
    graphics::Point convertPointToView(graphics::Point point, const View* to) const;
    graphics::Rect convertRectToView(const graphics::Rect& rect, const View* to) const;
    graphics::Rect convertRectFromView(const graphics::Rect& rect, const View* from) const;
    // Maps this view's bounds coordinates to the window's.
    graphics::AffineTransform transformToWindow() const;
    // The deepest visible view under `point`, given in the superview's coordinates.
    virtual View* hitTest(graphics::Point pointInSuperview);

    // Events and key views.
    virtual bool mouseDownCanMoveWindow() const { return !isOpaque(); }
    virtual bool canBecomeKeyView() const { return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor(); }
    View* nextKeyView() const { return static_cast<View*>(m_nextKeyView.lock().get()); }
    void setNextKeyView(View* view) { m_nextKeyView = weakReferenceTo(view); }

    // Tracking areas.
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const TrackingArea* area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return m_trackingAreas; }
    virtual void updateTrackingAreas() {}

    // Autoresizing.
    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    virtual void resizeSubviewsWithOldSize(graphics::Size oldSize);
    virtual void resizeWithOldSuperviewSize(graphics::Size oldSuperviewSize);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // A short text the host shows beside the pointer resting over the view (or over a subview of
    // it without a text of its own); empty for none.
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(std::string toolTip) { m_toolTip = std::move(toolTip); }

private:
    friend class Window;
    void setWindowRecursively(Window* window);
    // Takes this view out of its superview without telling it; answers the owner it had there.
    std::shared_ptr<View> detachFromSuperview();
    void invalidateWindowRect(const graphics::Rect& boundsRect);
    graphics::AffineTransform transformToSuperview() const;
    // Takes from `uncovered` (whole pixels in window coordinates) the pixels this view and its
    // subviews paint over at full opacity, so that nothing beneath them needs drawing there.
    void removeOpaquelyPainted(std::vector<graphics::Rect>& uncovered) const;
    void clearDirtyRecursively();

    graphics::Rect m_frame;
    graphics::Point m_boundsOrigin;
    View* m_superview = nullptr;
    Window* m_window = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<TrackingArea>> m_trackingAreas;
    std::shared_ptr<Layer> m_layer;
    graphics::Rect m_dirtyRect;
    std::weak_ptr<Responder> m_nextKeyView;
    bool m_hidden = false;
    std::string m_toolTip;
    double m_alphaValue = 1;
    uint32_t m_autoresizingMask = ViewNotSizable;
    bool m_autoresizesSubviews = true;
    bool m_postsFrameChanged = false;
    bool m_postsBoundsChanged = false;
    int m_tag = 0;
};

} // namespace appkit
