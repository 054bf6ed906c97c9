#pragma once
// Checks of how long something took, for tests that bound it: a comparison of two durations in
// GoogleTest prints them as bytes, so that a failure on a loaded machine said nothing of how far
// over (or under) the bound it was. These name both times in seconds.

#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace testsupport {

// Whether `what`, begun at `started`, ended in less than `bound` (measured now).
inline ::testing::AssertionResult tookLessThan(std::chrono::steady_clock::time_point started, dispatch::Seconds bound,
                                               std::string_view what)
{
    const dispatch::Seconds took = std::chrono::steady_clock::now() - started;
    if (took < bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " took " << took.count() << " s, not less than " << bound.count() << " s";
}

} // namespace testsupport
