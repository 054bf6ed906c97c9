/*
 * Turns the seconds since an animation began into a value. `valueAt` scales its range by
 * `progressAt`, which reduces the time to a fraction of the current cycle and passes it through
 * the timing curve. Callers supply the elapsed time; the shared clock is only stored here.
 */
#include "platform/appkit/Animation.h"

#include <algorithm>
#include <chrono>

namespace appkit {

namespace {
class SystemAnimationClock : public AnimationClock {
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

std::shared_ptr<AnimationClock>& clockSlot()
{
    static std::shared_ptr<AnimationClock> clock = std::make_shared<SystemAnimationClock>();
    return clock;
}
} // namespace

AnimationClock& animationClock() { return *clockSlot(); }
// Null restores the system clock. The slot gives up the old clock, so don't keep a reference from
// `animationClock` across this call.
void setAnimationClock(std::shared_ptr<AnimationClock> clock) { clockSlot() = clock ? std::move(clock) : std::make_shared<SystemAnimationClock>(); }

TimingFunction TimingFunction::named(Name name)
{
    switch (name) {
    case Name::EaseIn: return { 0.42, 0, 1, 1 };
    case Name::EaseOut: return { 0, 0, 0.58, 1 };
    case Name::EaseInEaseOut: return { 0.42, 0, 0.58, 1 };
    case Name::Default: return { 0.25, 0.1, 0.25, 1 };
    case Name::Linear: break;
    }
    return { 0, 0, 1, 1 };
}

double TimingFunction::valueAt(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Solve x(s) = t for s by bisection (x is monotonic for control x in [0, 1]), then give y(s).
    double lo = 0, hi = 1, s = t;
    // Each round halves the interval: for EaseIn at t = 0.5, x(0.5) is 0.6575, so the upper half
    // is dropped.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(m_x1, m_x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(m_y1, m_y2, s);
}

bool Animation::isFinishedAt(double elapsed) const
{
    if (std::isinf(repeatCount))
        return false;
    // A count of 0 still plays once; 2.5 with a duration of 2 ends at 5 seconds.
    double cycles = std::max(1.0f, repeatCount);
    return elapsed >= duration * cycles;
}

double Animation::progressAt(double elapsed) const
{
    if (duration <= 0)
        return 1;
    // Comes before the remainder, which is 0 after exactly one duration and would throw the value
    // back to its start.
    if (isFinishedAt(elapsed))
        return timingFunction.valueAt(1);
    double cycle = std::fmod(std::max(0.0, elapsed), duration) / duration;
    return timingFunction.valueAt(cycle);
}

double BasicAnimation::valueAt(double elapsed) const
{
    return fromValue + (toValue - fromValue) * progressAt(elapsed);
}

} // namespace appkit
