// What one compile costs through the whole pipeline (request handed to the engine's queue, the
// inferencer's syntax tree, scope and maps, the JSON hand-over back to the main thread, the models
// built) against a bare CoffeeScript.compile of the same text in the same engine, on varied
// programs of 200, 2,000 and 3,000 lines. The debounce wait is left out: the time runs from the
// start notification to the success notification. A second case compiles real CoffeeScript written
// by people (bench/support/RealCoffeeScript.h) of about 2,000 lines, another part of it each round.
//
// The reference is measured in the same run, interleaved with the pipeline (one bare compile, one
// pipeline compile, and again), after warm-up rounds of both, so that neither side profits from a
// warmer engine, and each starts once the engine has finished what the other left it.
// "timesBareCompile" is the median of the per-round ratios, "worstTimesBareCompile" the largest and
// "bestTimesBareCompile" the smallest. "answer_kB" is what the compiler scripts
// hand the host for the program (the answer and the parts handed over early: JSON text, and the
// tree as 4-byte words and its strings), "answerTimesSource" that size over the program's.

#include "bench/support/RealCoffeeScript.h"
#include "bench/support/VariedProgram.h"
#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

using engine::CodeTranspiler;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<CodeTranspiler> sharedTranspiler()
{
    static std::shared_ptr<CodeTranspiler> transpiler = [] {
        // The models the application builds from every answer, not the JSON-keeping stand-ins.
        inference::installModelFactory();
        auto t = CodeTranspiler::create();
        // Let the compiler scripts load before anything is measured.
        bool loaded = false;
        t->engine().evaluateScript("typeof Inferencer", [&](const std::string&) { loaded = true; });
        dispatch::runMainLoopUntil([&] { return loaded; }, 60s);
        return t;
    }();
    return transpiler;
}

double bareCompileSeconds(engine::V8Engine& engine)
{
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    engine.evaluateScript("CoffeeScript.compile(BenchProgram, {sourceMap: true}).js.length", [&](const std::string&) { done = true; });
    dispatch::runMainLoopUntil([&] { return done; }, 120s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until the engine has done what the last compile left it: every request queued before, and
// the engine's own tasks that each request's end runs (a collection that the last compile started
// finishes there). Without this, the side measured next waits for the other side's collection
// inside its own time, and which side pays depends on how fast the host read the last answer.
void drainEngine(engine::V8Engine& engine)
{
    // A request's own tasks run after its answer is sent: the second request waits for the first's.
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        engine.evaluateScript("0", [&](const std::string&) { done = true; });
        dispatch::runMainLoopUntil([&] { return done; }, 60s);
    }
}

void setBenchProgram(engine::V8Engine& engine, const std::string& text)
{
    bool ready = false;
    engine.evaluateScript("var BenchProgram = " + foundation::Json(text).dump() + "; 0", [&](const std::string&) { ready = true; });
    dispatch::runMainLoopUntil([&] { return ready; }, 60s);
}

// The pipeline against the bare compile on `programOf(round)`: the same program for every round,
// or another one each round.
void pipelineAgainstBareCompile(benchmark::State& state, const std::function<std::string(int)>& programOf)
{
    auto transpiler = sharedTranspiler();
    const std::string text = programOf(0);
    if (text.empty()) {
        state.SkipWithError("no program: node_modules lacks algebrite (run scripts/setup.sh)");
        return;
    }
    engine::V8Engine& engine = transpiler->engine();
    setBenchProgram(engine, text);
    state.SetLabel("reference: a bare CoffeeScript.compile (with its source map) in the transpiler's own engine");

    // What the compiler scripts hand the host for this program, with the options the transpiler
    // sends: the answer and the parts handed over early (JSON text, the tree's words and strings).
    double answerBytes = 0;
    const std::string measureAnswer = "(function () { var handed = 0, send = sendToHost;"
        " sendToHost = function (channel, text, words, strings) { handed += String(text).length"
        " + (words ? words.length * 4 : 0) + (strings ? strings.join('').length : 0); };"
        " try { var answer = JSON.stringify(Inferencer.cs2js(BenchProgram, " + transpiler->cs2jsOptions().dump() + ", "
        + transpiler->cs2jsOptionsEx().dump() + ")); return handed + answer.length; } finally { sendToHost = send; } })()";
    bool measured = false;
    engine.evaluateScript(measureAnswer, [&](const std::string& length) {
        answerBytes = std::strtod(length.c_str(), nullptr);
        measured = true;
    });
    dispatch::runMainLoopUntil([&] { return measured; }, 60s);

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
    // A compile that fails (compiler scripts that do not match this program's reader, a broken
    // program) ends the round at once, instead of after the wait's bound of two minutes.
    bool failed = false;
    foundation::ScopedObserver failure(center, center.addObserver(CodeTranspiler::kTranspilationFailureNotification, transpiler.get(),
                                                                  [&](const foundation::Notification&) { failed = true; }));
    // The transpiler reuses the answer of a text it compiled last: every round's text ends in a
    // comment of its own, which the compiler reads and drops, so that each round compiles.
    int round = 0;
    std::string program = text;
    auto pipelineSeconds = [&]() -> double {
        succeeded = failed = false;
        transpiler->transpileFromString(foundation::fromUtf8(program + "\n# round " + std::to_string(++round) + "\n"));
        if (!dispatch::runMainLoopUntil([&] { return (succeeded || failed) && transpiler->isIdle(); }, 120s) || failed)
            return -1;
        return std::chrono::duration<double>(finished - started).count();
    };

    // Warm both sides up before anything counts.
    for (int i = 0; i < 3; ++i) {
        bareCompileSeconds(engine);
        if (pipelineSeconds() < 0) {
            state.SkipWithError("the compile did not succeed");
            return;
        }
    }
    std::vector<double> ratios, bares, pipelines;
    for (auto _ : state) {
        // Each round's program, the same for both sides.
        if (const std::string next = programOf(round + 1); next != program) {
            program = next;
            setBenchProgram(engine, program);
        }
        drainEngine(engine);
        const double bare = bareCompileSeconds(engine);
        drainEngine(engine);
        const double pipeline = pipelineSeconds();
        if (pipeline < 0) {
            state.SkipWithError("the compile did not succeed");
            break;
        }
        state.SetIterationTime(pipeline);
        bares.push_back(bare);
        pipelines.push_back(pipeline);
        ratios.push_back(pipeline / bare);
    }
    if (ratios.empty())
        return;
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["bare_ms"] = median(bares) * 1000;
    state.counters["pipeline_ms"] = median(pipelines) * 1000;
    state.counters["answer_kB"] = answerBytes / 1000;
    state.counters["answerTimesSource"] = answerBytes / static_cast<double>(text.size());
    state.counters["timesBareCompile"] = median(ratios);
    state.counters["worstTimesBareCompile"] = *std::max_element(ratios.begin(), ratios.end());
    // The least disturbed round: on a busy machine the other rounds also measure the neighbours.
    state.counters["bestTimesBareCompile"] = *std::min_element(ratios.begin(), ratios.end());
}

void BM_PipelineAgainstBareCompile(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string text = benchsupport::variedProgram(lines, static_cast<unsigned>(lines));
    pipelineAgainstBareCompile(state, [&](int) { return text; });
}

void BM_PipelineAgainstBareCompileOnRealCode(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    pipelineAgainstBareCompile(state, [lines](int round) { return benchsupport::realProgram(lines, round); });
}

} // namespace

BENCHMARK(BM_PipelineAgainstBareCompile)->Arg(200)->Arg(2000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_PipelineAgainstBareCompileOnRealCode)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

BENCHMARK_MAIN();
