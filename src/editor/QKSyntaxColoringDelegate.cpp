#include "editor/QKSyntaxColoringDelegate.h"

#include "editor/CharactersPresent.h"
#include "editor/CompiledPatternCache.h"
#include "editor/SyntaxColouringRules.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/ColorExtras.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace editor {

using foundation::MatchTimeLimit;
using foundation::Range;
using foundation::RegularExpression;
using foundation::Utf16Offset;
using foundation::UStringView;

namespace {

// Backtracking a search may do per character searched (by default; each rule says its own), and
// at least, before it gives up. A search that is linear in its text stays well inside (most rules
// save one or two states per character); one that backtracks over the whole line from many
// starting points, as the key rule does over a long name without a colon after it, is cut off after a
// millisecond or two instead of taking seconds.
constexpr int64_t kStatesPerCharacter = 2;
constexpr int64_t kMinimumStates = 100'000;

MatchTimeLimit timeLimitFor(Range searched, int64_t statesPerCharacter = kStatesPerCharacter)
{
    const int64_t states = std::max(kMinimumStates, searched.length.value * statesPerCharacter);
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

// `range` on to the end of the line its end lies in (after its line feed), unless it ends where a
// line starts.
Range toLineEnd(UStringView text, Range range)
{
    const auto end = static_cast<size_t>(range.end().value);
    if (range.length.value == 0 || end >= text.size() || text[end - 1] == u'\n')
        return range;
    const size_t feed = text.find(u'\n', end);
    return Range::fromBounds(range.location, Utf16Offset(feed == UStringView::npos ? static_cast<int64_t>(text.size()) : static_cast<int64_t>(feed) + 1));
}

bool contains(UStringView text, UStringView needle) { return text.find(needle) != UStringView::npos; }

// Whether `text` holds one of `words` (ASCII, separated by spaces) as written. One pass over the
// text: at each character only the words that start with it are compared, so a long line costs
// one reading however many words there are.
bool holdsOneOf(UStringView text, std::string_view words)
{
    std::string_view listed[64];
    size_t count = 0;
    for (size_t start = 0; start < words.size() && count < std::size(listed);) {
        const size_t end = std::min(words.find(' ', start), words.size());
        if (end > start)
            listed[count++] = words.substr(start, end - start);
        start = end + 1;
    }
    // The words by first character: those starting with `c` are listed[first[c]] up to listed[first[c + 1]].
    std::sort(listed, listed + count, [](std::string_view a, std::string_view b) { return a.front() < b.front(); });
    std::array<uint8_t, 129> first {};
    for (size_t c = 0, i = 0; c <= 128; ++c) {
        while (i < count && static_cast<unsigned char>(listed[i].front()) < c)
            ++i;
        first[c] = static_cast<uint8_t>(i);
    }
    for (size_t at = 0; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c >= 128 || first[c] == first[c + 1u])
            continue;
        for (size_t i = first[c]; i < first[c + 1u]; ++i) {
            const std::string_view word = listed[i];
            if (text.size() - at < word.size())
                continue;
            size_t k = 1;
            while (k < word.size() && text[at + k] == static_cast<char16_t>(static_cast<unsigned char>(word[k])))
                ++k;
            if (k == word.size())
                return true;
        }
    }
    return false;
}

// Whether `rule` may match `line` of `text` at all: a line that lacks what every match needs is
// not searched.
bool mayMatch(const ColouringRule& rule, const LineToColour& line, UStringView text)
{
    if (!line.characters.holdsAllOfOneOf(rule.needs) && !(rule.nonAsciiMayMatch && line.characters.holdsNonAscii()))
        return false;
    return !rule.words
        || holdsOneOf(text.substr(static_cast<size_t>(line.range.location.value), static_cast<size_t>(line.range.length.value)), rule.words);
}

// The colours of the recoloured range as the rules work them out, one per UTF-16 unit (an index
// into `colours`, 0 for none), later rules painting over earlier ones. They go to the text view in
// one step at the end, so a long line's thousands of tokens cost the view's runs one pass instead
// of one per rule. Ranges painted outside the recoloured range (a block comment or string found in
// the whole text) go to the view at once, as they are found, except in the rest of the range's
// last line, up to `searchedEnd`: that is searched but coloured when it is recoloured itself.
class RangeColours {
public:
    RangeColours(Range range, Utf16Offset searchedEnd)
        : m_range(range)
        , m_searchedEnd(std::max(searchedEnd, range.end()))
        , m_units(static_cast<size_t>(range.length.value), 0)
    {
    }

    void paint(std::span<const Range> ranges, const graphics::Color& colour, SyntaxColouringTarget& textView)
    {
        const uint8_t index = indexOf(colour);
        std::vector<Range> outside;
        for (const Range& range : ranges) {
            if (range.isNotFound() || range.length.value <= 0)
                continue;
            const Range inside = range.intersection(m_range);
            if (inside.length.value > 0)
                std::fill_n(m_units.begin() + (inside.location.value - m_range.location.value), inside.length.value, index);
            if (inside.length.value < range.length.value) {
                // A block reaches out of the range: the parts before and after it.
                if (range.location.value < m_range.location.value)
                    outside.push_back(Range::fromBounds(range.location, std::min(range.end(), m_range.location)));
                if (range.end().value > m_searchedEnd.value)
                    outside.push_back(Range::fromBounds(std::max(range.location, m_searchedEnd), range.end()));
            }
        }
        if (!outside.empty())
            textView.setTemporaryForegroundColors(colour, outside);
    }

