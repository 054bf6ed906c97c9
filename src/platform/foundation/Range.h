#pragma once
// A range of UTF-16 code units: a location and a length. `kNotFound` as location means "none".

#include "platform/foundation/Units.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace foundation {

inline constexpr Utf16Offset kNotFound { std::numeric_limits<int64_t>::max() };

struct Range {
    Utf16Offset location;
    Utf16Offset length;

    constexpr Utf16Offset end() const { return location + length; }
    constexpr bool isNotFound() const { return location == kNotFound; }
    constexpr bool contains(Utf16Offset offset) const { return offset >= location && offset < end(); }
    constexpr bool operator==(const Range&) const = default;

    static constexpr Range notFound() { return Range { kNotFound, Utf16Offset(0) }; }
    static constexpr Range fromBounds(Utf16Offset start, Utf16Offset end) { return Range { start, end - start }; }

    // The part of this range that lies inside `other`; an empty range at the nearer bound when
    // they do not meet.
    constexpr Range intersection(Range other) const
    {
        Utf16Offset start = std::max(location, other.location);
        Utf16Offset stop = std::min(end(), other.end());
        if (stop < start)
            stop = start;
        return fromBounds(start, stop);
    }

    friend std::ostream& operator<<(std::ostream& out, const Range& r)
    {
        return out << "{" << r.location.value << ", " << r.length.value << "}";
    }
};

} // namespace foundation
