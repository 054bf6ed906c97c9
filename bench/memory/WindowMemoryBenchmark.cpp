// Memory of project windows: what the application and every process under it (its WebKit processes
// and the preview server) occupy with 1, 3 and 6 project windows open, each showing its live
// preview of a 200-line program, set against a bare WebKitGTK program whose windows hold one web
// view each, measured the same way in the same run. Both programs' web processes paint the same
// way: each makes the application's choice (webkit::choosePagePainting) first thing, and the output
// names the path taken.
//
// Two measures of a process tree's memory:
// - its own pages (bench/support/TreePages.h): every physical page its processes map, counted
//   once, a page shared by n of its processes counting 1/n to each. This is the headline: it does
//   not depend on what else runs on the machine.
// - PSS (the proportional set size, from /proc/<pid>/smaps_rollup), as the kernel counts it: a page
//   is divided among every process on the machine that maps it, so each process's share of the
//   WebKit, LLVM and GTK libraries shrinks while other WebKit programs run (on a shared machine,
//   other people's tests) and grows back when they end. Its figures carry the prefix "pss_", and
//   are the headline only when the page frames cannot be read (an unprivileged run).
//
// Each launch is read twice: at rest, once every window shows and every preview has run its
// program (the application's launch trace says when, VORLEN_LAUNCH_TRACE), the windows have been
// still for longer than the compiler engines' idle release (8 s) and the total has stayed within
// 2 MiB for 3 s; and after an edit: every project's program is replaced outside the application
// (the windows take the change, compile it and show it; the reference's pages put new content in
// place of theirs), and the total is read once every preview has run the edited program and the
// total has stayed within 2 MiB for 2 s, from a second after the edit on and at the latest 6 s
// after it, before the key window's compiler engine gives the compile's garbage back (8 s after
// its last compile; the engines of the windows nobody types in give theirs back after 1 s).
//
// Counters, in MiB and as ratios, the median of the rounds and the worst round: "timesReference"
// (the cost of each window added after the first, the slope of a straight line fitted to the three
// totals, over the reference's), "timesReferenceAt1", "At3" and "At6" (the whole tree against the
// reference's), and the same after the edit, prefixed "edited_"; "rounds" count, and a round where
// a launch did not settle in time is left out ("roundsLeftOut") with its reason printed.
//
// Each round also prints where the memory lies, by kind of process (the program, its web
// processes, WebKit's network process, the preview server), for both programs and both measures,
// and the cost of an added window by kind; and, for the web processes and for the program's own
// process, the cost of an added window by kind of mapping (the C library's heaps, other anonymous
// memory, shared memory, the pages of libraries a process wrote to, files).
//
// Needs an X display ($DISPLAY) without a window manager or with one; each launch gets data and
// configuration folders of its own, with data collection switched off, and an application id of
// its own so that it never hands its projects to another running instance.

#include "app/document/NRDocument.h"
#include "engine/V8Engine.h"
#include "../support/MappingKinds.h"
#include "../support/PagePaintingPath.h"
#include "../support/ProcessTree.h"
#include "../support/SandboxedSpawn.h"
#include "../support/TreePages.h"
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
#include <functional>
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
// Each project's program, and each edit's.
constexpr int kProgramLines = 200;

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

struct Footprint {
    // The headline measure: the tree's own pages when they could be read, else its PSS.
    double mib = 0;
    double pssMiB = 0;
    double rssMiB = 0;
    // By kind of process, in the headline measure and in PSS, and how many processes of each kind.
    std::map<std::string, double> mibByKind;
    std::map<std::string, double> pssMiBByKind;
    std::map<std::string, int> processesByKind;
    // The web processes' and the program's own (main) process's PSS by kind of mapping
    // (bench/support/MappingKinds.h).
    std::map<std::string, double> webPssMiBByMapping;
    std::map<std::string, double> mainPssMiBByMapping;
};

// Whether the headline is the tree's own pages; false once a reading could not see the page frames.
bool g_ownPages = true;

