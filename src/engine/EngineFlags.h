#pragma once
// V8 flags that one process sets for all of its script engines, before the first of them starts.
// V8 reads its flags once, when it is initialised, and every isolate of the process shares them.
//
// Code compiled under other flags is not the same code: V8 refuses a code cache made under
// another set of flags. A process that sets flags of its own therefore keeps its compiled scripts
// apart from the application's (`ScriptCodeCache::defaultFolder`), so that the two never replace
// each other's cache on every start.

#include <string>

namespace engine {

// Sets the flags (V8's own syntax, "--no-opt --single-threaded-gc"). Must be called before the
// first engine of the process is made, on any thread; a later call is a programming error and is
// ignored in release builds.
void setProcessEngineFlags(std::string flags);

// The flags set for this process, or an empty text for V8's defaults.
const std::string& processEngineFlags();

// Hands the flags to V8; called once, by the first engine's set-up, before V8 is initialised.
void applyProcessEngineFlags();

} // namespace engine
