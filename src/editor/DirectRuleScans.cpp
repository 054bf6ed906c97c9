#include "editor/DirectRuleScans.h"

#include <algorithm>
#include <utility>

namespace editor {

using foundation::Range;
using foundation::Utf16Offset;

namespace {

// The characters the engine's "." does not take without the dot-all option.
bool endsDotRun(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }

// One dot-run of the searched text, with the last quote and the last slash in it (its end when
// there is none).
struct DotRun {
    int64_t end;
    int64_t lastQuote;
    int64_t lastSlash;
};

DotRun dotRunFrom(foundation::UStringView text, int64_t start, int64_t limit)
{
    DotRun run { start, limit, limit };
    while (run.end < limit && !endsDotRun(text[static_cast<size_t>(run.end)]))
        ++run.end;
    for (int64_t at = run.end - 1; at >= start && (run.lastQuote == limit || run.lastSlash == limit); --at) {
        const char16_t c = text[static_cast<size_t>(at)];
        if (run.lastQuote == limit && isQuote(c))
            run.lastQuote = at;
        if (run.lastSlash == limit && c == u'/')
            run.lastSlash = at;
    }
    if (run.lastQuote == limit)
        run.lastQuote = run.end;
    if (run.lastSlash == limit)
        run.lastSlash = run.end;
    return run;
}

// The searched range kept within the text, as positions.
std::pair<int64_t, int64_t> bounds(foundation::UStringView text, Range searched)
{
    return { std::max<int64_t>(0, searched.location.value), std::min<int64_t>(searched.end().value, static_cast<int64_t>(text.size())) };
}

bool isOperator(char16_t c) { return c == u'+' || c == u'/' || c == u'*' || c == u'-'; }
bool isComparatorSymbol(char16_t c) { return c == u'!' || c == u'=' || c == u'|' || c == u'<' || c == u'>' || c == u'&'; }

} // namespace

std::vector<Range> stringRuleRanges(foundation::UStringView text, Range searched)
{
    std::vector<Range> found;
    const auto [from, limit] = bounds(text, searched);
    for (int64_t at = from; at < limit; ++at) {
        const char16_t quote = text[static_cast<size_t>(at)];
        if (!isQuote(quote))
            continue;
        int64_t close = at + 1;
        while (close < limit && text[static_cast<size_t>(close)] != quote && !endsDotRun(text[static_cast<size_t>(close)]))
            ++close;
        if (close < limit && text[static_cast<size_t>(close)] == quote) {
            found.push_back(Range::fromBounds(Utf16Offset(at), Utf16Offset(close + 1)));
            at = close;
        }
        // An unclosed quote: the rest of its dot-run holds no quote of its kind; a later quote of
        // the other kind may still open a string there.
    }
    return found;
}

std::vector<Range> operatorRuleRanges(foundation::UStringView text, Range searched)
{
    std::vector<Range> found;
    const auto [from, limit] = bounds(text, searched);
    for (int64_t at = from; at < limit; ++at)
        if (isOperator(text[static_cast<size_t>(at)]))
            found.push_back(Range { Utf16Offset(at), Utf16Offset(1) });
    return found;
}

std::vector<Range> comparatorSymbolRuleRanges(foundation::UStringView text, Range searched)
{
    std::vector<Range> found;
    const auto [from, limit] = bounds(text, searched);
    for (int64_t at = from; at < limit; ++at) {
        const char16_t c = text[static_cast<size_t>(at)];
        if (isComparatorSymbol(c) && at + 1 < limit && isComparatorSymbol(text[static_cast<size_t>(at + 1)])) {
            found.push_back(Range { Utf16Offset(at), Utf16Offset(2) });
            ++at;
        } else if (c == u'<' || c == u'>') {
            found.push_back(Range { Utf16Offset(at), Utf16Offset(1) });
        }
    }
    return found;
}

std::vector<Range> commentRuleRanges(foundation::UStringView text, Range searched)
{
    std::vector<Range> found;
    auto [at, limit] = bounds(text, searched);
    while (at < limit) {
        // A line terminator starts no match: go on in the next dot-run.
        if (endsDotRun(text[static_cast<size_t>(at)])) {
            ++at;
            continue;
        }
        const DotRun run = dotRunFrom(text, at, limit);
        // The first "#" after `at` in this dot-run (its end when there is none).
        int64_t nextHash = at;
        auto hashAfter = [&](int64_t position) {
            nextHash = std::max(nextHash, position + 1);
            while (nextHash < run.end && text[static_cast<size_t>(nextHash)] != u'#')
                ++nextHash;
            return nextHash;
        };
        while (at < run.end) {
            const char16_t c = text[static_cast<size_t>(at)];
            if (c == u'#') {
                found.push_back(Range::fromBounds(Utf16Offset(at), Utf16Offset(run.end)));
                at = run.end;
                break;
            }
            // A quoted or slashed stretch holding a "#" is taken whole and colours nothing.
            const int64_t closer = isQuote(c) ? run.lastQuote : c == u'/' ? run.lastSlash : run.end;
            if (closer < run.end && closer > at && hashAfter(at) < closer) {
                at = closer + 1;
                continue;
            }
            ++at;
        }
    }
    return found;
}

} // namespace editor
