/*
 * Maintains a tree of views, turns changes to it into window areas to redraw, and draws it. A
 * change marks part of a view dirty and climbs through the ancestors' transforms and clips to the
 * window, while drawing runs down from parent to subviews. Invalidation, point conversion, hit
 * testing and drawing all rest on the same superview transform, so they agree on where a view
 * lies. Parents share ownership of their subviews, which hold plain pointers back; these must be
 * cleared whenever the two part.
 */
#include "platform/appkit/View.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace appkit {

using graphics::AffineTransform;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

View::View(Rect frame) : m_frame(frame) {}

// Subviews and tracking areas are shared and may outlive this view, so their plain pointers back
// to it are cleared.
View::~View()
{
    for (auto& subview : m_subviews) {
        subview->m_superview = nullptr;
        subview->setNextResponder(nullptr);
    }
    for (auto& area : m_trackingAreas)
        area->m_view = nullptr;
}

// Each setter skips an unchanged part, so changing both origin and size can post the frame
// notification twice, the first time with the old size still in place.
void View::setFrame(const Rect& frame)
{
    setFrameOrigin(frame.origin);
    setFrameSize(frame.size);
}

void View::setFrameOrigin(Point origin)
{
    VD_ASSERT_MAIN_THREAD();
    if (origin == m_frame.origin)
        return;
    // The old place is marked before the move, so that what lay beneath gets redrawn;
    // `setNeedsDisplay` below covers the new place.
    if (m_superview)
        m_superview->setNeedsDisplayInRect(m_frame);
    m_frame.origin = origin;
    setNeedsDisplay(true);
    if (m_postsFrameChanged)
        foundation::NotificationCenter::defaultCenter().post(ViewFrameDidChangeNotification, this);
}

void View::setFrameSize(Size size)
{
    VD_ASSERT_MAIN_THREAD();
    if (size == m_frame.size)
        return;
    Size oldSize = m_frame.size;
    if (m_superview)
        m_superview->setNeedsDisplayInRect(m_frame);
    // The new size must be in place before the subviews are resized: they read it from the
    // superview's bounds and compare it with `oldSize`.
    m_frame.size = size;
    if (m_layer)
        m_layer->frame = bounds();
    if (m_autoresizesSubviews)
        resizeSubviewsWithOldSize(oldSize);
    setNeedsDisplay(true);
    if (m_postsFrameChanged)
        foundation::NotificationCenter::defaultCenter().post(ViewFrameDidChangeNotification, this);
}

// Scrolls the content: subviews keep their frames, and `transformToSuperview` subtracts this
// origin when they are drawn or hit.
void View::setBoundsOrigin(Point origin)
{
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    setNeedsDisplay(true);
    if (m_postsBoundsChanged)
        foundation::NotificationCenter::defaultCenter().post(ViewBoundsDidChangeNotification, this);
}

void View::addSubview(std::shared_ptr<View> view)
{
    VD_ASSERT_MAIN_THREAD();
    // Adding an ancestor would close a loop in the tree, and the upward walks over `m_superview`
    // would never end. A view that is already a subview here is accepted and moves to the end of
    // the list, which puts it in front.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    std::shared_ptr<View> keep = view;
    // A move to a new parent is one move: the view hears about it once.
    view->detachFromSuperview();
    view->m_superview = this;
    view->setNextResponder(this);
    m_subviews.push_back(view);
    // The parent link is set first, so `viewDidMoveToWindow` overrides already find the view in
    // its new place.
    view->setWindowRecursively(m_window);
    view->viewDidMoveToSuperview();
    view->setNeedsDisplay(true);
}

void View::removeFromSuperview()
{
    VD_ASSERT_MAIN_THREAD();
    if (!m_superview)
        return;
    // The parent may have been the last owner; `keep` holds the view until its hook has returned.
    std::shared_ptr<View> keep = detachFromSuperview();
    viewDidMoveToSuperview();
}

// Does the unlinking for both `removeFromSuperview` and `addSubview`, but leaves calling
// `viewDidMoveToSuperview` to them. The returned pointer may be the only owner left, so a caller
// that goes on using the view must hold it.
std::shared_ptr<View> View::detachFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return nullptr;
    // Marking the area and telling the window come first, while the links to parent and window
    // still exist.
    parent->setNeedsDisplayInRect(m_frame);
    if (m_window)
        m_window->viewWillLeaveWindow(this);
    // Keep this view alive until it is fully detached: the parent's list may hold the last owner.
    std::shared_ptr<View> keep;
    auto& siblings = parent->m_subviews;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == this) {
            keep = *it;
            siblings.erase(it);
            break;
        }
    }
    m_superview = nullptr;
    setNextResponder(nullptr);
    setWindowRecursively(nullptr);
    return keep;
}

