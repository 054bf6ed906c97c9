#include "app/process/CSTaskManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/ChildEnvironment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "app/process/ChildOutputLines.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* kTaskManagerLogDomain = "CSTaskManager";

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Writes what the pipe takes now, without letting a reader that went away kill this process
// with SIGPIPE: the signal is blocked on this thread for the write and a pending one is taken
// back. Answers the bytes written, or -1 when the reader is gone.
ssize_t writeSome(int fd, std::string_view bytes)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t total = 0;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            if (errno != EAGAIN)
                total = -1;
            break;
        }
        total += written;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (total < 0 && errno == EPIPE) {
        timespec noWait {};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return total;
}

// Watches `fd` on `context`; the source is destroyed with `stopSource`.
GSource* watchFd(GMainContext* context, int fd, GIOCondition condition, GUnixFDSourceFunc handler, gpointer data)
{
    GSource* source = g_unix_fd_source_new(fd, condition);
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(handler)), data, nullptr);
    g_source_attach(source, context);
    return source;
}

void stopSource(GSource*& source)
{
    if (!source)
        return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

int statusFromWait(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return waitStatus;
}

} // namespace

// The running child and its pipes. It outlives its manager while the child runs, so that the
// child is reaped and its pipes are read to the end even when nobody listens any more.
struct CSTaskManager::Process : std::enable_shared_from_this<Process> {
    struct Stream {
        int fd = -1;
        bool isError = false;
        gpointer tag = nullptr; // the stream's place among the output source's descriptors
        std::string pending; // bytes after the last line feed
    };
    // One source reads both streams and hands out the end, so that GLib's rule that a source never
    // runs inside its own dispatch keeps the order: when a handler runs the main loop (a modal
    // window does), nothing of this child is handed out until that handler has returned.
    struct OutputSource {
        GSource base;
        Process* process;
    };

    CSTaskManager* owner = nullptr;
    // The main context the child is watched on: the thread's default one when `run` was called
    // (usually the main loop's; a caller that waits for the child alone pushes a private one).
    GMainContext* context = nullptr;
    GPid pid = 0;
    int inputFd = -1;
    // Input the child has not taken yet: written as its pipe has room, never blocking the loop.
    std::string pendingInput;
    GSource* inputWatch = nullptr;
    bool closeInputWhenWritten = false;
    Stream out { -1, false, nullptr, {} };
    Stream err { -1, true, nullptr, {} };
    GSource* output = nullptr;
    bool exited = false;
    std::optional<int> exitWaitStatus;
    // The child leads a process group of its own (`CSTask::ownProcessGroup`), whose id is `pid`.
    bool leadsGroup = false;
    // The group was found empty after the child's end: its id may name another group from then
    // on, so it is never signalled again.
    bool groupGone = false;

    ~Process()
    {
        stopWatching(out);
        stopWatching(err);
        if (output) {
            g_source_destroy(output);
            g_source_unref(output);
        }
        closeInput();
        if (pid)
            g_spawn_close_pid(pid);
        if (context)
            g_main_context_unref(context);
    }

    // Whether anything of the child may still run: the child itself or, when it leads a group,
    // a process left in that group (one that has ended counts until its new parent has reaped it,
    // which the system's first process does at once).
    bool mayStillRun()
    {
        if (!exited)
            return true;
        if (!leadsGroup || groupGone)
            return false;
        if (::kill(-pid, 0) == 0 || errno == EPERM)
            return true;
        groupGone = true;
        return false;
    }

    // Sends `number` to the child, or to its whole group.
    void signal(int number)
    {
        if (!mayStillRun())
            return;
        if (!leadsGroup || (::kill(-pid, number) != 0 && errno == ESRCH && !exited)) {
            // No group of that id: the child has left it (it may start a group of its own), and
            // is signalled alone.
            ::kill(pid, number);
        }
    }

    void closeInput()
    {
        stopSource(inputWatch);
        pendingInput.clear();
        closeFd(inputFd);
    }

    bool queueInput(std::string_view bytes)
    {
        if (inputFd < 0 || closeInputWhenWritten)
            return false;
        pendingInput.append(bytes);
        return flushInput();
    }

