#pragma once
// The engine behind the editor's completion pop-up. An opening scans the text at the cursor,
// decides whether completion applies, builds the code context, asks every source in order, drops
// later offers of a word already gathered and caches the rest. Each list question while the pop-up
// stays open only filters the cache by the partial word, ranks it and converts it to pop-up items.

#include "completion/Completion.h"
#include "completion/OfferIndex.h"
#include "editor/QKAutoCompletion.h"
#include "engine/CodeScanner.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {
class CodeLines;
class CodeTranspiler;
}

namespace completion {

class CompletionsProvider {
public:
    static constexpr foundation::Range kNotFoundRange = foundation::Range::notFound();
    // The built-in JavaScript constructors, ranked after every other constructor.
    static const std::map<std::string, int>& kJSConstructors();

    CompletionsProvider(std::shared_ptr<engine::CodeTranspiler> transpiler, std::shared_ptr<engine::CodeLines> clientLines,
                        std::shared_ptr<ImportedLayers> importedLayers, std::vector<std::shared_ptr<CompletionSource>> completionSources);

    bool hasCompletions() const { return completions && !completions->empty(); }
    void clearCompletions();

    // The range a completion would replace at `selection`, or not found. Gathers and caches.
    foundation::Range rangeForUserCompletionAt(foundation::Range selection);
    // The cached offers matching the text in `range`, ranked, as pop-up items; with the context.
    std::pair<std::shared_ptr<inference::CodeContext>, std::vector<editor::QKAutoCompletion>>
    completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem);

    // Sorts by the ranking rules. The expected-type rule compares pairs and need not be
    // transitive, so the sort used here stays inside the list for any comparison.
    void sortCompletions(CompletionList& list) const;
    // Whether `a` ranks before `b`.
    bool ranksBefore(const Completion& a, const Completion& b) const;

    static inference::TypePtr pickBestMatchingType(const inference::TypePtr& target, inference::TypePtr a, inference::TypePtr b);
    static inference::TypePtr pickBestMatchingFunc(const inference::TypePtr& target, const inference::TypePtr& a, const inference::TypePtr& b);
    static inference::TypePtr pickBestMatchingObject(const inference::TypePtr& target, const inference::TypePtr& a, const inference::TypePtr& b);
    static inference::TypePtr pickBestMatchingDifferingType(const inference::TypePtr& target, const inference::TypePtr& a,
                                                            const inference::TypePtr& b);
    static bool bothTypesAreConstructors(const inference::TypePtr& a, const inference::TypePtr& b);

    std::optional<CompletionList> completions;
    std::shared_ptr<inference::CodeContext> context;
    std::optional<engine::CodeScanner> scanner;
    std::unique_ptr<CompletionSelector> completionSelector;

    // Time spent in the parts of the last opening, for the benchmark.
    struct OpeningShares {
        double scanner = 0, context = 0, sources = 0;
    };
    const OpeningShares& lastOpeningShares() const { return m_shares; }

private:
    // Asks every source for the context and scanner of the opening, drops later offers of a word
    // already gathered, and caches the rest.
    void gather();
    // The positions of `list` in ranking order.
    std::vector<size_t> rankedOrder(const std::vector<const Completion*>& list) const;

    std::shared_ptr<engine::CodeTranspiler> transpiler;
    std::shared_ptr<engine::CodeLines> clientLines;
    std::shared_ptr<ImportedLayers> importedLayers;
    std::vector<std::shared_ptr<CompletionSource>> completionSources;
    OpeningShares m_shares;
    // The ASCII initial of the entry the cached offers were gathered for; none when they are
    // every offer of the sources.
    std::optional<char> m_gatheredInitial;
    // The opening's context before any source wrote into it.
    std::shared_ptr<inference::CodeContext> m_contextBeforeSources;
};

} // namespace completion
