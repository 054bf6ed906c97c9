/*
 * Runs an external Python program that turns a folder of scripts into one output file, and skips
 * the run while a stored fingerprint of that folder still matches. A build takes the fingerprint
 * first, starts the program through a `CSTaskManager`, then pumps a private GLib context until the
 * process ends or time runs out. Objects the program sends fill the error fields by callback; the
 * launch error, exit status and output file are checked afterwards.
 */
#include "app/NRVorlenModuleManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Checksum.h"
#include "platform/foundation/FileManager.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

// Handles what arrives on `context` until `runner` has ended or `timeout` has passed; answers
// whether it ended.
bool waitForEnd(GMainContext* context, const CSTaskManager& runner, dispatch::Seconds timeout)
{
    bool timedOut = false;
    GSource* deadline = g_timeout_source_new(dispatch::timeoutMilliseconds(timeout));
    g_source_set_callback(deadline, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
                          &timedOut, nullptr);
    g_source_attach(deadline, context);
    // TRUE lets each iteration sleep until a source is ready, so the loop does not spin; the
    // deadline source ensures a wake-up even when the builder stays silent.
    while (!runner.hasEnded() && !timedOut)
        g_main_context_iteration(context, TRUE);
    // The callback holds the address of the local `timedOut`, so the source must be gone before
    // this returns. Destroying one that has already fired is harmless while our reference is held.
    g_source_destroy(deadline);
    g_source_unref(deadline);
    // Asks the runner rather than the flag: an end handled in the same iteration as the deadline
    // still counts as ended.
    return runner.hasEnded();
}

} // namespace

NRVorlenModuleManager::NRVorlenModuleManager(fs::path modulesPath)
    : m_modulesPath(std::move(modulesPath))
{
}

fs::path NRVorlenModuleManager::hashPathForPath(const fs::path& output)
{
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
        if ((extension != ".coffee" && extension != ".js") || !entries->is_regular_file(error))
            continue;
        // A file that gives no digest adds nothing. The path is part of the text, so a rename or a
        // moved folder changes the hash even when the contents do not.
        if (std::optional<std::string> digest = foundation::md5HexOfFile(path))
            hash += *digest + ":" + path.string();
    }
    return hash;
}

void NRVorlenModuleManager::buildForPath(const fs::path& output)
{
    VD_ASSERT_MAIN_THREAD();
    const fs::path hashPath = hashPathForPath(output);
    // Taken before the builder runs: a module edited during the build leaves an outdated hash
    // behind, and the next call builds again.
    const std::string hash = hashForPath(m_modulesPath);
    std::error_code error;
    if (fs::exists(output, error) && FileManager::readFile(hashPath) == hash)
        return;

    // The old hash goes before anything can fail. Otherwise, after a failed build, restoring the
    // earlier modules would match it again and accept whatever output was left.
    fs::remove(hashPath, error);
    m_lastError.reset();
    m_lastErrorLine = 0;

    std::optional<fs::path> program = builderPath ? builderPath : foundation::Bundle::main().pathForResource("make", "py", "VorlenModuleBuilder");
    const std::string python = pythonInterpreterPath();
    if (python.empty() || !program) {
        m_lastError = python.empty() ? "The module builder needs python3, which was not found." : "The module builder program is missing.";
        return;
    }

    m_taskManager = std::make_unique<CSTaskManager>();
    CSTask& task = m_taskManager->task;
    task.launchPath = python;
    // With `-S` and `-s` Python starts without its `site` set-up and without the user's own site
    // directory.
    task.arguments = { "-S", "-s", program->string(), m_modulesPath.string(), output.string() };
    const fs::path nodeFolder = foundation::Bundle::main().resourcePath() / "Node" / "iojs" / "bin";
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
        m_lastError = message && message->is_string() ? message->get<std::string>() : std::string("The module builder reported an error.");
        const foundation::Json* line = foundation::member(object, "line");
        m_lastErrorLine = line && line->is_number_integer() ? line->get<int64_t>() : 0;
    };

    ++m_buildCount;
    CSTaskManager& runner = *m_taskManager;
    // The caller waits until the builder has ended. The builder is watched on a context of its
    // own, so only its lines and its end are handled meanwhile: no other event, timer or block of
    // the main queue runs inside this call, and nothing can call back into it.
    GMainContext* buildContext = g_main_context_new();
    // Pushed before `run`, so that sources attached to the thread's default context land on this
    // one.
    g_main_context_push_thread_default(buildContext);
    runner.run();
    const bool ended = waitForEnd(buildContext, runner, buildTimeout);
    if (!ended) {
        runner.terminate();
        // Gives the stopped process up to 5 seconds to be seen ending, so the default timeout of
        // 120 can block for about 125. The result is not used: `ended` stays false and the timeout
        // is still reported.
        waitForEnd(buildContext, runner, dispatch::Seconds(5));
    }
    g_main_context_pop_thread_default(buildContext);
    g_main_context_unref(buildContext);

    if (!ended) {
        m_lastError = "The module build took too long and was stopped.";
    } else if (runner.launchError()) {
        // An error the builder reported itself is kept over the general status and output messages
        // below, but not over a timeout or launch error.
        m_lastError = "The module builder could not be started: " + *runner.launchError();
    } else if (!m_lastError && runner.terminationStatus() != 0) {
        m_lastError = "The module builder failed with status " + std::to_string(runner.terminationStatus().value_or(-1)) + ".";
    } else if (!m_lastError && !fs::exists(output, error)) {
        m_lastError = "The module builder wrote no output.";
    }

    if (m_lastError)
        return;
    std::error_code writeError;
    // A failed write is not reported; without a matching hash the next call simply builds again.
    FileManager::writeFile(hashPath, hash, foundation::WriteMode::Atomic, writeError);
}

} // namespace app
