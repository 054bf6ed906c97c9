#pragma once
// Reading a compile failure dictionary. It is either the compiler's own error object ("message",
// and a "location" with 0-based "first_line" and "first_column"), or the transpiler's fallback
// ("lineNumber" "-1", "errorType" "Transpiler", "message") which has no location. Readers go
// through here so that every one of them copes with a missing or malformed location.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct TranspileFailure {
    struct Position {
        int64_t line = 0;   // 0-based
        int64_t column = 0; // 0-based, UTF-16 units
    };

    std::string message;
    // None when the dictionary has no usable "location".
    std::optional<Position> location;

    // The location, or (-1, -1) without one: a report made from it then has line and column 0,
    // which marks no line and scrolls nowhere.
    Position positionOrNone() const { return location.value_or(Position { -1, -1 }); }

    static TranspileFailure from(const foundation::Json& failure);
};

} // namespace engine
