/*
 * Scrolls a document by moving this view's bounds origin, with every move clamped to the
 * document's frame and then reported to the enclosing scroll view. Immediate moves go through
 * setBoundsOrigin. Animated ones run as a pair of animations on a private layer, whose redraw
 * callback feeds the current values back into setBoundsOrigin for each step. A frame-change
 * observer on the document clamps the origin again when the document is resized.
 */
#include "platform/appkit/ClipView.h"

#include "platform/appkit/ScrollView.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace appkit {

using graphics::Point;
using graphics::Rect;

namespace {
constexpr const char* kScrollAnimationKey = "scroll";
constexpr const char* kOriginX = "bounds.origin.x";
constexpr const char* kOriginY = "bounds.origin.y";
} // namespace

ClipView::ClipView(Rect frame)
    : View(frame)
    , m_scrollAnimation(Layer::make())
{
    // The layer serves only as an animation clock. The callback captures this view, so the
    // destructor has to clear it.
    m_scrollAnimation->onNeedsDisplay = [this] { applyAnimationStep(); };
}

ClipView::~ClipView()
{
    // Ends a running scroll while this view is still whole: its completion hears `false`.
    m_scrollAnimation->onNeedsDisplay = nullptr;
    m_scrollAnimation->removeAllAnimations();
}

void ClipView::setDocumentView(std::shared_ptr<View> documentView)
{
    // Setting the same document again keeps the scroll position.
    if (documentView == m_documentView)
        return;
    // Observation of the old document stops before it is detached, so nothing done to it from here
    // on moves this view.
    m_documentFrameObserver.reset();
    if (m_documentView)
        m_documentView->removeFromSuperview();
    m_documentView = std::move(documentView);
    if (m_documentView) {
        // Placed before the observer exists, so this move does not come back as a document change.
        m_documentView->setFrameOrigin({ 0, 0 });
        addSubview(m_documentView);
        m_documentView->setPostsFrameChangedNotifications(true);
        auto& center = foundation::NotificationCenter::defaultCenter();
        m_documentFrameObserver = foundation::ScopedObserver(center, center.addObserver(ViewFrameDidChangeNotification, m_documentView.get(),
                                                                                         [this](const foundation::Notification&) {
                                                                                             documentFrameDidChange();
                                                                                         }));
    }
    m_scrollAnimation->removeAllAnimations();
    // Goes to the base class and reflects unconditionally: the override returns early when the
    // origin is unchanged, yet the scroll view must still learn of the new document.
    View::setBoundsOrigin(constrainScrollPoint(documentRect().origin));
    reflect();
}

Rect ClipView::documentRect() const { return m_documentView ? m_documentView->frame() : bounds(); }

Rect ClipView::documentVisibleRect() const
{
    if (!m_documentView)
        return bounds();
    // The intersection drops the part of the view that lies beyond a document smaller than it.
    return convertRectToView(bounds(), m_documentView.get()).intersection(m_documentView->bounds());
}

Point ClipView::constrainScrollPoint(Point proposed) const
{
    Rect document = documentRect();
    graphics::Size size = bounds().size;
    auto clampAxis = [](double value, double start, double documentLength, double viewLength) {
        // A document of 1000 in a view of 300 gives a last origin of 700, so a proposed 900
        // becomes 700. For a document of 200 the sum is -100, and max raises it to the start,
        // which also keeps the lower limit of clamp from exceeding the upper.
        double last = std::max(start, start + documentLength - viewLength);
        return std::clamp(value, start, last);
    };
    return { clampAxis(proposed.x, document.minX(), document.width(), size.width),
             clampAxis(proposed.y, document.minY(), document.height(), size.height) };
}

void ClipView::scrollToPoint(Point point)
{
    // A scroll left running would pull the origin away again at its next step.
    m_scrollAnimation->removeAnimationForKey(kScrollAnimationKey);
    setBoundsOrigin(point);
}

void ClipView::setBoundsOrigin(Point origin)
{
    // Animation steps pass through here too, so they also stay inside a document that shrinks
    // during the scroll.
    Point constrained = constrainScrollPoint(origin);
    if (constrained == bounds().origin)
        return;
    View::setBoundsOrigin(constrained);
    reflect();
}

void ClipView::animateBoundsOrigin(Point target, double duration, std::function<void(bool)> completion, TimingFunction timing)
{
    // Clamped up front, so that the animation and targetBoundsOrigin both work with a point that
    // can be reached.
    target = constrainScrollPoint(target);
    if (duration <= 0) {
        // This also ends a running scroll; the completion is then called before this method
        // returns.
        scrollToPoint(target);
        if (completion)
            completion(true);
        return;
    }
    Point start = bounds().origin;
    auto group = std::make_shared<AnimationGroup>();
    group->duration = duration;
    for (auto [keyPath, from, to] : { std::tuple { kOriginX, start.x, target.x }, std::tuple { kOriginY, start.y, target.y } }) {
        auto axis = std::make_shared<BasicAnimation>(keyPath);
        axis->duration = duration;
        axis->fromValue = from;
        axis->toValue = to;
        axis->timingFunction = timing;
        group->animations.push_back(axis);
    }
    // Ends exactly on the target, whatever the last frame showed.
    group->completion = [this, target, completion = std::move(completion)](bool finished) {
        // A scroll cut short leaves the origin where its last step put it.
        if (finished)
            setBoundsOrigin(target);
        if (completion)
            completion(finished);
    };
    // Stored before the animation is added, because targetBoundsOrigin relies on it as soon as the
    // key is present.
    m_animationTarget = target;
    m_scrollAnimation->addAnimation(group, kScrollAnimationKey);
}

bool ClipView::isAnimatingBoundsOrigin() const { return m_scrollAnimation->animationForKey(kScrollAnimationKey) != nullptr; }

Point ClipView::targetBoundsOrigin() const { return isAnimatingBoundsOrigin() ? m_animationTarget : bounds().origin; }

void ClipView::applyAnimationStep()
{
    // The layer may ask for display when no scroll runs, and its values then describe no scroll
    // position.
    if (!isAnimatingBoundsOrigin())
        return;
    setBoundsOrigin({ m_scrollAnimation->presentationValue(kOriginX), m_scrollAnimation->presentationValue(kOriginY) });
}

void ClipView::documentFrameDidChange()
{
    // With a view of 300 at origin 600, a document shrinking from 1000 to 500 moves the origin to
    // 200. The scroll view is told even when the origin stays, since the document's size has
    // changed.
    View::setBoundsOrigin(constrainScrollPoint(bounds().origin));
    reflect();
}

void ClipView::reflect()
{
    // The cast yields null without a superview or inside another kind of view, and nothing is
    // reported then.
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview()))
        scrollView->reflectScrolledClipView(*this);
}

void ClipView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    setNeedsDisplay(true);
}

void ClipView::setBackgroundColor(graphics::Color color)
{
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void ClipView::drawRect(const Rect& dirtyRect)
{
    if (m_drawsBackground)
        graphics::Context::current()->fillRect(dirtyRect, m_backgroundColor);
}

} // namespace appkit
