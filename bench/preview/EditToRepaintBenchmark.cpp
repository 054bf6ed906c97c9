// From an edit to the repainted preview: the time from handing the editor's new text to the
// compile pipeline until the page's second animation frame after the program ran in it, with the
// project's "updateDelay" at 0.001 s, on WebKitGTK in a real window with the preview server and,
// as in a project window, the layer panel beside the preview. Each edit is a new program of varied
// prototype code, of 20, 500 or 5,000 lines. The clock stops when the page has painted the program
// of this very edit (its compile id), not an earlier one.
//
// Reference: a bare CoffeeScript.compile of the same text in the transpiler's own V8 engine,
// measured right after each edit (interleaved, after warm-up runs). "timesBareCompile" is the
// typical (median) edit-to-repaint time over the bare compile of the same program, and
// "worstTimesBareCompile" the largest such ratio of the run. "timesBudget" and "worstTimesBudget"
// measure each edit against what it may take: 1.5 times its bare compile, the 25 ms debounce and two
// frames at 60 Hz; 1 or less is within it.
//
// The web processes paint where the application's would, and keep freed memory as the application's
// do: `main` makes the application's choices (webkit::choosePagePainting,
// webkit::keepWebProcessHeapsForFrames) before anything else.
//
// Needs an X display (run it under Xvfb); without one it reports an error and measures nothing.

#include "../support/VariedProgram.h"

#include "app/NRDocument.h"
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace std::chrono_literals;
using foundation::Json;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About `lines` lines of varied prototype code; every edit draws a new program from `variant`.
std::string program(int lines, int variant)
{
    return benchsupport::variedProgram(lines, static_cast<unsigned>(variant));
}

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
// reports the program's id. The first frame draws the run; the second starts once it is drawn.
constexpr const char* kPaintHook
    = "(function() { var reset = VorlenDavuve.runtime.reset; VorlenDavuve.runtime.reset = function() {"
      " reset.apply(this, arguments); queueMicrotask(function() { requestAnimationFrame(function() {"
      " requestAnimationFrame(function() { window._bridge('bench:painted', window.__vorlenClientCodeId); }); }); }); }; })()";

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
          window._bridge('bench:painted', window.__vorlenClientCodeId);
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
    // The client code id of the program whose second frame after its run has been painted.
    int64_t paintedId = -1;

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
            if (method == "bench:painted" && arguments.is_number()) {
                paintedId = arguments.get<int64_t>();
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
        ready = installed;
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

    // Seconds from the edit to the second frame after its run; negative when it did not come.
    // The clock stops only once this edit's own compile has been painted: the id before the edit
    // is kept, and the edit's program is the first one compiled after it.
    double editToRepaint(const std::string& code)
    {
        const int64_t before = editor->compiler->lastId();
        const Clock::time_point start = Clock::now();
        roadMark("edit");
        editor->text = foundation::fromUtf8(code);
        editor->compiler->transpileFromString(editor->text);
        const bool painted = dispatch::runMainLoopUntil([&] {
            const int64_t compiled = editor->compiler->lastSuccessfulId();
            return compiled > before && paintedId == compiled && !editor->compiler->hasPendingCoffeeScript();
        }, 120s);
        return painted ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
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

// Seconds an edit whose bare compile takes `bareCompile` seconds may take to reach the screen: half
// as long again as the compile, the editor's 25 ms debounce and two frames at 60 Hz.
double editBudget(double bareCompile)
{
    return 1.5 * bareCompile + 0.025 + 2.0 / 60.0;
}

void BM_EditToRepaintedPreview(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    LivePreview& live = livePreview();
    if (!live.ready) {
        state.SkipWithError("no live preview (an X display and the preview server are needed)");
        return;
    }
    // Warm both paths up on programs of this size before anything is counted.
    static int variant = 1;
    for (int i = 0; i < 3; ++i) {
        const std::string code = program(lines, variant++);
        live.editToRepaint(code);
        live.bareCompile(code);
    }
    std::vector<double> ratios;
    std::vector<double> budgetRatios;
    for (auto _ : state) {
        const std::string code = program(lines, variant++);
        const double repaint = live.editToRepaint(code);
        if (repaint < 0) {
            state.SkipWithError("the edit was not painted within 120 s");
            break;
        }
        const double bare = live.bareCompile(code);
        state.SetIterationTime(repaint);
        ratios.push_back(repaint / bare);
        budgetRatios.push_back(repaint / editBudget(bare));
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["timesBareCompile"] = ratios[ratios.size() / 2];
    state.counters["worstTimesBareCompile"] = ratios.back();
    std::sort(budgetRatios.begin(), budgetRatios.end());
    state.counters["timesBudget"] = budgetRatios[budgetRatios.size() / 2];
    state.counters["worstTimesBudget"] = budgetRatios.back();
}

} // namespace

BENCHMARK(BM_EditToRepaintedPreview)->Arg(20)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// A long program takes seconds per edit: fewer rounds keep the run within minutes.
BENCHMARK(BM_EditToRepaintedPreview)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// As the application does first thing in its `main`, before any thread starts: the web processes
// paint where the application's would (on the CPU on a machine without a GPU) and keep freed memory
// as the application's do, so that the frames timed here cost what the user's cost.
int main(int argc, char** argv)
{
    webkit::choosePagePainting();
    webkit::keepWebProcessHeapsForFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
