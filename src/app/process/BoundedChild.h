#pragma once
// Runs a short helper program to its end and takes what it prints, for answers the application
// waits for (the download id). The child reads from /dev/null and is killed when it has not ended
// within the bound, so that a hung helper cannot hold the caller.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct BoundedChildResult {
    std::string output;
    // The exit status; none when the child could not start, was killed or died of a signal.
    std::optional<int> status;
    bool timedOut = false;
};

// `environment` holds additions to this process's environment.
BoundedChildResult runBoundedChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                                   std::chrono::milliseconds bound);

} // namespace app
