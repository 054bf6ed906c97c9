// What opening the completion pop-up costs: `rangeForUserCompletion` plus the first
// `completionsForPartialWordRange`, on varied programs of 500 and 5,000 lines compiled for real, at
// 2,000 seeded cursors where a user typing stands: at the end of a word or right after a dot. The
// headline is the openings that show a list ("shown_*": median, 99th percentile, the 99th
// percentile as a share of one 16.7 ms frame, and its growth against the smallest program of the
// run); all openings, refused ones included, are printed beside them. Also printed: the very
// first request in the process (word lists read, matchers built), the first after a compile, and
// the shares of scanner, context, sources and listing. Typing while the pop-up is open (one
// listing of the cached offers) is printed as a share of the opening, measured in the same run.

#include "bench/support/VariedProgram.h"
#include "completion/AutocompleteDelegate.h"
#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <time.h>

using namespace std::chrono_literals;

namespace {

class BenchPane final : public completion::AutocompletePane {
public:
    BenchPane(std::shared_ptr<engine::CodeTranspiler> transpiler, std::shared_ptr<engine::CodeLines> lines)
        : m_transpiler(std::move(transpiler)), m_lines(std::move(lines)) {}
    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return m_transpiler; }
    std::shared_ptr<engine::CodeLines> lines() const override { return m_lines; }
    foundation::Range selectedRange() const override { return selection; }
    std::optional<std::filesystem::path> projectPath() const override { return std::nullopt; }
    foundation::Range selection { foundation::Utf16Offset(0), foundation::Utf16Offset(0) };

private:
    std::shared_ptr<engine::CodeTranspiler> m_transpiler;
    std::shared_ptr<engine::CodeLines> m_lines;
};

