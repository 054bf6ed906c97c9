/*
 * Unpacks a zip archive in two passes, each with a reader of its own. The first counts the entries
 * and adds up their declared sizes before anything is written. The second measures the disk
 * budget, walks down to each entry's folder by descriptor and writes the data block by block,
 * testing the ratio, total and disk limits before a block is written. One Extraction object
 * carries the deadline, the counters and the result through both passes. A step that cannot go on
 * records its outcome through `stop` and returns false up to `run`, which then empties the folder.
 */
#include "app/process/ZipExtraction.h"

#include "platform/foundation/FreeSpace.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadBlockBytes = 64 * 1024;

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // Swapping hands the old descriptor to `other`, whose destructor closes it. In the walk of
    // openParents this closes each parent once the next folder down is open, so the walk holds two
    // descriptors at most.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string archiveError(archive* reader)
{
    const char* message = archive_error_string(reader);
    return message && *message ? message : "unknown error";
}

// Only the central directory at the archive's end is read for the list of entries, so that the
// counting pass and the writing pass see the same entries.
ArchiveReader openArchive(const fs::path& path, std::string& error)
{
    ArchiveReader reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), kReadBlockBytes) != ARCHIVE_OK) {
        // The message is copied out before the return, which frees the reader that owns it.
        error = archiveError(reader.get());
        return nullptr;
    }
    return reader;
}

// The components of an entry's name below the folder; none for a name that is empty, absolute or
// has a ".." component.
std::optional<std::vector<std::string>> componentsInside(const char* name)
{
    if (!name || !*name || name[0] == '/')
        return std::nullopt;
    std::vector<std::string> components;
    std::string_view rest(name);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty and "." components are dropped, not refused: "a//./b/" gives a and b. A name such
        // as "./" leaves nothing and is turned down below like an empty one.
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::nullopt;
        components.emplace_back(component);
    }
    if (components.empty())
        return std::nullopt;
    return components;
}

// Needs a `block` above zero. With blocks of 4096, 0 stays 0, 1 gives 4096 and 5000 gives 8192.
uint64_t roundUp(uint64_t bytes, uint64_t block) { return (bytes + block - 1) / block * block; }

// Removes everything inside the folder, whoever put it there, and keeps the folder itself. An item
// that cannot be removed is passed over without a report, so the outcome already recorded stands.
void emptyFolder(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator walk(folder, error); !error && walk != fs::directory_iterator(); walk.increment(error)) {
        std::error_code ignored;
        fs::remove_all(walk->path(), ignored);
    }
}

// Good for one run: the time limit starts in the constructor and `run` moves the result out.
class Extraction {
public:
    Extraction(const fs::path& folder, const ExtractionLimits& limits, const std::atomic<bool>* cancelled)
        : m_folder(folder)
        , m_limits(limits)
        , m_cancelled(cancelled)
        , m_deadline(Clock::now() + limits.timeLimit)
    {
    }

    ExtractionResult run(const fs::path& archivePath)
    {
        std::error_code error;
        const uintmax_t archiveBytes = fs::file_size(archivePath, error);
        // With the default ratio of 20, an archive of 1 MiB may unpack to 20 MiB. One of 500 KiB
        // would get just under 10 MiB, so the exempt 16 MiB applies instead. A size that cannot be
        // read counts as 0, which leaves the exempt amount too.
        const double totalAllowed = static_cast<double>(error ? 0 : archiveBytes) * m_limits.maximumTotalRatio;
        // The cap of 1e18 keeps the conversion defined: a double beyond the range of uint64_t must
        // not be cast to it.
        m_totalAllowed = std::max<uint64_t>(m_limits.totalRatioExemptBytes, static_cast<uint64_t>(std::min(totalAllowed, 1e18)));
        if (!countEntries(archivePath) || !writeEntries(archivePath)) {
            emptyFolder(m_folder);
            return std::move(m_result);
        }
        m_result.outcome = ExtractionResult::Outcome::Extracted;
        return std::move(m_result);
    }

private:
    // The answer is always false, so a caller can record the outcome and give up in one `return`.
    bool stop(ExtractionResult::Outcome outcome, std::string detail)
    {
        m_result.outcome = outcome;
        m_result.detail = std::move(detail);
        return false;
    }

