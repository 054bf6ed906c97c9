#include "completion/CompletionsProvider.h"

#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "inference/CodeContextProvider.h"
#include "inference/Members.h"
#include "platform/foundation/StringExtras.h"
#include "platform/foundation/UnicodeText.h"

#include <chrono>
#include <typeinfo>
#include <unordered_set>

namespace completion {

using namespace inference;
using foundation::Range;
using foundation::Utf16Offset;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool sameClass(const Type& a, const Type& b)
{
    return typeid(a) == typeid(b);
}

// The one of `a` and `b` for which exactly one of the two tests holds; null when both or neither.
TypePtr pickExactlyOne(bool holdsForA, bool holdsForB, const TypePtr& a, const TypePtr& b)
{
    if (holdsForA == holdsForB)
        return nullptr;
    return holdsForA ? a : b;
}

// An offer as the ranking sees it, with its length counted once.
struct RankedOffer {
    Completion* offer;
    int64_t wordLength;
};

} // namespace

const std::map<std::string, int>& CompletionsProvider::kJSConstructors()
{
    static const std::map<std::string, int> constructors { { "Object", 1 }, { "Array", 1 }, { "String", 1 }, { "Number", 1 }, { "Boolean", 1 } };
    return constructors;
}

CompletionsProvider::CompletionsProvider(std::shared_ptr<engine::CodeTranspiler> codeTranspiler, std::shared_ptr<engine::CodeLines> lines,
                                         std::shared_ptr<ImportedLayers> layers,
                                         std::vector<std::shared_ptr<CompletionSource>> sources)
    : completionSelector(std::make_unique<CaseInsensitivePrefixMatcher>())
    , transpiler(std::move(codeTranspiler))
    , clientLines(std::move(lines))
    , importedLayers(std::move(layers))
    , completionSources(std::move(sources))
{
}

void CompletionsProvider::clearCompletions()
{
    completions.reset();
    context.reset();
    m_contextBeforeSources.reset();
    m_gatheredInitial.reset();
}

Range CompletionsProvider::rangeForUserCompletionAt(Range selection)
{
    clearCompletions();
    if (selection.length > Utf16Offset(0) || !clientLines || selection.isNotFound())
        return kNotFoundRange;

    auto started = std::chrono::steady_clock::now();
    // The scanner needs the cursor inside the text.
    const Utf16Offset cursor = std::clamp(selection.location, Utf16Offset(0), clientLines->codeLength());
    scanner.emplace(clientLines, cursor);
    m_shares.scanner = secondsSince(started);
    if (scanner->isComment() || scanner->inWord() || scanner->atLineStart() || scanner->inFrontOfWord())
        return kNotFoundRange;

    started = std::chrono::steady_clock::now();
    auto program = transpiler ? TranspiledProgram::of(*transpiler) : TranspiledProgram {};
    CodeContextProvider provider(std::move(program), *scanner);
    context = provider.context();
    if (scanner->entry())
        context->entry = scanner->entry()->text;
    m_shares.context = secondsSince(started);

    started = std::chrono::steady_clock::now();
    // The sources write their hints into the context: a later gathering for another entry starts
    // again from the context as it was made.
    m_contextBeforeSources = context ? std::make_shared<CodeContext>(*context) : nullptr;
    gather();
    m_shares.sources = secondsSince(started);

    if (completions->empty())
        return kNotFoundRange;
    if (scanner->entry())
        return scanner->entry()->range;
    if (context && context->allowZeroLengthEntry)
        return Range { scanner->cursor(), Utf16Offset(0) };
    return kNotFoundRange;
}

void CompletionsProvider::gather()
{
    CompletionList gathered;
    std::unordered_set<std::string> seen;
    for (const auto& source : completionSources) {
        if (!source)
            continue;
        CompletionList offers = source->getCompletions(context, *scanner, importedLayers.get());
        seen.reserve(seen.size() + offers.size());
        gathered.reserve(gathered.size() + offers.size());
        for (Completion& offer : offers) {
            if (seen.insert(offer.word).second)
                gathered.push_back(std::move(offer));
        }
    }
    completions = std::move(gathered);
    // Sources may leave out the offers whose initial differs from the entry's (OfferIndex).
    m_gatheredInitial = context ? asciiInitial(foundation::UStringView(context->entry)) : std::nullopt;
}

