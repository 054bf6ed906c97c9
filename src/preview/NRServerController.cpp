#include "preview/NRServerController.h"
#include "platform/foundation/LaunchTrace.h"

#include "engine/Logging.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "preview/BonjourService.h"
#include "preview/NRServerAlertPresenter.h"
#include "preview/NRServerLogWindowController.h"
#include "preview/ServerInterpreter.h"

#include <glib.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace preview {

namespace fs = std::filesystem;
using foundation::Json;

namespace {

constexpr const char* kNotRunning = "the preview server is not running";
// Where the user finds what the server printed: the Server Log window, by its title.
std::string logWindowHint() { return std::string("Its output is in the ") + NRServerLogWindowController::kWindowTitle + " window."; }

std::string interpreterOnPath()
{
    // Without PATH, the folders a shell would search.
    const char* searchPath = g_getenv("PATH");
    return serverInterpreterOnPath(searchPath ? searchPath : "/bin:/usr/bin");
}

// "10", or "0.3" for a time that is not whole seconds.
std::string secondsText(dispatch::Seconds seconds)
{
    const double tenths = std::round(seconds.count() * 10.0);
    if (std::fmod(tenths, 10.0) == 0.0)
        return std::to_string(static_cast<long>(tenths / 10.0));
    return std::to_string(static_cast<long>(tenths / 10.0)) + "." + std::to_string(static_cast<long>(std::fmod(tenths, 10.0)));
}

// The reply of one API call: a JSON object from a 2xx answer, else the reason it is none.
std::pair<Json, std::optional<std::string>> decodeReply(const foundation::HttpResponse& response)
{
    if (response.transportError)
        return { Json(), *response.transportError };
    std::optional<Json> body = foundation::parseJson(response.body);
    if (!response.succeeded()) {
        std::string reason = "the server answered " + std::to_string(response.status);
        if (const Json* error = body ? foundation::member(*body, "error") : nullptr; error && error->is_string())
            reason += ": " + error->get<std::string>();
        return { Json(), reason };
    }
    if (!body || !body->is_object())
        return { Json(), std::string("the server's reply is not a JSON object") };
    return { std::move(*body), std::nullopt };
}

// The port of a base URL such as "http://127.0.0.1:8080".
std::optional<int> portOf(const std::string& url)
{
    const size_t authority = url.find("://");
    if (authority == std::string::npos)
        return std::nullopt;
    const size_t end = url.find('/', authority + 3);
    const std::string hostAndPort = url.substr(authority + 3, end == std::string::npos ? std::string::npos : end - authority - 3);
    const size_t colon = hostAndPort.rfind(':');
    if (colon == std::string::npos || colon + 1 == hostAndPort.size() || hostAndPort.size() - colon > 6)
        return std::nullopt;
    int port = 0;
    for (char digit : hostAndPort.substr(colon + 1)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        port = port * 10 + (digit - '0');
    }
    return port > 0 && port < 65536 ? std::optional<int>(port) : std::nullopt;
}

// 32 hexadecimal digits from the system's random source.
std::string randomKey()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            VD_ASSERT(errno == EINTR, "the system gave no random bytes");
            continue;
        }
        filled += static_cast<size_t>(got);
    }
    std::string key;
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        key += digits;
    }
    return key;
}

constexpr const char* kKeyCookie = "preview-key";

// The token of a served address "/<token>/<folder name>/".
std::string tokenOf(const Json& reply)
{
    const Json* result = foundation::member(reply, "result");
    const Json* url = result ? foundation::member(*result, "url") : nullptr;
    if (!url || !url->is_string())
        return {};
    const std::string& path = url->get_ref<const std::string&>();
    const size_t end = path.find('/', 1);
    return path.size() > 1 && path[0] == '/' && end != std::string::npos ? path.substr(1, end - 1) : std::string();
}

} // namespace

NRServerProgram NRServerProgram::bundled()
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    NRServerProgram program;
    program.script = bundle.pathForResource("run", "py", "python").value_or(bundle.resourcePath() / "python" / "run.py");
    program.resourcePath = bundle.resourcePath();
    program.temporaryDirectory = g_get_tmp_dir();
    return program;
}