    // False (with the outcome set) once the time is up or the flag is set.
    bool mayGoOn()
    {
        // The flag is tested before the clock, so a run that is both cancelled and late is
        // reported as cancelled.
        if (m_cancelled && m_cancelled->load())
            return stop(ExtractionResult::Outcome::Cancelled, "cancelled");
        if (Clock::now() >= m_deadline)
            return stop(ExtractionResult::Outcome::Refused, "unpacking the archive took too long");
        return true;
    }

    // Reads the archive's entries in order, handing each to `visit` with the reader positioned on
    // its data; `visit` answers false to stop. False when the archive cannot be read, the time is
    // up, the flag is set or `visit` stopped (the outcome then set).
    template<typename Visit>
    bool forEachEntry(const fs::path& archivePath, Visit visit)
    {
        std::string error;
        ArchiveReader reader = openArchive(archivePath, error);
        if (!reader)
            return stop(ExtractionResult::Outcome::Failed, "the file is not a readable zip archive (" + error + ")");
        archive_entry* entry = nullptr;
        for (;;) {
            if (!mayGoOn())
                return false;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                return true;
            // libarchive's status codes are negative and fall as the trouble grows: a warning lets
            // the entry through, and anything below it ends the pass.
            if (status < ARCHIVE_WARN)
                return stop(ExtractionResult::Outcome::Failed, "the file is not a readable zip archive (" + archiveError(reader.get()) + ")");
            // Data that `visit` leaves unread is skipped by the next header call, so the counting
            // pass and left-out entries need no reading of their own.
            if (!visit(reader.get(), entry))
                return false;
        }
    }

    bool refuseTotalExpansion()
    {
        return stop(ExtractionResult::Outcome::Refused, "the archive expands more than "
                                                            + std::to_string(static_cast<long long>(m_limits.maximumTotalRatio)) + " times its own size");
    }

