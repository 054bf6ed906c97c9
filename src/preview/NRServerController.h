#pragma once
// The application's one contact with the local preview server, a python3 program among the
// resources that runs as a child process. The controller starts and stops the child, learns the
// server's base URL from the "ready" object the child prints, asks the server to serve project
// folders ("mount") and to run JavaScript in every mirroring page ("eval").
//
// States: not started → starting (child launched, mounts queued) → ready (`running`, `url`) →
// ended (the child exited or was stopped). Everything happens on the main queue.
//
// Beyond the plain protocol the controller guards against a server that misbehaves: a second
// `start` while one child is starting launches no second child; no ready object within the
// ready time-out shows an alert that points at the Server Log window; a child that exits is
// logged, clears `running` and `url`, and fails every queued and later mount at once; `stop`
// kills a child that is still there after the termination grace; nothing is sent without a URL.
//
// A server that dies after it was ready (a crash, a kill) is not left dead, as every preview and
// mirror would be: the user is told and pointed at the Server Log window, and one new server is
// started on the same port where it is free. Every folder mounted before is mounted again under
// its old address and its mount handler runs again with the reply, so that the documents reload
// their previews; mirroring pages reconnect and reload by themselves. A server that dies again
// within `restartInterval` of such a start (ready or not) is started again after a delay, which
// doubles with each such death up to `longestRestartDelay`, so that a server that cannot stay up
// does not keep the machine busy; the user is told once, at the first of these deaths, and each
// later one is logged. A server that then stays up for `restartInterval` ends the series.
// Mounts asked while a new server is due wait for it.
//
// Each launch makes a random key, given to the server in PREVIEW_KEY. The server counts requests
// that carry it as the application's own and keeps room for them whatever other clients hold: the
// API calls send it as the "preview-key" cookie, and the preview adds it to its page's address
// (`pageKey`), whose answer sets that cookie for the page's other requests.

#include "app/process/CSTaskManager.h"
#include "app/document/ProjectServer.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dispatch {
class Timer;
}

namespace preview {

class BonjourService;
class NRServerAlertPresenter;

// Posted on the default centre, object none, once the server is ready.
inline constexpr const char* NRServerDidStartNotification = "NRServerDidStartNotification";
// Posted once the child has ended, object none, {"terminationStatus": status}.
inline constexpr const char* NRServerDidEndNotification = "NRServerDidEndNotification";

// How the server child is started: the interpreter with the script as its one argument.
struct NRServerProgram {
    // Empty: python3 looked up on PATH when the server starts, a real interpreter before a
    // version manager's script (`serverInterpreterOnPath`).
    std::string interpreter;
    std::filesystem::path script;
    // Given to the child as BUNDLE_RESOURCE_PATH and TEMPDIR.
    std::filesystem::path resourcePath;
    std::filesystem::path temporaryDirectory;

    // "python/run.py" of the application's resources.
    static NRServerProgram bundled();
};

struct NRServerTimings {
    // How long the child may take to print its ready object before the user is told. Generous:
    // the alert is application-modal and says the preview is not available, so it must not come
    // for an interpreter that is only slow to start (a cold start on a busy machine takes well
    // over ten seconds), only for one that is stuck.
    dispatch::Seconds readyTimeout { 60.0 };
    // How long `stop` waits after asking the child to terminate before it kills it.
    dispatch::Seconds terminationGrace { 3.0 };
    // The bound on one API call.
    std::chrono::milliseconds requestTimeout { 10000 };
    // A server that dies sooner than this after it was started in place of a dead one is started
    // again only after a delay: `firstRestartDelay`, doubled with each such death in a row, up to
    // `longestRestartDelay`.
    dispatch::Seconds restartInterval { 30.0 };
    dispatch::Seconds firstRestartDelay { 2.0 };
    dispatch::Seconds longestRestartDelay { 60.0 };
};

class NRServerController final : public app::ProjectServer {
public:
    using ReplyHandler = std::function<void(const foundation::Json& reply, const std::optional<std::string>& error)>;

    // The application's controller, made on first use, showing its alerts as alert windows.
    static std::shared_ptr<NRServerController> sharedInstance();

    explicit NRServerController(NRServerProgram program = NRServerProgram::bundled(), NRServerTimings timings = {});
    // Asks a child that is still there to terminate, without waiting for it.
    ~NRServerController() override;

    NRServerController(const NRServerController&) = delete;
    NRServerController& operator=(const NRServerController&) = delete;

    void setAlertPresenter(std::weak_ptr<NRServerAlertPresenter> presenter) { m_alertPresenter = std::move(presenter); }

