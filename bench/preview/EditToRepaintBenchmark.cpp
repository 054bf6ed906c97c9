// From an edit to the repainted preview: the time from handing the editor's new text to the
// compile pipeline until the edit shows, on WebKitGTK in a real window with the preview server and,
// as in a project window, the layer panel beside the preview. Each edit is a new program of varied
// prototype code, of 20, 500 or 5,000 lines, with the project's "updateDelay" at 0.001 s and, at
// 500 lines, also at its default of 0.3 s. Two moments end each edit:
// - the page: its second animation frame after the program of this very edit (its compile id) ran;
// - the screen: the edit's pixels on the X display, where the compositor and the view's drawing
//   have put them. Each edit's program ends with a band in a colour of its own, and a thread of
//   the benchmark reads the display (rows across it, on a connection of its own) until that colour
//   shows.
//
// Reference: a bare CoffeeScript.compile of the same text in the transpiler's own V8 engine,
// measured right after each edit (interleaved, after warm-up runs). "timesBareCompile" is the
// typical (median) edit-to-page time over the bare compile of the same program, and
// "worstTimesBareCompile" the largest such ratio of the run. Each edit is also set against what it
// may take, its budget: 1.5 times its bare compile, the 25 ms debounce, the "updateDelay", two
// frames at 60 Hz and the program's own run in the page (timed there, from the end of the
// runtime's reset to the end of the program); 1 or less is within it. "timesBudget" and
// "worstTimesBudget" to the page's frame, "screenTimesBudget" and "worstScreenTimesBudget" to the
// screen, and "worstRoundMs" the slowest edit to the screen. The label names the reference's path.
//
// The web processes paint where the application's would, and keep freed memory as the application's
// do: `main` makes the application's choices (webkit::choosePagePainting,
// webkit::keepWebProcessHeapsForFrames) before anything else.
//
// Needs an X display (run it under Xvfb); without one it reports an error and measures nothing.

#include "../support/PagePaintingPath.h"
#include "../support/VariedProgram.h"

#include "app/document/NRDocument.h"
#include "engine/CodeTranspiler.h"
#include "preview/NRLayerPanelViewController.h"
#include "preview/NRServerController.h"
#include "preview/NRVorlenViewController.h"

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LaunchTrace.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/PagePainting.h"
#include "platform/webkit/WebProcessHeaps.h"
#include "platform/webkit/WebKitGtkEngine.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using foundation::Json;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Rgb {
    int red, green, blue;
};

// The colour of the band that ends the edit's program: one of its own for each variant, so that the
// screen shows which edit it has drawn; no channel near 0 or 255, which the device frame and the
// page's own colours use.
Rgb bandColour(int variant)
{
    return { 40 + (variant * 53) % 170, 40 + (variant * 97) % 170, 40 + (variant * 151) % 170 };
}

// About `lines` lines of varied prototype code; every edit draws a new program from `variant`,
// ending with a band across the top of the screen in the variant's colour.
std::string program(int lines, int variant)
{
    const Rgb colour = bandColour(variant);
    return benchsupport::variedProgram(lines, static_cast<unsigned>(variant)) + "benchBand = new Layer\n  x: 0\n  y: 0\n  width: Screen.width\n"
        "  height: 240\n  backgroundColor: \"rgb(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", "
        + std::to_string(colour.blue) + ")\"\n";
}

// Watches the X display from a thread of its own, on a connection of its own, for a run of 24 pixels
// of one colour in any of the rows it reads (every 16th row across the whole display), and notes
// when it first saw it.
class ScreenWatch {
public:
    ScreenWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_thread = std::thread([this] { run(); });
    }
    ~ScreenWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool works() const { return m_display; }
    // From now on, looks for `colour`.
    void lookFor(Rgb colour)
    {
        m_seen = false;
        m_wanted = (colour.red << 16) | (colour.green << 8) | colour.blue;
    }
    bool seen() const { return m_seen; }
    Clock::time_point seenAt() const { return Clock::time_point(Clock::duration(m_seenAt.load())); }

