#include "engine/ScriptCodeCache.h"

#include "engine/EngineFlags.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <glib.h>

#include <charconv>

namespace engine {

namespace {

constexpr std::string_view kMagic = "VorlenScriptCache 1\n";

std::string sha256Hex(std::string_view bytes)
{
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string hex = digest;
    g_free(digest);
    return hex;
}

// The header that precedes the data: what the data belongs to and what it must be.
std::string header(const std::string& engineVersion, std::string_view source, std::string_view data)
{
    std::string text(kMagic);
    text += "engine " + engineVersion + "\n";
    text += "source " + sha256Hex(source) + "\n";
    text += "data " + std::to_string(data.size()) + " " + sha256Hex(data) + "\n";
    return text;
}

// Takes one line (without its line break) off the front of `text`; none when there is no break.
std::optional<std::string_view> takeLine(std::string_view& text)
{
    const size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
}

} // namespace

ScriptCodeCache::ScriptCodeCache(std::filesystem::path folder, std::string engineVersion)
    : m_folder(std::move(folder))
    , m_engineVersion(std::move(engineVersion))
{
}

std::filesystem::path ScriptCodeCache::defaultFolder()
{
    if (g_getenv("VORLEN_NO_SCRIPT_CACHE"))
        return {};
    std::filesystem::path folder = std::filesystem::path(g_get_user_cache_dir()) / foundation::UserDefaults::kApplicationFolderName / "ScriptCache";
    // V8 refuses data made under other flags: a process with flags of its own keeps its data in a
    // folder named after them, beside the application's, instead of replacing the application's.
    if (const std::string& flags = processEngineFlags(); !flags.empty())
        folder /= "flags-" + sha256Hex(flags).substr(0, 16);
    return folder;
}

std::filesystem::path ScriptCodeCache::fileFor(const std::string& name) const { return m_folder / (name + ".v8cache"); }

std::optional<std::string> ScriptCodeCache::load(const std::string& name, std::string_view source) const
{
    if (m_folder.empty())
        return std::nullopt;
    std::optional<std::string> file = foundation::FileManager::readFile(fileFor(name));
    if (!file || !std::string_view(*file).starts_with(kMagic))
        return std::nullopt;
    std::string_view rest(*file);
    rest.remove_prefix(kMagic.size());
    const std::optional<std::string_view> engine = takeLine(rest);
    const std::optional<std::string_view> sourceLine = takeLine(rest);
    const std::optional<std::string_view> dataLine = takeLine(rest);
    if (!engine || *engine != "engine " + m_engineVersion || !sourceLine || *sourceLine != "source " + sha256Hex(source) || !dataLine)
        return std::nullopt;
    // "data <length> <digest>": the rest of the file is the data, whole and unchanged.
    std::string_view fields = *dataLine;
    if (!fields.starts_with("data "))
        return std::nullopt;
    fields.remove_prefix(5);
    size_t length = 0;
    const auto [end, error] = std::from_chars(fields.data(), fields.data() + fields.size(), length);
    if (error != std::errc() || end == fields.data() + fields.size() || *end != ' ' || length != rest.size() || length == 0)
        return std::nullopt;
    if (std::string_view(end + 1, static_cast<size_t>(fields.data() + fields.size() - end - 1)) != sha256Hex(rest))
        return std::nullopt;
    return std::string(rest);
}

void ScriptCodeCache::store(const std::string& name, std::string_view source, std::string_view data) const
{
    if (m_folder.empty() || data.empty())
        return;
    std::error_code error;
    if (!foundation::FileManager::createDirectory(m_folder, true, error))
        return;
    std::string bytes = header(m_engineVersion, source, data);
    bytes.append(data);
    foundation::FileManager::writeFile(fileFor(name), bytes, foundation::WriteMode::Atomic, error);
}

} // namespace engine
