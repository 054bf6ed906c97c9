/*
 * Finds the words in the visible part of a text, then picks those that equal the selected one. The
 * two steps are separate calls: the ranges from the first are passed to the second, and both must
 * be given the same text.
 */
#include "editor/EqualWordHighlighting.h"

#include "editor/CompiledPatternCache.h"
#include "platform/foundation/StringExtras.h"

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::UStringView;

std::vector<Range> rangesForVisibleWords(UStringView text, Range visibleLineRange)
{
    std::vector<Range> words;
    const foundation::RegularExpression* word = compiledPattern(uR"re((?<!\w)[\d\w]+)re", foundation::RegularExpression::None);
    if (!word || visibleLineRange.isNotFound())
        return words;
    // Matching inside the visible part alone: a word cut by its start counts from there.
    const Range visible = foundation::safeRange(text, visibleLineRange);
    const UStringView shown = text.substr(static_cast<size_t>(visible.location.value), static_cast<size_t>(visible.length.value));
    // Matches count from the start of the visible part: one at 3 with the visible part starting at
    // 100 becomes 103 in the text.
    for (const foundation::RegexMatch& match : word->matches(shown))
        words.push_back(Range { match.range().location + visible.location, match.range().length });
    return words;
}

EqualWords equalWordsToSelection(UStringView text, const std::vector<Range>& visibleWords, Range selection)
{
    EqualWords result;
    // Selecting "foo" inside "foobar" gives no boxes, because the selection must equal a whole
    // word range.
    if (selection.length.value == 0 || std::find(visibleWords.begin(), visibleWords.end(), selection) == visibleWords.end())
        return result;
    const foundation::UString name = foundation::substring(text, selection);
    for (const Range& word : visibleWords) {
        // The lengths are compared first, so that only words of equal length are copied out as
        // strings.
        if (word != selection && word.length == selection.length && foundation::substring(text, word) == name)
            result.boxes.push_back(word);
    }
    result.selectedName = name;
    return result;
}

} // namespace editor
