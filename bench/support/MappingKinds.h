#pragma once
// What a process's memory is made of, by kind of mapping: its PSS in each kind, in KiB, read from
// /proc/<pid>/smaps. The kinds are told apart by the mappings' shape alone, so that a benchmark can
// say where two programs' web processes differ without knowing either one's allocators:
// - "malloc heaps": the C library's heaps, the [heap] segment and each thread arena (an anonymous
//   mapping that starts on a 64 MiB boundary and runs on into the inaccessible reserve that fills
//   the rest of those 64 MiB). Skia's, cairo's, fontconfig's and Mesa's allocations (GL textures of
//   composited layers included) lie here.
// - "other anonymous": every other private anonymous mapping: WebKit's own allocator and the
//   JavaScript heap, blocks too large for a heap that the C library maps one by one (decoded images,
//   tile and layer buffers), thread stacks, code made at run time.
// - "shared memory": memfd, /dev/shm and System V segments (the frames a web process hands to the
//   program that shows them).
// - "written library pages": the pages of mapped files that the process wrote to and so holds a
//   copy of its own (a library's relocated data, its variables), one copy in each process.
// - "files": the rest of the libraries and other mapped files, as on disk.

#include "SmapsHeader.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchsupport {

namespace detail {

struct SmapsMapping {
    uint64_t start = 0, end = 0;
    std::string permissions, name;
    long pssKiB = 0;
    // The KiB of the mapping's pages that are the process's own copies (of a file's page written to).
    long anonymousKiB = 0;
};

inline std::vector<SmapsMapping> smapsMappings(std::istream& smaps)
{
    std::vector<SmapsMapping> mappings;
    std::string line;
    while (std::getline(smaps, line)) {
        if (std::optional<SmapsHeader> header = smapsHeader(line)) {
            SmapsMapping mapping;
            mapping.start = header->start;
            mapping.end = header->end;
            std::istringstream fields(header->rest);
            std::string offset, device, inode;
            fields >> mapping.permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, mapping.name);
            mappings.push_back(std::move(mapping));
        } else if (!mappings.empty() && line.rfind("Pss:", 0) == 0) {
            mappings.back().pssKiB = std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (!mappings.empty() && line.rfind("Anonymous:", 0) == 0) {
            mappings.back().anonymousKiB = std::strtol(line.c_str() + 10, nullptr, 10);
        }
    }
    return mappings;
}

inline bool isSharedMemory(const std::string& name)
{
    return name.rfind("/memfd:", 0) == 0 || name.rfind("/dev/shm/", 0) == 0 || name.rfind("/SYSV", 0) == 0;
}

} // namespace detail

inline constexpr const char* kMallocHeaps = "malloc heaps";
inline constexpr const char* kOtherAnonymous = "other anonymous";
inline constexpr const char* kSharedMemory = "shared memory";
inline constexpr const char* kWrittenLibraryPages = "written library pages";
inline constexpr const char* kFiles = "files";

// The PSS of each kind in an smaps text; kinds without pages are left out.
inline std::map<std::string, long> pssKiBByMappingKind(std::istream& smaps)
{
    constexpr uint64_t kArenaSize = 64ull << 20;
    const std::vector<detail::SmapsMapping> mappings = detail::smapsMappings(smaps);
    std::map<std::string, long> kinds;
    for (size_t i = 0; i < mappings.size(); ++i) {
        const detail::SmapsMapping& mapping = mappings[i];
        if (mapping.pssKiB == 0)
            continue;
        if (detail::isSharedMemory(mapping.name)) {
            kinds[kSharedMemory] += mapping.pssKiB;
            continue;
        }
        if (mapping.name.starts_with('/')) {
            // A written page is the process's alone, so its PSS is its size.
            kinds[kWrittenLibraryPages] += mapping.anonymousKiB;
            kinds[kFiles] += mapping.pssKiB - mapping.anonymousKiB;
            continue;
        }
        const detail::SmapsMapping* next = i + 1 < mappings.size() ? &mappings[i + 1] : nullptr;
        const bool arena = mapping.name.empty() && mapping.start % kArenaSize == 0 && next && next->start == mapping.end && next->name.empty()
            && next->permissions.starts_with("---") && next->end - mapping.start == kArenaSize;
        const char* kind = mapping.name == "[heap]" || arena ? kMallocHeaps : kOtherAnonymous;
        kinds[kind] += mapping.pssKiB;
    }
    return kinds;
}

// The same for a running process; empty when it is gone.
inline std::map<std::string, long> pssKiBByMappingKind(pid_t pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    return pssKiBByMappingKind(smaps);
}

} // namespace benchsupport
