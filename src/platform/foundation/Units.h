#pragma once
// Strong integer types for the units that must never mix: a UTF-16 offset (or length), a byte
// offset (or length) in UTF-8 data, and a line index. Each is a signed 64-bit count; arithmetic is
// only defined between values of the same unit, and leaving the type takes an explicit `.value`.
// Lines and columns counted from 1, as messages and people count them, are types of their own
// (`LineNumber`, `ColumnNumber`): they meet the 0-based counts only through explicit conversions.

#include <compare>
#include <cstdint>
#include <functional>
#include <ostream>

namespace foundation {

template<typename Tag>
struct Count {
    int64_t value = 0;

    constexpr Count() = default;
    constexpr explicit Count(int64_t v) : value(v) {}

    constexpr auto operator<=>(const Count&) const = default;

    constexpr Count operator+(Count o) const { return Count(value + o.value); }
    constexpr Count operator-(Count o) const { return Count(value - o.value); }
    constexpr Count operator-() const { return Count(-value); }
    constexpr Count& operator+=(Count o) { value += o.value; return *this; }
    constexpr Count& operator-=(Count o) { value -= o.value; return *this; }
    constexpr Count& operator++() { ++value; return *this; }
    constexpr Count& operator--() { --value; return *this; }
    constexpr Count operator++(int) { Count old = *this; ++value; return old; }
    constexpr Count operator--(int) { Count old = *this; --value; return old; }

    friend std::ostream& operator<<(std::ostream& out, Count c) { return out << c.value; }
};

struct Utf16Tag {};
struct ByteTag {};
struct LineTag {};

// An offset or a length counted in UTF-16 code units (the unit of every character range).
using Utf16Offset = Count<Utf16Tag>;
// An offset or a length counted in bytes of UTF-8 data.
using ByteOffset = Count<ByteTag>;
// A 0-based index of a line.
using LineIndex = Count<LineTag>;

// A position counted from 1 where `Index` counts the same thing from 0: the first line is line 1,
// the first column column 1. A record may give 0 (or less) a meaning of its own, such as "no line".
template<typename Index>
struct CountedFromOne {
    int64_t value = 0;

    constexpr CountedFromOne() = default;
    constexpr explicit CountedFromOne(int64_t v) : value(v) {}

    // The position of the 0-based `index`.
    static constexpr CountedFromOne fromIndex(Index index) { return CountedFromOne(index.value + 1); }
    // The 0-based index of this position.
    constexpr Index toIndex() const { return Index(value - 1); }

    constexpr auto operator<=>(const CountedFromOne&) const = default;

    friend std::ostream& operator<<(std::ostream& out, CountedFromOne c) { return out << c.value; }
};

// A line counted from 1 (the number a ruler shows beside it).
using LineNumber = CountedFromOne<LineIndex>;
// A column counted from 1, in UTF-16 code units from the start of its line.
using ColumnNumber = CountedFromOne<Utf16Offset>;

constexpr Utf16Offset operator""_u16(unsigned long long v) { return Utf16Offset(static_cast<int64_t>(v)); }
constexpr LineIndex operator""_line(unsigned long long v) { return LineIndex(static_cast<int64_t>(v)); }

} // namespace foundation

template<typename Tag>
struct std::hash<foundation::Count<Tag>> {
    size_t operator()(foundation::Count<Tag> c) const noexcept { return std::hash<int64_t>()(c.value); }
};
