#include "engine/EngineFlags.h"

#include "platform/foundation/Assertions.h"

#include <v8.h>

#include <atomic>

namespace engine {

namespace {

std::string& flagsOfThisProcess()
{
    static std::string* flags = new std::string;
    return *flags;
}

// Set once V8 has read the flags: a change after that would no longer reach V8, yet the code
// cache would follow it.
std::atomic<bool> flagsApplied { false };

} // namespace

void setProcessEngineFlags(std::string flags)
{
    VD_ASSERT(!flagsApplied.load(), "Engine flags must be set before the first script engine starts");
    if (flagsApplied.load())
        return;
    flagsOfThisProcess() = std::move(flags);
}

const std::string& processEngineFlags() { return flagsOfThisProcess(); }

void applyProcessEngineFlags()
{
    flagsApplied.store(true);
    const std::string& flags = flagsOfThisProcess();
    if (!flags.empty())
        v8::V8::SetFlagsFromString(flags.data(), flags.size());
}

} // namespace engine
