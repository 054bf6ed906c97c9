#pragma once
// V8's compiled form of the bundled scripts (the compiler, the inferencer), kept on disk between
// launches so that a new engine runs them without parsing and compiling them again.
//
// One file per script name in a folder of the user's cache, holding the data V8 made together
// with what it belongs to: the source's SHA-256 and V8's version, and the data's own length and
// SHA-256. A file that does not match the source or the V8 asking, or that is cut short or
// damaged, answers nothing (and V8 makes fresh data, which replaces it). Writes are atomic, so a
// launch never reads another's half-written file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class ScriptCodeCache {
public:
    // A cache in `folder`, made when first written; an empty path gives a cache that holds nothing
    // and stores nothing.
    explicit ScriptCodeCache(std::filesystem::path folder, std::string engineVersion);

    // "<user cache folder>/Vorlen Davuve/ScriptCache", or an empty path when the environment
    // variable VORLEN_NO_SCRIPT_CACHE is set (to compare starts with and without it). A process
    // that set engine flags of its own (`setProcessEngineFlags`) gets a folder inside it named
    // after those flags.
    static std::filesystem::path defaultFolder();

    // The data stored for the script `name` with exactly this source and engine version, when an
    // intact file holds it.
    std::optional<std::string> load(const std::string& name, std::string_view source) const;
    // Stores `data` for the script `name` with this source, replacing what was there. Failures
    // (a read-only or full disk) leave the cache without the entry; they are not errors.
    void store(const std::string& name, std::string_view source, std::string_view data) const;

    // Whether it has a folder to keep scripts in.
    bool isEnabled() const { return !m_folder.empty(); }
    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path fileFor(const std::string& name) const;

private:
    std::filesystem::path m_folder;
    std::string m_engineVersion;
};

} // namespace engine
