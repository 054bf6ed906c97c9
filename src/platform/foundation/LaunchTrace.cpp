#include "platform/foundation/LaunchTrace.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace foundation {

namespace {

// Seconds on CLOCK_BOOTTIME at which this process started, from /proc/self/stat's 22nd field (in
// clock ticks since boot); 0 when it cannot be read.
double processStartSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold blanks: count from after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    const char* at = text.c_str() + close + 2;
    for (int field = 3; field < 22 && *at; ++field)
        at = std::strchr(at, ' ') ? std::strchr(at, ' ') + 1 : "";
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? std::strtod(at, nullptr) / double(ticks) : 0;
}

struct Trace {
    bool on = false;
    double start = 0;
};

const Trace& trace()
{
    static const Trace once = [] {
        Trace made;
        const char* setting = g_getenv("VORLEN_LAUNCH_TRACE");
        made.on = setting && *setting && std::strcmp(setting, "0") != 0;
        if (made.on)
            made.start = processStartSeconds();
        return made;
    }();
    return once;
}

} // namespace

void launchMark(const char* what)
{
    const Trace& t = trace();
    if (!t.on)
        return;
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    std::fprintf(stderr, "launch +%.1f %s\n", (seconds - t.start) * 1000, what);
}

} // namespace foundation