std::shared_ptr<NRServerController> NRServerController::sharedInstance()
{
    static const std::shared_ptr<NRServerAlert> alert = std::make_shared<NRServerAlert>();
    static const std::shared_ptr<NRServerController> instance = [] {
        auto made = std::make_shared<NRServerController>();
        made->setAlertPresenter(alert);
        return made;
    }();
    return instance;
}

NRServerController::NRServerController(NRServerProgram program, NRServerTimings timings)
    : m_program(std::move(program))
    , m_timings(timings)
    , m_pageKey(randomKey())
{
}

// Never waits: this may run while the process exits, when the main loop must not run again. The
// server also ends by itself once this process is gone.
NRServerController::~NRServerController()
{
    if (m_readyTimer)
        m_readyTimer->invalidate();
    if (m_killTimer)
        m_killTimer->invalidate();
    if (m_restartTimer)
        m_restartTimer->invalidate();
    if (m_serverTaskManager)
        m_serverTaskManager->terminate();
}

void NRServerController::start()
{
    foundation::launchMark("server start");
    VD_ASSERT_MAIN_THREAD();
    if (m_state == State::Starting || m_state == State::Ready)
        return; // one child at a time: a second start while the first is starting launches none
    if (m_restartTimer)
        m_restartTimer->invalidate();
    m_restartTimer.reset();
    m_restartPending = false;
    m_stopping = false;
    m_alertShown = false;
    const std::string interpreter = m_program.interpreter.empty() ? interpreterOnPath() : m_program.interpreter;
    if (interpreter.empty()) {
        m_state = State::Ended;
        log("The preview server cannot start: python3 was not found");
        failPendingMounts(kNotRunning);
        presentAlert("The preview server could not start",
                     "It needs python3, which was not found. The preview and mirroring are not available.");
        return;
    }

    m_serverTaskManager = std::make_unique<app::CSTaskManager>();
    app::CSTask& task = m_serverTaskManager->task;
    task.launchPath = interpreter;
    // The server needs the standard library alone. Without -S the interpreter imports `site`, which
    // runs whatever the Python installation's .pth files hook into every start: hundreds of
    // milliseconds of imports on a busy machine while the first preview waits for the server, and
    // a broken hook would keep the server from starting.
    task.arguments = { "-S", m_program.script.string() };
    // The server needs these six variables and nothing of this process's environment.
    task.environment = std::map<std::string, std::string> {
        { "PYTHONUNBUFFERED", "1" },
        { "DESKTOPAPP", "1" },
        { "PYTHONDONTWRITEBYTECODE", "1" },
        { "BUNDLE_RESOURCE_PATH", m_program.resourcePath.string() },
        { "TEMPDIR", m_program.temporaryDirectory.string() },
        { "PARENT_PROCESS", std::to_string(::getpid()) },
        { "PREVIEW_KEY", m_pageKey },
    };
    // A server started in place of one that died listens where that one did, so that mirroring
    // pages find it again.
    if (m_restartPort)
        (*task.environment)["PREVIEW_PORT"] = std::to_string(*m_restartPort);
    // The runner belongs to this controller and reports only while it exists.
    m_serverTaskManager->taskManagerDidReceiveObject = [this](const Json& object) { serverDidReceiveObject(object); };
    m_serverTaskManager->taskManagerDidEnd = [this](int status) { serverDidEnd(status); };
    // The request log's lines join the launch trace, so that a trace shows what the pages fetched
    // and when.
    m_serverTaskManager->taskManagerDidReceiveOutput = [](const std::string& line, bool) {
        foundation::launchMark(("server: " + line.substr(0, line.find_last_not_of('\n') + 1)).c_str());
    };
    m_state = State::Starting;
    m_url.reset();

    foundation::LifetimeHandle alive = m_lifetime.handle();
    m_readyTimer = dispatch::Timer::scheduled(m_timings.readyTimeout, false, [this, alive](dispatch::Timer&) {
        if (!alive.expired())
            readyTimeoutPassed();
    });
    m_serverTaskManager->run();
}