// A view counts as its own descendant, and a null ancestor gives false.
bool View::isDescendantOf(const View* ancestor) const
{
    for (const View* view = this; view; view = view->m_superview) {
        if (view == ancestor)
            return true;
    }
    return false;
}

void View::setWindowRecursively(Window* window)
{
    // Stopping here relies on a whole subtree sharing one window, which holds because views join
    // and leave together with their subviews.
    if (m_window == window)
        return;
    m_window = window;
    for (auto& subview : m_subviews)
        subview->setWindowRecursively(window);
    // Called after the loop, so subviews hear of the change before their parent does.
    viewDidMoveToWindow();
}

void View::setHidden(bool hidden)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    // The parent is marked because hiding uncovers what it and the siblings draw there.
    if (m_superview)
        m_superview->setNeedsDisplayInRect(m_frame);
    else
        setNeedsDisplay(true);
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* view = this; view; view = view->m_superview) {
        if (view->m_hidden)
            return true;
    }
    return false;
}

void View::setAlphaValue(double alpha)
{
    m_alphaValue = alpha;
    setNeedsDisplay(true);
}

void View::setNeedsDisplay(bool needsDisplay)
{
    // Clears only this view's own mark; an area already reported to the window is not taken back.
    if (!needsDisplay) {
        m_dirtyRect = {};
        return;
    }
    setNeedsDisplayInRect(bounds());
    // A view that does not clip shows its subviews whole, also where they reach past its bounds:
    // those parts change with it (its opacity, say) and are drawn again too.
    if (!wantsDefaultClipping()) {
        for (const auto& subview : m_subviews)
            if (!bounds().contains(subview->frame()) || !subview->wantsDefaultClipping())
                subview->setNeedsDisplay(true);
    }
}

void View::setNeedsDisplayInRect(const Rect& rect)
{
    VD_ASSERT_MAIN_THREAD();
    // `rect` is in this view's coordinates. Parts outside the bounds are dropped, and nothing
    // reaches the window if none is left.
    Rect dirty = rect.intersection(bounds());
    if (dirty.isEmpty())
        return;
    m_dirtyRect = m_dirtyRect.unionWith(dirty);
    invalidateWindowRect(dirty);
}

void View::invalidateWindowRect(const Rect& boundsRect)
{
    if (!m_window)
        return;
    // Only the part that can show: an ancestor that clips to its bounds hides the rest. A long
    // document view marked whole would otherwise make the window draw again whatever lies over
    // or beside its scroll view (a status bar below it, the neighbouring panes).
    Rect rect = transformToSuperview().apply(boundsRect);
    for (const View* view = m_superview; view; view = view->m_superview) {
        // At this point `rect` is in the coordinates of `view`, so it is clipped before the
        // transform carries it one level further out.
        if (view->wantsDefaultClipping())
            rect = rect.intersection(view->bounds());
        if (rect.isEmpty())
            return;
        rect = view->transformToSuperview().apply(rect);
    }
    m_window->invalidateRect(rect.integral());
}

// Drops the marks of the whole subtree without drawing, hidden views included, which
// `displayInWindowContext` passes over.
void View::clearDirtyRecursively()
{
    m_dirtyRect = {};
    for (auto& subview : m_subviews)
        subview->clearDirtyRecursively();
}

void View::setWantsLayer(bool wantsLayer)
{
    // Asking for the state the view is already in keeps the existing layer and its settings.
    if (wantsLayer == (m_layer != nullptr))
        return;
    if (wantsLayer) {
        m_layer = Layer::make();
        m_layer->frame = bounds();
        m_layer->onNeedsDisplay = [this] { setNeedsDisplay(true); };
    } else {
        m_layer.reset();
    }
    setNeedsDisplay(true);
}

