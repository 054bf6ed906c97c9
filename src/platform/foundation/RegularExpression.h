#pragma once
// Regular expressions over UTF-16 text (ICU syntax, as the platform's regular-expression class).

#include "platform/foundation/UString.h"

#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>
U_NAMESPACE_BEGIN class RegexPattern; U_NAMESPACE_END

namespace foundation {

struct RegexMatch {
    // Range 0 is the whole match, range i the i-th capture group (not found when it took no part).
    std::vector<Range> ranges;
    Range range() const { return ranges.front(); }
};

// How much a search may backtrack before it gives up, in the matching engine's own unit of work:
// one unit is 10,000 saved backtracking states, in the order of a tenth of a millisecond. The
// budget covers one search over one range, all its matches together.
struct MatchTimeLimit {
    int32_t units;
    static constexpr int32_t kStatesPerUnit = 10000;
};

// The matches of a search with a time limit. When the search ran out of time, `matches` holds
// those found before it gave up, and there may have been more.
struct LimitedMatches {
    std::vector<RegexMatch> matches;
    bool timedOut = false;
};

// One capture group's range in every match of a search with a time limit (not found where the
// group took no part), without the rest of each match.
struct LimitedGroupRanges {
    std::vector<Range> ranges;
    bool timedOut = false;
};

class RegularExpression {
public:
    enum Options : uint32_t {
        None = 0,
        CaseInsensitive = 1 << 0,
        AllowCommentsAndWhitespace = 1 << 1,
        DotMatchesLineSeparators = 1 << 3,
        AnchorsMatchLines = 1 << 4,
    };

    // None when the pattern does not compile.
    static std::optional<RegularExpression> make(UStringView pattern, uint32_t options = None);

    ~RegularExpression();
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;

    std::vector<RegexMatch> matches(UStringView text, Range range) const;
    std::vector<RegexMatch> matches(UStringView text) const { return matches(text, Range { Utf16Offset(0), length(text) }); }
    // A pattern that backtracks without end on some input (nested or adjacent repeats) is cut
    // off at `limit` instead of running for seconds or longer.
    LimitedMatches matches(UStringView text, Range range, MatchTimeLimit limit) const;
    // The same search, keeping only capture group `group` (0: the whole match) of each match: a
    // search with many matches on a long line makes no list per match. Empty for a group the
    // pattern does not have.
    LimitedGroupRanges groupRanges(UStringView text, Range range, int32_t group, MatchTimeLimit limit) const;
    std::optional<RegexMatch> firstMatch(UStringView text, Range range) const;
    std::optional<RegexMatch> firstMatch(UStringView text) const { return firstMatch(text, Range { Utf16Offset(0), length(text) }); }

private:
    explicit RegularExpression(std::unique_ptr<icu::RegexPattern>);
    // Visits the matches in `range` in order, all of them or only the first, with no time limit
    // when `timeLimitUnits` is 0. False when the search ran out of time.
    template<typename Visit>
    bool scan(UStringView text, Range range, bool all, int32_t timeLimitUnits, Visit&&) const;

    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace foundation