    // Answers false when the child no longer reads its input.
    bool flushInput()
    {
        ssize_t written = writeSome(inputFd, pendingInput);
        if (written < 0) {
            closeInput();
            return false;
        }
        pendingInput.erase(0, static_cast<size_t>(written));
        if (pendingInput.empty()) {
            stopSource(inputWatch);
            if (closeInputWhenWritten)
                closeInput();
        } else if (!inputWatch) {
            inputWatch = watchFd(context, inputFd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP), &Process::onWritable, this);
        }
        return true;
    }

    static gboolean onWritable(gint, GIOCondition, gpointer data)
    {
        auto* self = static_cast<Process*>(data);
        std::shared_ptr<Process> keepAlive = self->shared_from_this();
        stopSource(self->inputWatch); // flushInput adds the watch again when more remains
        self->flushInput();
        return G_SOURCE_REMOVE;
    }

    void closeInputAfterPending()
    {
        closeInputWhenWritten = true;
        if (pendingInput.empty())
            closeInput();
    }

    void stopWatching(Stream& stream)
    {
        if (stream.tag && !g_source_is_destroyed(output))
            g_source_remove_unix_fd(output, stream.tag);
        stream.tag = nullptr;
        closeFd(stream.fd);
    }

    // Reads what is available now: everything with `toEnd`, else one buffer, so that a child that
    // writes faster than its lines are handed out never keeps the main loop from other work.
    // Answers false at the end of the stream.
    bool readAvailable(Stream& stream, bool toEnd)
    {
        char buffer[65536];
        for (;;) {
            ssize_t count = ::read(stream.fd, buffer, sizeof buffer);
            if (count > 0) {
                if (!feed(stream, std::string_view(buffer, static_cast<size_t>(count))) || !toEnd)
                    return true;
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EAGAIN)
                return true;
            return false; // end of stream or a read error
        }
    }

    // Hands every complete line to the owner. Answers false when the owner went away meanwhile.
    bool feed(Stream& stream, std::string_view bytes)
    {
        std::shared_ptr<Process> keepAlive = shared_from_this();
        return feedChildOutputLines(stream.pending, bytes, [this, &stream](std::string_view line) {
            if (owner)
                owner->deliverLine(line, stream.isError);
            return owner != nullptr;
        });
    }

    void flushPending(Stream& stream)
    {
        std::string rest = std::exchange(stream.pending, {});
        if (owner && !rest.empty())
            owner->deliverLine(rest, stream.isError);
    }

    static gboolean dispatchOutput(GSource* source, GSourceFunc, gpointer)
    {
        Process* self = reinterpret_cast<OutputSource*>(source)->process;
        std::shared_ptr<Process> keepAlive = self->shared_from_this();
        g_source_set_ready_time(source, -1);
        for (Stream* stream : { &self->out, &self->err }) {
            if (!stream->tag || !g_source_query_unix_fd(source, stream->tag))
                continue;
            if (!self->readAvailable(*stream, false)) {
                // End of this stream: a last line without a line feed is still a line.
                self->flushPending(*stream);
                self->stopWatching(*stream);
            }
        }
        if (self->exitWaitStatus)
            self->finish();
        return self->exitWaitStatus ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    // The child has exited: everything it wrote is in the pipes now. The output source takes it
    // from here, after any line it is handing out at this moment.
    void childExited(int waitStatus)
    {
        exited = true;
        exitWaitStatus = waitStatus;
        g_source_set_ready_time(output, 0);
    }

    // Standard output is read to its end first, then standard error, then the end is reported.
    void finish()
    {
        for (Stream* stream : { &out, &err }) {
            if (stream->fd >= 0)
                readAvailable(*stream, true);
            flushPending(*stream);
            stopWatching(*stream);
        }
        closeInput();
        if (owner)
            owner->deliverEnd(statusFromWait(*exitWaitStatus));
    }

    void watchOutput()
    {
        static GSourceFuncs funcs { nullptr, nullptr, &Process::dispatchOutput, nullptr, nullptr, nullptr };
        output = g_source_new(&funcs, sizeof(OutputSource));
        reinterpret_cast<OutputSource*>(output)->process = this;
        for (Stream* stream : { &out, &err }) {
            g_unix_set_fd_nonblocking(stream->fd, TRUE, nullptr);
            stream->tag = g_source_add_unix_fd(output, stream->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
        }
        g_source_attach(output, context);
    }
};

CSTaskManager::CSTaskManager() = default;

CSTaskManager::~CSTaskManager()
{
    if (m_process) {
        m_process->owner = nullptr;
        m_process->closeInputAfterPending();
    }
}

void CSTaskManager::run()
{
    VD_ASSERT_MAIN_THREAD();
    if (m_process || m_launchError)
        return; // a manager runs one child only
    m_startTime = std::chrono::steady_clock::now();

    std::vector<std::string> argumentStrings { task.launchPath };
    argumentStrings.insert(argumentStrings.end(), task.arguments.begin(), task.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The given environment, or this process's without what it holds for its web processes only.
    std::vector<std::string> environmentStrings;
    if (task.environment) {
        for (const auto& [name, value] : *task.environment)
            environmentStrings.push_back(name + "=" + value);
    } else {
        environmentStrings = foundation::environmentForChildren();
    }
    std::vector<char*> envp;
    for (std::string& entry : environmentStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    auto process = std::make_shared<Process>();
    process->owner = this;
    process->context = g_main_context_ref_thread_default();
    int flags = G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CLOEXEC_PIPES;
    if (task.launchPath.find('/') == std::string::npos)
        flags |= G_SPAWN_SEARCH_PATH;
    // Runs in the child before the program starts; the spawn returns once the program has started,
    // so the group exists before anything can signal it.
    GSpawnChildSetupFunc setUpChild = nullptr;
    if (task.ownProcessGroup)
        setUpChild = [](gpointer) { ::setpgid(0, 0); };
    GError* error = nullptr;
    bool launched = !task.launchPath.empty()
        && g_spawn_async_with_pipes(task.currentDirectoryPath.empty() ? nullptr : task.currentDirectoryPath.c_str(), argv.data(),
                                    envp.data(), static_cast<GSpawnFlags>(flags), setUpChild, nullptr,
                                    &process->pid, &process->inputFd, &process->out.fd, &process->err.fd, &error);
    if (!launched) {
        m_launchError = error ? error->message : "no program given";
        g_clear_error(&error);
        process->owner = nullptr;
        foundation::logMessage(kTaskManagerLogDomain, foundation::LogLevelWarning, "CSTaskManager: launch exception: %s", m_launchError->c_str());
        // Reported later, like every end, so that a caller may still be setting itself up; on the
        // context the child would have been watched on.
        struct LaunchFailure {
            CSTaskManager* manager;
            foundation::LifetimeHandle alive;
        };
        GSource* report = g_idle_source_new();
        g_source_set_priority(report, G_PRIORITY_DEFAULT);
        g_source_set_callback(report, [](gpointer data) -> gboolean {
            auto* failure = static_cast<LaunchFailure*>(data);
            if (!failure->alive.expired())
                failure->manager->deliverEnd(kLaunchFailureStatus);
            return G_SOURCE_REMOVE;
        }, new LaunchFailure { this, m_lifetime.handle() }, [](gpointer data) { delete static_cast<LaunchFailure*>(data); });
        g_source_attach(report, process->context);
        g_source_unref(report);
        return;
    }

    m_process = process;
    process->leadsGroup = task.ownProcessGroup;
    g_unix_set_fd_nonblocking(process->inputFd, TRUE, nullptr);
    process->watchOutput();
    // The watch holds the process (not the manager) until the child has exited.
    GSource* exitWatch = g_child_watch_source_new(process->pid);
    g_source_set_callback(exitWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](GPid, gint waitStatus, gpointer data) {
                              (*static_cast<std::shared_ptr<Process>*>(data))->childExited(waitStatus);
                          })),
                          new std::shared_ptr<Process>(process), [](gpointer data) { delete static_cast<std::shared_ptr<Process>*>(data); });
    g_source_attach(exitWatch, process->context);
    g_source_unref(exitWatch);
}