private:
    static bool near(int a, int b) { return std::abs(a - b) <= 2; }
    // A channel of a pixel of the display, from 0 to 255.
    static int channel(unsigned long pixel, unsigned long mask)
    {
        if (!mask)
            return 0;
        const int shift = __builtin_ctzl(mask);
        return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
    }
    void run()
    {
        const Window root = DefaultRootWindow(m_display);
        const int width = DisplayWidth(m_display, DefaultScreen(m_display));
        const int height = DisplayHeight(m_display, DefaultScreen(m_display));
        while (!m_stop) {
            const int wanted = m_wanted;
            if (wanted < 0 || m_seen) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const Rgb colour { (wanted >> 16) & 255, (wanted >> 8) & 255, wanted & 255 };
            bool found = false;
            for (int y = 8; y < height && !found; y += 16) {
                XImage* row = XGetImage(m_display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
                if (!row)
                    continue;
                int run = 0;
                for (int x = 0; x < width && run < 24; ++x) {
                    const unsigned long pixel = XGetPixel(row, x, 0);
                    const int red = channel(pixel, row->red_mask), green = channel(pixel, row->green_mask), blue = channel(pixel, row->blue_mask);
                    run = near(red, colour.red) && near(green, colour.green) && near(blue, colour.blue) ? run + 1 : 0;
                }
                XDestroyImage(row);
                found = run >= 24;
            }
            if (found && m_wanted == wanted) {
                m_seenAt = Clock::now().time_since_epoch().count();
                m_seen = true;
                dispatch::wakeMainLoop();
            }
        }
    }
    Display* m_display;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_seen { false };
    std::atomic<int> m_wanted { -1 };
    std::atomic<Clock::rep> m_seenAt { 0 };
};

struct BenchEditor : app::DocumentEditorPane {
    foundation::UString text;
    std::shared_ptr<engine::CodeTranspiler> compiler = engine::CodeTranspiler::create();
    foundation::UString content() const override { return text; }
    void setContent(const foundation::UString& t) override { text = t; }
    void replaceAllText(const foundation::UString& t) override { text = t; }
    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return compiler; }
    void retranspile() override { compiler->transpileFromString(text); }
};

// With VORLEN_EDIT_TRACE set (and VORLEN_LAUNCH_TRACE for the application's steps; read the output
// with bench/preview/edit_road.py), every step of an edit's road is printed to standard error as
// "ROAD <ms> <step>", in milliseconds on the wall clock, which the page's performance.timeOrigin
// shares: the edit, the page's reset and run, its frames, the layer report, the panel's redraw and
// the reference compile. The time each run spends in some of the runtime's functions (drawing a
// layer, its options, finding where it was made, teardown, animations, handlers, print,
// createElement) prints as "ROADSUM <what> <ms>".
bool tracing()
{
    static const bool on = std::getenv("VORLEN_EDIT_TRACE") != nullptr;
    return on;
}

void roadMark(const char* what)
{
    if (!tracing())
        return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "ROAD %.3f %s\n", ms, what);
    // The launch trace (VORLEN_LAUNCH_TRACE) marks the application's own steps on another clock:
    // the same mark there lets bench/preview/edit_road.py put both on one.
    foundation::launchMark(what);
}

void printPageTrace(const char* prefix, const Json& marks)
{
    if (!marks.is_object())
        return;
    for (const auto& [key, value] : marks.items()) {
        if (key == "sums" && value.is_object())
            for (const auto& [what, ms] : value.items())
                std::fprintf(stderr, "ROADSUM %s %.3f\n", what.c_str(), ms.is_number() ? ms.get<double>() : 0.0);
        else if (value.is_number())
            std::fprintf(stderr, "ROAD %.3f %s%s\n", value.get<double>(), prefix, key.c_str());
    }
}

// Every run resets the runtime first: from there, the page waits for the run to end (the microtask
// queued in the reset runs right after the evaluated program) and for two animation frames, then
// reports the program's id and how long the program itself ran (from the end of the reset). The
// first frame draws the run; the second starts once it is drawn.
constexpr const char* kPaintHook
    = "(function() { var reset = VorlenDavuve.runtime.reset; VorlenDavuve.runtime.reset = function() {"
      " reset.apply(this, arguments); var ran = performance.now(); queueMicrotask(function() { ran = performance.now() - ran;"
      " requestAnimationFrame(function() { requestAnimationFrame(function() {"
      " window._bridge('bench:painted', {id: window.__vorlenClientCodeId, runMs: ran}); }); }); }); }; })()";