Footprint treeFootprint(pid_t root)
{
    Footprint total;
    const std::vector<pid_t> tree = benchsupport::processTree(root);
    const std::optional<benchsupport::TreePages> pages = g_ownPages ? benchsupport::treePages(tree) : std::nullopt;
    if (!pages)
        g_ownPages = false;
    for (pid_t pid : tree) {
        const double pss = rollupKiB(pid, "Pss:") / kKiBPerMiB;
        total.pssMiB += pss;
        total.rssMiB += rollupKiB(pid, "Rss:") / kKiBPerMiB;
        const std::string kind = benchsupport::processKind(pid, root);
        total.pssMiBByKind[kind] += pss;
        const double own = pages && pages->mibByProcess.count(pid) ? pages->mibByProcess.at(pid) : pss;
        total.mibByKind[kind] += own;
        ++total.processesByKind[kind];
        if (kind == "web" || kind == "main")
            for (const auto& [mapping, kiB] : benchsupport::pssKiBByMappingKind(pid))
                (kind == "web" ? total.webPssMiBByMapping : total.mainPssMiBByMapping)[mapping] += kiB / kKiBPerMiB;
    }
    total.mib = pages ? pages->totalMiB : total.pssMiB;
    return total;
}

// "main 113.2, web 2× 150.1, network 25.9, server 17.5": where a footprint's memory lies.
std::string describeByKind(const Footprint& footprint, const std::map<std::string, double> Footprint::*byKind)
{
    std::string text;
    char part[96];
    for (const auto& [kind, mib] : footprint.*byKind) {
        const int count = footprint.processesByKind.at(kind);
        if (count > 1)
            std::snprintf(part, sizeof part, "%s%s %d× %.1f", text.empty() ? "" : ", ", kind.c_str(), count, mib);
        else
            std::snprintf(part, sizeof part, "%s%s %.1f", text.empty() ? "" : ", ", kind.c_str(), mib);
        text += part;
    }
    return text;
}

struct Sandbox {
    fs::path root;
    std::vector<fs::path> projects;
    int edits = 0;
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
            maker.createProjectAtPath(project, program(i));
            projects.push_back(project);
        }
    }
    ~Sandbox()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static std::string program(int project) { return benchsupport::variedProgram(kProgramLines, 11 + project); }
    // Every project shows its first program again: the last launch's edit is undone.
    void restorePrograms() const
    {
        for (size_t i = 0; i < projects.size(); ++i)
            std::ofstream(projects[i] / "app.coffee", std::ios::trunc) << program(static_cast<int>(i));
    }
    // An edit made outside the application, which each open project window takes into its editor
    // and compiles: the first `windows` projects get a new program each.
    void editPrograms(int windows)
    {
        ++edits;
        for (int i = 0; i < windows; ++i)
            std::ofstream(projects[i] / "app.coffee", std::ios::trunc) << benchsupport::variedProgram(kProgramLines, 1000 * edits + i);
    }
};

// Starts `argv` in a process group of its own, with the sandbox's folders; its output goes to
// `trace` when one is named (with the application's launch trace on), and nowhere otherwise.
pid_t spawn(const std::vector<std::string>& argv, const Sandbox& sandbox, const fs::path& trace)
{
    std::vector<std::string> environment { "VORLEN_APPLICATION_ID=com.vorlendavuve.MemoryBench.p" + std::to_string(getpid()) };
    if (!trace.empty())
        environment.push_back("VORLEN_LAUNCH_TRACE=1");
    return benchsupport::spawnSandboxed(argv, sandbox.root, environment, trace);
}

// How many times the application's previews have run a program to its end by now, from its launch
// trace ("launch +<ms> program evaluated", one line per run): each window's preview runs its
// program once its page has loaded, and again after each edit.
int programsRun(const fs::path& trace)
{
    std::ifstream file(trace);
    std::string line;
    int runs = 0;
    while (std::getline(file, line))
        runs += line.ends_with(" program evaluated");
    return runs;
}

// Windows at rest: the compiler engines give their garbage back once idle for this long, as an
// open window does while its designer looks at it. Both programs are sampled only after it.
constexpr auto kAtRestAfter = std::chrono::duration_cast<Clock::duration>(engine::V8Engine::kIdleReleaseDelay) + 1s;

// After an edit, the footprint is read while the edit's compile is still held: from a second after
// the edit until it has stayed within 2 MiB for 2 s, and at the latest 6 s after it, before the
// compiler engines' idle release (8 s after their last compile) gives the compile's garbage back.
constexpr auto kAfterEditFrom = 1s;
constexpr auto kAfterEditUntil = 6s;