AffineTransform View::transformToSuperview() const
{
    // Without a superview the surrounding space counts as unflipped, with y growing upwards.
    bool superFlipped = m_superview ? m_superview->isFlipped() : false;
    // With equal orientation this is a plain shift: a frame at y 10 with bounds origin 50 puts
    // local y 60 at 60 + 10 - 50 = 20.
    if (isFlipped() == superFlipped)
        return { 1, 0, 0, 1, m_frame.minX() - m_boundsOrigin.x, m_frame.minY() - m_boundsOrigin.y };
    // With opposite orientation y is mirrored: for a frame from y 10 to 30 and bounds origin 0,
    // local y 0 lands on 30 and local y 20 on 10.
    return { 1, 0, 0, -1, m_frame.minX() - m_boundsOrigin.x, m_frame.maxY() + m_boundsOrigin.y };
}

AffineTransform View::transformToWindow() const
{
    // The view's own step is applied first, then each ancestor's going outwards; the order matters
    // because flips and shifts do not commute.
    AffineTransform transform = transformToSuperview();
    for (const View* view = m_superview; view; view = view->m_superview)
        transform = transform.concat(view->transformToSuperview());
    return transform;
}

// A null view stands for window coordinates here and in the three conversions below. Two views
// convert correctly only if they hang in the same tree, since both go through its root space.
Point View::convertPointFromView(Point point, const View* from) const
{
    Point inWindow = from ? from->transformToWindow().apply(point) : point;
    return transformToWindow().inverted().apply(inWindow);
}

Point View::convertPointToView(Point point, const View* to) const
{
    Point inWindow = transformToWindow().apply(point);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Rect View::convertRectToView(const Rect& rect, const View* to) const
{
    Rect inWindow = transformToWindow().apply(rect);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Rect View::convertRectFromView(const Rect& rect, const View* from) const
{
    Rect inWindow = from ? from->transformToWindow().apply(rect) : rect;
    return transformToWindow().inverted().apply(inWindow);
}

View* View::hitTest(Point pointInSuperview)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_hidden)
        return nullptr;
    Point local = transformToSuperview().inverted().apply(pointInSuperview);
    // A point outside the bounds ends the search here, so subviews reaching past them are not hit
    // there.
    if (!bounds().contains(local))
        return nullptr;
    // Goes backwards because later subviews are drawn on top. `local` is what each subview sees as
    // its superview's space.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        if (View* hit = (*it)->hitTest(local))
            return hit;
    }
    return this;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area)
{
    if (!area)
        return;
    area->m_view = this;
    m_trackingAreas.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area)
{
    // Found by identity, not by equal contents; an unknown or null area changes nothing.
    auto it = std::find_if(m_trackingAreas.begin(), m_trackingAreas.end(), [&](const auto& a) { return a.get() == area; });
    if (it == m_trackingAreas.end())
        return;
    (*it)->m_view = nullptr;
    m_trackingAreas.erase(it);
}

