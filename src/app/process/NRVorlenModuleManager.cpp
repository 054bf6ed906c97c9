/*
 * Runs a Python builder over the modules folder, one build at a time, and skips the run when the
 * stored hash still matches. buildForPath starts a build or queues the call; startBuild sets up
 * the runner and its deadline; the runner's end report goes through the main queue to finishBuild,
 * which settles the error, stores the hash, calls the completion and takes up the queued calls.
 * m_build is set exactly while a build is under way, and its number lets late reports of earlier
 * builds be ignored.
 */
#include "app/process/NRVorlenModuleManager.h"

#include "app/process/ApplicationTermination.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Checksum.h"
#include "platform/foundation/FileManager.h"
#include "platform/dispatch/Timer.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

// The build that is running: what it builds, the hash it will store, who waits for it.
struct NRVorlenModuleManager::Build {
    // Compared with the number a late report carries; a mismatch means that the report belongs to
    // an earlier build.
    unsigned number = 0;
    fs::path output;
    // Taken before the builder starts, so a module edited during the build no longer matches and
    // the next call builds again.
    std::string hash;
    std::function<void()> completion;
    std::shared_ptr<dispatch::Timer> deadline;
    bool timedOut = false;
};

// How long a builder stopped for running too long has to end before it is killed.
constexpr dispatch::Seconds kGraceAfterTimeout { 5.0 };

NRVorlenModuleManager::NRVorlenModuleManager(fs::path modulesPath)
    : m_modulesPath(std::move(modulesPath))
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_quitObserver = foundation::ScopedObserver(center, center.addObserver(NRApplicationWillTerminateNotification, nullptr,
                                                                           [this](const foundation::Notification&) {
                                                                               // Not set back anywhere: from here on buildForPath
                                                                               // returns without calling its completion.
                                                                               m_quitting = true;
                                                                               stopBuild();
                                                                           }));
}

NRVorlenModuleManager::~NRVorlenModuleManager() { stopBuild(); }

void NRVorlenModuleManager::stopBuild()
{
    // The waiting completions are dropped without being called.
    m_waiting.clear();
    if (!m_build)
        return;
    if (m_build->deadline)
        m_build->deadline->invalidate();
    // Forgotten before the runner is stopped, so that the end report finds no build and
    // finishBuild returns at once.
    m_build.reset();
    // Stopped through the runner, whose grace and kill go on when this manager is gone, and for
    // which the application's quit waits.
    if (m_taskManager)
        m_taskManager->stop();
}

fs::path NRVorlenModuleManager::hashPathForPath(const fs::path& output)
{
    // For /p/out/modules.js this gives /p/out/.modules.js.hash.
    return output.parent_path() / ("." + output.filename().string() + ".hash");
}

std::string NRVorlenModuleManager::hashForPath(const fs::path& folder)
{
    std::string hash;
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (auto end = fs::recursive_directory_iterator(); !error && entries != end; entries.increment(error)) {
        const fs::path& path = entries->path();
        std::string extension = path.extension().string();
        // The file test keeps out a folder named like a script, such as lib.js.
        if ((extension != ".coffee" && extension != ".js") || !entries->is_regular_file(error))
            continue;
        // The path goes in with the digest, so renaming or moving a file changes the result even
        // when its content stays the same. A file that yields no digest adds nothing.
        if (std::optional<std::string> digest = foundation::md5HexOfFile(path))
            hash += *digest + ":" + path.string();
    }
    return hash;
}

void NRVorlenModuleManager::buildForPath(const fs::path& output, std::function<void()> completion)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_quitting)
        return; // nothing is started once the application quits, and nothing waits for it
    if (m_build) {
        m_waiting.push_back({ output, std::move(completion) });
        return;
    }
    // False means up to date or unable to start; either way no end report will come, so the
    // completion is called here.
    if (!startBuild(output)) {
        if (completion)
            completion();
        return;
    }
    // Setting this after the start misses nothing: finishBuild comes through the main queue, and
    // this method holds the main thread until it returns.
    m_build->completion = std::move(completion);
}

