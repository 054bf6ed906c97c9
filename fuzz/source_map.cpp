// Source maps as the compiler answers them: any JSON value, asked for any generated position,
// answers a point location or the missing one.
#include "FuzzSupport.h"
#include "engine/SourceMap.h"

#include <algorithm>
#include <limits>

using engine::Location;
using engine::SourceMap;

namespace {

void lookUp(const foundation::Json& map, int64_t line, int64_t column)
{
    const std::shared_ptr<Location> found = SourceMap::jsToCoffeeLocation(map, line, column);
    fuzz::check(found != nullptr);
    fuzz::check(found->isMissing() || (found->firstLine == found->lastLine && found->firstColumn == found->lastColumn));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<foundation::Json> map = foundation::parseJson(fuzz::textOf(data, size));
    if (!map)
        return 0;
    // Every generated line and column the map could hold (a bounded number), one past them, and
    // the edges of the range.
    const foundation::Json* lines = foundation::member(*map, "lines");
    const int64_t lineCount = lines && lines->is_array() ? static_cast<int64_t>(lines->size()) : 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> positions { lowest, -1, 0, highest };
    for (int64_t position = 1; position <= std::min<int64_t>(lineCount + 1, 24); ++position)
        positions.push_back(position);
    for (int64_t column = 1; column <= 64; column += 7)
        positions.push_back(column);
    for (int64_t line : positions)
        for (int64_t column : positions)
            lookUp(*map, line, column);
    return 0;
}
