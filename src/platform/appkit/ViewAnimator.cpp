/*
 * Moves view properties and window frames over time, with one timer loop driving both. A view
 * group collects its targets first, reads the starting values when run, then blends between the
 * two on each tick. Two static maps record what is under way per view property and per window;
 * they have no lock, so calls belong on the main loop. Starting something newer flags the older
 * entry, whose timer keeps ticking without touching that target, so its completion still runs
 * after its full duration. Views and windows are referenced weakly, and an animation does not keep
 * them alive.
 */
#include "platform/appkit/ViewAnimator.h"

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <map>

namespace appkit {

using graphics::Rect;

struct AnimationGroupBuilder::Change {
    enum class Kind { Alpha, Frame, Remove };

    Change(Kind changeKind, const std::shared_ptr<View>& changed) : kind(changeKind), view(changed) {}

    Kind kind;
    std::weak_ptr<View> view;
    double fromAlpha = 1, toAlpha = 1;
    Rect fromFrame, toFrame;
    // Set by `run` when a newer change takes the same slot; the other changes of this one's group
    // carry on.
    bool cancelled = false;
};

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

Rect mix(const Rect& a, const Rect& b, double t)
{
    return { mix(a.minX(), b.minX(), t), mix(a.minY(), b.minY(), t), mix(a.width(), b.width(), t), mix(a.height(), b.height(), t) };
}

// The change under way for each view and property, so that a newer one replaces it.
std::map<std::pair<const View*, int>, std::weak_ptr<AnimationGroupBuilder::Change>>& runningChanges()
{
    // The int is 1 for a frame and 0 for both alpha and removal. Fading a view back in while it is
    // being removed therefore cancels the removal as well.
    static std::map<std::pair<const View*, int>, std::weak_ptr<AnimationGroupBuilder::Change>> changes;
    return changes;
}

void apply(AnimationGroupBuilder::Change& change, double t)
{
    auto view = change.view.lock();
    if (!view || change.cancelled)
        return;
    using ChangeKind = AnimationGroupBuilder::Change::Kind;
    if (change.kind == ChangeKind::Alpha || change.kind == ChangeKind::Remove)
        view->setAlphaValue(mix(change.fromAlpha, change.toAlpha, t));
    else
        view->setFrame(mix(change.fromFrame, change.toFrame, t));
    if (change.kind == ChangeKind::Remove && t >= 1)
        view->removeFromSuperview();
}

// Calls `step` with the progress of the curve at display rate until the duration has passed.
void runSteps(double duration, TimingFunction timing, std::function<void(double)> step, std::function<void()> done)
{
    // Without a duration, the final step and `done` both run before the caller gets control back.
    if (duration <= 0) {
        step(1);
        if (done)
            done();
        return;
    }
    double begin = animationClock().now();
    dispatch::Timer::scheduled(dispatch::Seconds(1.0 / 60), true,
                               [begin, duration, timing, step = std::move(step), done = std::move(done)](dispatch::Timer& timer) {
        // Progress comes from the clock, not from a count of ticks, so a late tick jumps ahead:
        // 0.1 s into 0.25 s gives 0.4.
        double fraction = std::clamp((animationClock().now() - begin) / duration, 0.0, 1.0);
        // The last step passes exactly 1 whatever the curve yields, because removal and the window
        // steps test for `t >= 1`.
        step(fraction >= 1 ? 1 : timing.valueAt(fraction));
        if (fraction >= 1) {
            timer.invalidate();
            if (done)
                done();
        }
    });
}

} // namespace

AnimationGroupBuilder::AnimationGroupBuilder(double duration, TimingFunction timing) : m_duration(duration), m_timing(timing) {}

AnimationGroupBuilder& AnimationGroupBuilder::alpha(const std::shared_ptr<View>& view, double to)
{
    auto change = std::make_shared<Change>(Change::Kind::Alpha, view);
    change->toAlpha = to;
    m_changes.push_back(change);
    return *this;
}

AnimationGroupBuilder& AnimationGroupBuilder::frame(const std::shared_ptr<View>& view, Rect to)
{
    auto change = std::make_shared<Change>(Change::Kind::Frame, view);
    change->toFrame = to;
    m_changes.push_back(change);
    return *this;
}