// The same, with the time of each step of the run in the page.
constexpr const char* kTracedPaintHook = R"JS((function() {
  var runtime = VorlenDavuve.runtime, reset = runtime.reset, T = null, sums = {};
  function now() { return performance.timeOrigin + performance.now(); }
  function timed(object, name, key) {
    var original = object[name], depth = 0;
    object[name] = function() {
      if (depth++) { try { return original.apply(this, arguments); } finally { depth--; } }
      var start = performance.now();
      try { return original.apply(this, arguments); } finally { depth--; sums[key] = (sums[key] || 0) + performance.now() - start; }
    };
  }
  timed(Layer.prototype, '_render', 'render');
  timed(runtime, 'layerSite', 'layerSite');
  timed(Layer.prototype, '_remove', 'remove');
  timed(Layer.prototype, '_setFromOptions', 'options');
  timed(Layer.prototype, 'animate', 'animate');
  timed(Layer.prototype, 'on', 'on');
  timed(window, 'print', 'print');
  timed(Document.prototype, 'createElement', 'createElement');
  var bridge = window._bridge;
  window._bridge = function(method, args) {
    var marks = T;
    if (method === 'ui:layers' && marks) marks.layersReportStart = now();
    var result = bridge.apply(this, arguments);
    if (method === 'ui:layers' && marks) marks.layersReportEnd = now();
    return result;
  };
  runtime.reset = function() {
    var marks = T = { resetStart: now() };
    sums = {};
    reset.apply(this, arguments);
    marks.resetEnd = now();
    queueMicrotask(function() {
      marks.programEnd = now();
      requestAnimationFrame(function() {
        marks.raf1 = now();
        setTimeout(function() { marks.frameDone = now(); }, 0);
        requestAnimationFrame(function() {
          marks.raf2 = now();
          marks.sums = sums;
          window._bridge('bench:trace', marks);
          window._bridge('bench:painted', {id: window.__vorlenClientCodeId, runMs: marks.programEnd - marks.resetEnd});
        });
      });
    });
  };
})())JS";

// The panel's redraw of the layer tree.
constexpr const char* kPanelTrace = R"JS((function() {
  var receive = window._receive;
  function now() { return performance.timeOrigin + performance.now(); }
  window._receive = function(method, args) {
    var marks = { receive: now() };
    var result = receive.apply(this, arguments);
    marks.shown = now();
    requestAnimationFrame(function() { marks.frame = now(); setTimeout(function() { marks.frameDone = now(); window._bridge('bench:panel', marks); }, 0); });
    return result;
  };
})())JS";

// One live preview in a window, kept for the whole run.
struct LivePreview {
    bool ready = false;
    fs::path folder;
    std::shared_ptr<preview::NRServerController> server = std::make_shared<preview::NRServerController>();
    std::shared_ptr<BenchEditor> editor = std::make_shared<BenchEditor>();
    std::unique_ptr<app::NRDocument> document = std::make_unique<app::NRDocument>();
    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<appkit::View> previewPane;
    std::shared_ptr<appkit::View> panelPane;
    std::shared_ptr<preview::NRVorlenViewController> controller;
    std::shared_ptr<preview::NRLayerPanelViewController> layerPanel;
    // The client code id of the program whose second frame after its run has been painted, and how
    // long that program ran in the page, in seconds.
    int64_t paintedId = -1;
    double paintedRun = 0;
    ScreenWatch screen;

