/*
 * Hands the trim threshold to the child environment, which keeps it to web processes.
 */
#include "platform/webkit/WebProcessHeaps.h"

#include "platform/foundation/ChildEnvironment.h"

namespace webkit {

void keepWebProcessHeapsForFrames() { foundation::setForWebProcessesOnly("MALLOC_TRIM_THRESHOLD_", kWebProcessTrimThreshold); }

} // namespace webkit