void NRServerController::serverDidReceiveObject(const Json& object)
{
    const Json* signal = foundation::member(object, "signal");
    const Json* url = foundation::member(object, "url");
    if (m_state != State::Starting || m_stopping || !signal || *signal != "ready" || !url || !url->is_string())
        return; // any other object is the server's own business
    serverDidStart(url->get<std::string>());
}

void NRServerController::serverDidStart(const std::string& url)
{
    foundation::launchMark("server ready");
    m_state = State::Ready;
    m_url = url;
    m_replacing = false;
    if (m_readyTimer)
        m_readyTimer->invalidate();
    m_readyTimer.reset();
    // Sent in the order asked; each is sent at once now that the server is ready.
    auto pending = std::exchange(m_pendingMounts, {});
    for (auto& [folder, handler] : pending)
        mount(folder, std::move(handler));
    foundation::NotificationCenter::defaultCenter().post(NRServerDidStartNotification, nullptr);
    if (std::optional<int> port = portOf(url); port && (!m_bonjourService || m_bonjourService->port() != *port)) {
        m_bonjourService = std::make_unique<BonjourService>(BonjourService::computerName(), *port);
        m_bonjourService->publish();
    }
}

void NRServerController::serverDidEnd(int status)
{
    const bool wasReady = m_state == State::Ready;
    const bool expected = m_stopping;
    const bool replacement = std::exchange(m_replacing, false);
    const std::optional<int> port = m_url ? portOf(*m_url) : std::nullopt;
    m_state = State::Ended;
    m_url.reset();
    if (m_readyTimer)
        m_readyTimer->invalidate();
    m_readyTimer.reset();
    if (m_killTimer)
        m_killTimer->invalidate();
    m_killTimer.reset();
    log("The preview server ended with status " + std::to_string(status));
    const bool died = !expected && (wasReady || replacement);
    // A server that died is replaced: what waited for this one waits for the next.
    if (!died)
        failPendingMounts(kNotRunning);
    if (!wasReady && !expected && !died)
        presentAlert("The preview server stopped before it was ready",
                     "It ended with status " + std::to_string(status) + ". The preview and mirroring are not available. " + logWindowHint());
    foundation::NotificationCenter::defaultCenter().post(NRServerDidEndNotification, nullptr, Json { { "terminationStatus", status } });
    // Last, and from the main queue: a completion may start the server again or let it go.
    for (auto& completion : std::exchange(m_stopCompletions, {}))
        dispatch::mainQueue().async(std::move(completion));
    if (died)
        serverDidDie(status, port);
}

void NRServerController::serverDidDie(int status, std::optional<int> port)
{
    const auto now = std::chrono::steady_clock::now();
    const std::string ended = "It ended with status " + std::to_string(status);
    const bool soon = m_lastRestart && now - *m_lastRestart < m_timings.restartInterval;
    m_quickDeaths = soon ? m_quickDeaths + 1 : 0;
    if (port)
        m_restartPort = port;
    // Mounted again under their old addresses, in a stable order; the handlers reload the previews.
    for (const auto& known : m_mounted) {
        const fs::path& folder = known.first;
        const bool waiting = std::any_of(m_pendingMounts.begin(), m_pendingMounts.end(), [&](const auto& pending) { return pending.first == folder; });
        if (!waiting)
            m_pendingMounts.emplace_back(folder, known.second.handler);
    }
    m_restartPending = true;
    foundation::LifetimeHandle alive = m_lifetime.handle();
    if (m_quickDeaths == 0) {
        log("The preview server ended unexpectedly; a new one is started");
        // From the main queue, as this runs inside the report of the runner that the start
        // replaces; and queued before the alert, whose modal loop holds back what is queued after it.
        dispatch::mainQueue().async([this, alive] {
            if (!alive.expired() && m_restartPending)
                startReplacement();
        });
        presentAlert("The preview server stopped",
                     ended + ". A new server has been started, and the previews and mirrors load again once it is ready. " + logWindowHint());
        return;
    }
    // A timer, not the main queue: it fires while an alert is up.
    const dispatch::Seconds delay = restartDelay();
    log("The preview server ended again soon after it was started; a new one is started in " + secondsText(delay) + " seconds");
    m_restartTimer = dispatch::Timer::scheduled(delay, false, [this, alive](dispatch::Timer&) {
        if (alive.expired())
            return;
        m_restartTimer.reset();
        if (m_restartPending)
            startReplacement();
    });
    if (m_quickDeaths == 1)
        presentAlert("The preview server stopped again",
                     ended + ", soon after it had been started again. A new server is started in " + secondsText(delay)
                         + " seconds; each time one stops this soon, the next waits twice as long, up to "
                         + secondsText(m_timings.longestRestartDelay) + " seconds. Until one stays up, the preview and mirroring are not available. "
                         + logWindowHint());
}

