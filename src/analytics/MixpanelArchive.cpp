#include "analytics/MixpanelArchive.h"

#include "analytics/MixpanelValues.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace analytics {

namespace {
// Names the format and its version at the head of every file.
constexpr std::string_view kArchiveMagic = "vorlen-event-archive-2\n";
} // namespace

std::string serializeArchive(const Json& value)
{
    std::string bytes(kArchiveMagic);
    // CBOR keeps integers, floating-point numbers, booleans, text, arrays and dictionaries apart,
    // and a date as a byte string tagged with its subtype.
    Json::to_cbor(value, bytes);
    return bytes;
}

std::string serializeArchiveOfRecords(const std::deque<Json>& records)
{
    std::string bytes(kArchiveMagic);
    // The array's head as CBOR writes it (major type 4 with the count), then each record: the
    // queue is written as it is, without a copy of it.
    const std::uint64_t count = records.size();
    if (count < 24) {
        bytes += static_cast<char>(0x80 + count);
    } else {
        int width = count <= 0xff ? 1 : count <= 0xffff ? 2 : count <= 0xffffffffu ? 4 : 8;
        bytes += static_cast<char>(width == 1 ? 0x98 : width == 2 ? 0x99 : width == 4 ? 0x9a : 0x9b);
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes += static_cast<char>((count >> shift) & 0xff);
    }
    for (const Json& record : records)
        Json::to_cbor(record, bytes);
    return bytes;
}

std::optional<Json> deserializeArchive(const std::string& bytes)
{
    if (bytes.compare(0, kArchiveMagic.size(), kArchiveMagic) != 0)
        return std::nullopt;
    // A file cut short, with bytes left over, or with a value CBOR cannot hold is refused whole.
    // The reader still throws for some counts it will not even try (an array of 2^60 elements).
    Json value;
    try {
        value = Json::from_cbor(bytes.begin() + static_cast<std::ptrdiff_t>(kArchiveMagic.size()), bytes.end(), true, false,
                                Json::cbor_tag_handler_t::store);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool writeArchive(const std::filesystem::path& file, const Json& value)
{
    return writeArchiveBytes(file, serializeArchive(value));
}

bool writeArchive(const std::filesystem::path& file, const std::deque<Json>& records)
{
    return writeArchiveBytes(file, serializeArchiveOfRecords(records));
}

bool writeArchiveBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // A temporary file beside the target, renamed over it: a process that dies at any point leaves
    // the old or the new file, whole. There is no flush to disk: these files are rewritten often
    // (after every delivered batch), and what they hold is worth less than a stall on every write.
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".writing-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    const bool complete = ::close(fd) == 0 && written == bytes.size();
    if (!complete || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<Json> readArchive(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) {
        // An empty file reads as a failure of `<<`; it is damaged like any other short file.
        if (!in)
            return std::nullopt;
    }
    if (auto value = deserializeArchive(bytes.str()))
        return value;
    std::filesystem::path aside = file;
    aside += ".damaged";
    std::filesystem::rename(file, aside, error);
    return std::nullopt;
}

} // namespace analytics
