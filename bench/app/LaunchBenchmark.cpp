// Open a project to its painted preview: the time from starting the application program with a
// project folder until the preview shows what the project's program draws, as a ratio to a
// WebKitGTK browser's cold start to a painted page (a bare web view in a window of the same size
// loading a local page), measured in the same run. Both programs' web processes paint the same way:
// each makes the application's choice (webkit::choosePagePainting) first thing, and the output
// names the path taken. The program draws a band of a colour nothing else on the screen has, as its
// last layer. Launches alternate between the two programs (both are warmed first). Programs of 20
// and 500 varied lines.
//
// The preview fades in over 0.3 s once its page is ready, and the reference has no fade. Full
// colour is set against full colour:
// - "timesReference" (typical, the median) and "worstTimesReference": until the band shows its
//   exact colour, at the end of the fade, against the reference's page painted.
// - "firstFrameTimesReference" and "worstFirstFrameTimesReference": until the band is first on the
//   display, at any step of the fade (a uniform run of pixels tinted towards the band's colour).
//
// A launch that does not paint (it ended, or showed nothing within 60 s) leaves its round out
// ("roundsLeftOut") and prints why, with the end of that program's output; the other rounds count.
// Each launch gets an application id of its own, so that it never hands its project to another
// running instance (which would end it at once, unpainted).
//
// Needs an X display ($DISPLAY). Each launch gets data and configuration folders of its own, with
// data collection switched off. VORLEN_LAUNCH_BENCH_APP names another build of the program to
// measure in place of this one's.
//
// Where a launch spends its time: run the application with VORLEN_LAUNCH_TRACE=1, which prints
// the milliseconds since the process started at each step (the server's start and readiness, the
// script engine's set-up, the compiles, the page process's readiness, the page's navigation and
// load, and the program's evaluation). Set for the benchmark, it reaches every launch, and the
// benchmark prints each launch's steps after its times.

#include "../support/PagePaintingPath.h"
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

// The last `lines` lines of a program's output.
std::string tailOf(const fs::path& log, size_t lines)
{
    std::ifstream file(log);
    std::vector<std::string> kept;
    for (std::string line; std::getline(file, line);) {
        kept.push_back(line);
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::string text;
    for (const std::string& line : kept)
        text += "    " + line + "\n";
    return text;
}

// Times a launch of `argv`; the program is then ended. When it did not paint, `why` says what
// happened instead.
std::optional<LaunchTimes> launchSeconds(Display* display, const std::vector<std::string>& argv, const Sandbox& sandbox, std::string& why)
{
    static int launches = 0;
    const fs::path log = sandbox.root / "launch.log";
    const std::string applicationId = "com.vorlendavuve.LaunchBench.p" + std::to_string(getpid()) + "l" + std::to_string(++launches);
    const auto start = Clock::now();
    const pid_t pid = benchsupport::spawnSandboxed(argv, sandbox.root, { "VORLEN_APPLICATION_ID=" + applicationId }, log);
    if (pid < 0) {
        why = argv[0] + " could not be started";
        return std::nullopt;
    }
    std::optional<double> firstPainted;
    std::optional<LaunchTimes> times;
    std::optional<int> endedWith;
    BandState last = BandState::Absent;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        last = bandState(display);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (last != BandState::Absent && !firstPainted)
            firstPainted = seconds;
        if (last == BandState::Shown) {
            times = LaunchTimes { *firstPainted, seconds };
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            endedWith = status;
            break;
        }
        usleep(2000);
    }
    // With VORLEN_LAUNCH_TRACE set (the application then prints its steps), each launch's steps
    // follow its times.
    if (times && std::getenv("VORLEN_LAUNCH_TRACE")) {
        std::ifstream file(log);
        std::fprintf(stderr, "launch of %s: first frame %.0f ms, shown %.0f ms\n", fs::path(argv[0]).filename().c_str(), times->firstPainted * 1000,
                     times->shown * 1000);
        for (std::string line; std::getline(file, line);)
            if (line.starts_with("launch +"))
                std::fprintf(stderr, "    %s\n", line.c_str());
    }
    if (!times) {
        const std::string program = fs::path(argv[0]).filename().string();
        if (endedWith)
            why = program + " ended before it painted its page (" + (WIFEXITED(*endedWith) ? "exit status " + std::to_string(WEXITSTATUS(*endedWith))
                                                                                           : "signal " + std::to_string(WTERMSIG(*endedWith))) + ")";
        else
            why = program + " did not paint its page within 60 s (the band " + (last == BandState::Fading ? "was fading in" : "was not on the display")
                + ")";
        why += "; the end of its output:\n" + tailOf(log, 20);
    }
    if (!endedWith) {
        // A program held by a modal alert may not end on a request: it is killed after a while.
        kill(pid, SIGTERM);
        int status;
        const Clock::time_point asked = Clock::now();
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (Clock::now() - asked > std::chrono::seconds(10)) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(10000);
        }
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

void OpenProjectToPaintedPreview(benchmark::State& state)
{
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    Sandbox sandbox(static_cast<int>(state.range(0)));
    const std::vector<std::string> reference { BARE_WEBKIT_WINDOW, "file://" + (sandbox.root / "page.html").string() };
    const std::string path = "reference: a bare WebKitGTK window's cold start, " + benchsupport::pagePaintingPath();
    std::fprintf(stderr, "%s\n", path.c_str());
    state.SetLabel(path);
    // Another build of the program may be measured against the same reference (VORLEN_LAUNCH_BENCH_APP).
    const char* otherProgram = std::getenv("VORLEN_LAUNCH_BENCH_APP");
    const std::string program = otherProgram && *otherProgram ? otherProgram : VORLEN_APP;
    const std::vector<std::string> app { program, (sandbox.root / "demo.vorlen").string() };
    // Warm the reference and the program (libraries into the page cache, fonts, the compiler).
    std::string why;
    launchSeconds(display, reference, sandbox, why);
    launchSeconds(display, app, sandbox, why);

    std::vector<double> ratios, firstFrameRatios, references;
    int leftOut = 0;
    for (auto _ : state) {
        auto referenceTimes = launchSeconds(display, reference, sandbox, why);
        auto appTimes = referenceTimes ? launchSeconds(display, app, sandbox, why) : std::nullopt;
        if (!referenceTimes || !appTimes) {
            std::fprintf(stderr, "round left out: %s", why.c_str());
            ++leftOut;
            state.SetIterationTime(0);
            continue;
        }
        state.SetIterationTime(appTimes->shown);
        references.push_back(referenceTimes->shown);
        ratios.push_back(appTimes->shown / referenceTimes->shown);
        firstFrameRatios.push_back(appTimes->firstPainted / referenceTimes->shown);
        std::fprintf(stderr, "round: application %.0f ms (first frame of its fade-in %.0f ms), reference %.0f ms: %.2f×\n", appTimes->shown * 1000,
                     appTimes->firstPainted * 1000, referenceTimes->shown * 1000, ratios.back());
    }
    XCloseDisplay(display);
    state.counters["roundsLeftOut"] = leftOut;
    if (ratios.empty()) {
        state.SkipWithError("no round painted both pages: see the reasons printed above");
        return;
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["timesReference"] = median(ratios);
    state.counters["worstTimesReference"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["firstFrameTimesReference"] = median(firstFrameRatios);
    state.counters["worstFirstFrameTimesReference"] = *std::max_element(firstFrameRatios.begin(), firstFrameRatios.end());
    state.counters["referenceMs"] = median(references) * 1000;
}

BENCHMARK(OpenProjectToPaintedPreview)->Arg(20)->Arg(500)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
