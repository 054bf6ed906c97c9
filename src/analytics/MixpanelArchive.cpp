#include "analytics/MixpanelArchive.h"

#include "analytics/MixpanelValues.h"
#include "platform/foundation/FileManager.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace analytics {

namespace {
// Names the format and its version at the head of every file.
constexpr std::string_view kArchiveMagic = "vorlen-event-archive-2\n";

// Deeper values are refused: the reader descends once per level, and a damaged file must not be
// able to exhaust the stack.
constexpr size_t kMaximumDepth = 256;

// Builds the value like the library's own reader, and stops at the first container beyond the
// maximum depth.
class DepthLimitedReader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    explicit DepthLimitedReader(Json& result) : m_dom(result, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) { return m_dom.number_float(value, text); }
    bool string(std::string& value) { return m_dom.string(value); }
    bool binary(Json::binary_t& value) { return m_dom.binary(value); }
    bool start_object(std::size_t count) { return ++m_depth <= kMaximumDepth && m_dom.start_object(count); }
    bool key(std::string& value) { return m_dom.key(value); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t count) { return ++m_depth <= kMaximumDepth && m_dom.start_array(count); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    template<class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        m_failed = true;
        return false;
    }
    bool failed() const { return m_failed; }

private:
    Dom m_dom;
    size_t m_depth = 0;
    bool m_failed = false;
};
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
    // A file cut short, with bytes left over, with a value CBOR cannot hold or nested too deeply is
    // refused whole. The reader throws for some counts it will not even try (2^60 elements).
    Json value;
    DepthLimitedReader reader(value);
    try {
        auto input = nlohmann::detail::input_adapter(bytes.begin() + static_cast<std::ptrdiff_t>(kArchiveMagic.size()), bytes.end());
        nlohmann::detail::binary_reader<Json, decltype(input), DepthLimitedReader> cbor(std::move(input), Json::input_format_t::cbor);
        // Tags are kept as the subtypes of byte strings: that is how a date is written.
        const bool complete = cbor.sax_parse(Json::input_format_t::cbor, &reader, true, Json::cbor_tag_handler_t::store);
        if (!complete || reader.failed() || value.is_discarded())
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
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
    // Something that is no regular file (a named pipe would hold the start) is skipped and logged,
    // and left where it is.
    std::optional<std::string> bytes = foundation::FileManager::readFile(file, error);
    if (!bytes)
        return std::nullopt;
    if (auto value = deserializeArchive(*bytes))
        return value;
    std::filesystem::path aside = file;
    aside += ".damaged";
    std::filesystem::rename(file, aside, error);
    return std::nullopt;
}

} // namespace analytics
