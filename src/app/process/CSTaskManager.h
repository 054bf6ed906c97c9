#pragma once
// Runs one program as a child process and turns what it writes into lines of text and JSON
// objects. Every helper program (module builder, upload, preview server, export scripts) speaks
// this protocol: one message per line on standard output or standard error; a line that starts
// with "{" and parses as JSON is an object, any other line is plain output.
//
// Everything is delivered on the main context that was the thread's default when `run` was called
// (the main loop's, unless the caller pushed a private one to wait for this child alone): each
// complete line exactly once, lines of one stream in the order written (a line cut by a read
// boundary is joined again, so a character split between two reads arrives whole), and the end
// report last, after the output the child wrote before it exited. A program that cannot be started still ends, with `kLaunchFailureStatus`.

#include "app/process/ChildOutputRecord.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Notifications posted on the default centre with the manager as object.
inline constexpr const char* CSTaskManagerDidReceiveOutput = "CSTaskManagerDidReceiveOutput"; // {"output": line}
inline constexpr const char* CSTaskManagerDidReceiveObject = "CSTaskManagerDidReceiveObject"; // the object itself
inline constexpr const char* CSTaskManagerDidReceiveEnd = "didReceiveEnd"; // {"terminationStatus": status}

// The path of the python3 interpreter found on the program path, or "" when there is none: the
// helper programs are Python scripts run under it.
std::string pythonInterpreterPath();

// What to run. Set before `run`.
struct CSTask {
    std::string launchPath;
    std::vector<std::string> arguments;
    // The child's whole environment; none inherits this process's environment.
    std::optional<std::map<std::string, std::string>> environment;
    // The child's working folder; empty keeps this process's.
    std::string currentDirectoryPath;
    // Starts the child as the leader of a process group of its own, so that `terminate`, `kill`
    // and `stop` reach every process it started (a compiler it runs, say) and not the child alone.
    // A member that outlives the child is still signalled: `stop` kills what is left of the group
    // after the grace, and `waitForStoppingChildren` waits for the whole group.
    bool ownProcessGroup = false;
};

class CSTaskManager;

// Optional receiver of the same reports as the blocks; every operation has an empty default.
class CSTaskManagerDelegate {
public:
    virtual ~CSTaskManagerDelegate() = default;
    virtual void taskManagerDidReceiveOutput(CSTaskManager&, const std::string& line, bool isError) {}
    virtual void taskManagerDidReceiveObject(CSTaskManager&, const foundation::Json& object) {}
    virtual void taskManagerDidEndWithStatus(CSTaskManager&, int status) {}
};

class CSTaskManager {
public:
    // The status reported when the program could not be started (as a shell reports it).
    static constexpr int kLaunchFailureStatus = 127;

    CSTaskManager();
    // Stops listening and closes the child's standard input (after what was sent); the child keeps running
    // (clients that must stop it call `terminate` first) and is reaped when it ends.
    ~CSTaskManager();

    CSTaskManager(const CSTaskManager&) = delete;
    CSTaskManager& operator=(const CSTaskManager&) = delete;

    CSTask task;
    bool debug = false;
    std::weak_ptr<CSTaskManagerDelegate> delegate;

    // A plain line with its trailing "\n", and whether it came from standard error.
    std::function<void(const std::string& line, bool isError)> taskManagerDidReceiveOutput;
    std::function<void(const foundation::Json& object)> taskManagerDidReceiveObject;
    std::function<void(int status)> taskManagerDidEnd;

    // Starts the child. Called once, on the main thread; its lines, objects and end arrive on the
    // thread-default main context of that moment.
    void run();

    // Writes to the child's standard input as given (no newline is added); what the pipe cannot
    // take at once is written as the child reads, without blocking the caller. Answers false when
    // the input is closed or the child no longer reads it.
    bool sendInput(std::string_view text);
    // Writes the compact JSON text of `object`.
    bool sendJsonInput(const foundation::Json& object);
    // Closes the child's standard input once everything sent has been written.
    void closeInput();

    // Asks the child (with `ownProcessGroup`, its whole group) to stop (SIGTERM); its end is
    // reported as usual.
    void terminate();
    // Stops the child (its group) at once (SIGKILL), for a child that ignores `terminate`.
    void kill();

    // The time a child asked to `stop` has to end before it is killed.
    static constexpr std::chrono::milliseconds kStopGrace { 2000 };
    // Asks the child (its group) to stop (SIGTERM) and kills it (SIGKILL) when it has not ended `grace` later,
    // even when this manager is released in between: for an owner that stops its child as it goes
    // or as the application quits. The grace runs on the main context the child was started on.
    void stop(std::chrono::milliseconds grace = kStopGrace);
    // Runs the calling thread's main context until every child asked to `stop` has ended, at most
    // `bound`; the children still there are then killed and given a moment to be reaped. Answers
    // whether all of them ended. For the application's quit, once the owners have stopped theirs.
    static bool waitForStoppingChildren(std::chrono::milliseconds bound);
    // The child's process id while it has not been reaped yet.
    std::optional<int> processIdentifier() const;

    bool isRunning() const;
    bool hasEnded() const { return m_endStatus.has_value(); }
    std::optional<int> terminationStatus() const { return m_endStatus; }
    // Why `run` could not start the program.
    const std::optional<std::string>& launchError() const { return m_launchError; }

    // The non-empty lines received so far from both streams, each followed by "\n" (object lines
    // included), in the order delivered, within a bound: the head up to the first object line,
    // a line saying how many lines were dropped, and the latest lines (ChildOutputRecord).
    const std::string& output() const { return m_output.text(); }
    // Every object, in the order delivered.
    const std::vector<foundation::Json>& objects() const { return m_objects; }

    std::chrono::steady_clock::time_point startTime() const { return m_startTime; }
    // Milliseconds since `run`.
    double elapsed() const;

    struct Process;

private:
    friend struct Process;
    void deliverLine(std::string_view piece, bool isError);
    void deliverEnd(int status);

    std::shared_ptr<Process> m_process;
    ChildOutputRecord m_output;
    std::vector<foundation::Json> m_objects;
    std::chrono::steady_clock::time_point m_startTime {};
    std::optional<int> m_endStatus;
    std::optional<std::string> m_launchError;
    // Lets a delayed report find out whether this manager still exists.
    foundation::Lifetime m_lifetime;
};

} // namespace app
