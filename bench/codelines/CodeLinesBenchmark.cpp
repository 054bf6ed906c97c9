// What one keystroke costs the line model and what one completion request costs the scanner, on a
// document of 10,000 lines. Each benchmark reports "timesFasterThanReset": how many of its
// iterations fit in the time of one full rebuild of the same document, measured in the same run.
// An update that stays proportional to the edited lines keeps this ratio high.

#include "engine/CodeLines.h"
#include "engine/CodeScanner.h"

#include <benchmark/benchmark.h>

#include <chrono>

using engine::CodeLines;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

const UString& document()
{
    static const UString text = [] {
        UString t;
        for (int i = 0; i < 10000; ++i)
            t += u"  layer" + foundation::fromUtf8(std::to_string(i)) + u".x = 42 + width * 2\n";
        return t;
    }();
    return text;
}

// Seconds for one full rebuild of the document, measured once per run.
double resetSeconds()
{
    static const double seconds = [] {
        CodeLines model(std::nullopt);
        constexpr int runs = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            model.reset(document());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    }();
    return seconds;
}

void reportAgainstReset(benchmark::State& state)
{
    state.counters["timesFasterThanReset"] = benchmark::Counter(resetSeconds(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reset(benchmark::State& state)
{
    CodeLines model(std::nullopt);
    for (auto _ : state)
        model.reset(document());
    reportAgainstReset(state);
}

// Types `typed` (one unit) in the middle of the document and deletes it again.
void typeAndDeleteInTheMiddle(benchmark::State& state, const char16_t* typed)
{
    foundation::TextStorage storage;
    CodeLines model(storage);
    storage.setString(document());
    const Utf16Offset middle = storage.length() - Utf16Offset(storage.length().value / 2);
    for (auto _ : state) {
        storage.replaceCharacters(Range { middle, Utf16Offset(0) }, typed);
        storage.replaceCharacters(Range { middle, Utf16Offset(1) }, u"");
    }
    reportAgainstReset(state);
}

void BM_KeystrokeInTheMiddle(benchmark::State& state) { typeAndDeleteInTheMiddle(state, u"x"); }

// Splits a line and joins it again: every later table entry moves.
void BM_NewlineInTheMiddle(benchmark::State& state) { typeAndDeleteInTheMiddle(state, u"\n"); }

void BM_ScannerAtCursor(benchmark::State& state)
{
    auto model = std::make_shared<CodeLines>(document());
    const Utf16Offset cursor(static_cast<int64_t>(document().size() / 2));
    for (auto _ : state) {
        engine::CodeScanner scanner(model, cursor);
        benchmark::DoNotOptimize(scanner.entryLeadingLocation());
    }
    reportAgainstReset(state);
}

} // namespace

BENCHMARK(BM_Reset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInTheMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewlineInTheMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScannerAtCursor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