std::pair<std::shared_ptr<CodeContext>, std::vector<editor::QKAutoCompletion>>
CompletionsProvider::completionsForPartialWordRange(Range range, int64_t*)
{
    std::vector<editor::QKAutoCompletion> items;
    if (!completions || !clientLines)
        return { context, std::move(items) };

    const foundation::UString& text = clientLines->code();
    const Range clipped = range.isNotFound() ? Range { foundation::length(text), Utf16Offset(0) } : range.intersection(foundation::range(text));
    const foundation::UString entryUnits = foundation::substring(text, clipped);
    if (context)
        context->entry = entryUnits;
    // The offers were gathered for another initial: what this entry may match was left out.
    if (m_gatheredInitial && scanner && m_contextBeforeSources && asciiInitial(foundation::UStringView(entryUnits)) != m_gatheredInitial) {
        context = std::make_shared<CodeContext>(*m_contextBeforeSources);
        context->entry = entryUnits;
        gather();
    }
    const std::string entry = foundation::toUtf8(entryUnits);
    const int64_t entryLength = foundation::graphemeCount(foundation::UStringView(entryUnits));

    // The offers are ranked where they are: only those matched against a typed entry are copied,
    // since the match marks them. An empty entry keeps every offer, often more than a thousand.
    CompletionList matched;
    std::vector<const Completion*> kept;
    if (entry.empty()) {
        kept.reserve(completions->size());
        for (const Completion& offer : *completions)
            kept.push_back(&offer);
    } else {
        for (const Completion& offer : *completions) {
            if (foundation::graphemeCount(std::string_view(offer.text)) <= entryLength)
                continue;
            Completion copy = offer;
            if (completionSelector && completionSelector->matchEntry(entry, copy))
                matched.push_back(std::move(copy));
        }
        kept.reserve(matched.size());
        for (const Completion& offer : matched)
            kept.push_back(&offer);
    }
    items.reserve(kept.size());
    for (size_t index : rankedOrder(kept)) {
        const Completion& offer = *kept[index];
        items.emplace_back(offer.text, rawValue(offer.type), offer.codeTypeID, offer.isUsedObjectKey);
        items.back().description = offer.description;
    }
    return { context, std::move(items) };
}

bool CompletionsProvider::ranksBefore(const Completion& a, const Completion& b) const
{
    // 1. Object keys first.
    if (a.isObjectKey != b.isObjectKey)
        return a.isObjectKey;
    // 2. The offer whose type fits the expected type better.
    if (!a.isObjectKey && context && context->expectedType) {
        if (TypePtr best = pickBestMatchingType(context->expectedType, a.codeType, b.codeType))
            return a.codeType && *best == a.codeType;
    }
    // 3. Built-in constructors after every other constructor.
    if (bothTypesAreConstructors(a.codeType, b.codeType)) {
        const bool aBuiltIn = kJSConstructors().contains(a.word);
        const bool bBuiltIn = kJSConstructors().contains(b.word);
        if (aBuiltIn != bBuiltIn)
            return bBuiltIn;
    }
    // 4. Literal matches first; 5. higher score first; 6. unused keys first.
    if (a.literalMatch != b.literalMatch)
        return a.literalMatch;
    if (a.score != b.score)
        return a.score > b.score;
    if (a.isUsedObjectKey != b.isUsedObjectKey)
        return b.isUsedObjectKey;
    // 7. Shorter word first; 8. string order.
    const int64_t aLength = foundation::graphemeCount(std::string_view(a.word));
    const int64_t bLength = foundation::graphemeCount(std::string_view(b.word));
    if (aLength != bLength)
        return aLength < bLength;
    return a.word < b.word;
}

void CompletionsProvider::sortCompletions(CompletionList& list) const
{
    std::vector<const Completion*> offers;
    offers.reserve(list.size());
    for (const Completion& offer : list)
        offers.push_back(&offer);
    const std::vector<size_t> order = rankedOrder(offers);
    CompletionList sorted;
    sorted.reserve(list.size());
    for (size_t index : order)
        sorted.push_back(std::move(list[index]));
    list = std::move(sorted);
}

