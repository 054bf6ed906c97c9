// What still windows cost while nothing changes: the CPU time that the application and every
// process under it (its web processes, WebKit's network process, the preview server) spend in 60 s
// with three project windows open on still prototypes, against a bare WebKitGTK program with three
// windows of one web view each, painted the same way (each program makes the application's choice,
// webkit::choosePagePainting, first thing; the label names the path), measured the same way in the
// same run. The two programs alternate.
//
// A program is measured once all its windows are viewable (and, for the application, every
// project's preview page has been written), 35 s have passed (the compiler engines' idle release
// comes 8 s after their last compile, and the application makes its hidden documentation page once
// its windows have run their programs, 30 s after its start at the latest) and its start-up has
// ended: the tree has used less than 2% of a processor over the last 5 s. On a loaded machine a
// program that waits for a processor uses none, so the fixed time matters there. CPU time is
// the time each thread of the tree spent on a processor, in nanoseconds from
// /proc/<pid>/task/<tid>/schedstat, at the start and the end of the 60 s; a thread started
// meanwhile counts from 0.
//
// Counters: "timesReference" (the median of the rounds' ratios) and "worstTimesReference", and both
// programs' CPU seconds in the 60 s ("cpuSeconds", "referenceCpuSeconds"). Each round prints the
// CPU time by kind of process, and the threads that took the most, with their names: where the
// time goes.
//
// Needs an X display ($DISPLAY). Each launch gets data and configuration folders of its own, with
// data collection switched off, and an application id of its own. VORLEN_IDLE_BENCH_APP names
// another build of the program to measure in place of this one's.

#include "../support/PagePaintingPath.h"
#include "../support/ProcessTree.h"
#include "../support/SandboxedSpawn.h"

#include "app/document/NRDocument.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWindows = 3;
constexpr auto kAtRestFor = 35s;
// Settled: less than this much CPU time over the last 5 s.
constexpr double kSettledCpuSeconds = 0.1;
constexpr auto kMeasuredFor = 60s;

// A still prototype: layers, texts, classes, handlers and data, and no animation or timer, so that
// once it has run nothing in it moves.
std::string stillProgram(int seed)
{
    std::string code;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(seed * 100 + i);
        switch (i % 4) {
        case 0:
            code += "card" + n + " = new Layer\n  x: " + std::to_string((i * 37) % 300) + "\n  y: " + std::to_string((i * 53) % 600)
                + "\n  width: " + std::to_string(60 + (i * 11) % 200) + "\n  height: 80\n  backgroundColor: \"hsl(" + std::to_string(i * 9)
                + ", 60%, 50%)\"\n  borderRadius: 8\n";
            break;
        case 1:
            code += "label" + n + " = new Layer\n  y: " + std::to_string(20 * i) + "\n  html: \"Item " + n + "\"\n  backgroundColor: \"transparent\"\n"
                "label" + n + ".on Events.Click, -> label" + n + ".opacity = 0.5\n";
            break;
        case 2:
            code += "class Row" + n + " extends Layer\n  constructor: (options = {}) ->\n    options.height ?= 44\n    super options\n"
                "row" + n + " = new Row" + n + " y: " + std::to_string(10 * i) + "\n";
            break;
        default:
            code += "data" + n + " =\n  title: \"Card " + n + "\"\n  tags: [\"a\", \"b\"]\n  count: " + std::to_string(i * 3) + "\n";
            break;
        }
    }
    return code;
}

