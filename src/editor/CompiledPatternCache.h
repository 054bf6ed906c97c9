#pragma once
// Regular expressions compiled once per process: colouring runs its fixed patterns on every
// keystroke and every scroll, and compiling them each time would cost more than matching.

#include "platform/foundation/RegularExpression.h"

#include <cstdint>

namespace editor {

// The compiled form of `pattern` with `options`, compiled on first request and kept for the life
// of the process; null when the pattern does not compile (logged once). Safe from any thread.
const foundation::RegularExpression* compiledPattern(foundation::UStringView pattern, uint32_t options);

} // namespace editor