struct Footprints {
    Footprint atRest;
    Footprint afterEdit;
};

// The samples of a program's footprint, half a second apart, settled once the last `count` lie
// within 2 MiB.
struct Settling {
    size_t count;
    std::vector<Footprint> recent;
    bool add(const Footprint& footprint)
    {
        recent.push_back(footprint);
        if (recent.size() > count)
            recent.erase(recent.begin());
        auto [least, most] = std::minmax_element(recent.begin(), recent.end(),
                                                 [](const Footprint& a, const Footprint& b) { return a.mib < b.mib; });
        return recent.size() == count && most->mib - least->mib < 2.0;
    }
};

// The footprints of `argv` with `windows` windows, at rest and after `edit` (which edits what the
// program shows); none when it did not settle in time, with the reason in `why`. With a `trace`
// (the application's), the windows count as shown once every preview has run its program, and the
// reading after the edit waits until every preview has run the edited one (within the same bounds).
std::optional<Footprints> settledFootprints(Display* display, const std::vector<std::string>& argv, int windows,
                                            const std::vector<fs::path>& pagesWritten, const Sandbox& sandbox,
                                            const std::function<void(pid_t)>& edit, std::string& why, const fs::path& trace = {})
{
    for (const fs::path& page : pagesWritten)
        fs::remove(page);
    auto previewsRan = [&](int runs) { return trace.empty() || programsRun(trace) >= runs; };
    const pid_t pid = spawn(argv, sandbox, trace);
    if (pid < 0) {
        why = "could not be started";
        return std::nullopt;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Clock::time_point start = Clock::now();
    std::optional<Footprints> settled;
    std::optional<Clock::time_point> shownAt;
    Settling atRest { 6, {} };
    why = "did not show its windows and settle within 120 s";
    while (Clock::now() - start < 120s) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            why = "ended before it settled (status " + std::to_string(status) + ")";
            return std::nullopt;
        }
        const bool shown = benchsupport::viewableWindows(display, DefaultRootWindow(display), pidAtom, pid, 2) >= windows
            && std::all_of(pagesWritten.begin(), pagesWritten.end(), [](const fs::path& page) { return fs::exists(page); })
            && previewsRan(windows);
        if (shown && !shownAt)
            shownAt = Clock::now();
        // Six samples half a second apart: three seconds.
        if (shown && Clock::now() - *shownAt >= kAtRestAfter && atRest.add(treeFootprint(pid))) {
            settled = Footprints { atRest.recent.back(), {} };
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    if (settled) {
        const int runsBefore = trace.empty() ? 0 : programsRun(trace);
        edit(pid);
        const Clock::time_point edited = Clock::now();
        Settling afterEdit { 5, {} };
        std::this_thread::sleep_for(kAfterEditFrom);
        while (!(afterEdit.add(treeFootprint(pid)) && previewsRan(runsBefore + windows)) && Clock::now() - edited < kAfterEditUntil)
            std::this_thread::sleep_for(500ms);
        settled->afterEdit = afterEdit.recent.back();
    }
    benchsupport::endProcessTree(pid);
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

double slopeOfKind(const std::map<int, Footprint>& byWindows, const std::map<std::string, double> Footprint::*byKind, const std::string& kind)
{
    std::map<int, Footprint> only;
    for (const auto& [windows, footprint] : byWindows) {
        auto found = (footprint.*byKind).find(kind);
        only[windows].mib = found == (footprint.*byKind).end() ? 0 : found->second;
    }
    return slope(only, &Footprint::mib);
}

// The figures of one state (at rest, or after an edit) in one measure over the rounds.
struct Figures {
    double Footprint::*measure;
    std::vector<double> perAdded, referencePerAdded, ratios;
    std::map<int, std::vector<double>> totalRatios;

    void add(const std::map<int, Footprint>& app, const std::map<int, Footprint>& bare)
    {
        const double added = slope(app, measure);
        const double referenceAdded = slope(bare, measure);
        perAdded.push_back(added);
        referencePerAdded.push_back(referenceAdded);
        ratios.push_back(added / referenceAdded);
        for (const auto& [windows, footprint] : app)
            totalRatios[windows].push_back(footprint.*measure / bare.at(windows).*measure);
    }

    // "<prefix>timesReference" and its worst round per added window; "<prefix>timesReferenceAt<N>"
    // for the whole tree with N windows, and its worst round.
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "perAddedWindowMiB"] = median(perAdded);
        state.counters[prefix + "referencePerAddedViewMiB"] = median(referencePerAdded);
        state.counters[prefix + "timesReference"] = median(ratios);
        state.counters[prefix + "worstTimesReference"] = *std::max_element(ratios.begin(), ratios.end());
        for (const auto& [windows, values] : totalRatios) {
            state.counters[prefix + "timesReferenceAt" + std::to_string(windows)] = median(values);
            state.counters[prefix + "worstTimesReferenceAt" + std::to_string(windows)] = *std::max_element(values.begin(), values.end());
        }
    }
};

