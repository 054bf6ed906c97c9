#pragma once
// Animations of views and windows through their "animators": a group of changes (a view's alpha or
// frame, a window's frame) that move from their current values to new ones over one duration with
// one timing curve, then call a completion once. A keyframe animation moves a window's frame
// through a list of frames (the sideways shake of a window) and leaves it where it was asked to end.
//
// Steps are taken on the main loop at display rate and read `animationClock()`. A new change of
// the same property of the same view or window replaces the one under way, which stops where it is.

#include "platform/appkit/Animation.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace appkit {

class View;
class Window;

class AnimationGroupBuilder {
public:
    AnimationGroupBuilder(double duration, TimingFunction timing = TimingFunction::named(TimingFunction::Name::Linear));
    AnimationGroupBuilder& alpha(const std::shared_ptr<View>& view, double to);
    AnimationGroupBuilder& frame(const std::shared_ptr<View>& view, graphics::Rect to);
    // Takes the view out of its superview at the end (after fading it to alpha 0).
    AnimationGroupBuilder& removeFromSuperview(const std::shared_ptr<View>& view);
    AnimationGroupBuilder& completion(std::function<void()> done);
    // Starts the group; a zero duration applies every change at once.
    void run();

    struct Change;

private:
    double m_duration;
    TimingFunction m_timing;
    std::vector<std::shared_ptr<Change>> m_changes;
    std::function<void()> m_completion;
};

// Moves `window` through `frames`, each for an equal share of `duration`, `repeatCount` times
// (at least once), then sets its frame to `end`. `completion` runs once at the end.
void animateWindowFrame(Window& window, std::vector<graphics::Rect> frames, double duration, int repeatCount,
                        graphics::Rect end, std::function<void()> completion = {});
// Whether a frame animation of `window` is under way.
bool isAnimatingWindowFrame(const Window& window);

} // namespace appkit
