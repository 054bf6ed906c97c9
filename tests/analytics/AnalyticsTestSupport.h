#pragma once
// Helpers of the analytics tests: a private folder, the event sink (a Python HTTP server on
// 127.0.0.1 that decodes every batch as the service would) and clients set up for a test.

#include "analytics/Mixpanel.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace analyticstest {

using foundation::Json;
using namespace std::chrono_literals;

constexpr dispatch::Seconds kBound { 60.0 };

inline bool waitFor(const std::function<bool()>& condition, dispatch::Seconds bound = kBound)
{
    return dispatch::runMainLoopUntil(condition, bound);
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlen-analytics-XXXXXX").string();
        m_path = g_mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A child process with its standard output on a pipe; killed (SIGKILL) and reaped when dropped.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        gchar** envp = g_get_environ();
        for (const std::string& entry : environment) {
            const size_t equals = entry.find('=');
            envp = g_environ_setenv(envp, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), TRUE);
        }
        GError* error = nullptr;
        g_spawn_async_with_pipes(nullptr, argv.data(), envp, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                 nullptr, nullptr, &m_pid, nullptr, &m_stdout, nullptr, &error);
        g_strfreev(envp);
        if (error) {
            ADD_FAILURE() << "could not start " << arguments[0] << ": " << error->message;
            g_error_free(error);
            m_pid = 0;
        }
    }
    ~ChildProcess() { kill(SIGKILL); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The next line of standard output, waiting at most `bound`; none at its end or time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds bound = 20000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_stdout < 0)
                return std::nullopt;
            pollfd ready { m_stdout, POLLIN, 0 };
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[512];
            const ssize_t got = read(m_stdout, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    // Sends `signal` and reaps the child; answers its wait status.
    int kill(int signal)
    {
        int status = 0;
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            waitpid(m_pid, &status, 0);
            g_spawn_close_pid(m_pid);
            m_pid = 0;
        }
        if (m_stdout >= 0) {
            close(m_stdout);
            m_stdout = -1;
        }
        return status;
    }

private:
    GPid m_pid = 0;
    int m_stdout = -1;
    std::string m_buffer;
};

// The event sink: every request it received, one JSON object per line of its log.
class EventSink {
public:
    // On a free port, or on `port` (to bring a sink back where one was before).
    // With `answered`, only that many requests get an answer; later ones lose their connection.
    explicit EventSink(const std::filesystem::path& log, int port = 0, std::optional<int> answered = std::nullopt) : m_log(log)
    {
        std::vector<std::string> arguments { "python3", std::string(ANALYTICS_TEST_DIR) + "/event_sink.py", log.string(),
                                             std::to_string(port) };
        if (answered)
            arguments.push_back(std::to_string(*answered));
        m_process = std::make_unique<ChildProcess>(arguments);
        if (auto line = m_process->readLine())
            m_port = std::stoi(*line);
        else
            ADD_FAILURE() << "the event sink did not start";
    }

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void stop() { m_process->kill(SIGTERM); }

    std::vector<Json> requests() const
    {
        std::vector<Json> entries;
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line)) {
            if (auto entry = foundation::parseJson(line))
                entries.push_back(*entry);
        }
        return entries;
    }

private:
    std::filesystem::path m_log;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};

// Options of a client that keeps its files in `folder`, sends to `serverURL` and is told it is
// active (so that changes are written after the short delay, not at once).
inline analytics::MixpanelOptions testOptions(const std::filesystem::path& folder, const std::string& serverURL = {})
{
    analytics::MixpanelOptions options;
    options.serverURL = serverURL;
    options.archiveFolder = folder;
    options.applicationName = "Vorlen Davuve";
    options.applicationVersion = "42";
    options.applicationIsActive = [] { return true; };
    options.archiveDelay = dispatch::Seconds(0.05);
    options.requestTimeout = std::chrono::milliseconds(10000);
    return options;
}

inline constexpr const char* kToken = "5c0e7a9d31b24f68a0d2e4c6b8f13579";

} // namespace analyticstest
