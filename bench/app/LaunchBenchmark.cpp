// Launch to first drawn window: the time from starting the application program until its project
// window is viewable on the X display, as a ratio to the same time for a bare GTK program with one
// drawing area, measured in the same run. Launches alternate between the two programs (the
// reference is warmed first) and between an untitled project and a project folder given on the
// command line. Reports "timesReference" (typical, the median) and "worstTimesReference".
//
// Needs an X display ($DISPLAY). Each launch gets data and configuration folders of its own, with
// data collection switched off.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether a viewable top-level window of `pid` exists.
bool hasViewableWindow(Display* display, pid_t pid)
{
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data && items == 1 && format == 32) {
            XWindowAttributes attributes;
            found = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)
                && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
        }
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

struct Sandbox {
    fs::path root;
    Sandbox()
    {
        char name[] = "/tmp/vorlen-launch-XXXXXX";
        root = mkdtemp(name);
        fs::create_directories(root / "config" / "Vorlen Davuve");
        std::ofstream(root / "config" / "Vorlen Davuve" / "UserDefaults.json") << R"({"NRDataCollectionDisabled": true})";
        fs::create_directories(root / "data");
        fs::create_directories(root / "demo.vorlen");
    }
    ~Sandbox()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Seconds from spawning `argv` until its window is viewable; the program is then ended.
std::optional<double> launchSeconds(Display* display, const std::vector<std::string>& argv, const Sandbox& sandbox)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (text.rfind("XDG_CONFIG_HOME=", 0) && text.rfind("XDG_DATA_HOME=", 0) && text.rfind("ASAN_OPTIONS=", 0))
            environment.push_back(text);
    }
    environment.push_back("XDG_CONFIG_HOME=" + (sandbox.root / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (sandbox.root / "data").string());
    environment.push_back("NO_AT_BRIDGE=1");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp, args;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& arg : argvCopy)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
    pid_t pid = -1;
    auto start = Clock::now();
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return std::nullopt;
    std::optional<double> seconds;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        if (hasViewableWindow(display, pid)) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return std::nullopt;
        usleep(1000);
    }
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    return seconds;
}

void LaunchToFirstDrawnWindow(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    Sandbox sandbox;
    const std::vector<std::string> reference { BARE_GTK_WINDOW };
    const std::vector<std::vector<std::string>> inputs { { VORLEN_APP }, { VORLEN_APP, (sandbox.root / "demo.vorlen").string() } };
    // Warm the reference and the program (libraries into the page cache, fonts, the compiler).
    launchSeconds(display, reference, sandbox);
    launchSeconds(display, inputs[0], sandbox);

    std::vector<double> ratios;
    size_t round = 0;
    for (auto _ : state) {
        auto referenceTime = launchSeconds(display, reference, sandbox);
        auto appTime = launchSeconds(display, inputs[round++ % inputs.size()], sandbox);
        if (!referenceTime || !appTime) {
            state.SkipWithError("a program did not show its window");
            break;
        }
        state.SetIterationTime(*appTime);
        ratios.push_back(*appTime / *referenceTime);
    }
    XCloseDisplay(display);
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["timesReference"] = ratios[ratios.size() / 2];
    state.counters["worstTimesReference"] = ratios.back();
}

BENCHMARK(LaunchToFirstDrawnWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