    // The first pass, before anything is written: the entry count, and the sizes the entries
    // declare (a lie there only hides the expansion until the bytes are written).
    bool countEntries(const fs::path& archivePath)
    {
        uint64_t declared = 0;
        return forEachEntry(archivePath, [&](archive*, archive_entry* entry) {
            // Folders and links count as well, and the count is kept in this pass alone. With the
            // default limit, entry 100001 is the one that is refused.
            if (++m_result.entries > m_limits.maximumEntries)
                return stop(ExtractionResult::Outcome::Refused, "the archive has more than " + std::to_string(m_limits.maximumEntries) + " entries");
            // libarchive's size is signed; a negative one cast to uint64_t would turn into a huge
            // number, so only positive sizes are added.
            if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
                declared += static_cast<uint64_t>(archive_entry_size(entry));
                if (declared > m_totalAllowed)
                    return refuseTotalExpansion();
            }
            return true;
        });
    }

    // What may be written: the byte limit, and what leaves the file system its free reserve.
    bool measureBudget()
    {
        const std::optional<foundation::FreeSpace> disk = foundation::freeSpaceAt(m_folder);
        if (!disk)
            return stop(ExtractionResult::Outcome::Failed, "cannot read the free space of " + m_folder.string() + ": " + std::strerror(errno));
        m_block = disk->blockBytes;
        const uint64_t diskBudget = foundation::writableBytes(*disk, m_limits.minimumFreeFraction, m_limits.largestFreeReserve);
        // The smaller limit wins. With 2 GiB allowed and 1.5 GiB writable, the budget is 1.5 GiB
        // and `m_diskBound` makes `charge` name the free space as the reason. When both are equal,
        // the byte limit is named.
        m_budget = std::min(m_limits.maximumBytes, diskBudget);
        m_diskBound = diskBudget < m_limits.maximumBytes;
        m_reserveDescription = foundation::describeFreeSpaceReserve(*disk, m_limits.minimumFreeFraction, m_limits.largestFreeReserve);
        return true;
    }

    // Counts `bytes` more of the file system as taken; false once that passes the budget.
    bool charge(uint64_t bytes)
    {
        // Filling the budget exactly is allowed. Nothing charged is given back, so a file entry
        // that overwrites an earlier one of the same name is charged again in full.
        if (m_charged + bytes > m_budget) {
            if (m_diskBound)
                return stop(ExtractionResult::Outcome::Refused, "unpacking the archive would leave less than " + m_reserveDescription + " free");
            return stop(ExtractionResult::Outcome::Refused, "the archive unpacks to more than " + std::to_string(m_limits.maximumBytes) + " bytes");
        }
        m_charged += bytes;
        return true;
    }

    // Opens the folder `name` below `parent`, creating it when it is not there. A link there is
    // never followed.
    std::optional<Descriptor> openFolder(int parent, const std::string& name)
    {
        // Creating first and accepting EEXIST needs no separate test for existence. Only a folder
        // made here costs a block, so one shared by many entries is charged once.
        if (::mkdirat(parent, name.c_str(), 0755) == 0) {
            if (!charge(m_block))
                return std::nullopt;
        } else if (errno != EEXIST) {
            stop(ExtractionResult::Outcome::Failed, "cannot create the folder " + name + ": " + std::strerror(errno));
            return std::nullopt;
        }
        // EEXIST is also the answer when a file or a link has this name; O_DIRECTORY and
        // O_NOFOLLOW then make the open fail, which ends the extraction.
        Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            stop(ExtractionResult::Outcome::Failed, "cannot open the folder " + name + ": " + std::strerror(errno));
            return std::nullopt;
        }
        return folder;
    }

    // The folder that holds the entry's last component (all of them for a folder entry).
    std::optional<Descriptor> openParents(const std::vector<std::string>& components, size_t count)
    {
        Descriptor current(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid()) {
            stop(ExtractionResult::Outcome::Failed, "cannot open " + m_folder.string() + ": " + std::strerror(errno));
            return std::nullopt;
        }
        // For the file "a/b/c.txt" the count is 2 and the walk ends in b. For the folder entry
        // "a/b/" it is 2 as well, and the walk creates b itself.
        for (size_t index = 0; index < count; ++index) {
            std::optional<Descriptor> next = openFolder(current.get(), components[index]);
            if (!next)
                return std::nullopt;
            current = std::move(*next);
        }
        return current;
    }

    bool writeAll(int file, const char* data, size_t size, const std::string& name)
    {
        for (size_t written = 0; written < size;) {
            // `write` may take only a part: after 40000 of 65536 bytes, the next call gets the
            // remaining 25536. EINTR means that nothing was written, so the same range is tried
            // again.
            const ssize_t wrote = ::write(file, data + written, size - written);
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return stop(ExtractionResult::Outcome::Failed, "cannot write " + name + ": " + std::strerror(errno));
            }
            written += static_cast<size_t>(wrote);
        }
        return true;
    }

    bool writeFile(archive* reader, const std::vector<std::string>& components, const std::string& name)
    {
        std::optional<Descriptor> parent = openParents(components, components.size() - 1);
        if (!parent)
            return false;
        // O_TRUNC lets a later entry of the same name replace the contents of an earlier one.
        Descriptor file(::openat(parent->get(), components.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid())
            return stop(ExtractionResult::Outcome::Failed, "cannot create " + name + ": " + std::strerror(errno));
        // The file itself costs a block besides its data, so that an archive of empty files uses
        // up the budget too.
        if (!charge(m_block))
            return false;
        // The compressed bytes this entry has taken from the archive so far, as really read.
        const la_int64_t start = archive_filter_bytes(reader, -1);
        uint64_t entryBytes = 0;
        std::vector<char> buffer(kReadBlockBytes);
        for (;;) {
            if (!mayGoOn())
                return false;
            const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
            if (read == 0)
                return true;
            if (read < 0)
                return stop(ExtractionResult::Outcome::Failed, "the entry " + name + " cannot be read (" + archiveError(reader) + ")");
            const uint64_t grown = entryBytes + static_cast<uint64_t>(read);
            // The reader's count runs over the whole archive, hence the difference from `start`.
            // The floor of 1 keeps the allowance above zero while no compressed byte has been
            // counted yet.
            const auto compressed = static_cast<double>(std::max<la_int64_t>(1, archive_filter_bytes(reader, -1) - start));
            // With the defaults, 1.5 MiB grown from 10 KiB is refused, since 100 times 10 KiB is
            // just under 1 MiB. An entry that stays at 900 KiB passes this test whatever its
            // ratio.
            if (grown > m_limits.ratioExemptBytes && static_cast<double>(grown) > m_limits.maximumRatio * compressed)
                return stop(ExtractionResult::Outcome::Refused, "the entry " + name + " expands more than "
                                                                    + std::to_string(static_cast<long long>(m_limits.maximumRatio)) + " times");
            if (m_result.bytesWritten + static_cast<uint64_t>(read) > m_totalAllowed)
                return refuseTotalExpansion();
            // Only newly touched blocks are charged. With blocks of 4096, growing from 0 to 5000
            // bytes costs 8192, and growing on to 8000 costs nothing.
            if (!charge(roundUp(grown, m_block) - roundUp(entryBytes, m_block)))
                return false;
            if (!writeAll(file.get(), buffer.data(), static_cast<size_t>(read), name))
                return false;
            entryBytes = grown;
            m_result.bytesWritten += static_cast<uint64_t>(read);
        }
    }

    // The second pass: the entries themselves.
    bool writeEntries(const fs::path& archivePath)
    {
        if (!measureBudget())
            return false;
        return forEachEntry(archivePath, [&](archive* reader, archive_entry* entry) {
            const char* rawName = archive_entry_pathname(entry);
            const std::string name = rawName ? rawName : "(no name)";
            std::optional<std::vector<std::string>> components = componentsInside(rawName);
            const auto type = archive_entry_filetype(entry);
            const bool plain = (type == AE_IFREG && !archive_entry_hardlink(entry)) || type == AE_IFDIR;
            // Leaving an entry out is no failure: its name is noted and the pass goes on. A hard
            // link can carry the type of a regular file, which is why `plain` asks for it
            // separately.
            if (!components || !plain) {
                m_result.leftOut.push_back(name);
                return true;
            }
            if (type == AE_IFDIR)
                return openParents(*components, components->size()).has_value();
            return writeFile(reader, *components, name);
        });
    }

    fs::path m_folder;
    ExtractionLimits m_limits;
    // May be null. Otherwise it is read again and again during the run and has to outlive it.
    const std::atomic<bool>* m_cancelled;
    Clock::time_point m_deadline;
    ExtractionResult m_result;
    // Replaced with the file system's own block size by measureBudget, before anything is written.
    uint64_t m_block = 4096;
    uint64_t m_budget = 0;
    bool m_diskBound = false;
    std::string m_reserveDescription;
    // Whole blocks taken, those for folders and files included; `bytesWritten` in the result
    // counts the file data alone.
    uint64_t m_charged = 0;
    // The most the whole archive may unpack to, by its own size.
    uint64_t m_totalAllowed = 0;
};

} // namespace

ExtractionResult extractZip(const fs::path& archive, const fs::path& folder, const ExtractionLimits& limits, const std::atomic<bool>* cancelled)
{
    return Extraction(folder, limits, cancelled).run(archive);
}

} // namespace app