    // Launches the server child unless one is starting or ready, or one is still ending after a
    // stop (start again from the stop's completion); returns at once.
    void start();
    // Asks the child to terminate and returns at once; kills it when it is still there after the
    // termination grace. `completion` runs on the main queue once the child has exited, right after
    // NRServerDidEndNotification (posted to the main queue at once when no child is there). Nothing
    // waits here: a caller that must know the end goes on in `completion`. A controller destroyed
    // before the end runs no completion.
    void stop(std::function<void()> completion = nullptr);

    // Serves `folder`; `handler` gets the reply ({"result": {"url": …}}) or an error, on the
    // main queue. Asked before the server is ready, the mount waits for it; asked once the
    // child has ended, it fails at once. The last handler of each folder is kept and runs again
    // when a new server has taken the place of one that died.
    void mount(const std::filesystem::path& folder, ReplyHandler handler) override;
    // Drops the folder's kept handler (and with it what the handler holds) and a mount of it that
    // waits for a server: a project that has gone is not mounted again by a restart.
    void forgetMount(const std::filesystem::path& folder) override;
    // Runs `script` in every mirroring page. Never queued: without a ready server it fails at once.
    void eval(const std::string& script) override { eval(script, nullptr); }
    void eval(const std::string& script, ReplyHandler handler);
    // The one POST behind both calls: "<url>/_server/api/<endpoint>" with `payload` as JSON.
    void runEndpoint(const std::string& endpoint, const foundation::Json& payload, ReplyHandler handler);

    bool running() const { return m_state == State::Ready; }
    // The base URL exactly as the ready object gave it; none before it and after the end.
    std::optional<std::string> url() const override { return m_url; }
    // This launch's key (32 hexadecimal digits), the same for every server it starts.
    std::string pageKey() const override { return m_pageKey; }

    // The child's process id while it has not been reaped.
    std::optional<int> processIdentifier() const;
    // The runner of the current (or last) child; its `output` holds what the server printed.
    const app::CSTaskManager* serverTaskManager() const { return m_serverTaskManager.get(); }
    // The server's announcement on the network, made when it is first ready (and again for a
    // server on another port); it stays until the application ends, through `stop`.
    const BonjourService* bonjourService() const { return m_bonjourService.get(); }

private:
    enum class State { NotStarted, Starting, Ready, Ended };

    void serverDidReceiveObject(const foundation::Json& object);
    void serverDidStart(const std::string& url);
    void serverDidEnd(int status);
    void serverDidDie(int status, std::optional<int> port);
    void startReplacement();
    dispatch::Seconds restartDelay() const;
    void rememberMount(const std::filesystem::path& folder, const ReplyHandler& handler, const foundation::Json& reply);
    void readyTimeoutPassed();
    void terminationGracePassed();
    void failPendingMounts(const std::string& error);
    void presentAlert(const std::string& messageText, const std::string& informativeText);
    void log(const std::string& line);

    NRServerProgram m_program;
    NRServerTimings m_timings;
    const std::string m_pageKey;
    State m_state = State::NotStarted;
    bool m_stopping = false;
    bool m_alertShown = false;
    std::optional<std::string> m_url;
    std::unique_ptr<app::CSTaskManager> m_serverTaskManager;
    std::vector<std::pair<std::filesystem::path, ReplyHandler>> m_pendingMounts;
    std::shared_ptr<dispatch::Timer> m_readyTimer;
    // Kills the child when the termination grace has passed; set while a stop waits for the end.
    std::shared_ptr<dispatch::Timer> m_killTimer;
    std::vector<std::function<void()>> m_stopCompletions;
    std::weak_ptr<NRServerAlertPresenter> m_alertPresenter;
    std::unique_ptr<BonjourService> m_bonjourService;
    // Each folder mounted so far, with the token of its address and its last handler.
    struct Mounted {
        std::string token;
        ReplyHandler handler;
    };
    std::map<std::filesystem::path, Mounted> m_mounted;
    // The mount request whose answer each folder waits for; a forgotten folder has none.
    std::map<std::filesystem::path, uint64_t> m_mountRequests;
    uint64_t m_lastMountRequest = 0;
    // The port a new server is asked to listen on, and when the last one was started after a death.
    std::optional<int> m_restartPort;
    std::optional<std::chrono::steady_clock::time_point> m_lastRestart;
    // Set from a death until the new server is started (or a stop gives it up); mounts wait.
    bool m_restartPending = false;
    // Set while the child running is one started after a death: its end before it is ready is a
    // death too.
    bool m_replacing = false;
    // Deaths in a row, each within `restartInterval` of its server's start, and the timer of the
    // delayed start that follows one.
    int m_quickDeaths = 0;
    std::shared_ptr<dispatch::Timer> m_restartTimer;
    // Lets a delayed call find out whether this controller still exists.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
