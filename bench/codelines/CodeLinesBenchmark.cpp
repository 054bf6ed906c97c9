// What one keystroke costs the line model, and what one completion request costs the scanner, on a
// varied program of 10,000 lines, each against a full rebuild (`reset`) of the same text.
//
// The reference and the measured work are sampled in the same rounds, one sample of each per
// round in alternating order, after a warm-up, so that a slow moment of the machine weighs on both.
// Keystrokes land at varied lines and columns of the middle of the program; a Return near the top
// is reported beside them because it shifts every later line of the program. Each
// keystroke sample is half of a pair: the edit and the edit that takes it back.
//
// Printed per case: median and slowest sample in microseconds, the reset's median in the same
// rounds, and the ratio reset / case (how many times faster than a rebuild the case is).

#include "bench/support/VariedProgram.h"

#include "engine/CodeLines.h"
#include "engine/CodeScanner.h"
#include "platform/foundation/TextStorage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using engine::CodeLines;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

constexpr int kLines = 10000;
constexpr int kWarmUpRounds = 50;
constexpr int kRounds = 400;

struct Samples {
    std::vector<double> values;
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double slowest() const { return *std::max_element(values.begin(), values.end()); }
};

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The UTF-16 offset where each line of `text` starts.
std::vector<Utf16Offset> lineStarts(const UString& text)
{
    std::vector<Utf16Offset> starts { Utf16Offset(0) };
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(Utf16Offset(int64_t(i + 1)));
    return starts;
}

// Offsets at varied lines and columns between 40% and 60% of the program, the same every run.
std::vector<Utf16Offset> middlePositions(const UString& text, const std::vector<Utf16Offset>& starts)
{
    std::mt19937 random(11);
    std::vector<Utf16Offset> positions;
    const size_t first = starts.size() * 2 / 5;
    const size_t span = starts.size() / 5;
    while (positions.size() < 97) {
        const size_t line = first + random() % span;
        const int64_t begin = starts[line].value;
        const int64_t end = line + 1 < starts.size() ? starts[line + 1].value - 1 : int64_t(text.size());
        positions.push_back(Utf16Offset(begin + int64_t(random() % uint64_t(end - begin + 1))));
    }
    return positions;
}

// Samples `work` interleaved with a reset of the same text, the order alternating each round.
// `work` returns the seconds its sample took.
void measure(const char* name, const UString& text, const std::function<double()>& work)
{
    CodeLines reference(std::nullopt);
    Samples resets;
    Samples cases;
    for (int round = 0; round < kWarmUpRounds + kRounds; ++round) {
        double reset = 0;
        double sample = 0;
        auto runReset = [&] { reset = seconds([&] { reference.reset(text); }); };
        if (round % 2) {
            runReset();
            sample = work();
        } else {
            sample = work();
            runReset();
        }
        if (round >= kWarmUpRounds) {
            resets.values.push_back(reset);
            cases.values.push_back(sample);
        }
    }
    benchmark::ClobberMemory();
    std::printf("%-34s %9.2f us (slowest %9.2f us)  reset %9.2f us  ratio %8.1f\n", name, cases.median() * 1e6, cases.slowest() * 1e6,
                resets.median() * 1e6, resets.median() / cases.median());
}

// Types `typed` at each position in turn and takes it back; a sample is half of the pair.
void measureTyping(const char* name, const UString& text, const std::vector<Utf16Offset>& positions, const char16_t* typed)
{
    foundation::TextStorage storage;
    CodeLines model(storage);
    storage.setString(text);
    size_t next = 0;
    measure(name, text, [&] {
        const Utf16Offset at = positions[next++ % positions.size()];
        const double pair = seconds([&] {
            storage.replaceCharacters(Range { at, Utf16Offset(0) }, typed);
            storage.replaceCharacters(Range { at, Utf16Offset(1) }, u"");
        });
        return pair / 2;
    });
    benchmark::ClobberMemory();
}

} // namespace

int main()
{
    const UString text = foundation::fromUtf8(benchsupport::variedProgram(kLines));
    const std::vector<Utf16Offset> starts = lineStarts(text);
    const std::vector<Utf16Offset> middle = middlePositions(text, starts);
    std::printf("A varied program of %zu lines, %zu UTF-16 units; ratio = reset / case\n", starts.size() - 1, text.size());

    // The reference against itself: how far apart two resets of one run read.
    {
        CodeLines other(std::nullopt);
        measure("reset (against itself)", text, [&] { return seconds([&] { other.reset(text); }); });
    }
    measureTyping("keystroke in the middle", text, middle, u"x");
    measureTyping("Return in the middle", text, middle, u"\n");
    // The end of the third line: a Return there moves every line after it.
    const std::vector<Utf16Offset> top { Utf16Offset(starts[3].value - 1) };
    measureTyping("Return near the top (worst case)", text, top, u"\n");

    auto shared = std::make_shared<CodeLines>(text);
    size_t next = 0;
    measure("scanner at the cursor", text, [&] {
        const Utf16Offset cursor = middle[next++ % middle.size()];
        return seconds([&] {
            engine::CodeScanner scanner(shared, cursor);
            benchmark::DoNotOptimize(scanner.entryLeadingLocation());
        });
    });
    return 0;
}