    // Gives the text view the range's colours, replacing those it had.
    void handTo(SyntaxColouringTarget& textView) const
    {
        std::vector<Range> runs;
        std::vector<graphics::Color> runColours;
        size_t at = 0;
        while (at < m_units.size()) {
            const uint8_t index = m_units[at];
            size_t end = at + 1;
            while (end < m_units.size() && m_units[end] == index)
                ++end;
            if (index != 0) {
                runs.push_back(Range { Utf16Offset(m_range.location.value + int64_t(at)), Utf16Offset(int64_t(end - at)) });
                runColours.push_back(m_colours[index - 1]);
            }
            at = end;
        }
        textView.replaceTemporaryForegroundColors(m_range, runs, runColours);
    }

private:
    uint8_t indexOf(const graphics::Color& colour)
    {
        const auto found = std::find(m_colours.begin(), m_colours.end(), colour);
        if (found != m_colours.end())
            return static_cast<uint8_t>(found - m_colours.begin() + 1);
        m_colours.push_back(colour);
        return static_cast<uint8_t>(m_colours.size());
    }

    Range m_range;
    Utf16Offset m_searchedEnd;
    std::vector<uint8_t> m_units;
    // The colours met so far; there are fewer than 255 (the colour keys' own).
    std::vector<graphics::Color> m_colours;
};

// The ranges of capture group `matchGroup` of `regex` in `searched`, or none when the search ran
// out of time.
std::vector<Range> groupRanges(const RegularExpression& expression, int matchGroup, UStringView text, Range searched,
                               MatchTimeLimit limit)
{
    foundation::LimitedGroupRanges found = expression.groupRanges(text, searched, matchGroup, limit);
    if (found.timedOut)
        return {};
    return std::move(found.ranges);
}

// A single-line rule, searched line by line: a line where the rule cannot match is skipped, and a
// line where the search runs out of time keeps no colour of this rule. The rules' matches never
// cross a line end, so searching each line alone finds what a search of the whole range finds.
void colourLines(const ColouringRule& rule, const std::vector<LineToColour>& lines, UStringView text, RangeColours& colours,
                 SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = rule.scan ? nullptr : compiledPattern(rule.pattern, RegularExpression::None);
    if (!rule.scan && !expression)
        return;
    const graphics::Color& colour = QKSyntaxColoringDelegate::syntaxColors().at(rule.colourKey).foregroundColor;
    for (const LineToColour& line : lines) {
        if (!mayMatch(rule, line, text))
            continue;
        colours.paint(rule.scan ? rule.scan(text, line.range)
                                : groupRanges(*expression, rule.matchGroup, text, line.range, timeLimitFor(line.range, rule.statesPerCharacter)),
                      colour, textView);
    }
}

// A block rule, searched in the whole text.
void colourBlocks(const char16_t* pattern, uint32_t options, const char* colourKey, UStringView text, RangeColours& colours,
                  SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = compiledPattern(pattern, options);
    if (!expression)
        return;
    colours.paint(groupRanges(*expression, 0, text, foundation::range(text), timeLimitFor(foundation::range(text))),
                  QKSyntaxColoringDelegate::syntaxColors().at(colourKey).foregroundColor, textView);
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
    // The rules read whole lines: a range that ends inside a line (a long line coloured to the end
    // of the view) is searched to the line's end, so that its colours are those of the whole line.
    const Range searched = toLineEnd(text, recoloured);

    RangeColours colours(recoloured, searched.end());
    const std::vector<LineToColour> lines = linesOf(text, searched);
    for (const ColouringRule& rule : lineColouringRules())
        colourLines(rule, lines, text, colours, textView);

    const UStringView shown = text.substr(static_cast<size_t>(searched.location.value), static_cast<size_t>(searched.length.value));
    if (contains(shown, u"'''") || contains(shown, u"\"\"\"")) {
        colourBlocks(kBlockStringPattern, RegularExpression::DotMatchesLineSeparators, "string", text, colours, textView);
        // Interpolations inside a block string are shown as such again.
        colourLines(formatColouringRule(), lines, text, colours, textView);
    }
    if (contains(shown, u"###"))
        colourBlocks(kBlockCommentPattern, RegularExpression::DotMatchesLineSeparators | RegularExpression::AnchorsMatchLines, "comment", text,
                     colours, textView);
    colours.handTo(textView);
}

void QKSyntaxColoringDelegate::setTextAttributes(const SyntaxTextAttributes& attributes, UStringView regex, int matchGroup,
                                                 uint32_t options, Range range, SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = compiledPattern(regex, options);
    if (!expression || matchGroup < 0)
        return;
    const UStringView text = textView.syntaxColouringText();
    const Range searched = foundation::safeRange(text, range);
    std::vector<Range> groups = groupRanges(*expression, matchGroup, text, searched, timeLimitFor(searched));
    std::erase_if(groups, [](const Range& group) { return group.isNotFound() || group.length.value == 0; });
    // Matches come in order and never overlap, nor do their groups: one call colours them all.
    if (!groups.empty())
        textView.setTemporaryForegroundColors(attributes.foregroundColor, groups);
}

} // namespace editor
