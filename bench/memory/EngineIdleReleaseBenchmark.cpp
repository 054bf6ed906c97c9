// What an idle compiler engine keeps, and what giving its garbage back costs: one V8Wrapper with
// the CoffeeScript compiler and the inferencer loaded, as a project window's transpiler has them,
// compiles a varied program of 200 and of 2,000 lines the way the editor asks (Inferencer.cs2js
// with the source map, the scope and the tree), five times each. Then the heap's physical size is
// read before and after `releaseMemory` (what the engine does once no request came for a while,
// after the compiler scripts have let go of the last program they read),
// and the release is timed against the compile measured in the same run: a keystroke landing in
// a release waits that long before its compile starts.
//
// Counters per size: "heapMiB" (held after the compiles), "heapAfterReleaseMiB", "releaseMs" (median),
// "compileMs" (median), "releaseTimesCompile" (median of the per-round ratios) and
// "worstReleaseTimesCompile".

#include "bench/support/VariedProgram.h"
#include "engine/CodeTranspiler.h"
#include "engine/V8Wrapper.h"
#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

double millisecondsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::string readText(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The compiler engine of a project window, with a view of its heap.
class CompilerEngine : public engine::V8Wrapper {
public:
    bool load()
    {
        evaluate(readText(VORLEN_COFFEE_BUNDLE));
        evaluate(readText(VORLEN_INFERENCER_SCRIPT));
        setScriptBeforeRelease(engine::CodeTranspiler::kForgetLastProgram);
        return evaluate("typeof Inferencer.cs2js") == "\"function\"";
    }

    double compileMilliseconds(const std::string& program)
    {
        const foundation::Json arguments = foundation::Json::array(
            { program, { { "sourceMap", true } }, { { "returnScope", true }, { "returnAST", true }, { "returnGlobals", false } } });
        const Clock::time_point start = Clock::now();
        invoke("cs2js", "Inferencer", arguments.dump());
        runPendingTasks();
        return millisecondsSince(start);
    }

    double physicalHeapMiB() const
    {
        v8::HeapStatistics statistics;
        isolate()->GetHeapStatistics(&statistics);
        return statistics.total_physical_size() / kBytesPerMiB;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void IdleRelease(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    CompilerEngine engine;
    if (!engine.load()) {
        state.SkipWithError("the compiler scripts did not load");
        return;
    }
    const std::string program = benchsupport::variedProgram(lines, 5);
    engine.compileMilliseconds(program); // warm-up: the compiler's functions get optimised

    std::vector<double> held, released, releaseMs, compileMs, ratios;
    for (auto _ : state) {
        double compile = 0;
        for (int i = 0; i < 5; ++i)
            compile = engine.compileMilliseconds(program);
        held.push_back(engine.physicalHeapMiB());
        const Clock::time_point start = Clock::now();
        engine.releaseMemory();
        const double release = millisecondsSince(start);
        released.push_back(engine.physicalHeapMiB());
        releaseMs.push_back(release);
        compileMs.push_back(compile);
        ratios.push_back(release / compile);
        state.SetIterationTime(release / 1000.0);
    }
    state.counters["heapMiB"] = median(held);
    state.counters["heapAfterReleaseMiB"] = median(released);
    state.counters["releaseMs"] = median(releaseMs);
    state.counters["compileMs"] = median(compileMs);
    state.counters["releaseTimesCompile"] = median(ratios);
    state.counters["worstReleaseTimesCompile"] = *std::max_element(ratios.begin(), ratios.end());
}

BENCHMARK(IdleRelease)->Arg(200)->Arg(2000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
