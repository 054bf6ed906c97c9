#pragma once
// The first line of a mapping in /proc/<pid>/smaps: "start-end perms offset device inode [name]".
// Every other line of a mapping is a field, "Name:   value kB" or "VmFlags: ...".

#include <cstdint>
#include <optional>
#include <string>

namespace benchsupport::detail {

struct SmapsHeader {
    uint64_t start = 0, end = 0;
    // What follows the address range: "perms offset device inode [name]".
    std::string rest;
};

// The header `line` is, or none when it is a field.
inline std::optional<SmapsHeader> smapsHeader(const std::string& line)
{
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space || line.find_first_not_of("0123456789abcdef") != dash)
        return std::nullopt;
    return SmapsHeader { std::stoull(line.substr(0, dash), nullptr, 16), std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16),
                         line.substr(space + 1) };
}

} // namespace benchsupport::detail
