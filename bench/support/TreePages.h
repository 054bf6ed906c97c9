#pragma once
// The memory a process tree occupies by itself: every physical page that any of its processes maps
// (anonymous, file or shared memory), each counted once, and each process's part of it, a page
// shared by n processes of the tree counting 1/n to each.
//
// Unlike the kernel's proportional set size (PSS), which divides a page among every process on the
// machine that maps it, this does not depend on what else runs: a library page that other
// programs' processes map too (WebKit's, LLVM's, GTK's, mapped by every WebKit program) counts
// once for the tree whether or not they run. A page that only one process maps anywhere (smaps'
// "Private_Clean" and "Private_Dirty") is that process's alone; the pages of mappings that hold
// shared ones are told apart by their page frame numbers, read from /proc/<pid>/pagemap, which only
// a privileged reader sees. Without them there is no figure.

#include "SmapsHeader.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace benchsupport {

struct TreePages {
    double totalMiB = 0;
    std::map<pid_t, double> mibByProcess;
};

namespace detail {

// What one process maps: the KiB of pages it alone maps, in mappings without shared pages, and the
// page frame numbers of the present pages of the mappings that have any shared page. None when the
// process is gone; `readable` turns false when the kernel hides the frame numbers (present pages
// that read as frame 0).
struct ProcessPages {
    long privateKiB = 0;
    std::vector<uint64_t> frames;
};

inline ProcessPages processPages(pid_t pid, bool& readable)
{
    ProcessPages pages;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    // Read with pread at each mapping's offset: a buffered stream's seeks within its buffer do not
    // reach the kernel, which answers pagemap reads only at the offset asked for.
    const int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (!smaps || pagemap < 0) {
        if (pagemap >= 0)
            close(pagemap);
        return pages;
    }
    const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint64_t> entries;
    struct Mapping {
        uint64_t start = 0, end = 0;
        long sharedKiB = 0, privateKiB = 0;
    };
    // Reads the frames of a mapping that holds shared pages; the others count by their size. The
    // sparse reservations of the script engines' heaps (gigabytes with a few megabytes present)
    // hold none, so their page maps are never read.
    auto finish = [&](const Mapping& mapping) {
        if (mapping.end == 0)
            return;
        if (mapping.sharedKiB == 0) {
            pages.privateKiB += mapping.privateKiB;
            return;
        }
        entries.resize((mapping.end - mapping.start) / pageSize);
        const ssize_t bytes = pread(pagemap, entries.data(), entries.size() * sizeof(uint64_t),
                                    static_cast<off_t>(mapping.start / pageSize * sizeof(uint64_t)));
        const size_t read = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(uint64_t) : 0;
        for (size_t i = 0; i < read; ++i) {
            // Bit 63: present in memory; bits 0-54: the page frame number.
            if (!(entries[i] >> 63))
                continue;
            const uint64_t frame = entries[i] & ((uint64_t(1) << 55) - 1);
            if (frame == 0)
                readable = false;
            pages.frames.push_back(frame);
        }
    };
    Mapping mapping;
    std::string line;
    auto kib = [&](const char* field) { return line.rfind(field, 0) == 0 ? std::stol(line.substr(std::string(field).size())) : 0L; };
    while (std::getline(smaps, line)) {
        if (std::optional<SmapsHeader> header = smapsHeader(line)) {
            finish(mapping);
            mapping = Mapping { header->start, header->end };
            continue;
        }
        mapping.sharedKiB += kib("Shared_Clean:") + kib("Shared_Dirty:");
        mapping.privateKiB += kib("Private_Clean:") + kib("Private_Dirty:");
    }
    finish(mapping);
    close(pagemap);
    return pages;
}

} // namespace detail

// None when the page frame numbers cannot be read (an unprivileged reader).
inline std::optional<TreePages> treePages(const std::vector<pid_t>& tree)
{
    bool readable = true;
    std::map<pid_t, detail::ProcessPages> pagesByProcess;
    std::unordered_map<uint64_t, int> mappers;
    for (pid_t pid : tree) {
        detail::ProcessPages pages = detail::processPages(pid, readable);
        // A page mapped twice by one process (a library's two views of one file page) is one page
        // of that process.
        std::unordered_set<uint64_t> distinct(pages.frames.begin(), pages.frames.end());
        for (uint64_t frame : distinct)
            ++mappers[frame];
        pages.frames.assign(distinct.begin(), distinct.end());
        pagesByProcess[pid] = std::move(pages);
    }
    if (!readable)
        return std::nullopt;
    const double pageMiB = static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    TreePages result;
    result.totalMiB = static_cast<double>(mappers.size()) * pageMiB;
    for (const auto& [pid, pages] : pagesByProcess) {
        double share = 0;
        for (uint64_t frame : pages.frames)
            share += 1.0 / mappers.at(frame);
        const double mib = share * pageMiB + pages.privateKiB / 1024.0;
        result.mibByProcess[pid] = mib;
        result.totalMiB += pages.privateKiB / 1024.0;
    }
    return result;
}

} // namespace benchsupport
