/*
 * Keeps a mutex-guarded list of the variable names set for the web engine's processes, and filters
 * them out when building the environment for other children.
 */
#include "platform/foundation/ChildEnvironment.h"

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace foundation {

namespace {

std::mutex& namesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& webProcessNames()
{
    static std::vector<std::string> names;
    return names;
}

} // namespace

void setForWebProcessesOnly(const char* name, const char* value)
{
    if (std::getenv(name))
        return; // the user's value, for every child
    // Recorded after being set; a second call with the same name returns above, so the list gets
    // no duplicate.
    setenv(name, value, 0);
    std::lock_guard lock(namesMutex());
    webProcessNames().emplace_back(name);
}

bool isForWebProcessesOnly(std::string_view name)
{
    std::lock_guard lock(namesMutex());
    for (const std::string& known : webProcessNames())
        if (known == name)
            return true;
    return false;
}

std::vector<std::string> environmentForChildren()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        const size_t equals = text.find('=');
        // Compares the name before the first '=': "A=b=c" is looked up as "A". An entry without
        // '=' is kept.
        if (equals != std::string_view::npos && isForWebProcessesOnly(text.substr(0, equals)))
            continue;
        entries.emplace_back(text);
    }
    return entries;
}

} // namespace foundation