struct Sandbox {
    fs::path root;
    std::vector<fs::path> projects;
    Sandbox()
    {
        char name[] = "/tmp/vorlen-idle-XXXXXX";
        root = mkdtemp(name);
        fs::create_directories(root / "config" / "Vorlen Davuve");
        std::ofstream(root / "config" / "Vorlen Davuve" / "UserDefaults.json") << R"({"NRDataCollectionDisabled": true})";
        fs::create_directories(root / "data");
        for (int i = 0; i < kWindows; ++i) {
            fs::path project = root / ("Still" + std::to_string(i + 1) + ".vorlen");
            app::NRDocument maker;
            maker.createProjectAtPath(project, stillProgram(i + 1));
            projects.push_back(project);
        }
    }
    ~Sandbox()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Nanoseconds a thread has spent on a processor, from its schedstat file (the scheduler's own
// count, where the user and system times of its stat file come in 10 ms clock ticks: too coarse to
// tell apart two programs that each use a few tenths of a second a minute); none when gone.
std::optional<long long> cpuNanoseconds(const fs::path& task)
{
    std::ifstream file(task / "schedstat");
    long long onCpu = 0;
    if (!(file >> onCpu))
        return std::nullopt;
    return onCpu;
}

std::string threadName(const fs::path& task)
{
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The CPU nanoseconds of every thread of a program's tree, by "<kind> <pid>/<thread name> <tid>".
struct Sample {
    std::map<std::string, long long> byThread;
    std::map<std::string, std::string> kindOf;
};

Sample sample(pid_t root)
{
    Sample result;
    for (pid_t pid : benchsupport::processTree(root)) {
        const std::string kind = benchsupport::processKind(pid, root);
        std::error_code error;
        for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            if (auto nanoseconds = cpuNanoseconds(task.path())) {
                const std::string key = kind + " " + std::to_string(pid) + "/" + threadName(task.path()) + " " + task.path().filename().string();
                result.byThread[key] = *nanoseconds;
                result.kindOf[key] = kind;
            }
        }
    }
    return result;
}

struct Measurement {
    double cpuSeconds = 0;
    std::map<std::string, double> byKind;
    std::vector<std::pair<double, std::string>> threads; // the busiest first
};

Measurement difference(const Sample& before, const Sample& after)
{
    Measurement measured;
    for (const auto& [key, nanoseconds] : after.byThread) {
        auto was = before.byThread.find(key);
        const double seconds = static_cast<double>(nanoseconds - (was == before.byThread.end() ? 0 : was->second)) / 1e9;
        measured.cpuSeconds += seconds;
        measured.byKind[after.kindOf.at(key)] += seconds;
        if (seconds > 0)
            measured.threads.emplace_back(seconds, key);
    }
    std::sort(measured.threads.rbegin(), measured.threads.rend());
    return measured;
}

// Launches `argv`, waits until it shows its windows and has been at rest, and measures it; none
// when it did not show in time or ended, with the reason in `why`.
std::optional<Measurement> idleCost(Display* display, const std::vector<std::string>& argv, const std::vector<fs::path>& pagesWritten,
                                    const Sandbox& sandbox, std::string& why)
{
    for (const fs::path& page : pagesWritten)
        fs::remove(page);
    static int launches = 0;
    const pid_t pid = benchsupport::spawnSandboxed(
        argv, sandbox.root, { "VORLEN_APPLICATION_ID=com.vorlendavuve.IdleBench.p" + std::to_string(getpid()) + "l" + std::to_string(++launches) });
    if (pid < 0) {
        why = "could not be started";
        return std::nullopt;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Clock::time_point start = Clock::now();
    std::optional<Measurement> measured;
    why = "did not show its windows within 120 s";
    while (Clock::now() - start < 120s) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            why = "ended before it was measured (status " + std::to_string(status) + ")";
            return std::nullopt;
        }
        if (benchsupport::viewableWindows(display, DefaultRootWindow(display), pidAtom, pid, 2) >= kWindows
            && std::all_of(pagesWritten.begin(), pagesWritten.end(), [](const fs::path& page) { return fs::exists(page); })) {
            std::this_thread::sleep_for(kAtRestFor);
            // Seconds of CPU time a second, the last five.
            std::vector<Sample> seconds { sample(pid) };
            while (Clock::now() - start < 300s) {
                std::this_thread::sleep_for(1s);
                seconds.push_back(sample(pid));
                if (seconds.size() > 6)
                    seconds.erase(seconds.begin());
                if (seconds.size() == 6 && difference(seconds.front(), seconds.back()).cpuSeconds < kSettledCpuSeconds)
                    break;
            }
            const Sample before = seconds.back();
            std::this_thread::sleep_for(kMeasuredFor);
            measured = difference(before, sample(pid));
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    benchsupport::endProcessTree(pid);
    return measured;
}

void printMeasurement(const char* who, const Measurement& measured)
{
    std::string kinds;
    for (const auto& [kind, seconds] : measured.byKind) {
        char part[64];
        std::snprintf(part, sizeof part, "%s%s %.4f", kinds.empty() ? "" : ", ", kind.c_str(), seconds);
        kinds += part;
    }
    std::fprintf(stderr, "  %s: %.4f CPU-s in %lld s (%s)\n", who, measured.cpuSeconds, static_cast<long long>(kMeasuredFor.count()), kinds.c_str());
    for (size_t i = 0; i < measured.threads.size() && i < 8; ++i)
        std::fprintf(stderr, "    %.4f s  %s\n", measured.threads[i].first, measured.threads[i].second.c_str());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ThreeStillWindowsFor60Seconds(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSetErrorHandler(benchsupport::ignoreXError);
    Sandbox sandbox;
    const std::string path = "reference: bare WebKitGTK views, " + benchsupport::pagePaintingPath();
    std::fprintf(stderr, "%s\n", path.c_str());
    state.SetLabel(path);
    const char* otherProgram = std::getenv("VORLEN_IDLE_BENCH_APP");
    std::vector<std::string> app { otherProgram && *otherProgram ? otherProgram : VORLEN_APP };
    std::vector<fs::path> pages;
    for (const fs::path& project : sandbox.projects) {
        app.push_back(project.string());
        pages.push_back(project / ".temp.html");
    }
    const std::vector<std::string> reference { BARE_WEBKIT_VIEWS, std::to_string(kWindows) };

    std::vector<double> ratios, appSeconds, referenceSeconds;
    int leftOut = 0;
    std::string why;
    for (auto _ : state) {
        state.SetIterationTime(1);
        auto bare = idleCost(display, reference, {}, sandbox, why);
        auto ours = bare ? idleCost(display, app, pages, sandbox, why) : std::nullopt;
        if (!bare || !ours) {
            std::fprintf(stderr, "round left out: %s %s\n", bare ? "the application" : "the reference", why.c_str());
            ++leftOut;
            continue;
        }
        // A reference that spent no measurable time at all still counts as a microsecond.
        const double floor = 1e-6;
        ratios.push_back(ours->cpuSeconds / std::max(bare->cpuSeconds, floor));
        appSeconds.push_back(ours->cpuSeconds);
        referenceSeconds.push_back(bare->cpuSeconds);
        std::fprintf(stderr, "round: %.2f×\n", ratios.back());
        printMeasurement("application", *ours);
        printMeasurement("reference", *bare);
    }
    XCloseDisplay(display);
    state.counters["roundsLeftOut"] = leftOut;
    if (ratios.empty()) {
        state.SkipWithError("no round measured both programs: see the reasons printed above");
        return;
    }
    state.counters["timesReference"] = median(ratios);
    state.counters["worstTimesReference"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["cpuSeconds"] = median(appSeconds);
    state.counters["referenceCpuSeconds"] = median(referenceSeconds);
}

BENCHMARK(ThreeStillWindowsFor60Seconds)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
