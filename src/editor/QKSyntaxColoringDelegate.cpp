#include "editor/QKSyntaxColoringDelegate.h"

#include "editor/CharactersPresent.h"
#include "editor/CompiledPatternCache.h"
#include "editor/SyntaxColouringRules.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/ColorExtras.h"

#include <vector>

namespace editor {

using foundation::MatchTimeLimit;
using foundation::Range;
using foundation::RegularExpression;
using foundation::Utf16Offset;
using foundation::UStringView;

namespace {

// Backtracking a search may do per character searched, and at least, before it gives up. A
// search that is linear in its text stays well inside (the rules save one or two states per
// character); one that backtracks over the whole line from many starting points, as the comment
// rule does over a long line full of quotes, is cut off after a millisecond or two instead of
// taking seconds.
constexpr int64_t kStatesPerCharacter = 2;
constexpr int64_t kMinimumStates = 100'000;

MatchTimeLimit timeLimitFor(Range searched)
{
    const int64_t states = std::max(kMinimumStates, searched.length.value * kStatesPerCharacter);
    const int64_t units = (states + MatchTimeLimit::kStatesPerUnit - 1) / MatchTimeLimit::kStatesPerUnit;
    return MatchTimeLimit { static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX)) };
}

// One line of the recoloured range, with its line feed, and what characters it holds.
struct LineToColour {
    Range range;
    CharactersPresent characters;
};

std::vector<LineToColour> linesOf(UStringView text, Range range)
{
    std::vector<LineToColour> lines;
    int64_t start = range.location.value;
    const int64_t end = range.end().value;
    while (start < end) {
        const size_t feed = text.find(u'\n', static_cast<size_t>(start));
        const int64_t lineEnd = feed == UStringView::npos ? end : std::min<int64_t>(end, static_cast<int64_t>(feed) + 1);
        const Range line = Range::fromBounds(Utf16Offset(start), Utf16Offset(lineEnd));
        lines.push_back({ line, CharactersPresent(text.substr(static_cast<size_t>(start), static_cast<size_t>(lineEnd - start))) });
        start = lineEnd;
    }
    return lines;
}

bool contains(UStringView text, UStringView needle) { return text.find(needle) != UStringView::npos; }

// Colours the matches of `matches` on capture group `matchGroup`, skipping matches where the group
// took no part.
void colourGroups(const std::vector<foundation::RegexMatch>& matches, int matchGroup, const SyntaxTextAttributes& attributes,
                  SyntaxColouringTarget& textView)
{
    std::vector<Range> groups;
    groups.reserve(matches.size());
    for (const foundation::RegexMatch& match : matches) {
        if (static_cast<size_t>(matchGroup) >= match.ranges.size())
            continue;
        const Range group = match.ranges[static_cast<size_t>(matchGroup)];
        if (group.isNotFound() || group.length.value == 0)
            continue;
        groups.push_back(group);
    }
    // Matches come in order and never overlap, nor do their groups: one call colours them all.
    if (!groups.empty())
        textView.setTemporaryForegroundColors(attributes.foregroundColor, groups);
}

// A single-line rule, searched line by line: a line where the rule cannot match is skipped, and a
// line where the search runs out of time keeps no colour of this rule. The rules' matches never
// cross a line end, so searching each line alone finds what a search of the whole range finds.
void colourLines(const ColouringRule& rule, const std::vector<LineToColour>& lines, UStringView text, SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = compiledPattern(rule.pattern, RegularExpression::None);
    if (!expression)
        return;
    const SyntaxTextAttributes& attributes = QKSyntaxColoringDelegate::syntaxColors().at(rule.colourKey);
    for (const LineToColour& line : lines) {
        if (!line.characters.holdsAllOfOneOf(rule.needs) && !(rule.nonAsciiMayMatch && line.characters.holdsNonAscii()))
            continue;
        const foundation::LimitedMatches found = expression->matches(text, line.range, timeLimitFor(line.range));
        if (!found.timedOut)
            colourGroups(found.matches, rule.matchGroup, attributes, textView);
    }
}

} // namespace

const std::map<std::string, SyntaxTextAttributes>& QKSyntaxColoringDelegate::syntaxColors()
{
    static const std::map<std::string, SyntaxTextAttributes> colors = [] {
        const std::pair<const char*, const char*> hexColors[] = {
            { "comment", "626262" }, { "string", "9EE556" }, { "regex", "9EE556" }, { "format", "C1F888" },
            { "number", "AF8EFF" }, { "keyword", "FFC22C" }, { "boolean", "FFC22C" }, { "constructor", "FFC22C" },
            { "key", "FFFFFF" }, { "property", "6CC4EE" }, { "comprehension", "F95FAA" }, { "function", "F95FAA" },
            { "comparator", "F95FAA" }, { "operator", "F95FAA" },
        };
        std::map<std::string, SyntaxTextAttributes> made;
        for (const auto& [key, hex] : hexColors)
            made.emplace(key, SyntaxTextAttributes { graphics::colorWithHexColorString(std::string_view(hex)) });
        return made;
    }();
    return colors;
}

void QKSyntaxColoringDelegate::textView(SyntaxColouringTarget& textView, Range range)
{
    const UStringView text = textView.syntaxColouringText();
    const Range recoloured = foundation::safeRange(text, range);
    const Range wholeText = foundation::range(text);
    const auto& colors = syntaxColors();

    textView.removeTemporaryForegroundColor(recoloured);
    const std::vector<LineToColour> lines = linesOf(text, recoloured);
    for (const ColouringRule& rule : lineColouringRules())
        colourLines(rule, lines, text, textView);

    const UStringView shown = text.substr(static_cast<size_t>(recoloured.location.value), static_cast<size_t>(recoloured.length.value));
    if (contains(shown, u"'''") || contains(shown, u"\"\"\"")) {
        setTextAttributes(colors.at("string"), kBlockStringPattern, 0, RegularExpression::DotMatchesLineSeparators, wholeText, textView);
        // Interpolations inside a block string are shown as such again.
        colourLines(formatColouringRule(), lines, text, textView);
    }
    if (contains(shown, u"###"))
        setTextAttributes(colors.at("comment"), kBlockCommentPattern, 0,
                          RegularExpression::DotMatchesLineSeparators | RegularExpression::AnchorsMatchLines, wholeText, textView);
}

void QKSyntaxColoringDelegate::setTextAttributes(const SyntaxTextAttributes& attributes, UStringView regex, int matchGroup,
                                                 uint32_t options, Range range, SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = compiledPattern(regex, options);
    if (!expression || matchGroup < 0)
        return;
    const UStringView text = textView.syntaxColouringText();
    const Range searched = foundation::safeRange(text, range);
    const foundation::LimitedMatches found = expression->matches(text, searched, timeLimitFor(searched));
    if (!found.timedOut)
        colourGroups(found.matches, matchGroup, attributes, textView);
}

} // namespace editor
