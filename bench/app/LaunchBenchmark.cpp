// Open a project to its first painted preview: the time from starting the application program with
// a project folder until the preview shows what the project's program draws, as a ratio to a
// WebKitGTK browser's cold start to a painted page (a bare web view in a window of the same size
// loading a local page), measured in the same run. The program draws a band of a colour nothing
// else on the screen has, as its last layer; both programs are timed until that colour is on the
// display. Launches alternate between the two programs (both are warmed first). Programs of 20 and
// 500 varied lines; reports "timesReference" (typical, the median) and "worstTimesReference".
//
// Needs an X display ($DISPLAY). Each launch gets data and configuration folders of its own, with
// data collection switched off. VORLEN_LAUNCH_BENCH_APP names another build of the program to
// measure in place of this one's.
//
// Where a launch spends its time: run the application with VORLEN_LAUNCH_TRACE=1, which prints
// the milliseconds since the process started at each step (the server's start and readiness, the
// script engine's set-up, the compiles, the page load and the program's evaluation).

#include "../support/SandboxedSpawn.h"
#include "../support/VariedProgram.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

// The band's colour, as CSS and as the display's pixel channels.
constexpr const char* kBandColor = "#ff00ff";

bool isBandPixel(unsigned long pixel, const XImage* image)
{
    auto channel = [&](unsigned long mask) {
        unsigned shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? static_cast<int>(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    return channel(image->red_mask) > 240 && channel(image->green_mask) < 16 && channel(image->blue_mask) > 240;
}

// Whether the band is on the screen: rows across the whole display are read (windows come and go
// while a program starts, so no window is asked for anything), and a run of band pixels in any of
// them counts.
bool bandIsShown(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    for (int y = 16; y < height; y += 24) {
        XImage* row = XGetImage(display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (!row)
            continue;
        int run = 0;
        for (int x = 0; x < width && run < 24; ++x)
            run = isBandPixel(XGetPixel(row, x, 0), row) ? run + 1 : 0;
        XDestroyImage(row);
        if (run >= 24)
            return true;
    }
    return false;
}

struct Sandbox {
    fs::path root;
    explicit Sandbox(int lines)
    {
        char name[] = "/tmp/vorlen-launch-XXXXXX";
        root = mkdtemp(name);
        fs::create_directories(root / "config" / "Vorlen Davuve");
        std::ofstream(root / "config" / "Vorlen Davuve" / "UserDefaults.json") << R"({"NRDataCollectionDisabled": true})";
        fs::create_directories(root / "data");
        // The application completes a project folder holding only its program from its template.
        fs::create_directories(root / "demo.vorlen");
        std::ofstream(root / "demo.vorlen" / "app.coffee") << benchsupport::variedProgram(lines)
            << "band = new Layer\n  x: 0\n  y: 0\n  width: Screen.width\n  height: 240\n  backgroundColor: \"" << kBandColor << "\"\n";
        std::ofstream(root / "page.html") << "<!DOCTYPE html><html><body style=\"margin: 0\"><div style=\"height: 240px; background: "
                                          << kBandColor << "\"></div></body></html>";
    }
    ~Sandbox()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Seconds from spawning `argv` until the band is on the display; the program is then ended.
std::optional<double> launchSeconds(Display* display, const std::vector<std::string>& argv, const Sandbox& sandbox)
{
    const auto start = Clock::now();
    const pid_t pid = benchsupport::spawnSandboxed(argv, sandbox.root);
    if (pid < 0)
        return std::nullopt;
    std::optional<double> seconds;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        if (bandIsShown(display)) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return std::nullopt;
        usleep(2000);
    }
    // A program held by a modal alert may not end on a request: it is killed after a while.
    kill(pid, SIGTERM);
    int status;
    const Clock::time_point asked = Clock::now();
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() - asked > std::chrono::seconds(10)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    // The next launch starts on a display without the band.
    const Clock::time_point ended = Clock::now();
    while (bandIsShown(display) && Clock::now() - ended < std::chrono::seconds(10))
        usleep(2000);
    return seconds;
}

// A vanished window or a lost image must not end the run: X errors are ignored here.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void OpenProjectToFirstPaintedPreview(benchmark::State& state)
{
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    Sandbox sandbox(static_cast<int>(state.range(0)));
    const std::vector<std::string> reference { BARE_WEBKIT_WINDOW, "file://" + (sandbox.root / "page.html").string() };
    // Another build of the program may be measured against the same reference (VORLEN_LAUNCH_BENCH_APP).
    const char* otherProgram = std::getenv("VORLEN_LAUNCH_BENCH_APP");
    const std::string program = otherProgram && *otherProgram ? otherProgram : VORLEN_APP;
    const std::vector<std::string> app { program, (sandbox.root / "demo.vorlen").string() };
    // Warm the reference and the program (libraries into the page cache, fonts, the compiler).
    launchSeconds(display, reference, sandbox);
    launchSeconds(display, app, sandbox);

    std::vector<double> ratios, references;
    for (auto _ : state) {
        auto referenceTime = launchSeconds(display, reference, sandbox);
        auto appTime = launchSeconds(display, app, sandbox);
        if (!referenceTime || !appTime) {
            state.SkipWithError("a program did not paint its page within 60 s");
            break;
        }
        state.SetIterationTime(*appTime);
        references.push_back(*referenceTime);
        ratios.push_back(*appTime / *referenceTime);
    }
    XCloseDisplay(display);
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["timesReference"] = ratios[ratios.size() / 2];
    state.counters["worstTimesReference"] = ratios.back();
    std::sort(references.begin(), references.end());
    state.counters["referenceMs"] = references[references.size() / 2] * 1000;
}

BENCHMARK(OpenProjectToFirstPaintedPreview)->Arg(20)->Arg(500)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
