#include "engine/SourceMap.h"

#include <cmath>
#include <limits>
#include <optional>

namespace engine {

namespace {

// The nearest element at or before `oneBasedIndex` (clamped into the array) that is an object.
const foundation::Json* nearestObjectAtOrBefore(const foundation::Json& array, int64_t oneBasedIndex)
{
    if (array.empty())
        return nullptr;
    const int64_t last = static_cast<int64_t>(array.size()) - 1;
    // Clamped before subtracting, so that the most negative index cannot overflow.
    int64_t index = oneBasedIndex <= 0 ? 0 : std::min(oneBasedIndex - 1, last);
    for (; index >= 0; --index) {
        const foundation::Json& element = array[static_cast<size_t>(index)];
        if (element.is_object())
            return &element;
    }
    return nullptr;
}

// A JSON number as a 64-bit integer; none for non-numbers and for values no int64 can hold
// (fractions are cut towards zero, as a conversion to an integer does).
std::optional<int64_t> integerValue(const foundation::Json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (value->is_number_integer())
        return value->get<int64_t>();
    const double v = std::trunc(value->get<double>());
    // 2^63 is exactly representable as a double; anything at or beyond it does not fit.
    if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(v);
}

} // namespace

std::shared_ptr<Location> SourceMap::jsToCoffeeLocation(const foundation::Json& map, int64_t line, int64_t column)
{
    const foundation::Json* lines = foundation::member(map, "lines");
    if (!lines || !lines->is_array())
        return Location::makeMissing();
    const foundation::Json* lineObject = nearestObjectAtOrBefore(*lines, line);
    if (!lineObject)
        return Location::makeMissing();

    const foundation::Json* columns = foundation::member(*lineObject, "columns");
    if (!columns || !columns->is_array())
        return Location::makeMissing();
    const foundation::Json* columnObject = nearestObjectAtOrBefore(*columns, column);
    if (!columnObject)
        return Location::makeMissing();

    const auto sourceLine = integerValue(foundation::member(*columnObject, "sourceLine"));
    const auto sourceColumn = integerValue(foundation::member(*columnObject, "sourceColumn"));
    if (!sourceLine || !sourceColumn)
        return Location::makeMissing();
    auto location = std::make_shared<Location>();
    location->fromPosition(foundation::LineIndex(*sourceLine), foundation::Utf16Offset(*sourceColumn));
    return location;
}

} // namespace engine
