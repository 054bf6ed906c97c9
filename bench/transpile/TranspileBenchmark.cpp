// What one compile costs through the whole pipeline (request handed to the engine's queue, the
// inferencer's syntax tree, scope and maps, the JSON hand-over back to the main thread) against a
// bare CoffeeScript.compile of the same text in the same engine, on programs of 200 and 2000
// lines. The debounce wait is left out: the time runs from the start notification to the success
// notification. "timesBareCompile" is the pipeline's time over the bare compile's, measured in
// the same run.

#include "engine/CodeTranspiler.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

using engine::CodeTranspiler;
using namespace std::chrono_literals;

namespace {

// A program of about `lines` lines in the style of a prototype.
std::string program(int lines)
{
    std::string code;
    for (int block = 0; code.size() == 0 || std::count(code.begin(), code.end(), '\n') < lines; ++block) {
        const std::string n = std::to_string(block);
        code += "class Card" + n + " extends Layer\n"
                "  constructor: (options = {}) ->\n"
                "    options.width ?= 200\n"
                "    super options\n"
                "  press: (event) =>\n"
                "    @animate properties: {scale: 1.1}, time: 0.2\n"
                "card" + n + " = new Card" + n + " x: " + n + ", y: 40\n"
                "rows" + n + " = for name, index in [\"Inbox\", \"Drafts\", \"Sent\"]\n"
                "  row = new Layer y: index * 60, html: \"#{index}. #{name}\"\n"
                "  row\n";
    }
    return code;
}

std::shared_ptr<CodeTranspiler> sharedTranspiler()
{
    static std::shared_ptr<CodeTranspiler> transpiler = [] {
        auto t = CodeTranspiler::create();
        // Let the compiler scripts load before anything is measured.
        bool loaded = false;
        t->engine().evaluateScript("typeof Inferencer", [&](const std::string&) { loaded = true; });
        dispatch::runMainLoopUntil([&] { return loaded; }, 60s);
        return t;
    }();
    return transpiler;
}

// Seconds for one bare compile of the program of `lines` lines, measured once per run.
double bareCompileSeconds(int lines)
{
    static std::map<int, double> measured;
    if (auto it = measured.find(lines); it != measured.end())
        return it->second;
    engine::V8Engine& engine = sharedTranspiler()->engine();
    bool ready = false;
    engine.evaluateScript("var BenchProgram = " + foundation::Json(program(lines)).dump() + "; 0",
                          [&](const std::string&) { ready = true; });
    dispatch::runMainLoopUntil([&] { return ready; }, 60s);

    // The first compiles also warm the engine's optimising compiler up; timing them would make the
    // baseline slower than the pipeline's warm compiles, so they are run but not counted.
    constexpr int warmUpRuns = 3;
    constexpr int runs = 10;
    double total = 0;
    for (int i = 0; i < warmUpRuns + runs; ++i) {
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        engine.evaluateScript("CoffeeScript.compile(BenchProgram, {sourceMap: true}).js.length",
                              [&](const std::string&) { done = true; });
        dispatch::runMainLoopUntil([&] { return done; }, 60s);
        if (i >= warmUpRuns)
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return measured[lines] = total / runs;
}

void BM_BareCompile(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(bareCompileSeconds(lines));
}

void BM_PipelineRoundTrip(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const double bare = bareCompileSeconds(lines);
    auto transpiler = sharedTranspiler();
    const foundation::UString code = foundation::fromUtf8(program(lines));

    std::chrono::steady_clock::time_point started, finished;
    bool succeeded = false;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver start(center, center.addObserver(CodeTranspiler::kTranspilationStart, transpiler.get(),
                                                                [&](const foundation::Notification&) { started = std::chrono::steady_clock::now(); }));
    foundation::ScopedObserver success(center, center.addObserver(CodeTranspiler::kTranspilationSuccessNotification, transpiler.get(),
                                                                  [&](const foundation::Notification&) {
        finished = std::chrono::steady_clock::now();
        succeeded = true;
    }));

    double total = 0;
    for (auto _ : state) {
        succeeded = false;
        transpiler->transpileFromString(code);
        if (!dispatch::runMainLoopUntil([&] { return succeeded && transpiler->isIdle(); }, 60s)) {
            state.SkipWithError("the compile did not succeed");
            break;
        }
        const double seconds = std::chrono::duration<double>(finished - started).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations() > 0)
        state.counters["timesBareCompile"] = total / static_cast<double>(state.iterations()) / bare;
}

} // namespace

BENCHMARK(BM_BareCompile)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PipelineRoundTrip)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
