/*
 * Compiles UTF-16 patterns with ICU and reads matches back as ranges in the caller's text. A
 * pattern is compiled once by make() and kept; each search goes through scan(), which creates its
 * own matcher, confines it to the requested range and calls a visitor for each match. The public
 * searches differ in what their visitor keeps, in whether scan() stops at the first match and in
 * whether a time limit applies. An ICU error other than a time-out ends a search without being
 * reported.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/regex.h>

#include <algorithm>

namespace foundation {

namespace {

// Capture group `group` of the matcher's current match; not found when it took no part.
Range groupRange(const icu::RegexMatcher& matcher, int32_t group, UErrorCode& status)
{
    const int32_t start = matcher.start(group, status);
    const int32_t end = matcher.end(group, status);
    // ICU answers -1 for an unused group and also once status holds a failure, so both read as not
    // found. Otherwise a start of 3 and an end of 7 give location 3, length 4.
    if (start < 0)
        return Range::notFound();
    return Range { Utf16Offset(start), Utf16Offset(end - start) };
}

} // namespace

RegularExpression::RegularExpression(std::unique_ptr<icu::RegexPattern> pattern) : m_pattern(std::move(pattern)) {}
// Defined here, where ICU's class is complete: the header only declares RegexPattern, and
// unique_ptr cannot delete an incomplete type.
RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

std::optional<RegularExpression> RegularExpression::make(UStringView pattern, uint32_t options)
{
    // The options have their own numbering, so each is mapped to its ICU flag by hand; a bit
    // without a mapping is ignored.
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

namespace {

// Copies the ranges out during the visit, because the next find() moves the matcher on and
// replaces them.
RegexMatch matchOf(const icu::RegexMatcher& matcher, UErrorCode& status)
{
    RegexMatch match;
    const int32_t groups = matcher.groupCount();
    // groupCount() leaves out the whole match, so a pattern with 2 groups gives 3 ranges.
    match.ranges.reserve(static_cast<size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g)
        match.ranges.push_back(groupRange(matcher, g, status));
    return match;
}

} // namespace

template<typename Visit>
bool RegularExpression::scan(UStringView text, Range range, bool all, int32_t timeLimitUnits, Visit&& visit) const
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the caller's buffer in place (a read-only alias), so no copy is made.
    icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    // The matcher refers to input rather than copying it, so input is declared first and outlives
    // it.
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return true;
    // region() fails on bounds outside the input, so an overlapping range is cut to the text: {3,
    // 10} over 5 units searches from 3 to 5.
    const Range bounded = range.intersection(Range { Utf16Offset(0), length(text) });
    matcher->setTimeLimit(timeLimitUnits, status);
    // Setting the region starts the engine's clock afresh, and every find() below runs on the
    // same clock: the limit covers the whole search.
    matcher->region(bounded.location.value, bounded.end().value, status);
    // find() steps past an empty match by itself, so a pattern such as a* still comes to an end. A
    // failure set by the visitor stops the loop too.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        visit(*matcher, status);
        if (!all)
            return true;
    }
    return status != U_REGEX_TIME_OUT;
}

std::vector<RegexMatch> RegularExpression::matches(UStringView text, Range range) const
{
    std::vector<RegexMatch> found;
    scan(text, range, true, 0, [&](const icu::RegexMatcher& matcher, UErrorCode& status) { found.push_back(matchOf(matcher, status)); });
    return found;
}

LimitedMatches RegularExpression::matches(UStringView text, Range range, MatchTimeLimit limit) const
{
    LimitedMatches found;
    // A limit of 0 means none to the engine; the smallest real limit is one unit.
    const int32_t units = std::max<int32_t>(1, limit.units);
    found.timedOut = !scan(text, range, true, units,
                           [&](const icu::RegexMatcher& matcher, UErrorCode& status) { found.matches.push_back(matchOf(matcher, status)); });
    return found;
}

LimitedGroupRanges RegularExpression::groupRanges(UStringView text, Range range, int32_t group, MatchTimeLimit limit) const
{
    LimitedGroupRanges found;
    if (group < 0)
        return found;
    const int32_t units = std::max<int32_t>(1, limit.units);
    // The group count is read from the matcher inside the visit. Asking for a group beyond it
    // would set an error in status, so the check comes first.
    bool hasGroup = true;
    found.timedOut = !scan(text, range, true, units, [&](const icu::RegexMatcher& matcher, UErrorCode& status) {
        hasGroup = group <= matcher.groupCount();
        if (hasGroup)
            found.ranges.push_back(groupRange(matcher, group, status));
    });
    if (!hasGroup)
        found.ranges.clear();
    return found;
}

std::optional<RegexMatch> RegularExpression::firstMatch(UStringView text, Range range) const
{
    std::optional<RegexMatch> found;
    // With `all` false the visitor runs at most once, so the result stays empty when nothing
    // matches.
    scan(text, range, false, 0, [&](const icu::RegexMatcher& matcher, UErrorCode& status) { found = matchOf(matcher, status); });
    return found;
}

} // namespace foundation
