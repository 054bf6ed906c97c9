/*
 * Wraps the comparison operators of system-clock time points; for equal times only the two
 * `OrEqualTo` forms answer true.
 */
#pragma once
// Named comparisons of points in time.

#include <chrono>

namespace app {

using Date = std::chrono::system_clock::time_point;

inline bool isLaterThan(Date date, Date other) { return date > other; }
inline bool isEarlierThan(Date date, Date other) { return date < other; }
inline bool isLaterThanOrEqualTo(Date date, Date other) { return date >= other; }
inline bool isEarlierThanOrEqualTo(Date date, Date other) { return date <= other; }

} // namespace app
