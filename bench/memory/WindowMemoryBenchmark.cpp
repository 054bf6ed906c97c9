// Memory of project windows: the proportional set size (PSS, from /proc/<pid>/smaps_rollup) of the
// application and every process under it (its WebKit processes and the preview server) with 1, 3
// and 6 project windows open, each showing its live preview of a 200-line program. The figure is
// the cost of each window added after the first, the slope of a straight line fitted to the three
// totals (the steps 1 → 3 and 3 → 6 are printed too), set against the cost of each added window of a bare WebKitGTK program whose
// windows hold one web view each, measured the same way in the same run.
//
// A program counts as settled once all its windows are viewable (and, for the application, every
// project's preview page has been written), the windows have been at rest for the compiler
// engines' idle release (9 s), and its total PSS has stayed within 2 MiB for 3 s.
// Counters are in MiB: "perAddedWindowMiB" (the median of the rounds), "oneWindowMiB",
// "referencePerAddedViewMiB" and "timesReference" (the application's figure over the reference's);
// "rounds" says how many rounds count (a round where a launch did not settle in time is left out).
//
// Each round also prints where the application's PSS lies, by kind of process (the program, its web
// processes, WebKit's network process, the preview server).
//
// Needs an X display ($DISPLAY) without a window manager or with one; each launch gets data and
// configuration folders of its own, with data collection switched off, and an application id of
// its own so that it never hands its projects to another running instance.

#include "app/NRDocument.h"
#include "engine/V8Engine.h"
#include "../support/SandboxedSpawn.h"
#include "../support/VariedProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kKiBPerMiB = 1024.0;

