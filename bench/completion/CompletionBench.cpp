// What opening the completion pop-up costs: `rangeForUserCompletion` plus the first
// `completionsForPartialWordRange`, on a 5,000-line varied program compiled for real, at 2,000
// random cursors. Prints the median and the 99th percentile per request, the 99th percentile as a
// share of one 16.7 ms frame, the very first request in the process (word lists read, matchers
// built) and the first after a compile, and the shares of scanner, context, sources and listing.
// Typing while the pop-up is open (one listing of the cached offers) is printed as a share of the
// opening, measured in the same run.

#include "bench/support/VariedProgram.h"
#include "completion/AutocompleteDelegate.h"
#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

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
    const foundation::UString code = foundation::fromUtf8(benchsupport::variedProgram(5000) + "probe = Screen.wi\n");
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
    // Cursors after a word character or a blank, where the pop-up really opens; seeded.
    std::mt19937 random(2024);
    std::vector<foundation::Utf16Offset> cursors;
    while (cursors.size() < 2000) {
        const int64_t at = 1 + static_cast<int64_t>(random() % static_cast<unsigned>(code.size() - 1));
        cursors.emplace_back(at);
    }

    auto open = [&](foundation::Utf16Offset cursor, double* listing, size_t* offers) {
        pane->selection = { cursor, foundation::Utf16Offset(0) };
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
        return seconds(started);
    };

    const foundation::Utf16Offset afterDot(static_cast<int64_t>(code.rfind(u"Screen.wi") + 9));
    for (auto _ : state) {
        // The first request in the process, then the first after a compile.
        size_t offers = 0;
        const double firstInProcess = open(afterDot, nullptr, &offers);
        compile(*transpiler, engine::CodeLines(code + u"\n"));
        const double firstAfterCompile = open(afterDot, nullptr, &offers);
        state.counters["firstOffers"] = static_cast<double>(offers);

        std::vector<double> openings, gathered, typing;
        double scanner = 0, context = 0, sources = 0, listing = 0;
        size_t opened = 0;
        for (auto cursor : cursors) {
            double list = 0;
            size_t offers = 0;
            const double opening = open(cursor, &list, &offers);
            openings.push_back(opening);
            if (auto* provider = delegate.completionsProvider()) {
                const auto& shares = provider->lastOpeningShares();
                scanner += shares.scanner;
                context += shares.context;
                sources += shares.sources;
            }
            listing += list;
            if (offers > 0) {
                ++opened;
                gathered.push_back(opening);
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
        state.counters["firstInProcess_ms"] = firstInProcess * 1000;
        state.counters["firstAfterCompile_ms"] = firstAfterCompile * 1000;
        state.counters["share_scanner"] = total > 0 ? scanner / total : 0;
        state.counters["share_context"] = total > 0 ? context / total : 0;
        state.counters["share_sources"] = total > 0 ? sources / total : 0;
        state.counters["share_listing"] = total > 0 ? listing / total : 0;
        state.counters["opened"] = static_cast<double>(opened);
        // Openings that showed a list (most random cursors stand inside a word and are refused at once).
        state.counters["shown_p50_ms"] = percentile(gathered, 0.5) * 1000;
        state.counters["shown_p99_ms"] = percentile(gathered, 0.99) * 1000;
        state.counters["shown_p99_frames"] = percentile(gathered, 0.99) / frame;
        state.counters["typing_p50_vs_shown_opening"] = percentile(typing, 0.5) / std::max(1e-12, percentile(gathered, 0.5));
        state.counters["typing_p99_vs_shown_opening"] = percentile(typing, 0.99) / std::max(1e-12, percentile(gathered, 0.99));
    }
}

} // namespace

BENCHMARK(BM_CompletionOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
