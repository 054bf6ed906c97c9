// Open a project to its first painted preview: the time from starting the application program with
// a project folder until the preview shows what the project's program draws, as a ratio to a
// WebKitGTK browser's cold start to a painted page (a bare web view in a window of the same size
// loading a local page), measured in the same run. The program draws a band of a colour nothing
// else on the screen has, as its last layer. Launches alternate between the two programs (both are
// warmed first). Programs of 20 and 500 varied lines.
//
// The preview fades in over 0.3 s once its page is ready, and the reference has no fade, so two
// moments are timed for each launch:
// - "timesReference" (typical, the median) and "worstTimesReference": until the band is first on
//   the display, at any step of the fade (a uniform run of pixels tinted towards the band's colour);
//   the reference's page is then painted outright.
// - "fadedInTimesReference" and "worstFadedInTimesReference": until the band shows its exact
//   colour, at the end of the fade.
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

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

Rgb rgbOf(unsigned long pixel, const XImage* image)
{
    auto channel = [&](unsigned long mask) {
        unsigned shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? static_cast<int>(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    return { channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask) };
}

// The band's exact colour (#ff00ff).
bool isBandColor(Rgb color)
{
    return color.red > 240 && color.green < 16 && color.blue > 240;
}

// The band's colour partly over what lies behind the fading preview (the dark device screen, or any
// grey): red and blue above green by about as much. Nothing else in either window has that tint.
bool isBandTint(Rgb color)
{
    return color.red - color.green >= 16 && color.blue - color.green >= 16 && std::abs(color.red - color.blue) <= 12;
}

enum class BandState { Absent, Fading, Shown };

// Where the band stands on the screen: rows across the whole display are read (windows come and go
// while a program starts, so no window is asked for anything), and a run of 24 pixels of one colour
// in any of them counts: of the band's exact colour as shown, of its tint as fading in. A run of one
// colour leaves out text and icons.
BandState bandState(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    BandState state = BandState::Absent;
    for (int y = 16; y < height; y += 24) {
        XImage* row = XGetImage(display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (!row)
            continue;
        int run = 0;
        Rgb runColor {};
        for (int x = 0; x < width && run < 24; ++x) {
            const Rgb color = rgbOf(XGetPixel(row, x, 0), row);
            if (!isBandTint(color))
                run = 0;
            else if (run && color == runColor)
                ++run;
            else {
                run = 1;
                runColor = color;
            }
        }
        XDestroyImage(row);
        if (run >= 24) {
            if (isBandColor(runColor))
                return BandState::Shown;
            state = BandState::Fading;
        }
    }
    return state;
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

// Seconds from spawning a program until its band is first on the display, and until it shows in
// its exact colour.
struct LaunchTimes {
    double firstPainted;
    double shown;
};

// Times a launch of `argv`; the program is then ended.
std::optional<LaunchTimes> launchSeconds(Display* display, const std::vector<std::string>& argv, const Sandbox& sandbox)
{
    const auto start = Clock::now();
    const pid_t pid = benchsupport::spawnSandboxed(argv, sandbox.root);
    if (pid < 0)
        return std::nullopt;
    std::optional<double> firstPainted;
    std::optional<LaunchTimes> times;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        const BandState state = bandState(display);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (state != BandState::Absent && !firstPainted)
            firstPainted = seconds;
        if (state == BandState::Shown) {
            times = LaunchTimes { *firstPainted, seconds };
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
    while (bandState(display) != BandState::Absent && Clock::now() - ended < std::chrono::seconds(10))
        usleep(2000);
    return times;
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

    std::vector<double> ratios, fadedInRatios, references;
    for (auto _ : state) {
        auto referenceTimes = launchSeconds(display, reference, sandbox);
        auto appTimes = launchSeconds(display, app, sandbox);
        if (!referenceTimes || !appTimes) {
            state.SkipWithError("a program did not paint its page within 60 s");
            break;
        }
        state.SetIterationTime(appTimes->firstPainted);
        references.push_back(referenceTimes->shown);
        ratios.push_back(appTimes->firstPainted / referenceTimes->shown);
        fadedInRatios.push_back(appTimes->shown / referenceTimes->shown);
    }
    XCloseDisplay(display);
    if (ratios.empty())
        return;
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["timesReference"] = median(ratios);
    state.counters["worstTimesReference"] = ratios.back();
    state.counters["fadedInTimesReference"] = median(fadedInRatios);
    state.counters["worstFadedInTimesReference"] = fadedInRatios.back();
    state.counters["referenceMs"] = median(references) * 1000;
}

BENCHMARK(OpenProjectToFirstPaintedPreview)->Arg(20)->Arg(500)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