void printMeasure(const char* when, const char* name, double Footprint::*measure, const std::map<std::string, double> Footprint::*byKind,
                  const std::map<int, Footprint>& app, const std::map<int, Footprint>& bare)
{
    auto at = [&](const std::map<int, Footprint>& footprints, int windows) { return footprints.at(windows).*measure; };
    std::fprintf(stderr, "%s, %s: %.1f/%.1f/%.1f MiB with 1/3/6 windows, reference %.1f/%.1f/%.1f MiB (%.2f/%.2f/%.2f×); per added window %.1f "
                 "against %.1f MiB (%.2f×)\n",
                 when, name, at(app, 1), at(app, 3), at(app, 6), at(bare, 1), at(bare, 3), at(bare, 6), at(app, 1) / at(bare, 1),
                 at(app, 3) / at(bare, 3), at(app, 6) / at(bare, 6), slope(app, measure), slope(bare, measure),
                 slope(app, measure) / slope(bare, measure));
    for (const auto& [windows, footprint] : app)
        std::fprintf(stderr, "  %d window%s: %s; reference %s (MiB)\n", windows, windows == 1 ? "" : "s", describeByKind(footprint, byKind).c_str(),
                     describeByKind(bare.at(windows), byKind).c_str());
    std::string perKind;
    for (const char* kind : { "main", "web", "network", "server", "other" }) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f/%.1f", perKind.empty() ? "" : ", ", kind, slopeOfKind(app, byKind, kind),
                      slopeOfKind(bare, byKind, kind));
        perKind += part;
    }
    std::fprintf(stderr, "  per added window by kind, application/reference: %s (MiB)\n", perKind.c_str());
}

// Where the memory of a kind of process lies (`processes`: "web processes'", "main process's"):
// the PSS each added window brings by kind of mapping.
void printMappings(const char* when, const char* processes, const std::map<std::string, double> Footprint::*byMapping,
                   const std::map<int, Footprint>& app, const std::map<int, Footprint>& bare)
{
    std::string perMapping;
    for (const char* kind : { benchsupport::kMallocHeaps, benchsupport::kOtherAnonymous, benchsupport::kSharedMemory,
                             benchsupport::kWrittenLibraryPages, benchsupport::kFiles }) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f/%.1f", perMapping.empty() ? "" : ", ", kind, slopeOfKind(app, byMapping, kind),
                      slopeOfKind(bare, byMapping, kind));
        perMapping += part;
    }
    std::fprintf(stderr, "%s, %s PSS per added window by mapping, application/reference: %s (MiB)\n", when, processes, perMapping.c_str());
}

void printRound(const char* when, const std::map<int, Footprint>& app, const std::map<int, Footprint>& bare)
{
    if (g_ownPages)
        printMeasure(when, "own pages", &Footprint::mib, &Footprint::mibByKind, app, bare);
    printMeasure(when, "PSS", &Footprint::pssMiB, &Footprint::pssMiBByKind, app, bare);
    printMappings(when, "web processes'", &Footprint::webPssMiBByMapping, app, bare);
    printMappings(when, "main process's", &Footprint::mainPssMiBByMapping, app, bare);
}

