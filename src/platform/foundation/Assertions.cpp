#include "platform/foundation/Assertions.h"

#include "platform/foundation/Log.h"

#include <cstdlib>

namespace foundation {

void assertionFailed(const char* file, int line, const char* function, const char* condition, const char* message)
{
    // Written straight to the unbuffered standard error: the process ends on the next line, and
    // whatever else would carry the message (a log sink, the main loop) may be what is broken.
    writeFatalMessage("%s:%d: %s: %s (%s)\n", file, line, function, message, condition);
    std::abort();
}

} // namespace foundation
