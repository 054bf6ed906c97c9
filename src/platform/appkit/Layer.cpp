/*
 * Paints a tree of layers through Cairo and runs the animations attached to them. An added
 * animation is stored under its key with its start time, and the shared driver tracks its layer
 * and ticks it while it has animations. Ticking ends animations and asks for redisplay but
 * computes no values: render reads them from the clock through presentationValue. Parents own
 * their sublayers, while the way back up is a bare pointer that removal and destruction must
 * clear.
 */
#include "platform/appkit/Layer.h"

#include "platform/dispatch/Timer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <cairo.h>

#include <algorithm>
#include <utility>

namespace appkit {

using graphics::Context;
using graphics::Rect;

Layer::~Layer()
{
    // Sublayers may be held elsewhere and outlive this layer, so their bare back pointers are
    // cleared.
    for (auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
    for (auto& [key, running] : m_animations) {
        if (running.animation->completion)
            running.animation->completion(false);
    }
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    if (!layer || layer.get() == this)
        return;
    std::shared_ptr<Layer> keep = layer;
    // Leaving the old parent first keeps a layer in one list at a time; adding it again to the
    // same parent moves it to the end, where it is painted last.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.push_back(std::move(layer));
    setNeedsDisplay();
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    m_superlayer = nullptr;
    auto& siblings = parent->m_sublayers;
    // This may drop the last reference to the layer, so the code after it works on the local
    // parent pointer.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; }), siblings.end());
    parent->setNeedsDisplay();
}

void Layer::setNeedsDisplay()
{
    for (Layer* layer = this; layer; layer = layer->m_superlayer) {
        if (layer->onNeedsDisplay) {
            layer->onNeedsDisplay();
            return;
        }
    }
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key)
{
    if (!animation)
        return;
    // Also takes the key out of the order list, so it occurs there once and the new animation
    // ranks as the newest.
    removeAnimationForKey(key);
    m_animations[key] = Running { std::move(animation), animationClock().now() };
    m_animationOrder.push_back(key);
    AnimationDriver::shared().track(shared_from_this());
    setNeedsDisplay();
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const
{
    auto found = m_animations.find(key);
    return found == m_animations.end() ? nullptr : found->second.animation;
}

std::vector<std::string> Layer::animationKeys() const { return m_animationOrder; }

void Layer::removeAnimationForKey(const std::string& key)
{
    auto found = m_animations.find(key);
    if (found == m_animations.end())
        return;
    // Held here because the erase drops the map's reference; the completion runs after the map and
    // the order list agree again.
    std::shared_ptr<Animation> animation = found->second.animation;
    m_animations.erase(found);
    m_animationOrder.erase(std::find(m_animationOrder.begin(), m_animationOrder.end(), key));
    if (animation->completion)
        animation->completion(false);
    setNeedsDisplay();
}

void Layer::removeAllAnimations()
{
    for (std::string key : std::vector<std::string>(m_animationOrder))
        removeAnimationForKey(key);
}

double Layer::modelValue(const std::string& keyPath) const
{
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z")
        return rotation;
    if (keyPath == "opacity")
        return opacity;
    return 0;
}

namespace {
bool sameKeyPath(const std::string& a, const std::string& b)
{
    auto normal = [](const std::string& k) { return k == "transform.rotation.z" ? std::string("transform.rotation") : k; };
    return normal(a) == normal(b);
}

// The value `animation` gives `keyPath` after `elapsed` seconds, if it animates it.
std::optional<double> animatedValue(const Animation& animation, const std::string& keyPath, double elapsed)
{
    if (auto* basic = dynamic_cast<const BasicAnimation*>(&animation)) {
        if (sameKeyPath(basic->keyPath, keyPath))
            return basic->valueAt(elapsed);
        return std::nullopt;
    }
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        // Repeats wrap around: with a duration of 2, 5 seconds elapsed give a local time of 1. A
        // finished group stays at its duration instead of wrapping to 0.
        double local = group->duration > 0 ? std::fmod(std::max(0.0, elapsed), group->duration) : 0;
        if (group->isFinishedAt(elapsed))
            local = group->duration;
        for (const auto& child : group->animations) {
            if (auto value = animatedValue(*child, keyPath, std::min(local, child->duration)))
                return value;
        }
    }
    return std::nullopt;
}
} // namespace

double Layer::presentationValue(const std::string& keyPath) const
{
    double now = animationClock().now();
    // Newest first, so of two animations on one path the one added later is shown.
    for (auto it = m_animationOrder.rbegin(); it != m_animationOrder.rend(); ++it) {
        const Running& running = m_animations.at(*it);
        if (auto value = animatedValue(*running.animation, keyPath, now - running.beginTime))
            return *value;
    }
    return modelValue(keyPath);
}

bool Layer::tick()
{
    double now = animationClock().now();
    // Keys are collected before anything ends, because completions may add or remove animations;
    // each is therefore looked up again below.
    std::vector<std::string> finished;
    for (const std::string& key : m_animationOrder) {
        const Running& running = m_animations.at(key);
        if (running.animation->isFinishedAt(now - running.beginTime))
            finished.push_back(key);
    }
    for (const std::string& key : finished) {
        auto found = m_animations.find(key);
        if (found == m_animations.end())
            continue;
        std::shared_ptr<Animation> animation = found->second.animation;
        if (animation->removedOnCompletion) {
            m_animations.erase(found);
            m_animationOrder.erase(std::find(m_animationOrder.begin(), m_animationOrder.end(), key));
        }
        // Taking the completion out before calling it means an animation that stays after
        // finishing is not told again at the next tick.
        if (auto completion = std::exchange(animation->completion, nullptr))
            completion(true);
    }
    // Also asks on the tick that ended the last animation, so the model value gets shown.
    if (!m_animations.empty() || !finished.empty())
        setNeedsDisplay();
    return !m_animations.empty();
}

void Layer::render(Context& context) const
{
    if (hidden)
        return;
    context.saveGState();
    context.translate(frame.minX(), frame.minY());
    Rect bounds { 0, 0, frame.width(), frame.height() };
    double angle = presentationValue("transform.rotation");
    if (angle != 0) {
        // Positive angles turn counter-clockwise in y-up space: the sense flips with the axis.
        double sense = context.isFlipped() ? -1 : 1;
        // Moves the origin to the centre and back, so the turn is about the centre; sublayers,
        // drawn in this state, turn along.
        context.translate(bounds.midX(), bounds.midY());
        cairo_rotate(context.cairo(), sense * angle);
        context.translate(-bounds.midX(), -bounds.midY());
    }
    double alpha = presentationValue("opacity");
    // Opacities multiply down the tree: 0.5 inside 0.5 gives 0.25.
    context.setAlpha(context.alpha() * alpha);
    graphics::Path shape = graphics::Path::roundedRect(bounds, cornerRadius, cornerRadius);
    if (backgroundColor)
        context.fillPath(shape, *backgroundColor);
    // A state of its own for the clip, so masking covers contents and sublayers but not the
    // border.
    context.saveGState();
    if (masksToBounds)
        context.clipToPath(shape);
    if (contents)
        context.drawImage(*contents, bounds);
    for (const auto& sublayer : m_sublayers)
        sublayer->render(context);
    context.restoreGState();
    if (borderWidth > 0) {
        // A stroke straddles its path, so the path is inset by half the width: width 2 and radius
        // 8 give an inset of 1 and a radius of 7.
        Rect inner = bounds.insetBy(borderWidth / 2, borderWidth / 2);
        context.strokePath(graphics::Path::roundedRect(inner, std::max(0.0, cornerRadius - borderWidth / 2), std::max(0.0, cornerRadius - borderWidth / 2)), borderColor, borderWidth);
    }
    context.restoreGState();
}

AnimationDriver& AnimationDriver::shared()
{
    static AnimationDriver driver;
    return driver;
}

void AnimationDriver::track(const std::shared_ptr<Layer>& layer)
{
    for (const auto& weak : m_layers) {
        if (weak.lock() == layer)
            return;
    }
    m_layers.push_back(layer);
    ensureTimer();
}

void AnimationDriver::tickAll()
{
    // Strong references keep the layers alive through their own completions; layers already gone
    // drop out here.
    std::vector<std::shared_ptr<Layer>> alive;
    for (const auto& weak : m_layers) {
        if (auto layer = weak.lock())
            alive.push_back(layer);
    }
    m_layers.clear();
    for (const auto& layer : alive) {
        if (layer->tick())
            m_layers.push_back(layer);
    }
    if (m_layers.empty() && m_timer) {
        std::static_pointer_cast<dispatch::Timer>(m_timer)->invalidate();
        m_timer.reset();
    }
}

void AnimationDriver::ensureTimer()
{
    if (m_timer || !m_automatic)
        return;
    m_timer = dispatch::Timer::scheduled(dispatch::Seconds(1.0 / 60), true, [this](dispatch::Timer&) { tickAll(); });
}

} // namespace appkit