void PerAddedProjectWindow(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSetErrorHandler(benchsupport::ignoreXError);
    Sandbox sandbox;
    const int counts[] = { 1, 3, 6 };
    const std::string reference = "reference: bare WebKitGTK views, " + benchsupport::pagePaintingPath();
    std::fprintf(stderr, "%s\n", reference.c_str());
    state.SetLabel(reference);
    // Another build of the program may be measured against the same reference (VORLEN_MEMORY_BENCH_APP).
    const char* otherProgram = std::getenv("VORLEN_MEMORY_BENCH_APP");
    const std::string program = otherProgram && *otherProgram ? otherProgram : VORLEN_APP;
    std::string why;
    auto application = [&](int windows) {
        std::vector<std::string> argv { program };
        std::vector<fs::path> pages;
        for (int i = 0; i < windows; ++i) {
            argv.push_back(sandbox.projects[i].string());
            pages.push_back(sandbox.projects[i] / ".temp.html");
        }
        sandbox.restorePrograms();
        return settledFootprints(display, argv, windows, pages, sandbox, [&](pid_t) { sandbox.editPrograms(windows); }, why,
                                 sandbox.root / "launch-trace.txt");
    };
    auto bareViews = [&](int windows) {
        return settledFootprints(display, { BARE_WEBKIT_VIEWS, std::to_string(windows) }, windows, {}, sandbox,
                                 [](pid_t pid) { kill(pid, SIGUSR1); }, why);
    };
    // Warm both programs up (libraries into the page cache, fonts, the compiler).
    bareViews(1);
    application(1);

    // The headline in the tree's own pages, and PSS beside it.
    Figures atRest { &Footprint::mib, {}, {}, {}, {} }, afterEdit { &Footprint::mib, {}, {}, {}, {} };
    Figures pssAtRest { &Footprint::pssMiB, {}, {}, {}, {} }, pssAfterEdit { &Footprint::pssMiB, {}, {}, {}, {} };
    std::vector<double> one, perAdded1to3, perAdded3to6;
    int leftOut = 0;
    for (auto _ : state) {
        state.SetIterationTime(1);
        std::map<int, Footprint> app, bare, appEdited, bareEdited;
        bool settled = true;
        for (int windows : counts) {
            std::optional<Footprints> referenceFootprints = bareViews(windows);
            std::optional<Footprints> appFootprints = referenceFootprints ? application(windows) : std::nullopt;
            if (!referenceFootprints || !appFootprints) {
                // On a busy machine a launch may not settle in time: that round is left out, the
                // others still count.
                std::fprintf(stderr, "round left out: %s with %d window%s %s\n", referenceFootprints ? "the application" : "the reference",
                             windows, windows == 1 ? "" : "s", why.c_str());
                settled = false;
                break;
            }
            bare[windows] = referenceFootprints->atRest;
            app[windows] = appFootprints->atRest;
            bareEdited[windows] = referenceFootprints->afterEdit;
            appEdited[windows] = appFootprints->afterEdit;
        }
        if (!settled) {
            ++leftOut;
            continue;
        }
        atRest.add(app, bare);
        afterEdit.add(appEdited, bareEdited);
        pssAtRest.add(app, bare);
        pssAfterEdit.add(appEdited, bareEdited);
        one.push_back(app[1].mib);
        perAdded1to3.push_back((app[3].mib - app[1].mib) / 2);
        perAdded3to6.push_back((app[6].mib - app[3].mib) / 3);
        printRound("round, at rest", app, bare);
        printRound("round, after an edit", appEdited, bareEdited);
    }
    XCloseDisplay(display);
    state.counters["roundsLeftOut"] = leftOut;
    const std::string measured = reference + (g_ownPages ? "; measured in the trees' own pages (PSS beside, prefixed pss_)"
                                                         : "; measured in PSS (the page frames could not be read)");
    std::fprintf(stderr, "%s\n", measured.c_str());
    state.SetLabel(measured);
    if (atRest.ratios.empty()) {
        state.SkipWithError("no round settled with all its windows within 120 s");
        return;
    }
    state.counters["rounds"] = static_cast<double>(atRest.ratios.size());
    state.counters["oneWindowMiB"] = median(one);
    state.counters["perAddedWindow1to3MiB"] = median(perAdded1to3);
    state.counters["perAddedWindow3to6MiB"] = median(perAdded3to6);
    atRest.report(state, "");
    afterEdit.report(state, "edited_");
    pssAtRest.report(state, "pss_");
    pssAfterEdit.report(state, "pss_edited_");
}

BENCHMARK(PerAddedProjectWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