// Windows of the programs come and go while the tree is read: a window gone between the listing
// and the question about it is no window of theirs, not an error that ends the benchmark.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The number of viewable windows of `pid` among the top-level windows and, under a window
// manager, their frames' children.
int viewableWindows(Display* display, Window window, Atom pidAtom, pid_t pid, int depth)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data && items == 1 && format == 32)
            ours = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        if (data)
            XFree(data);
        XWindowAttributes attributes;
        if (ours && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            ++found;
        else if (!ours && depth > 0)
            found += viewableWindows(display, children[i], pidAtom, pid, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Every process under `root` (the root included), from the parent links in /proc.
std::vector<pid_t> processTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree { root };
    for (size_t i = 0; i < tree.size(); ++i) {
        auto [begin, end] = children.equal_range(tree[i]);
        for (auto it = begin; it != end; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

// The value in KiB of `field` ("Pss:", "Rss:") in the process's smaps_rollup; 0 when it is gone.
long rollupKiB(pid_t pid, const std::string& field)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

// The kind of a process of the tree, from its command name: the program itself, its web
// processes, WebKit's network process, the preview server, or another helper.
std::string processKind(pid_t pid, pid_t root)
{
    if (pid == root)
        return "main";
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("WebKitWebProces", 0) == 0)
        return "web";
    if (name.rfind("WebKitNetworkPr", 0) == 0)
        return "network";
    if (name.rfind("python", 0) == 0)
        return "server";
    return "other";
}

struct Footprint {
    double pssMiB = 0;
    double rssMiB = 0;
    // PSS by kind of process, and how many processes of each kind.
    std::map<std::string, double> pssMiBByKind;
    std::map<std::string, int> processesByKind;
};

Footprint treeFootprint(pid_t root)
{
    Footprint total;
    for (pid_t pid : processTree(root)) {
        const double pss = rollupKiB(pid, "Pss:") / kKiBPerMiB;
        total.pssMiB += pss;
        total.rssMiB += rollupKiB(pid, "Rss:") / kKiBPerMiB;
        const std::string kind = processKind(pid, root);
        total.pssMiBByKind[kind] += pss;
        ++total.processesByKind[kind];
    }
    return total;
}

// "main 113.2, web 2× 150.1, network 25.9, server 17.5": where a footprint's PSS lies.
std::string describeByKind(const Footprint& footprint)
{
    std::string text;
    char part[96];
    for (const auto& [kind, pss] : footprint.pssMiBByKind) {
        const int count = footprint.processesByKind.at(kind);
        if (count > 1)
            std::snprintf(part, sizeof part, "%s%s %d× %.1f", text.empty() ? "" : ", ", kind.c_str(), count, pss);
        else
            std::snprintf(part, sizeof part, "%s%s %.1f", text.empty() ? "" : ", ", kind.c_str(), pss);
        text += part;
    }
    return text;
}

struct Sandbox {
    fs::path root;
    std::vector<fs::path> projects;
    Sandbox()
    {
        char name[] = "/tmp/vorlen-memory-XXXXXX";
        root = mkdtemp(name);
        fs::create_directories(root / "config" / "Vorlen Davuve");
        std::ofstream(root / "config" / "Vorlen Davuve" / "UserDefaults.json") << R"({"NRDataCollectionDisabled": true})";
        fs::create_directories(root / "data");
        for (int i = 0; i < 6; ++i) {
            fs::path project = root / ("Project" + std::to_string(i + 1) + ".vorlen");
            app::NRDocument maker;
            maker.createProjectAtPath(project, benchsupport::variedProgram(200, 11 + i));
            projects.push_back(project);
        }
    }
    ~Sandbox()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Starts `argv` in a process group of its own, with the sandbox's folders and no output.
pid_t spawn(const std::vector<std::string>& argv, const Sandbox& sandbox)
{
    return benchsupport::spawnSandboxed(argv, sandbox.root,
                                        { "VORLEN_APPLICATION_ID=com.vorlendavuve.MemoryBench.p" + std::to_string(getpid()) });
}

// Ends the program and everything it started: a quit request first, then a kill of its group.
void end(pid_t pid)
{
    const std::vector<pid_t> tree = processTree(pid);
    kill(pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    int status;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() - asked > 15s) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Helpers that left the group (sandboxed web processes) go with the rest.
    for (pid_t helper : tree)
        if (helper != pid)
            kill(helper, SIGKILL);
}

// Windows at rest: the compiler engines give their garbage back once idle for this long, as an
// open window does while its designer looks at it. Both programs are sampled only after it.
constexpr auto kAtRestAfter = std::chrono::duration_cast<Clock::duration>(engine::V8Engine::kIdleReleaseDelay) + 1s;

// The settled footprint of `argv` with `windows` windows; none when it did not settle in time.
std::optional<Footprint> settledFootprint(Display* display, const std::vector<std::string>& argv, int windows,
                                          const std::vector<fs::path>& pagesWritten, const Sandbox& sandbox)
{
    for (const fs::path& page : pagesWritten)
        fs::remove(page);
    const pid_t pid = spawn(argv, sandbox);
    if (pid < 0)
        return std::nullopt;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Clock::time_point start = Clock::now();
    std::vector<double> recent;
    std::optional<Footprint> settled;
    std::optional<Clock::time_point> shownAt;
    while (Clock::now() - start < 120s) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return std::nullopt;
        const bool shown = viewableWindows(display, DefaultRootWindow(display), pidAtom, pid, 2) >= windows
            && std::all_of(pagesWritten.begin(), pagesWritten.end(), [](const fs::path& page) { return fs::exists(page); });
        if (shown && !shownAt)
            shownAt = Clock::now();
        if (shown && Clock::now() - *shownAt >= kAtRestAfter) {
            const Footprint now = treeFootprint(pid);
            recent.push_back(now.pssMiB);
            // Six samples half a second apart: three seconds.
            if (recent.size() > 6)
                recent.erase(recent.begin());
            if (recent.size() == 6 && *std::max_element(recent.begin(), recent.end()) - *std::min_element(recent.begin(), recent.end()) < 2.0) {
                settled = now;
                break;
            }
        }
        std::this_thread::sleep_for(500ms);
    }
    end(pid);
    return settled;
}

// The least-squares slope of a footprint against the number of windows: MiB per added window.
double slope(const std::map<int, Footprint>& byWindows, double Footprint::*measure)
{
    double meanX = 0, meanY = 0;
    for (const auto& [windows, footprint] : byWindows) {
        meanX += windows;
        meanY += footprint.*measure;
    }
    meanX /= byWindows.size();
    meanY /= byWindows.size();
    double covariance = 0, variance = 0;
    for (const auto& [windows, footprint] : byWindows) {
        covariance += (windows - meanX) * (footprint.*measure - meanY);
        variance += (windows - meanX) * (windows - meanX);
    }
    return covariance / variance;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PerAddedProjectWindow(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSetErrorHandler(ignoreXError);
    Sandbox sandbox;
    const int counts[] = { 1, 3, 6 };
    // Another build of the program may be measured against the same reference (VORLEN_MEMORY_BENCH_APP).
    const char* otherProgram = std::getenv("VORLEN_MEMORY_BENCH_APP");
    const std::string program = otherProgram && *otherProgram ? otherProgram : VORLEN_APP;
    auto application = [&](int windows) {
        std::vector<std::string> argv { program };
        std::vector<fs::path> pages;
        for (int i = 0; i < windows; ++i) {
            argv.push_back(sandbox.projects[i].string());
            pages.push_back(sandbox.projects[i] / ".temp.html");
        }
        return settledFootprint(display, argv, windows, pages, sandbox);
    };
    auto reference = [&](int windows) {
        return settledFootprint(display, { BARE_WEBKIT_VIEWS, std::to_string(windows) }, windows, {}, sandbox);
    };
    // Warm both programs up (libraries into the page cache, fonts, the compiler).
    reference(1);
    application(1);

    std::vector<double> perAdded, perAdded1to3, perAdded3to6, one, oneRss, perAddedRss, referencePerAdded, ratios;
    for (auto _ : state) {
        state.SetIterationTime(1);
        std::map<int, Footprint> app, bare;
        bool settled = true;
        for (int windows : counts) {
            std::optional<Footprint> referenceFootprint = reference(windows);
            std::optional<Footprint> appFootprint = application(windows);
            if (!referenceFootprint || !appFootprint) {
                // On a busy machine a launch may not settle in time: that round is left out, the
                // others still count.
                std::fprintf(stderr, "round left out: %s with %d window%s did not settle within 120 s\n",
                             referenceFootprint ? "the application" : "the reference", windows, windows == 1 ? "" : "s");
                settled = false;
                break;
            }
            bare[windows] = *referenceFootprint;
            app[windows] = *appFootprint;
        }
        if (!settled)
            continue;
        const double added = slope(app, &Footprint::pssMiB);
        const double referenceAdded = slope(bare, &Footprint::pssMiB);
        perAdded.push_back(added);
        perAdded1to3.push_back((app[3].pssMiB - app[1].pssMiB) / 2);
        perAdded3to6.push_back((app[6].pssMiB - app[3].pssMiB) / 3);
        perAddedRss.push_back(slope(app, &Footprint::rssMiB));
        one.push_back(app[1].pssMiB);
        oneRss.push_back(app[1].rssMiB);
        referencePerAdded.push_back(referenceAdded);
        ratios.push_back(added / referenceAdded);
        std::fprintf(stderr, "round: %.1f/%.1f/%.1f MiB with 1/3/6 windows, reference %.1f/%.1f/%.1f MiB\n", app[1].pssMiB, app[3].pssMiB,
                     app[6].pssMiB, bare[1].pssMiB, bare[3].pssMiB, bare[6].pssMiB);
        for (int windows : counts)
            std::fprintf(stderr, "  %d window%s: %s (MiB PSS)\n", windows, windows == 1 ? "" : "s", describeByKind(app[windows]).c_str());
    }
    XCloseDisplay(display);
    if (perAdded.empty()) {
        state.SkipWithError("no round settled with all its windows within 120 s");
        return;
    }
    state.counters["rounds"] = static_cast<double>(perAdded.size());
    state.counters["perAddedWindowMiB"] = median(perAdded);
    state.counters["perAddedWindow1to3MiB"] = median(perAdded1to3);
    state.counters["perAddedWindow3to6MiB"] = median(perAdded3to6);
    state.counters["perAddedWindowRssMiB"] = median(perAddedRss);
    state.counters["oneWindowMiB"] = median(one);
    state.counters["oneWindowRssMiB"] = median(oneRss);
    state.counters["referencePerAddedViewMiB"] = median(referencePerAdded);
    state.counters["timesReference"] = median(ratios);
}

BENCHMARK(PerAddedProjectWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