AnimationGroupBuilder& AnimationGroupBuilder::removeFromSuperview(const std::shared_ptr<View>& view)
{
    auto change = std::make_shared<Change>(Change::Kind::Remove, view);
    change->toAlpha = 0;
    m_changes.push_back(change);
    return *this;
}

AnimationGroupBuilder& AnimationGroupBuilder::completion(std::function<void()> done)
{
    m_completion = std::move(done);
    return *this;
}

void AnimationGroupBuilder::run()
{
    for (auto& change : m_changes) {
        auto view = change->view.lock();
        if (!view)
            continue;
        // Read now rather than when the change was added: a fade to 0 interrupted at 0.4 by a fade
        // to 1 continues from 0.4.
        change->fromAlpha = view->alphaValue();
        change->fromFrame = view->frame();
        int property = change->kind == Change::Kind::Frame ? 1 : 0;
        auto& slot = runningChanges()[{ view.get(), property }];
        if (auto earlier = slot.lock())
            earlier->cancelled = true;
        slot = change;
    }
    // The callbacks share ownership of the changes, so the builder may be a temporary; the map's
    // weak references would not keep them alive.
    auto changes = m_changes;
    auto finish = [changes, completion = m_completion] {
        for (auto& change : changes) {
            auto view = change->view.lock();
            if (!view)
                continue;
            auto key = std::make_pair(static_cast<const View*>(view.get()), change->kind == Change::Kind::Frame ? 1 : 0);
            auto found = runningChanges().find(key);
            // Erases only this group's own entry; a newer change in the slot must stay findable so
            // that it can be replaced in turn.
            if (found != runningChanges().end() && found->second.lock() == change)
                runningChanges().erase(found);
        }
        if (completion)
            completion();
    };
    runSteps(m_duration, m_timing, [changes](double t) {
        for (auto& change : changes)
            apply(*change, t);
    }, std::move(finish));
}

namespace {

std::map<const Window*, std::shared_ptr<bool>>& windowAnimations()
{
    static std::map<const Window*, std::shared_ptr<bool>> animations;
    return animations;
}

} // namespace

void animateWindowFrame(Window& window, std::vector<Rect> frames, double duration, int repeatCount, Rect end,
                        std::function<void()> completion)
{
    // The window may go while the animation runs: its steps hold a weak reference to it.
    std::weak_ptr<Responder> alive = window.weakReference();
    auto token = std::make_shared<bool>(true);
    if (auto& earlier = windowAnimations()[&window])
        *earlier = false;
    windowAnimations()[&window] = token;
    int cycles = std::max(1, repeatCount);
    Window* target = &window;
    // A replaced run skips its end frame, which would pull the window away from the newer
    // animation, but still calls its completion.
    auto finish = [alive, target, token, end, completion = std::move(completion)] {
        if (*token && !alive.expired())
            target->setFrame(end, false);
        // Forgotten even when the window has gone, so that another window made at the same
        // address is not taken for one that is moving.
        auto found = windowAnimations().find(target);
        if (found != windowAnimations().end() && found->second == token)
            windowAnimations().erase(found);
        *token = false;
        // This run's entry is already gone, so the completion can start another animation of the
        // window without its being erased here.
        if (completion)
            completion();
    };
    if (frames.empty()) {
        finish();
        return;
    }
    // `duration` covers one pass. With 4 frames, 2 cycles and 0.4 s, the run lasts 0.8 s; at 0.5 s
    // `t` is 0.625, the position is 5 and the index wraps to 1.
    runSteps(duration * cycles, TimingFunction::named(TimingFunction::Name::Linear),
             [alive, target, token, frames = std::move(frames), cycles](double t) {
        // At `t` = 1 the index would wrap to 0 and flash the first frame again, so the last step
        // is left to `finish`.
        if (!*token || alive.expired() || t >= 1)
            return;
        double position = t * cycles * double(frames.size());
        size_t index = size_t(position) % frames.size();
        target->setFrame(frames[index], false);
    }, std::move(finish));
}

bool isAnimatingWindowFrame(const Window& window)
{
    auto found = windowAnimations().find(&window);
    return found != windowAnimations().end() && *found->second;
}

} // namespace appkit
