// Code context at the cursor on a 5,000-line program: one request is the cursor scanner, the
// context and the type of the expression before the cursor. Reported as the median and 99th
// percentile per request, and as a ratio against one walk to the node at the cursor
// (`getAstAt`) measured in the same run. A frame is 16 ms.

#include "engine/CodeScanner.h"
#include "engine/CodeTranspiler.h"
#include "inference/CodeContextProvider.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A prototype of `blocks` repetitions of classes, layers, animations and functions, about 25
// lines each.
std::string program(int lines)
{
    std::string text;
    int block = 0;
    // The count is taken before a block is added, so the last block is always whole and the text
    // may run past the target. A block is 25 lines: 5000 gives exactly 200 blocks, numbered 0 to
    // 199, while 5010 would give 201 blocks and 5025 lines.
    while (std::count(text.begin(), text.end(), '\n') < lines) {
        const std::string n = std::to_string(block++);
        // The number in the names keeps each block's declarations apart, and a block refers only
        // to its own.
        text += "class Card" + n + " extends Layer\n"
                "  constructor: (options = {}) ->\n"
                "    super options\n"
                "    @title = new Layer parent: this, width: @width\n"
                "  flip: (animated = yes) ->\n"
                "    @animate properties: {rotationY: @rotationY + 180}, time: 0.4\n"
                "layer" + n + " = new Layer\n"
                "  x: " + n + "\n"
                "  width: 200\n"
                "  backgroundColor: \"red\"\n"
                "card" + n + " = new Card" + n + "\n"
                "card" + n + ".flip()\n"
                "scroll" + n + " = new ScrollComponent\n"
                "  width: Screen.width\n"
                "  scrollHorizontal: false\n"
                "scroll" + n + ".content.frame = {x: 0, y: 0, width: 10, height: 10}\n"
                "items" + n + " = [layer" + n + ", card" + n + "]\n"
                "first" + n + " = items" + n + "[0]\n"
                "total" + n + " = (x) ->\n"
                "  sum = 0\n"
                "  for item, i in items" + n + "\n"
                "    sum += item.width * i\n"
                "  sum + x\n"
                "layer" + n + ".on Events.Click, (event, target) ->\n"
                "  target.animate properties: {opacity: 0.5}\n";
    }
    return text;
}

// The transpiler and the lines are made from the same text, so a cursor offset in the lines
// matches a place in the compiled tree.
struct Setup {
    std::shared_ptr<engine::CodeTranspiler> transpiler;
    std::shared_ptr<engine::CodeLines> lines;
    std::vector<foundation::Utf16Offset> cursors;
};

Setup& setup()
{
    // Built once, on the first call, then shared by both benchmarks, which therefore meet the same
    // tree and the same cursors.
    static Setup s = [] {
        Setup made;
        inference::installModelFactory();
        made.transpiler = engine::CodeTranspiler::create();
        const std::string text = program(5000);
        made.transpiler->transpileFromString(foundation::fromUtf8(text));
        // A negative id means that no compile has succeeded yet, so being idle is not enough to go
        // on. After 120 s the setup continues regardless, and the line on stderr then says NO.
        dispatch::runMainLoopUntil([&] { return made.transpiler->lastSuccessfulId() >= 0 && made.transpiler->isIdle(); },
                                   dispatch::Seconds(120));
        made.lines = std::make_shared<engine::CodeLines>(foundation::fromUtf8(text));
        // The fixed seed gives the same cursors in every run.
        std::mt19937 rng(7);
        // Counted in UTF-16 units, like the cursors. The remainder keeps each cursor between 0 and
        // length - 1, and needs a text that is not empty.
        const int64_t length = foundation::length(made.lines->code()).value;
        for (int i = 0; i < 2000; ++i)
            made.cursors.push_back(foundation::Utf16Offset(static_cast<int64_t>(rng() % static_cast<uint64_t>(length))));
        std::fprintf(stderr, "program: %zu lines, compiled: %s\n", made.lines->lines().size(),
                     made.transpiler->lastSuccessfulId() >= 0 ? "yes" : "NO");
        return made;
    }();
    return s;
}

// In microseconds; zeros stand for no samples.
struct Percentiles {
    double median = 0;
    double p99 = 0;
};

// Takes its samples by value because it sorts them.
Percentiles percentiles(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return {};
    // With 20,000 samples these are the sorted entries 10,000 and 19,800, so 199 samples lie above
    // the second.
    return { samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] };
}

// Carry the results out of the benchmarks to the summary in main, and stay zero for a benchmark
// that a filter left out.
Percentiles g_request;
Percentiles g_walk;

// Times each call by itself, since percentiles need the single samples and not the library's
// average over all iterations.
template<typename Work>
Percentiles measure(benchmark::State& state, Work work)
{
    Setup& s = setup();
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        // 20,000 iterations over 2,000 cursors visit each one ten times, in the same order in both
        // benchmarks.
        const auto cursor = s.cursors[next++ % s.cursors.size()];
        const auto started = std::chrono::steady_clock::now();
        work(s, cursor);
        // The clock is read before the sample is stored, so growing the vector is not part of the
        // sample.
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    Percentiles result = percentiles(samples);
    state.counters["median_us"] = result.median;
    state.counters["p99_us"] = result.p99;
    return result;
}

void BM_GetAstAtWalk(benchmark::State& state)
{
    // Fetched once, outside the timed work.
    auto tree = inference::treeOf(setup().transpiler->ast());
    g_walk = measure(state, [&](Setup& s, foundation::Utf16Offset cursor) {
        // Turning the offset into a location counts as part of the walk's time.
        auto location = s.lines->locationForCharacterLocation(cursor);
        benchmark::DoNotOptimize(tree->getAstAt(*location));
    });
}
BENCHMARK(BM_GetAstAtWalk)->Iterations(20000);

void BM_CodeContextRequest(benchmark::State& state)
{
    // The scanner and the provider are made anew for each cursor, so a request's time includes
    // building them.
    g_request = measure(state, [](Setup& s, foundation::Utf16Offset cursor) {
        engine::CodeScanner scanner(s.lines, cursor);
        inference::CodeContextProvider provider(*s.transpiler, scanner);
        benchmark::DoNotOptimize(provider.context()->astType);
    });
}
BENCHMARK(BM_CodeContextRequest)->Iterations(20000);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Compiles the program before any benchmark starts, which keeps that time out of the first
    // one.
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without a walk to compare with, the ratios would divide by zero.
    if (g_walk.median > 0) {
        // The second ratio compares the two 99th percentiles, not single requests. A frame is
        // 16,000 us, so a p99 of 400 us prints as 2.50%.
        std::printf("code context request: median %.1f us (%.1fx one getAstAt walk), p99 %.1f us (%.1fx), "
                    "%.2f%% of a 16 ms frame at p99\n",
                    g_request.median, g_request.median / g_walk.median, g_request.p99, g_request.p99 / g_walk.p99,
                    g_request.p99 / 16000.0 * 100.0);
    }
    return 0;
}
