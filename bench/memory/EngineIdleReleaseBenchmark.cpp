// What an idle compiler engine keeps, and what giving its garbage back costs: one V8Wrapper with
// the CoffeeScript compiler and the inferencer loaded, as a project window's transpiler has them,
// compiles varied programs of 200 and of 2,000 lines the way the editor asks (Inferencer.cs2js
// with the source map, the scope and the tree), five times each. Then the heap's physical size is
// read before and after `releaseMemory` (what the engine does once no request came for a while,
// after the compiler scripts have let go of the last program they read). The release is timed
// against the round's compile (the median of its five): a keystroke landing in a release waits
// that long before its compile starts. So is the compile that follows it: a collection that
// reduces the heap also lowers the limits at which V8 collects next and shrinks the young
// generation, so the first compile after it collects more often while the heap grows back.
//
// Most of the next compile's extra time is the memory it takes from the system again: what the
// release gave back (the young generation's pages above all) is what the compile works in, and
// every page of it is faulted in afresh. So each round also counts the pages a compile faults in
// (the process's minor page faults) for the round's compiles and for the one after the release,
// and prints where the heap's memory lies, space by space, before and after the release.
//
// Counters per size, medians over the rounds: "heapMiB" (held after the compiles),
// "heapAfterReleaseMiB", "releaseMs", "compileMs", "releaseTimesCompile" and
// "worstReleaseTimesCompile", "nextCompileTimesCompile" (the compile after the release over the
// one before it) and "worstNextCompileTimesCompile", "compileFreshPages" and
// "nextCompileFreshPages" (pages faulted in by a compile, and by the one after the release).

#include "bench/support/VariedProgram.h"
#include "engine/CodeTranspiler.h"
#include "engine/ScriptSource.h"
#include "engine/V8Wrapper.h"
#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

double millisecondsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Pages this process has faulted in so far without reading a file: fresh memory taken from the system.
long freshPages()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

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
        // As a project window's transpiler loads them: from the process's shared copy of their text
        // (here without the code cache, which a window's engine reads from disk).
        const engine::ScriptCodeCache noCache({}, v8::V8::GetVersion());
        for (const char* path : { VORLEN_COFFEE_BUNDLE, VORLEN_INFERENCER_SCRIPT })
            logScriptFailure(evaluateCachedScript(path, engine::ScriptSource::shared(path, readText(path)), noCache));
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

    // "new_space 0.7 of 16.0, old_space 5.6 of 6.8, …": each space's live objects and the memory
    // backing it, in MiB.
    std::string spaces() const
    {
        std::string text;
        for (size_t i = 0; i < isolate()->NumberOfHeapSpaces(); ++i) {
            v8::HeapSpaceStatistics space;
            isolate()->GetHeapSpaceStatistics(&space, i);
            // A space without pages of its own is left out (here the read-only space, which the
            // isolates of a process share).
            if (space.physical_space_size() == 0)
                continue;
            char part[128];
            std::snprintf(part, sizeof part, "%s%s %.1f of %.1f", text.empty() ? "" : ", ", space.space_name(),
                          space.space_used_size() / kBytesPerMiB, space.physical_space_size() / kBytesPerMiB);
            text += part;
        }
        return text;
    }

    double physicalHeapMiB() const
    {
        v8::HeapStatistics statistics;
        isolate()->GetHeapStatistics(&statistics);
        return statistics.total_physical_size() / kBytesPerMiB;
    }
};

struct Series {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double worst() const { return *std::max_element(values.begin(), values.end()); }
};

void IdleRelease(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    CompilerEngine engine;
    if (!engine.load()) {
        state.SkipWithError("the compiler scripts did not load");
        return;
    }
    // Another program for every compile, as each edit brings one.
    unsigned seed = 5;
    auto nextProgram = [&] { return benchsupport::variedProgram(lines, seed++); };
    engine.compileMilliseconds(nextProgram()); // warm-up: the compiler's functions get optimised

    Series held, released, releaseMs, compileMs, ratios, nextCompileRatios, compilePages, nextCompilePages;
    for (auto _ : state) {
        // The round's compile: the median of five, which some of V8's collections fall into.
        Series compiles, pages;
        for (int i = 0; i < 5; ++i) {
            const long pagesBefore = freshPages();
            compiles.add(engine.compileMilliseconds(nextProgram()));
            pages.add(static_cast<double>(freshPages() - pagesBefore));
        }
        const double compile = compiles.median();
        held.add(engine.physicalHeapMiB());
        const std::string heldSpaces = engine.spaces();
        const Clock::time_point start = Clock::now();
        engine.releaseMemory();
        const double release = millisecondsSince(start);
        released.add(engine.physicalHeapMiB());
        if (held.values.size() == 1)
            std::fprintf(stderr, "%d lines, heap by space (MiB): %s; after the release: %s\n", lines, heldSpaces.c_str(), engine.spaces().c_str());
        releaseMs.add(release);
        compileMs.add(compile);
        compilePages.add(pages.median());
        ratios.add(release / compile);
        const long pagesBefore = freshPages();
        nextCompileRatios.add(engine.compileMilliseconds(nextProgram()) / compile);
        nextCompilePages.add(static_cast<double>(freshPages() - pagesBefore));
        state.SetIterationTime(release / 1000.0);
    }
    state.counters["heapMiB"] = held.median();
    state.counters["heapAfterReleaseMiB"] = released.median();
    state.counters["releaseMs"] = releaseMs.median();
    state.counters["compileMs"] = compileMs.median();
    state.counters["releaseTimesCompile"] = ratios.median();
    state.counters["worstReleaseTimesCompile"] = ratios.worst();
    state.counters["nextCompileTimesCompile"] = nextCompileRatios.median();
    state.counters["worstNextCompileTimesCompile"] = nextCompileRatios.worst();
    state.counters["compileFreshPages"] = compilePages.median();
    state.counters["nextCompileFreshPages"] = nextCompilePages.median();
}

BENCHMARK(IdleRelease)->Arg(200)->Arg(2000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
