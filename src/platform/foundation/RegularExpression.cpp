#include "platform/foundation/RegularExpression.h"

#include <unicode/regex.h>

#include <algorithm>

namespace foundation {

RegularExpression::RegularExpression(std::unique_ptr<icu::RegexPattern> pattern) : m_pattern(std::move(pattern)) {}
RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

std::optional<RegularExpression> RegularExpression::make(UStringView pattern, uint32_t options)
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    icu::UnicodeString source(pattern.data(), static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    return RegularExpression(std::move(compiled));
}

template<typename Visit>
bool RegularExpression::scan(UStringView text, Range range, bool all, int32_t timeLimitUnits, Visit&& visit) const
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the caller's buffer in place (a read-only alias), so no copy is made.
    icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return true;
    const Range bounded = range.intersection(Range { Utf16Offset(0), length(text) });
    matcher->setTimeLimit(timeLimitUnits, status);
    // Setting the region starts the engine's clock afresh, and every find() below runs on the
    // same clock: the limit covers the whole search.
    matcher->region(bounded.location.value, bounded.end().value, status);
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        RegexMatch match;
        const int32_t groups = matcher->groupCount();
        for (int32_t g = 0; g <= groups; ++g) {
            int32_t start = matcher->start(g, status);
            int32_t end = matcher->end(g, status);
            if (start < 0)
                match.ranges.push_back(Range::notFound());
            else
                match.ranges.push_back(Range { Utf16Offset(start), Utf16Offset(end - start) });
        }
        visit(std::move(match));
        if (!all)
            return true;
    }
    return status != U_REGEX_TIME_OUT;
}

std::vector<RegexMatch> RegularExpression::matches(UStringView text, Range range) const
{
    std::vector<RegexMatch> found;
    scan(text, range, true, 0, [&](RegexMatch&& m) { found.push_back(std::move(m)); });
    return found;
}

LimitedMatches RegularExpression::matches(UStringView text, Range range, MatchTimeLimit limit) const
{
    LimitedMatches found;
    // A limit of 0 means none to the engine; the smallest real limit is one unit.
    const int32_t units = std::max<int32_t>(1, limit.units);
    found.timedOut = !scan(text, range, true, units, [&](RegexMatch&& m) { found.matches.push_back(std::move(m)); });
    return found;
}

std::optional<RegexMatch> RegularExpression::firstMatch(UStringView text, Range range) const
{
    std::optional<RegexMatch> found;
    scan(text, range, false, 0, [&](RegexMatch&& m) { found = std::move(m); });
    return found;
}

} // namespace foundation
