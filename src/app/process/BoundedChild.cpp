/*
 * Spawns the child with its standard output on a pipe, collects that output until it ends or the
 * bound runs out, then reaps the child. One deadline covers both reading and waiting, so the
 * phases share the bound rather than each getting their own. The call blocks its thread
 * throughout, and output read before a timeout is still returned.
 */
#include "app/process/BoundedChild.h"

#include "platform/foundation/ChildEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// The caller's environment for its children with the additions in place of same-named entries.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& additions)
{
    std::vector<std::string> result;
    for (std::string& text : foundation::environmentForChildren()) {
        bool replaced = false;
        // The "=" is part of the match, so an addition named "PATH" replaces "PATH=/bin" but not
        // "PATHS=x".
        for (const auto& [name, value] : additions)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced)
            result.push_back(std::move(text));
    }
    for (const auto& [name, value] : additions)
        result.push_back(name + "=" + value);
    return result;
}

} // namespace

BoundedChildResult runBoundedChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                                   std::chrono::milliseconds bound)
{
    BoundedChildResult result;
    if (argv.empty())
        return result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipe's own descriptors close on exec; the duplicate on standard output does not, so it
    // is the only end the child keeps. Standard error is not redirected.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = mergedEnvironment(environment);
    std::vector<char*> envp;
    // These pointers refer to the strings in envText, which must stay unchanged until the spawn
    // has returned.
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or the read below would never see the end
    // of output.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        return result;
    }

    auto deadline = std::chrono::steady_clock::now() + bound;
    char buffer[4096];
    for (;;) {
        // Worked out afresh on each pass, so interruptions and small pieces of output do not
        // extend the bound: with 1000 ms allowed and 300 ms gone, poll waits at most 700.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        struct pollfd descriptor { pipeFds[0], POLLIN, 0 };
        int ready = poll(&descriptor, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // end of output: the child has closed its side
        result.output.append(buffer, size_t(count));
    }
    close(pipeFds[0]);
    if (result.timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    // Its output has ended; a child that still lingers gets the rest of the bound, then is killed.
    for (;;) {
        // After a kill the wait may block, as the child is sure to end; before that it only looks,
        // so that the deadline can still be checked.
        pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return result;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                kill(pid, SIGKILL);
                continue;
            }
            // Waits 5 ms between looks to avoid spinning.
            struct timespec pause { 0, 5'000'000 };
            nanosleep(&pause, nullptr);
        }
    }
    // A child killed at the deadline has no status, even if it managed to exit by itself just
    // before the signal.
    if (!result.timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

} // namespace app
