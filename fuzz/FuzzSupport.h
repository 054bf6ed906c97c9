#pragma once
// Helpers shared by the fuzz targets.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace fuzz {

inline std::string_view textOf(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Stops the run as a crash, so that the fuzzer keeps the input, when a property does not hold.
inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace fuzz
