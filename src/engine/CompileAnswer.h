#pragma once
// Reads one answer of the compiler scripts (the JSON text of what "cs2js" returned) into either a
// usable success or the failure dictionary the transpiler reports. Runs on any thread.

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

namespace engine {

struct CompileAnswer {
    // The answer, when it is an object without an "error" object and with every part a success
    // needs ("js", "ast", "info", "sourceMap", "v3SourceMap", each of its kind).
    std::optional<foundation::Json> success;
    // Otherwise: the compiler's own "error" object, or the fallback dictionary of TranspileFailure.h
    // saying why the answer cannot be used.
    foundation::Json failure;
};

CompileAnswer readCompileAnswer(const std::string& answer);

} // namespace engine