void NRServerController::startReplacement()
{
    if (m_state != State::Ended || m_stopping)
        return;
    m_lastRestart = std::chrono::steady_clock::now();
    start();
    m_replacing = m_state == State::Starting;
}

dispatch::Seconds NRServerController::restartDelay() const
{
    dispatch::Seconds delay = m_timings.firstRestartDelay;
    for (int death = 1; death < m_quickDeaths && delay < m_timings.longestRestartDelay; ++death)
        delay *= 2;
    return std::min(delay, m_timings.longestRestartDelay);
}

void NRServerController::rememberMount(const fs::path& folder, const ReplyHandler& handler, const Json& reply)
{
    const std::string token = tokenOf(reply);
    if (!token.empty())
        m_mounted[folder] = Mounted { token, handler };
}

void NRServerController::readyTimeoutPassed()
{
    m_readyTimer.reset();
    if (m_state != State::Starting || m_stopping)
        return;
    log("The preview server gave no ready signal within " + secondsText(m_timings.readyTimeout) + " seconds");
    // The server may still become ready: queued mounts keep waiting for it or for its end.
    presentAlert("The preview server did not start",
                 "It gave no sign of being ready within " + secondsText(m_timings.readyTimeout)
                     + " seconds, so the preview and mirroring are not available. " + logWindowHint());
}

void NRServerController::stop(std::function<void()> completion)
{
    VD_ASSERT_MAIN_THREAD();
    // What went wrong before the stop is no longer worth an alert.
    if (auto presenter = m_alertPresenter.lock())
        presenter->withdrawAlerts();
    // A new server due after a death is not started any more; the mounts that waited for it fail.
    if (m_restartTimer)
        m_restartTimer->invalidate();
    m_restartTimer.reset();
    if (std::exchange(m_restartPending, false))
        failPendingMounts(kNotRunning);
    if (!m_serverTaskManager || m_serverTaskManager->hasEnded()) {
        if (completion)
            dispatch::mainQueue().async(std::move(completion));
        return;
    }
    if (completion)
        m_stopCompletions.push_back(std::move(completion));
    if (m_stopping)
        return; // the first stop already asked and set the grace
    m_stopping = true;
    if (m_state == State::Ready)
        m_state = State::Starting; // no longer running; the end report makes it Ended
    m_url.reset();
    m_serverTaskManager->terminate();
    foundation::LifetimeHandle alive = m_lifetime.handle();
    m_killTimer = dispatch::Timer::scheduled(m_timings.terminationGrace, false, [this, alive](dispatch::Timer&) {
        if (!alive.expired())
            terminationGracePassed();
    });
}

void NRServerController::terminationGracePassed()
{
    m_killTimer.reset();
    if (!m_serverTaskManager || m_serverTaskManager->hasEnded())
        return;
    log("The preview server did not end within " + secondsText(m_timings.terminationGrace) + " seconds of being asked to; killing it");
    // A killed process always ends, and its end report finishes the stop.
    m_serverTaskManager->kill();
}

