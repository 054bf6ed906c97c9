#include "platform/webkit/WebProcessHeaps.h"

#include <cstdlib>

namespace webkit {

void keepWebProcessHeapsForFrames() { setenv("MALLOC_TRIM_THRESHOLD_", kWebProcessTrimThreshold, 0); }

} // namespace webkit
