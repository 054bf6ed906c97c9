#pragma once
// Maps a position in the generated JavaScript back to the CoffeeScript source through the
// compiler's line map (the "sourceMap" object of a compile): {"lines": [null | {"columns":
// [null | {"sourceLine": n, "sourceColumn": n}, ...]}, ...]}, one element per generated line and
// per generated column. Pure: it keeps no state and never changes the map.

#include "engine/Location.h"
#include "platform/foundation/Json.h"

#include <memory>

namespace engine {

class SourceMap {
public:
    // `line` and `column` count from 1 in the generated text. The answer is the point location
    // (0-based, as the map stores it) of the nearest mapped column at or before the asked column,
    // on the nearest mapped line at or before the asked line; asked positions beyond the map use
    // its last element. The missing position (all -1) when nothing is found, also for an empty
    // "lines" or "columns" array and for source numbers that are not 64-bit integers.
    static std::shared_ptr<Location> jsToCoffeeLocation(const foundation::Json& map, int64_t line, int64_t column);
};

} // namespace engine
