// The trim threshold the web processes inherit: the application's, unless the user set one.

#include "platform/webkit/WebProcessHeaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Works on the test process's own environment, which child processes inherit: a missing threshold
// is filled in, one already present is left alone, and the earlier state is put back at the end
// for later tests.
TEST(WebProcessHeaps, TheThresholdIsSetForChildrenAndAThresholdTheUserSetStands)
{
    const char* before = std::getenv("MALLOC_TRIM_THRESHOLD_");
    // Copied, because changing the variable may invalidate the pointer getenv returned.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;

    unsetenv("MALLOC_TRIM_THRESHOLD_");
    webkit::keepWebProcessHeapsForFrames();
    ASSERT_NE(std::getenv("MALLOC_TRIM_THRESHOLD_"), nullptr);
    EXPECT_STREQ(std::getenv("MALLOC_TRIM_THRESHOLD_"), webkit::kWebProcessTrimThreshold);

    setenv("MALLOC_TRIM_THRESHOLD_", "131072", 1);
    webkit::keepWebProcessHeapsForFrames();
    EXPECT_STREQ(std::getenv("MALLOC_TRIM_THRESHOLD_"), "131072");

    if (kept)
        setenv("MALLOC_TRIM_THRESHOLD_", kept->c_str(), 1);
    else
        unsetenv("MALLOC_TRIM_THRESHOLD_");
}

} // namespace
