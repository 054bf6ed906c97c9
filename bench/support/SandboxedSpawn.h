#pragma once
// Starts a program for a benchmark the way a user's session would, but with its settings and data
// in a folder of the benchmark's own: this process's environment with XDG_CONFIG_HOME and
// XDG_DATA_HOME under `root`, no accessibility bus, leak checks off, and `extra` ("NAME=value")
// added. The program gets a process group of its own (so that what it starts can be ended with it)
// and no input; its output goes to `output` when one is named (so that a launch that failed can
// say why), and nowhere otherwise.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// The process id, or -1 when the program could not be started.
inline pid_t spawnSandboxed(const std::vector<std::string>& argv, const std::filesystem::path& root, const std::vector<std::string>& extra = {},
                            const std::filesystem::path& output = {})
{
    std::vector<std::string> environment;
    environment.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (root / "data").string());
    environment.push_back("NO_AT_BRIDGE=1");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    environment.insert(environment.end(), extra.begin(), extra.end());
    const size_t ours = environment.size();
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool overridden = false;
        for (size_t i = 0; i < ours && !overridden; ++i)
            overridden = text.compare(0, environment[i].find('=') + 1, environment[i], 0, environment[i].find('=') + 1) == 0;
        if (!overridden)
            environment.push_back(text);
    }
    std::vector<char*> envp, args;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& argument : argvCopy)
        args.push_back(argument.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string outputPath = output.empty() ? std::string("/dev/null") : output.string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

} // namespace benchsupport
