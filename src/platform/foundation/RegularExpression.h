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
    std::optional<RegexMatch> firstMatch(UStringView text, Range range) const;
    std::optional<RegexMatch> firstMatch(UStringView text) const { return firstMatch(text, Range { Utf16Offset(0), length(text) }); }

private:
    explicit RegularExpression(std::unique_ptr<icu::RegexPattern>);
    template<typename Visit>
    void scan(UStringView text, Range range, bool all, Visit&&) const;

    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace foundation