    LivePreview()
    {
        setenv("NO_AT_BRIDGE", "1", 1);
        if (!host::gtk::install())
            return;
        webkit::installWebKitGtkEngine();
        server->start();
        folder = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-bench").value_or("/tmp") / "Bench.vorlen";
        app::NRDocument maker;
        maker.createProjectAtPath(folder, program(20, 0));
        document->codeEditViewController = editor;
        document->server = server;
        document->config().setValue(app::UpdateDelay, 0.001);
        // As in a project window: the preview, and beside it the layer panel, whose page shares the
        // preview's web process and redraws the layer tree after every run.
        window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 1050, 800 }, appkit::WindowStyleTitled);
        previewPane = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 800, 800 });
        panelPane = std::make_shared<appkit::View>(graphics::Rect { 800, 0, 250, 800 });
        window->contentView()->addSubview(previewPane);
        window->contentView()->addSubview(panelPane);
        controller = std::make_shared<preview::NRVorlenViewController>(*document, previewPane.get());
        document->vorlenViewController = controller;
        layerPanel = std::make_shared<preview::NRLayerPanelViewController>(*document, panelPane.get());
        controller->setLayerPanelViewController(layerPanel);
        window->makeKeyAndOrderFront();
        document->readFromURL(folder);
        // The first page is up and has run the first program, and the panel shows its layers.
        if (!dispatch::runMainLoopUntil([&] {
                return controller->isFirstLoadDone() && !controller->isEvaluating() && layerPanel->webViewController().isDocumentReady()
                    && layerPanel->webViewController().webView()->superview() == layerPanel->view().get();
            }, 60s))
            return;
        // Every run resets the runtime first: from there, the page waits for the run to end and for
        // two animation frames, then reports the program's id.
        bool installed = false;
        controller->webViewController().evaluateJavaScript(tracing() ? kTracedPaintHook : kPaintHook,
                                                          [&](const Json&, const std::optional<std::string>&) { installed = true; });
        if (tracing())
            layerPanel->webViewController().evaluateJavaScript(kPanelTrace);
        dispatch::runMainLoopUntil([&] { return installed; }, 60s);
        auto handler = controller->webViewController().bridgeHandler;
        controller->webViewController().bridgeHandler = [this, handler](const std::string& method, const Json& arguments) {
            if (method == "bench:painted" && arguments.is_object() && arguments.value("id", Json()).is_number()) {
                paintedId = arguments["id"].get<int64_t>();
                paintedRun = arguments.value("runMs", 0.0) / 1000;
                roadMark("painted-received");
            }
            if (method == "bench:trace")
                printPageTrace("page-", arguments);
            if (handler)
                handler(method, arguments);
        };
        auto panelHandler = layerPanel->webViewController().bridgeHandler;
        layerPanel->webViewController().bridgeHandler = [panelHandler](const std::string& method, const Json& arguments) {
            if (method == "bench:panel")
                printPageTrace("panel-", arguments);
            else if (panelHandler)
                panelHandler(method, arguments);
        };
        ready = installed && screen.works();
    }

    ~LivePreview()
    {
        if (!window)
            return;
        controller->setLayerPanelViewController(nullptr);
        layerPanel.reset();
        document->vorlenViewController.reset();
        controller.reset();
        window.reset();
        document->cleanup();
        server->stop();
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }

    struct EditTimes {
        double toPage = -1;   // seconds from the edit to the page's second frame after its run
        double toScreen = -1; // seconds from the edit to its band on the display
        double run = 0;       // seconds the edit's program ran in the page
    };

    // The times of one edit; negative when a moment did not come within 120 s. The clock stops
    // only once this edit's own compile has been painted: the id before the edit is kept, and the
    // edit's program is the first one compiled after it.
    EditTimes edit(const std::string& code, Rgb band)
    {
        const int64_t before = editor->compiler->lastId();
        screen.lookFor(band);
        const Clock::time_point start = Clock::now();
        roadMark("edit");
        editor->text = foundation::fromUtf8(code);
        editor->compiler->transpileFromString(editor->text);
        EditTimes times;
        std::optional<Clock::time_point> painted;
        dispatch::runMainLoopUntil([&] {
            const int64_t compiled = editor->compiler->lastSuccessfulId();
            if (!painted && compiled > before && paintedId == compiled && !editor->compiler->hasPendingCoffeeScript())
                painted = Clock::now();
            return painted && screen.seen();
        }, 120s);
        if (painted) {
            times.toPage = std::chrono::duration<double>(*painted - start).count();
            times.run = paintedRun;
        }
        if (screen.seen()) {
            roadMark("on-screen");
            times.toScreen = std::chrono::duration<double>(screen.seenAt() - start).count();
        }
        return times;
    }

    // Seconds of one bare compile of `code` in the transpiler's V8 engine.
    double bareCompile(const std::string& code)
    {
        engine::V8Engine& engine = editor->compiler->engine();
        bool loaded = false;
        engine.evaluateScript("var BenchProgram = " + Json(code).dump() + "; 0", [&](const std::string&) { loaded = true; });
        dispatch::runMainLoopUntil([&] { return loaded; }, 60s);
        bool done = false;
        const Clock::time_point start = Clock::now();
        roadMark("bare-start");
        engine.evaluateScript("CoffeeScript.compile(BenchProgram, {sourceMap: true}).js.length", [&](const std::string&) { done = true; });
        dispatch::runMainLoopUntil([&] { return done; }, 60s);
        roadMark("bare-done");
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

LivePreview& livePreview()
{
    static LivePreview preview;
    return preview;
}

// Seconds an edit may take to reach the screen: half as long again as its bare compile, the
// editor's 25 ms debounce, the project's "updateDelay", two frames at 60 Hz and the program's own
// run in the page.
double editBudget(double bareCompile, double updateDelay, double programRun)
{
    return 1.5 * bareCompile + 0.025 + updateDelay + 2.0 / 60.0 + programRun;
}

// Where pages paint and why, as the environment said before `main` made the application's choice.
std::string& paintingPath()
{
    static std::string path;
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Arguments: the program's lines, and the project's "updateDelay" in milliseconds.
void BM_EditToRepaintedPreview(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const double updateDelay = static_cast<double>(state.range(1)) / 1000;
    LivePreview& live = livePreview();
    if (!live.ready) {
        state.SkipWithError("no live preview (an X display and the preview server are needed)");
        return;
    }
    live.document->config().setValue(app::UpdateDelay, updateDelay);
    char label[256];
    std::snprintf(label, sizeof label, "reference: bare compile in the same engine; budget 1.5x it + 25 ms + updateDelay %.3f s + 2 frames + the program's run; %s",
                  updateDelay, paintingPath().c_str());
    state.SetLabel(label);
    // Warm both paths up on programs of this size before anything is counted.
    static int variant = 1;
    for (int i = 0; i < 3; ++i) {
        const std::string code = program(lines, variant);
        live.edit(code, bandColour(variant++));
        live.bareCompile(code);
    }
    std::vector<double> ratios, budgetRatios, screenBudgetRatios, screenTimes;
    for (auto _ : state) {
        const std::string code = program(lines, variant);
        const LivePreview::EditTimes times = live.edit(code, bandColour(variant++));
        if (times.toPage < 0 || times.toScreen < 0) {
            state.SkipWithError(times.toPage < 0 ? "the edit was not painted in the page within 120 s"
                                                 : "the edit's band did not show on the display within 120 s");
            break;
        }
        const double bare = live.bareCompile(code);
        state.SetIterationTime(times.toScreen);
        const double budget = editBudget(bare, updateDelay, times.run);
        ratios.push_back(times.toPage / bare);
        budgetRatios.push_back(times.toPage / budget);
        screenBudgetRatios.push_back(times.toScreen / budget);
        screenTimes.push_back(times.toScreen);
        std::fprintf(stderr, "edit: %.1f ms to the page, %.1f ms to the screen; bare compile %.1f ms, program's run %.1f ms, budget %.1f ms\n",
                     times.toPage * 1000, times.toScreen * 1000, bare * 1000, times.run * 1000, budget * 1000);
    }
    if (ratios.empty())
        return;
    state.counters["timesBareCompile"] = median(ratios);
    state.counters["worstTimesBareCompile"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["timesBudget"] = median(budgetRatios);
    state.counters["worstTimesBudget"] = *std::max_element(budgetRatios.begin(), budgetRatios.end());
    state.counters["screenTimesBudget"] = median(screenBudgetRatios);
    state.counters["worstScreenTimesBudget"] = *std::max_element(screenBudgetRatios.begin(), screenBudgetRatios.end());
    state.counters["worstRoundMs"] = *std::max_element(screenTimes.begin(), screenTimes.end()) * 1000;
}

} // namespace

BENCHMARK(BM_EditToRepaintedPreview)->Args({ 20, 1 })->Args({ 500, 1 })->Args({ 500, 300 })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// A long program takes seconds per edit: fewer rounds keep the run within minutes.
BENCHMARK(BM_EditToRepaintedPreview)->Args({ 5000, 1 })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// As the application does first thing in its `main`, before any thread starts: the web processes
// paint where the application's would (on the CPU on a machine without a GPU) and keep freed memory
// as the application's do, so that the frames timed here cost what the user's cost.
int main(int argc, char** argv)
{
    paintingPath() = benchsupport::pagePaintingPath();
    webkit::choosePagePainting();
    webkit::keepWebProcessHeapsForFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
