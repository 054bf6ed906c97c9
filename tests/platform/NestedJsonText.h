#pragma once
// JSON text of arrays nested `depth` deep around `inside`: the input of the tests of the parsers'
// nesting limit.

#include <cstddef>
#include <string>

inline std::string nestedJsonArrays(size_t depth, const std::string& inside = "")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}
