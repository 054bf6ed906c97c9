#pragma once
// Strong integer types for the units that must never mix: a UTF-16 offset (or length), a byte
// offset (or length) in UTF-8 data, and a line index. Each is a signed 64-bit count; arithmetic is
// only defined between values of the same unit, and leaving the type takes an explicit `.value`.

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

constexpr Utf16Offset operator""_u16(unsigned long long v) { return Utf16Offset(static_cast<int64_t>(v)); }
constexpr LineIndex operator""_line(unsigned long long v) { return LineIndex(static_cast<int64_t>(v)); }

} // namespace foundation

template<typename Tag>
struct std::hash<foundation::Count<Tag>> {
    size_t operator()(foundation::Count<Tag> c) const noexcept { return std::hash<int64_t>()(c.value); }
};