std::vector<size_t> CompletionsProvider::rankedOrder(const std::vector<const Completion*>& list) const
{
    // A bottom-up merge sort: every read is bounded by the run limits, whatever the comparison
    // answers, so a comparison that is not a strict weak order only changes the order.
    const size_t count = list.size();
    std::vector<size_t> order(count), buffer(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    if (count < 2)
        return order;
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = std::min(left + width, count);
            const size_t right = std::min(left + 2 * width, count);
            size_t i = left, j = middle, out = left;
            while (i < middle && j < right) {
                // Take from the right run only when it ranks strictly before: equal offers keep their order.
                if (ranksBefore(*list[order[j]], *list[order[i]]))
                    buffer[out++] = order[j++];
                else
                    buffer[out++] = order[i++];
            }
            while (i < middle)
                buffer[out++] = order[i++];
            while (j < right)
                buffer[out++] = order[j++];
        }
        order.swap(buffer);
    }
    return order;
}

TypePtr CompletionsProvider::pickBestMatchingType(const TypePtr& target, TypePtr a, TypePtr b)
{
    if (!target)
        return nullptr;
    // A missing type counts as unknown. Unknown types carry nothing and are never changed, so one
    // serves every comparison: ranking a long list makes thousands of them.
    static const TypePtr unknown = std::make_shared<Unknown>();
    if (!a)
        a = unknown;
    if (!b)
        b = unknown;
    if (a->equals(b))
        return nullptr;
    if (sameClass(*a, *target)) {
        if (sameClass(*b, *target)) {
            if (is<TFunc>(target))
                return pickBestMatchingFunc(target, a, b);
            if (is<TObject>(target))
                return pickBestMatchingObject(target, a, b);
            return nullptr;
        }
        return a;
    }
    if (sameClass(*b, *target))
        return b;
    return pickBestMatchingDifferingType(target, a, b);
}

TypePtr CompletionsProvider::pickBestMatchingFunc(const TypePtr& target, const TypePtr& a, const TypePtr& b)
{
    auto ft = as<TFunc>(target), fa = as<TFunc>(a), fb = as<TFunc>(b);
    if (!ft || !fa || !fb)
        return nullptr;
    const bool ctorA = fa->isCTOR() == ft->isCTOR();
    const bool ctorB = fb->isCTOR() == ft->isCTOR();
    if (ctorA != ctorB)
        return ctorA ? a : b;
    if (!ctorA)
        return nullptr;
    const bool returnsA = ft->returns() && ft->returns()->equals(fa->returns());
    const bool returnsB = ft->returns() && ft->returns()->equals(fb->returns());
    return pickExactlyOne(returnsA, returnsB, a, b);
}

TypePtr CompletionsProvider::pickBestMatchingObject(const TypePtr& target, const TypePtr& a, const TypePtr& b)
{
    auto ot = as<TObject>(target), oa = as<TObject>(a), ob = as<TObject>(b);
    if (!ot || !oa || !ob)
        return nullptr;
    if (TypePtr pick = pickExactlyOne(typeIsAliasOf(a, target), typeIsAliasOf(b, target), a, b))
        return pick;
    if (TypePtr pick = pickExactlyOne(a->equals(target), b->equals(target), a, b))
        return pick;
    if (!ot->asDictOfType())
        return nullptr;
    return pickExactlyOne(ot->asDictOfType()->equals(oa->asDictOfType()), ot->asDictOfType()->equals(ob->asDictOfType()), a, b);
}

TypePtr CompletionsProvider::pickBestMatchingDifferingType(const TypePtr& target, const TypePtr& a, const TypePtr& b)
{
    return pickExactlyOne(target->equals(a->returnType()), target->equals(b->returnType()), a, b);
}

bool CompletionsProvider::bothTypesAreConstructors(const TypePtr& a, const TypePtr& b)
{
    auto fa = as<TFunc>(a), fb = as<TFunc>(b);
    return fa && fb && fa->isCTOR() && fb->isCTOR();
}

} // namespace completion