bool NRVorlenModuleManager::startBuild(const fs::path& output)
{
    const fs::path hashPath = hashPathForPath(output);
    std::string hash = hashForPath(m_modulesPath);
    std::error_code error;
    if (fs::exists(output, error) && FileManager::readFile(hashPath) == hash)
        return false;

    // Removed before the builder runs, so that a build that fails or is cut off leaves no hash
    // behind to pass for a good one.
    fs::remove(hashPath, error);
    m_lastError.reset();
    m_lastErrorLine = 0;

    std::optional<fs::path> program = builderPath ? builderPath : foundation::Bundle::main().pathForResource("make", "py", "VorlenModuleBuilder");
    const std::string python = pythonInterpreterPath();
    if (python.empty() || !program) {
        m_lastError = python.empty() ? "The module builder needs python3, which was not found." : "The module builder program is missing.";
        return false;
    }

    m_taskManager = std::make_unique<CSTaskManager>();
    CSTask& task = m_taskManager->task;
    // The builder runs node: stopping it must reach that child too.
    task.ownProcessGroup = true;
    task.launchPath = python;
    // -S keeps Python from importing its site module and -s leaves out the user's own package
    // folder, so packages installed there do not affect the builder.
    task.arguments = { "-S", "-s", program->string(), m_modulesPath.string(), output.string() };
    const fs::path nodeFolder = foundation::Bundle::main().resourcePath() / "Node" / "iojs" / "bin";
    // The bundled Node folder stands last in PATH, so a node in one of the system folders is found
    // before it.
    task.environment = std::map<std::string, std::string> {
        { "PYTHONUNBUFFERED", "1" },
        { "DESKTOPAPP", "1" },
        { "PYTHONDONTWRITEBYTECODE", "1" },
        { "TEMPDIR", g_get_tmp_dir() },
        { "PATH", "/bin:/usr/bin:/usr/local/bin:" + nodeFolder.string() },
    };
    m_taskManager->taskManagerDidReceiveObject = [this](const foundation::Json& object) {
        if (object.value("type", foundation::Json()) != "error")
            return;
        const foundation::Json* message = foundation::member(object, "message");
        // Some text is set even without a usable message, because finishBuild takes an unset
        // m_lastError as a sign of success. A later error line replaces an earlier one.
        m_lastError = message && message->is_string() ? message->get<std::string>() : std::string("The module builder reported an error.");
        const foundation::Json* line = foundation::member(object, "line");
        m_lastErrorLine = line && line->is_number_integer() ? line->get<int64_t>() : 0;
    };

    const unsigned number = ++m_buildNumber;
    // The callbacks below hold a bare this, so the handle is tested before they call finishBuild
    // or buildTimedOut.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    // The end report comes after every line of the builder. The build is finished from the main
    // queue rather than inside the runner's own report, since what waits for it may start the
    // next build, which replaces the runner.
    m_taskManager->taskManagerDidEnd = [this, alive, number](int) {
        dispatch::mainQueue().async([this, alive, number] {
            if (!alive.expired())
                finishBuild(number);
        });
    };

    m_build = std::make_unique<Build>();
    m_build->number = number;
    m_build->output = output;
    m_build->hash = std::move(hash);
    m_build->deadline = dispatch::Timer::scheduled(buildTimeout, false, [this, alive, number](dispatch::Timer&) {
        if (!alive.expired())
            buildTimedOut(number);
    });
    // Counted before the launch, so a program that fails to launch counts too, unlike the early
    // returns above.
    ++m_buildCount;
    m_taskManager->run();
    return true;
}

void NRVorlenModuleManager::buildTimedOut(unsigned number)
{
    // A builder can end just before the deadline with finishBuild still queued; that counts as a
    // normal end, not as a time-out.
    if (!m_build || m_build->number != number || m_taskManager->hasEnded())
        return;
    // m_build stays: the end of the stopped builder leads to finishBuild, which reports the
    // time-out. The completion thus waits for the builder's end, not just for the deadline.
    m_build->timedOut = true;
    m_taskManager->stop(std::chrono::duration_cast<std::chrono::milliseconds>(kGraceAfterTimeout));
}

void NRVorlenModuleManager::finishBuild(unsigned number)
{
    if (!m_build || m_build->number != number)
        return;
    if (m_build->deadline)
        m_build->deadline->invalidate();
    const CSTaskManager& runner = *m_taskManager;
    std::error_code error;
    // The order picks the most telling cause. A stopped builder may also leave an error or a
    // failure status, so the time-out comes first; the builder's own message is kept over a bare
    // status; and status 0 without an output file is still a failure.
    if (m_build->timedOut) {
        m_lastError = "The module build took too long and was stopped.";
    } else if (runner.launchError()) {
        m_lastError = "The module builder could not be started: " + *runner.launchError();
    } else if (!m_lastError && runner.terminationStatus() != 0) {
        m_lastError = "The module builder failed with status " + std::to_string(runner.terminationStatus().value_or(-1)) + ".";
    } else if (!m_lastError && !fs::exists(m_build->output, error)) {
        m_lastError = "The module builder wrote no output.";
    }
    if (!m_lastError) {
        std::error_code writeError;
        // A write error is ignored: with the old hash already removed, the next call builds again.
        FileManager::writeFile(hashPathForPath(m_build->output), m_build->hash, foundation::WriteMode::Atomic, writeError);
    }

    std::function<void()> completion = std::move(m_build->completion);
    // Cleared before the completion runs, so that a call to buildForPath from inside it can start
    // at once instead of joining the queue. Such a start replaces the runner, so the runner
    // reference must not be used from here on.
    m_build.reset();
    // Taken before the completion, which may destroy the manager; the loop then stops before
    // touching a member.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    if (completion)
        completion();
    // Calls made during the build, in order; each may finish at once or start a build of its own.
    while (!alive.expired() && !m_build && !m_waiting.empty()) {
        // Say B, C and D wait behind A. If B is up to date, its completion runs inside
        // buildForPath and the loop goes on to C; if C starts the builder, m_build is set, the
        // loop ends and D waits for the finishBuild of C.
        Request next = std::move(m_waiting.front());
        m_waiting.pop_front();
        buildForPath(next.output, std::move(next.completion));
    }
}

} // namespace app