bool CSTaskManager::sendInput(std::string_view text)
{
    return m_process && m_process->queueInput(text);
}

bool CSTaskManager::sendJsonInput(const foundation::Json& object)
{
    std::string text;
    try {
        text = object.dump();
    } catch (const std::exception& error) {
        foundation::logMessage(kTaskManagerLogDomain, foundation::LogLevelWarning, "%s", error.what());
        return false;
    }
    return sendInput(text);
}

void CSTaskManager::closeInput()
{
    if (m_process)
        m_process->closeInputAfterPending();
}

void CSTaskManager::terminate()
{
    if (m_process)
        m_process->signal(SIGTERM);
}

void CSTaskManager::kill()
{
    if (m_process)
        m_process->signal(SIGKILL);
}

namespace {
// The children asked to `stop` that may not have ended yet (main thread only). Held here, so that
// the rest of a child's group is still waited for once the child and its manager have gone.
std::vector<std::shared_ptr<CSTaskManager::Process>>& stoppingChildren()
{
    static std::vector<std::shared_ptr<CSTaskManager::Process>> children;
    return children;
}
} // namespace

void CSTaskManager::stop(std::chrono::milliseconds grace)
{
    if (!m_process || !m_process->mayStillRun())
        return;
    m_process->signal(SIGTERM);
    auto& stopping = stoppingChildren();
    std::erase_if(stopping, [](const std::shared_ptr<Process>& child) { return !child->mayStillRun(); });
    stopping.push_back(m_process);
    // The timer holds the process, not this manager, so that the kill comes whoever has gone.
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<int64_t>(0, grace.count())));
    g_source_set_callback(timer, [](gpointer data) -> gboolean {
        const std::shared_ptr<Process>& process = *static_cast<std::shared_ptr<Process>*>(data);
        if (process->mayStillRun()) {
            foundation::logMessage(kTaskManagerLogDomain, foundation::LogLevelWarning, "Child %d did not end when asked to; killing it",
                                   static_cast<int>(process->pid));
            process->signal(SIGKILL);
        }
        return G_SOURCE_REMOVE;
    }, new std::shared_ptr<Process>(m_process), [](gpointer data) { delete static_cast<std::shared_ptr<Process>*>(data); });
    g_source_attach(timer, m_process->context);
    g_source_unref(timer);
}