std::optional<int> NRServerController::processIdentifier() const
{
    return m_serverTaskManager ? m_serverTaskManager->processIdentifier() : std::nullopt;
}

void NRServerController::mount(const fs::path& folder, ReplyHandler handler)
{
    VD_ASSERT_MAIN_THREAD();
    if (!handler)
        return; // nobody would hear the answer
    switch (m_state) {
    case State::NotStarted:
    case State::Starting:
        if (!m_stopping) {
            m_pendingMounts.emplace_back(folder, std::move(handler));
            return;
        }
        [[fallthrough]];
    case State::Ended:
        if (m_restartPending && !m_stopping) {
            m_pendingMounts.emplace_back(folder, std::move(handler)); // a new server is due
            return;
        }
        dispatch::mainQueue().async([handler = std::move(handler)] { handler(Json(), std::string(kNotRunning)); });
        return;
    case State::Ready: {
        Json payload { { "path", folder.string() } };
        // The address the folder had on a server that died: mirrors of it find it again.
        if (auto known = m_mounted.find(folder); known != m_mounted.end())
            payload["token"] = known->second.token;
        foundation::LifetimeHandle alive = m_lifetime.handle();
        // A folder forgotten while its answer is on the way is not remembered by the answer.
        const uint64_t request = ++m_lastMountRequest;
        m_mountRequests[folder] = request;
        runEndpoint("mount", payload, [this, alive, folder, request, handler = std::move(handler)](const Json& reply, const std::optional<std::string>& error) {
            if (!alive.expired()) {
                auto asked = m_mountRequests.find(folder);
                const bool current = asked != m_mountRequests.end() && asked->second == request;
                if (current)
                    m_mountRequests.erase(asked);
                if (current && !error)
                    rememberMount(folder, handler, reply);
            }
            handler(reply, error);
        });
        return;
    }
    }
}

void NRServerController::forgetMount(const fs::path& folder)
{
    VD_ASSERT_MAIN_THREAD();
    m_mounted.erase(folder);
    m_mountRequests.erase(folder);
    std::erase_if(m_pendingMounts, [&](const auto& pending) { return pending.first == folder; });
}

void NRServerController::eval(const std::string& script, ReplyHandler handler)
{
    runEndpoint("eval", Json { { "script", script } }, std::move(handler));
}

void NRServerController::runEndpoint(const std::string& endpoint, const Json& payload, ReplyHandler handler)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_state != State::Ready || !m_url) {
        if (handler)
            dispatch::mainQueue().async([handler = std::move(handler)] { handler(Json(), std::string(kNotRunning)); });
        return;
    }
    // With the launch's key: the server keeps room for the application's own calls.
    const foundation::HttpClient::Headers headers { { "Cookie", std::string(kKeyCookie) + "=" + m_pageKey } };
    foundation::HttpClient::postJson(*m_url + "/_server/api/" + endpoint, payload, headers, m_timings.requestTimeout,
                                     [handler = std::move(handler)](foundation::HttpResponse response) {
                                         if (!handler)
                                             return;
                                         auto [reply, error] = decodeReply(response);
                                         handler(reply, error);
                                     });
}

void NRServerController::failPendingMounts(const std::string& error)
{
    auto pending = std::exchange(m_pendingMounts, {});
    for (auto& [folder, handler] : pending)
        dispatch::mainQueue().async([handler = std::move(handler), error] { handler(Json(), error); });
}

void NRServerController::presentAlert(const std::string& messageText, const std::string& informativeText)
{
    if (m_alertShown)
        return; // one alert per start is enough
    m_alertShown = true;
    if (auto presenter = m_alertPresenter.lock())
        presenter->presentServerAlert(messageText, informativeText);
}

// Written to the log and, as one more output line, to the Server Log window, which shows every
// child's output.
void NRServerController::log(const std::string& line)
{
    engine::LogMessage("server", 1, "%s", line.c_str());
    foundation::NotificationCenter::defaultCenter().post(app::CSTaskManagerDidReceiveOutput, this, Json { { "output", line + "\n" } });
}

} // namespace preview