// Whether a UTF-16 unit belongs to a word as the completion scanner reads words.
bool isWordUnit(char16_t unit)
{
    return unit == u'_' || unit == u'$' || unit > 0x7f || (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z')
        || (unit >= u'A' && unit <= u'Z');
}

// `count` seeded cursors where a user typing stands: right after a word, with no word going on
// after the cursor, or right after a member dot.
std::vector<foundation::Utf16Offset> typingCursors(const foundation::UString& code, size_t count)
{
    std::vector<foundation::Utf16Offset> candidates;
    for (size_t at = 1; at < code.size(); ++at) {
        const char16_t before = code[at - 1];
        if ((isWordUnit(before) || before == u'.') && !isWordUnit(code[at]))
            candidates.emplace_back(static_cast<int64_t>(at));
    }
    std::mt19937 random(2024);
    std::vector<foundation::Utf16Offset> cursors;
    while (cursors.size() < count && !candidates.empty())
        cursors.push_back(candidates[random() % candidates.size()]);
    return cursors;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Compiles as the editor does: a snapshot of its built lines, not a bare text.
bool compile(engine::CodeTranspiler& transpiler, const engine::CodeLines& lines)
{
    const int64_t before = transpiler.lastId();
    transpiler.transpileFromLines(lines);
    dispatch::runMainLoopUntil([&] { return transpiler.lastId() > before && transpiler.isIdle() && !transpiler.hasPendingCoffeeScript(); }, 120s);
    return transpiler.lastSuccessfulId() == transpiler.lastId();
}

void BM_CompletionOpening(benchmark::State& state)
{
    inference::installModelFactory();
    auto transpiler = engine::CodeTranspiler::create();
    // The last line is where the first requests are timed: a partial member name after a dot.
    const int programLines = static_cast<int>(state.range(0));
    const foundation::UString code = foundation::fromUtf8(benchsupport::variedProgram(programLines) + "probe = Screen.wi\n");
    auto lines = std::make_shared<engine::CodeLines>(code);
    auto pane = std::make_shared<BenchPane>(transpiler, lines);
    completion::AutocompleteDelegate delegate(pane);
    // The compile takes far longer than the delegate's background reading of the word lists, as
    // in the application, where the pane is set up well before the first question.
    if (!compile(*transpiler, *lines)) {
        state.SkipWithError("the program did not compile");
        return;
    }

    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    const std::vector<foundation::Utf16Offset> cursors = typingCursors(code, 2000);

    // The main thread's own processor time, beside the wall clock: on a loaded machine the
    // slowest openings by the clock are often the ones the scheduler set aside.
    auto threadSeconds = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    double lastProcessorTime = 0;
    auto open = [&](foundation::Utf16Offset cursor, double* listing, size_t* offers) {
        pane->selection = { cursor, foundation::Utf16Offset(0) };
        const double processorStart = threadSeconds();
        const auto started = Clock::now();
        foundation::Range range = delegate.rangeForUserCompletion();
        const auto listed = Clock::now();
        size_t count = 0;
        if (!range.isNotFound())
            count = delegate.completionsForPartialWordRange(range, nullptr).completions.size();
        if (listing)
            *listing = seconds(listed);
        if (offers)
            *offers = count;
        const double wall = seconds(started);
        lastProcessorTime = threadSeconds() - processorStart;
        return wall;
    };

    const foundation::Utf16Offset afterDot(static_cast<int64_t>(code.rfind(u"Screen.wi") + 9));
    for (auto _ : state) {
        // The first request in the process, then the first after a compile.
        static bool firstInThisProcess = true;
        size_t offers = 0;
        const double firstInProcess = open(afterDot, nullptr, &offers);
        if (std::exchange(firstInThisProcess, false))
            state.counters["firstInProcess_ms"] = firstInProcess * 1000;
        compile(*transpiler, engine::CodeLines(code + u"\n"));
        const double firstAfterCompile = open(afterDot, nullptr, &offers);
        state.counters["firstOffers"] = static_cast<double>(offers);

        std::vector<double> openings, gathered, gatheredProcessor, typing;
        double scanner = 0, context = 0, sources = 0, listing = 0;
        size_t opened = 0;
        for (auto cursor : cursors) {
            double list = 0;
            size_t offered = 0;
            const double opening = open(cursor, &list, &offered);
            openings.push_back(opening);
            if (auto* provider = delegate.completionsProvider()) {
                const auto& shares = provider->lastOpeningShares();
                scanner += shares.scanner;
                context += shares.context;
                sources += shares.sources;
            }
            listing += list;
            if (offered > 0) {
                ++opened;
                gathered.push_back(opening);
                gatheredProcessor.push_back(lastProcessorTime);
                // One keystroke while open: the same question again, answered from the cache.
                auto range = delegate.rangeForUserCompletion();
                if (!range.isNotFound()) {
                    const auto started = Clock::now();
                    delegate.completionsForPartialWordRange(range, nullptr);
                    typing.push_back(seconds(started));
                }
            }
        }
        const double frame = 1.0 / 60.0;
        const double total = scanner + context + sources + listing;
        state.SetIterationTime(percentile(openings, 0.5));
        state.counters["p50_ms"] = percentile(openings, 0.5) * 1000;
        state.counters["p99_ms"] = percentile(openings, 0.99) * 1000;
        state.counters["max_ms"] = percentile(openings, 1.0) * 1000;
        state.counters["p99_frames"] = percentile(openings, 0.99) / frame;
        state.counters["firstAfterCompile_ms"] = firstAfterCompile * 1000;
        state.counters["share_scanner"] = total > 0 ? scanner / total : 0;
        state.counters["share_context"] = total > 0 ? context / total : 0;
        state.counters["share_sources"] = total > 0 ? sources / total : 0;
        state.counters["share_listing"] = total > 0 ? listing / total : 0;
        state.counters["opened"] = static_cast<double>(opened);
        // Openings that showed a list: what a user waits for.
        const double shownP99 = percentile(gathered, 0.99);
        static std::map<int, double> shownP99ByLines;
        shownP99ByLines[programLines] = shownP99;
        const auto& [smallestLines, smallestP99] = *shownP99ByLines.begin();
        state.counters["shown_p50_ms"] = percentile(gathered, 0.5) * 1000;
        state.counters["shown_p99_ms"] = shownP99 * 1000;
        state.counters["shown_p99_vs_smallest"] = shownP99 / std::max(1e-12, smallestP99);
        state.counters["lines_vs_smallest"] = static_cast<double>(programLines) / smallestLines;
        state.counters["shown_cpu_p50_ms"] = percentile(gatheredProcessor, 0.5) * 1000;
        state.counters["shown_cpu_p99_ms"] = percentile(gatheredProcessor, 0.99) * 1000;
        state.counters["shown_p99_frames"] = percentile(gathered, 0.99) / frame;
        state.counters["typing_p50_vs_shown_opening"] = percentile(typing, 0.5) / std::max(1e-12, percentile(gathered, 0.5));
        state.counters["typing_p99_vs_shown_opening"] = percentile(typing, 0.99) / std::max(1e-12, percentile(gathered, 0.99));
    }
}

} // namespace

BENCHMARK(BM_CompletionOpening)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
