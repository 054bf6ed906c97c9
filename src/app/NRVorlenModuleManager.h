#pragma once
// Builds a project's "modules" folder into one script for the preview page with the module
// builder program, only when a module file changed since the last good build (a content hash is
// kept beside the output), and keeps the builder's last error for the preview to show.

#include "app/CSTaskManager.h"

#include "platform/dispatch/Queue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace app {

class NRVorlenModuleManager {
public:
    explicit NRVorlenModuleManager(std::filesystem::path modulesPath);

    const std::filesystem::path& modulesPath() const { return m_modulesPath; }

    // Builds `output` when needed and blocks the caller until the builder has ended or
    // `buildTimeout` has passed; `lastError` then tells the outcome. Only the builder's own output
    // is handled during the wait: the main loop's other events, timers and blocks wait until this
    // returns. A builder that reports an error, exits with a failure, cannot start or runs too
    // long leaves an error and no hash, so the next call builds again; so does a missing output.
    // Main thread only.
    void buildForPath(const std::filesystem::path& output);

    // "FOLDER/.NAME.hash" for the output "FOLDER/NAME".
    static std::filesystem::path hashPathForPath(const std::filesystem::path& output);
    // For every ".coffee" and ".js" file below the folder (extension case counts), in directory
    // order: its MD5, ":" and its full path, all joined; empty for an empty or missing folder.
    static std::string hashForPath(const std::filesystem::path& folder);

    const std::optional<std::string>& lastError() const { return m_lastError; }
    // The line the builder gave with its error (0 when none).
    int64_t lastErrorLine() const { return m_lastErrorLine; }
    // How many times the builder program was started.
    int buildCount() const { return m_buildCount; }

    dispatch::Seconds buildTimeout { 120.0 };
    // The builder program; the bundle's "VorlenModuleBuilder/make.py" unless set.
    std::optional<std::filesystem::path> builderPath;

private:
    std::filesystem::path m_modulesPath;
    std::unique_ptr<CSTaskManager> m_taskManager;
    std::optional<std::string> m_lastError;
    int64_t m_lastErrorLine = 0;
    int m_buildCount = 0;
};

} // namespace app
