#pragma once
// Rebuilds the compiler's line map (the "sourceMap" object that `SourceMap::jsToCoffeeLocation`
// reads) from the version 3 source map the same compile writes. The compiler writes every entry of
// its line map as one segment of the v3 "mappings", so the two hold the same positions; the line
// map alone is about twelve times larger, so the engine answers only the v3 text and the line map
// is rebuilt here when a reader first asks for it.

#include "platform/foundation/Json.h"

#include <string_view>

namespace engine {

// {"lines": [null | {"columns": [null | {"sourceLine": n, "sourceColumn": n}, ...]}, ...]}: one
// element per generated line up to the last mapped one, one per generated column up to the line's
// last mapped one, null where nothing is mapped. {"lines": []} when `v3Text` is no v3 map, has no
// "mappings" text, or its mappings are malformed (a broken map maps nothing rather than wrongly).
foundation::Json lineMapFromV3SourceMap(std::string_view v3Text);

} // namespace engine