void View::resizeSubviewsWithOldSize(Size oldSize)
{
    // Loops over a copy, since an override or a frame observer may change `m_subviews` during the
    // resize.
    for (auto& subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->resizeWithOldSuperviewSize(oldSize);
}

namespace {
// Shares `delta` among the flexible parts of one axis in proportion to their sizes, as the
// platform does; with nothing flexible the view keeps its place.
void distribute(double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, double minPart, double sizePart,
                double maxPart, double& origin, double& size)
{
    // For a `delta` of 30 with a flexible margin of 10 and a flexible size of 50, the sum is 60:
    // the origin moves by 5 and the size grows by 25. The far margin's share is never stored, as
    // it follows from the other two.
    double flexible = (minFlexible ? minPart : 0) + (sizeFlexible ? sizePart : 0) + (maxFlexible ? maxPart : 0);
    int count = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
    if (count == 0)
        return;
    auto share = [&](bool on, double part) {
        if (!on)
            return 0.0;
        // Parts that add up to zero or less give no usable proportions, so the flexible ones split
        // `delta` evenly: two of them get 5 each out of 10.
        return flexible > 0 ? delta * part / flexible : delta / count;
    };
    origin += share(minFlexible, minPart);
    size += share(sizeFlexible, sizePart);
}
} // namespace

void View::resizeWithOldSuperviewSize(Size oldSuperviewSize)
{
    if (!m_superview || m_autoresizingMask == ViewNotSizable)
        return;
    Size newSize = m_superview->bounds().size;
    Rect frame = m_frame;
    uint32_t mask = m_autoresizingMask;
    // Say the superview grows from 200 to 260 and the frame has x 20, width 120 and a right margin
    // of 60. With width and right margin flexible, the width gains 60 * 120 / 180 = 40 and the
    // margin the other 20.
    distribute(newSize.width - oldSuperviewSize.width, mask & ViewMinXMargin, mask & ViewWidthSizable, mask & ViewMaxXMargin,
               frame.minX(), frame.width(), oldSuperviewSize.width - frame.maxX(), frame.origin.x, frame.size.width);
    // The bottom margin is the min-Y margin in unflipped superviews and the max-Y one in flipped ones.
    bool flipped = m_superview->isFlipped();
    bool bottomFlexible = flipped ? (mask & ViewMaxYMargin) : (mask & ViewMinYMargin);
    bool topFlexible = flipped ? (mask & ViewMinYMargin) : (mask & ViewMaxYMargin);
    double dy = newSize.height - oldSuperviewSize.height;
    double lowMargin = frame.minY(), highMargin = oldSuperviewSize.height - frame.maxY();
    // `distribute` wants the margin at the low coordinates first, which is the top one in a
    // flipped superview and the bottom one otherwise.
    if (flipped)
        distribute(dy, topFlexible, mask & ViewHeightSizable, bottomFlexible, lowMargin, frame.height(), highMargin, frame.origin.y, frame.size.height);
    else
        distribute(dy, bottomFlexible, mask & ViewHeightSizable, topFlexible, lowMargin, frame.height(), highMargin, frame.origin.y, frame.size.height);
    // Shrinking can take more than there is: a width of 30 that must absorb -50 would end at -20.
    frame.size.width = std::max(0.0, frame.size.width);
    frame.size.height = std::max(0.0, frame.size.height);
    // Going through `setFrame` passes the change on to this view's own subviews.
    setFrame(frame);
}

namespace {

// The largest rectangle with whole-number edges inside `rect`.
Rect wholePixelsInside(const Rect& rect)
{
    // Edges are rounded inwards, so 0.5 to 10.5 becomes 1 to 10. A sliver from 0.2 to 0.9 would
    // come out as 1 to 0 and counts as empty.
    const double x0 = std::ceil(rect.minX()), y0 = std::ceil(rect.minY());
    const double x1 = std::floor(rect.maxX()), y1 = std::floor(rect.maxY());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// What is left of `rect` outside `hole`: up to four rectangles.
void appendDifference(const Rect& rect, const Rect& hole, std::vector<Rect>& into)
{
    const Rect overlap = rect.intersection(hole);
    if (overlap.isEmpty()) {
        into.push_back(rect);
        return;
    }
    // Drops strips without area, which arise where the hole reaches an edge of `rect`.
    auto add = [&](double x0, double y0, double x1, double y1) {
        if (x1 > x0 && y1 > y0)
            into.push_back(Rect { x0, y0, x1 - x0, y1 - y0 });
    };
    // Two strips of full width lie before and after the hole in y, and two beside it are only as
    // high as the overlap, so no pieces overlap. A hole from 4 to 6 both ways in a square of 10
    // leaves two strips of 10 by 4 and two of 4 by 2.
    add(rect.minX(), rect.minY(), rect.maxX(), overlap.minY());
    add(rect.minX(), overlap.maxY(), rect.maxX(), rect.maxY());
    add(rect.minX(), overlap.minY(), overlap.minX(), overlap.maxY());
    add(overlap.maxX(), overlap.minY(), rect.maxX(), overlap.maxY());
}

} // namespace

// Takes out of `uncovered`, a list of window rectangles, what this view and its subviews are sure
// to paint over. Whenever that is in doubt the list stays as it is, which costs some extra drawing
// but never leaves a gap.
void View::removeOpaquelyPainted(std::vector<Rect>& uncovered) const
{
    if (uncovered.empty() || m_hidden || m_alphaValue < 1)
        return;
    // A translucent layer lets what lies beneath show through; rounded, masked corners leave it
    // showing there.
    if (const Layer* layer = m_layer.get())
        if (layer->presentationValue("opacity") < 1 || (layer->masksToBounds && layer->cornerRadius > 0))
            return;
    // Partly covered pixels along fractional edges are blended: only whole pixels count.
    const Rect mine = wholePixelsInside(transformToWindow().apply(bounds()));
    if (mine.isEmpty())
        return;
    // Splitting at this view's edge lets its subviews remove only what lies within it. If the view
    // spans 0 to 60 of a strip 0 to 100 and is not opaque, but a subview covering 0 to 40 is, then
    // 60 to 100 and 40 to 60 remain.
    std::vector<Rect> outside;
    std::vector<Rect> inside;
    for (const Rect& rect : uncovered) {
        appendDifference(rect, mine, outside);
        const Rect overlap = rect.intersection(mine);
        if (!overlap.isEmpty())
            inside.push_back(overlap);
    }
    if (!isOpaque())
        for (const auto& subview : m_subviews)
            subview->removeOpaquelyPainted(inside);
    else
        inside.clear();
    outside.insert(outside.end(), inside.begin(), inside.end());
    uncovered = std::move(outside);
}

// Draws from back to front: layer background, layer contents, `drawRect`, sublayers, subviews,
// border. The context arrives in the superview's coordinates, while `windowRect` stays in window
// coordinates all the way down the tree.
void View::displayInWindowContext(graphics::Context& context, const Rect& windowRect)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_hidden)
        return;
    // In the superview's user space here (the window's for the content view).
    AffineTransform toSuper = transformToSuperview();
    AffineTransform toWindow = transformToWindow();
    Rect dirty = toWindow.inverted().apply(windowRect).intersection(bounds());
    const bool clips = wantsDefaultClipping();
    // A view that does not clip may still have subviews to draw outside its bounds.
    if (dirty.isEmpty() && clips)
        return;

    context.saveGState();
    cairo_matrix_t matrix { toSuper.a, toSuper.b, toSuper.c, toSuper.d, toSuper.tx, toSuper.ty };
    cairo_transform(context.cairo(), &matrix);
    context.setFlipped(isFlipped());
    // Multiplies with the ancestors' alpha: 0.5 within 0.5 draws at 0.25.
    context.setAlpha(context.alpha() * m_alphaValue);

    const Layer* layer = m_layer.get();
    // A translucent layer is drawn into a group and blended once as a whole; fading each piece
    // separately would let overlapping parts show through one another.
    bool grouped = layer && layer->presentationValue("opacity") < 1;
    if (grouped)
        cairo_push_group(context.cairo());
    graphics::Path shape = graphics::Path::roundedRect(bounds(), layer ? layer->cornerRadius : 0, layer ? layer->cornerRadius : 0);

    // This view's own drawing is skipped where opaque subviews paint over all of it; at less than
    // full opacity it would show through them.
    bool hiddenBySubviews = false;
    if (context.alpha() >= 1 && !m_subviews.empty()) {
        // The test covers only the part being redrawn, in window coordinates so that views at any
        // depth can be compared.
        std::vector<Rect> uncovered { toWindow.apply(dirty).integral() };
        for (const auto& subview : m_subviews)
            subview->removeOpaquelyPainted(uncovered);
        hiddenBySubviews = uncovered.empty();
    }
    if (layer && !layer->hidden && layer->backgroundColor && !hiddenBySubviews)
        context.fillPath(shape, *layer->backgroundColor);

    // A second saved state confines the clips below to content and subviews; it is restored before
    // the border is stroked and before the group is popped.
    context.saveGState();
    if (clips)
        context.clipToRect(bounds());
    if (layer && layer->masksToBounds)
        context.clipToPath(shape);
    if (!hiddenBySubviews) {
        if (layer && layer->contents)
            context.drawImage(*layer->contents, bounds());
        if (!dirty.isEmpty()) {
            graphics::Context::CurrentScope scope(context);
            // State that an override of `drawRect` changes must not leak into the sublayers and
            // subviews drawn next.
            context.saveGState();
            drawRect(dirty);
            context.restoreGState();
        }
        if (layer) {
            for (const auto& sublayer : layer->sublayers())
                sublayer->render(context);
        }
    }
    // A copy again, as drawing code may add or remove subviews. List order puts later ones on top,
    // matching `hitTest`.
    for (auto& subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->displayInWindowContext(context, windowRect);
    context.restoreGState();

    if (layer && layer->borderWidth > 0) {
        // A stroke is centred on its path, so moving the path in by half the width keeps the
        // border within the bounds: width 4 gives inset 2 and covers 0 to 4. A corner radius of 10
        // then becomes 8.
        double inset = layer->borderWidth / 2;
        double radius = std::max(0.0, layer->cornerRadius - inset);
        context.strokePath(graphics::Path::roundedRect(bounds().insetBy(inset, inset), radius, radius), layer->borderColor, layer->borderWidth);
    }
    if (grouped) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), layer->presentationValue("opacity"));
    }
    context.restoreGState();
    // Views that returned early, hidden or outside the area, keep their marks.
    m_dirtyRect = {};
}

} // namespace appkit
