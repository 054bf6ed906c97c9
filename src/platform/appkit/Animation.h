#pragma once
// Layer animations: a basic animation of one numeric key path from a value to another, and a
// group that runs several for one duration, each with a timing curve, a repeat count and a
// completion. Time comes from an `AnimationClock`, which tests replace by a manual one.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appkit {

class AnimationClock {
public:
    virtual ~AnimationClock() = default;
    // Seconds since some fixed start.
    virtual double now() const = 0;
};

// A clock that moves only when told: for tests.
class ManualAnimationClock : public AnimationClock {
public:
    double now() const override { return m_now; }
    void advance(double seconds) { m_now += seconds; }
private:
    double m_now = 0;
};

// The clock every animation reads; the system's monotonic clock unless replaced.
AnimationClock& animationClock();
void setAnimationClock(std::shared_ptr<AnimationClock> clock);

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points.
class TimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    static TimingFunction named(Name name);
    TimingFunction(double x1, double y1, double x2, double y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

    // Progress (0…1) at the fraction `t` (0…1) of the duration.
    double valueAt(double t) const;
    bool operator==(const TimingFunction&) const = default;

private:
    double m_x1, m_y1, m_x2, m_y2;
};

class Animation {
public:
    // Forever, as a repeat count.
    static constexpr float kRepeatForever = HUGE_VALF;

    virtual ~Animation() = default;

    double duration = 0.25;
    float repeatCount = 0; // 0 or 1: once
    TimingFunction timingFunction = TimingFunction::named(TimingFunction::Name::Linear);
    bool removedOnCompletion = true;
    // Called once when the animation ends (true) or is removed before its end (false).
    std::function<void(bool finished)> completion;

    // When the animation is over, given the time it began; never for a repeating-forever one.
    bool isFinishedAt(double elapsed) const;
    // The fraction of the current cycle after `elapsed` seconds, through the timing curve.
    double progressAt(double elapsed) const;
};

// Animates one numeric key path ("transform.rotation", "opacity") from `fromValue` to `toValue`.
class BasicAnimation : public Animation {
public:
    explicit BasicAnimation(std::string animatedKeyPath) : keyPath(std::move(animatedKeyPath)) {}
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;

    double valueAt(double elapsed) const;
};

// Runs its animations together; each is clipped to the group's duration.
class AnimationGroup : public Animation {
public:
    std::vector<std::shared_ptr<Animation>> animations;
};

} // namespace appkit
