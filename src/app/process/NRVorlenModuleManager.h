#pragma once
// Builds a project's "modules" folder into one script for the preview page with the module
// builder program, only when a module file changed since the last good build (a content hash is
// kept beside the output), and keeps the builder's last error for the preview to show.

#include "app/process/CSTaskManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class NRVorlenModuleManager {
public:
    explicit NRVorlenModuleManager(std::filesystem::path modulesPath);
    // A build still running is stopped: its result would reach no one. The builder and every
    // process it started (it runs in a process group of its own) are asked to end, and killed
    // when they have not ended after a grace. The same happens when the application quits
    // (NRApplicationWillTerminateNotification), after which nothing is built or reported.
    ~NRVorlenModuleManager();
    NRVorlenModuleManager(const NRVorlenModuleManager&) = delete;
    NRVorlenModuleManager& operator=(const NRVorlenModuleManager&) = delete;

    const std::filesystem::path& modulesPath() const { return m_modulesPath; }

    // Builds `output` when needed and calls `completion` once the builder has ended (or has been
    // stopped after `buildTimeout`); `lastError` then tells the outcome. Nothing waits meanwhile:
    // the main loop goes on, so windows draw and take input, and the builder's lines and the
    // completion arrive from it. When nothing needs building, or the builder cannot even be
    // started, `completion` runs before this returns. A call made while a build runs is taken up
    // once that build has ended, with the modules as they are then. A builder that reports an
    // error, exits with a failure, cannot start or runs too long leaves an error and no hash, so
    // the next call builds again; so does a missing output. Main thread only.
    void buildForPath(const std::filesystem::path& output, std::function<void()> completion);
    bool isBuilding() const { return m_build != nullptr; }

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
    struct Build;
    struct Request {
        std::filesystem::path output;
        std::function<void()> completion;
    };

    // Starts the builder for `output`; false when nothing needs building or it cannot start.
    bool startBuild(const std::filesystem::path& output);
    void buildTimedOut(unsigned build);
    void finishBuild(unsigned build);
    // Stops the builder and forgets the build and the calls waiting for it, reporting nothing.
    void stopBuild();

    std::filesystem::path m_modulesPath;
    std::unique_ptr<CSTaskManager> m_taskManager;
    std::unique_ptr<Build> m_build;
    std::deque<Request> m_waiting;
    // Counts builds, so that a late report of one build never ends another.
    unsigned m_buildNumber = 0;
    std::optional<std::string> m_lastError;
    int64_t m_lastErrorLine = 0;
    int m_buildCount = 0;
    bool m_quitting = false;
    foundation::ScopedObserver m_quitObserver;
    foundation::Lifetime m_lifetime;
};

} // namespace app
