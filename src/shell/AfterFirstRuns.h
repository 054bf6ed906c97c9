#pragma once
// Runs work that no window needs at launch (the hidden documentation window, which takes a web
// process and a page load of its own) once the launch has settled: `delay` after the call, and
// not before every project window open by then has run its program for the first time (its first
// report, a success or an error), so that the work does not compete with their first previews
// for the machine; at `latest` after the call in any case. On a busy machine a launch takes longer
// than `delay`, and the work waits for it.

#include "platform/dispatch/Queue.h"

#include <functional>
#include <vector>

namespace shell {

// `openDocuments` answers the documents of the project windows open now (the objects their
// reports are posted with). Reports are counted from this call on; everything runs on the main
// queue, and `work` runs exactly once.
void runAfterFirstRuns(dispatch::Seconds delay, dispatch::Seconds latest, std::function<std::vector<const void*>()> openDocuments,
                       std::function<void()> work);

} // namespace shell
