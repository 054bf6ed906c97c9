/*
 * Converts durations to GLib's unsigned counts, clamping before the cast; fractions of a
 * millisecond are cut off, so 0.0005 s gives 0.
 */
#include "platform/dispatch/Queue.h"

#include <limits>

namespace dispatch {

uint32_t timeoutMilliseconds(Seconds duration)
{
    const double milliseconds = duration.count() * 1000.0;
    if (!(milliseconds > 0)) // below zero, zero or not a number
        return 0;
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    if (milliseconds >= static_cast<double>(largest))
        return largest;
    return static_cast<uint32_t>(milliseconds);
}

uint32_t timeoutSeconds(Seconds duration)
{
    const uint64_t milliseconds = timeoutMilliseconds(duration);
    // The sum is 64-bit, so adding 999 to the largest count cannot wrap; 1500 ms gives 2.
    return static_cast<uint32_t>((milliseconds + 999) / 1000);
}

} // namespace dispatch