bool CSTaskManager::waitForStoppingChildren(std::chrono::milliseconds bound)
{
    auto& stopping = stoppingChildren();
    const auto allEnded = [&stopping] {
        std::erase_if(stopping, [](const std::shared_ptr<Process>& child) { return !child->mayStillRun(); });
        return stopping.empty();
    };
    if (allEnded() || dispatch::runMainLoopUntil(allEnded, std::chrono::duration_cast<dispatch::Seconds>(bound)))
        return true;
    for (const auto& child : stopping)
        child->signal(SIGKILL);
    dispatch::runMainLoopUntil(allEnded, dispatch::Seconds(1));
    return false;
}

std::optional<int> CSTaskManager::processIdentifier() const
{
    if (m_process && !m_process->exited)
        return m_process->pid;
    return std::nullopt;
}

bool CSTaskManager::isRunning() const { return m_process && !m_process->exited; }

double CSTaskManager::elapsed() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_startTime).count();
}

// The handlers may release this manager: they are copied first, and after them `this` is only
// used as the notification's object, never read.
void CSTaskManager::deliverLine(std::string_view piece, bool isError)
{
    VD_ASSERT(!m_endStatus, "the end is reported after the last line");
    if (piece.empty())
        return;
    std::optional<ChildOutputLine> read = readChildOutputLine(piece);
    if (!read)
        return; // not text: dropped, as the protocol only carries UTF-8
    std::string line = read->text + "\n";
    if (debug)
        foundation::logMessage(kTaskManagerLogDomain, foundation::LogLevelMessage, "OUTPUT >>> %s", line.c_str());
    m_output.append(line, read->object.has_value());
    const void* sender = this;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::shared_ptr<CSTaskManagerDelegate> receiver = delegate.lock();

    if (const std::optional<foundation::Json>& object = read->object) {
        m_objects.push_back(*object);
        auto handler = taskManagerDidReceiveObject;
        if (receiver)
            receiver->taskManagerDidReceiveObject(*this, *object);
        if (handler)
            handler(*object);
        center.post(CSTaskManagerDidReceiveObject, sender, *object);
        return;
    }
    auto handler = taskManagerDidReceiveOutput;
    if (receiver)
        receiver->taskManagerDidReceiveOutput(*this, line, isError);
    if (handler)
        handler(line, isError);
    center.post(CSTaskManagerDidReceiveOutput, sender, foundation::Json { { "output", line } });
}

void CSTaskManager::deliverEnd(int status)
{
    if (m_endStatus)
        return;
    m_endStatus = status;
    if (debug)
        foundation::logMessage(kTaskManagerLogDomain, foundation::LogLevelMessage, "CSTaskManager: didEnd after %f", elapsed());
    const void* sender = this;
    auto handler = taskManagerDidEnd;
    if (auto receiver = delegate.lock())
        receiver->taskManagerDidEndWithStatus(*this, status);
    if (handler)
        handler(status);
    foundation::NotificationCenter::defaultCenter().post(CSTaskManagerDidReceiveEnd, sender, foundation::Json { { "terminationStatus", status } });
}

std::string pythonInterpreterPath()
{
    gchar* found = g_find_program_in_path("python3");
    std::string path = found ? found : "";
    g_free(found);
    return path;
}

} // namespace app
