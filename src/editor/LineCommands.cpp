/*
 * Plans line shifts and comment toggling as text work that touches no view. Each planner works on
 * a copy of the text, takes the ranges in order, collects edits for the lines a range touches and
 * applies them to the copy. A running offset carries later ranges to where their text now stands,
 * which needs the ranges in ascending order. At the end the copy is compared with the original to
 * get one replacement, and the adjusted ranges become the new selections.
 */
#include "editor/LineCommands.h"

#include "platform/foundation/StringExtras.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::UString;
using foundation::UStringView;
using foundation::Utf16Offset;

namespace {

bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// The starts of the lines that the range (location, length) touches in `text`.
std::vector<int64_t> touchedLineStarts(UStringView text, int64_t location, int64_t length)
{
    // A location outside the text is moved to its nearest end and a negative length counts as
    // zero, so the line lookups stay within bounds.
    const int64_t size = static_cast<int64_t>(text.size());
    location = std::clamp<int64_t>(location, 0, size);
    const int64_t end = std::clamp<int64_t>(location + std::max<int64_t>(length, 0), location, size);
    Range line = foundation::lineRangeForLocation(text, Utf16Offset(location));
    std::vector<int64_t> starts { line.location.value };
    // The end is exclusive. In "ab\ncd" the range {0, 3} stops where the second line starts and
    // gives only 0, while {0, 4} gives 0 and 3.
    while (line.end().value < end) {
        line = foundation::lineRangeForLocation(text, line.end());
        starts.push_back(line.location.value);
    }
    return starts;
}

// Takes `removed` units away at `at` and puts `inserted` there. `inserted` is a view, so the
// string behind it must live until the edits are applied.
struct LineEdit {
    int64_t at;
    int64_t removed;
    UStringView inserted;
};

// `text` with every edit made, in one pass: edits are in text order and do not overlap.
UString applyEdits(const UString& text, const std::vector<LineEdit>& edits)
{
    UString result;
    result.reserve(text.size() + edits.size() * 2);
    // How far the old text has been dealt with. Edit positions refer to the old text, so an
    // earlier edit does not shift a later one.
    size_t copied = 0;
    for (const LineEdit& edit : edits) {
        result.append(text, copied, static_cast<size_t>(edit.at) - copied);
        result.append(edit.inserted);
        copied = static_cast<size_t>(edit.at + edit.removed);
    }
    result.append(text, copied, UString::npos);
    return result;
}

// The plan that turns `before` into `after`: the span between their common start and end.
LineEditPlan difference(UStringView before, const UString& after)
{
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2 and the suffix
    // must stay 0, which gives the insertion of one "a" at 2; without the bounds the same units
    // would count twice and the length would go negative.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    LineEditPlan plan;
    plan.replaced = Range { Utf16Offset(static_cast<int64_t>(prefix)), Utf16Offset(static_cast<int64_t>(before.size() - prefix - suffix)) };
    plan.replacement = after.substr(prefix, after.size() - prefix - suffix);
    return plan;
}

// Whether `marker` stands at `at`, compared without case; a marker that would run past the end
// of the text does not.
bool markerAt(UStringView text, int64_t at, UStringView marker)
{
    // Checked first, because the strings below point straight into the text.
    if (at < 0 || at + static_cast<int64_t>(marker.size()) > static_cast<int64_t>(text.size()))
        return false;
    // With `false` and a length ICU reads the units in place, without copying them or expecting a
    // terminator.
    const icu::UnicodeString here(false, text.data() + at, static_cast<int32_t>(marker.size()));
    const icu::UnicodeString wanted(false, marker.data(), static_cast<int32_t>(marker.size()));
    return here.caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0;
}

int64_t leadingBlanksEnd(UStringView text, int64_t lineStart)
{
    int64_t at = lineStart;
    while (at < static_cast<int64_t>(text.size()) && isBlank(text[static_cast<size_t>(at)]))
        ++at;
    return at;
}

// Units of the overlap of [start, start + count) with [from, to).
int64_t overlap(int64_t start, int64_t count, int64_t from, int64_t to)
{
    return std::max<int64_t>(0, std::min(start + count, to) - std::max(start, from));
}

} // namespace

LineEditPlan planShiftRight(UStringView text, const std::vector<Range>& selections, const TypingAidSettings& settings)
{
    if (text.empty() || selections.empty())
        return {};
    // Worked out once from the original text, so every touched line gets the same indentation
    // whatever its own content.
    const UString unit = tabInsertion(text, selections.front().location, settings);
    const int64_t unitLength = static_cast<int64_t>(unit.size());
    UString working(text);
    std::vector<Range> after;
    int64_t offset = 0;
    for (const Range& range : selections) {
        const int64_t location = range.location.value + offset;
        const std::vector<int64_t> starts = touchedLineStarts(working, location, range.length.value);
        std::vector<LineEdit> edits;
        for (int64_t start : starts)
            edits.push_back({ start, 0, unit });
        working = applyEdits(working, edits);
        // A bare caret adds no selection; if there are only carets, the plan's selections stay
        // empty.
        if (range.length.value > 0) {
            // The selected text stays selected, with the indentation inserted inside it.
            const int64_t before = std::count_if(starts.begin(), starts.end(), [&](int64_t s) { return s < location; });
            // A line start exactly at the location counts as inside. With a unit of 4, {1, 3} in
            // "ab\ncd" has one start before it and one inside, and becomes {5, 7}.
            const int64_t inside = static_cast<int64_t>(starts.size()) - before;
            after.push_back(Range { Utf16Offset(location + before * unitLength), Utf16Offset(range.length.value + inside * unitLength) });
        }
        offset += static_cast<int64_t>(starts.size()) * unitLength;
    }
    LineEditPlan plan = difference(text, working);
    plan.selections = std::move(after);
    return plan;
}

LineEditPlan planShiftLeft(UStringView text, const std::vector<Range>& selections, const TypingAidSettings& settings)
{
    if (text.empty())
        return {};
    // Back to the previous tab stop only when there are tab stops to go back to.
    const bool toTabStop = settings.usesTabStops && settings.indentWithSpaces && settings.spacesPerTab > 0;
    UString working(text);
    std::vector<Range> after;
    int64_t offset = 0;
    int64_t removedInAll = 0;
    for (const Range& range : selections) {
        // Removals by earlier ranges have moved this one to the left, hence the minus where the
        // shift right adds.
        const int64_t location = range.location.value - offset;
        const int64_t end = location + std::max<int64_t>(range.length.value, 0);
        const std::vector<int64_t> starts = touchedLineStarts(working, location, range.length.value);
        int64_t removed = 0, removedBefore = 0, removedInside = 0;
        std::vector<LineEdit> edits;
        for (int64_t start : starts) {
            int64_t count = 0;
            if (toTabStop) {
                int64_t leadingSpaces = 0;
                while (start + leadingSpaces < static_cast<int64_t>(working.size()) && working[static_cast<size_t>(start + leadingSpaces)] == u' ')
                    ++leadingSpaces;
                // Six spaces with four per tab leave 2 to remove. Eight leave 0, which means a
                // full level of 4. The modulo relies on `toTabStop` having ruled out a tab width
                // of zero.
                int64_t wanted = leadingSpaces % settings.spacesPerTab;
                if (wanted == 0)
                    wanted = settings.spacesPerTab;
                while (count < wanted && start + count < static_cast<int64_t>(working.size())) {
                    const char16_t unit = working[static_cast<size_t>(start + count)];
                    if (!isBlank(unit))
                        break;
                    ++count;
                    if (unit == u'\t')
                        break;
                }
            } else if (start < static_cast<int64_t>(working.size()) && isBlank(working[static_cast<size_t>(start)])) {
                count = 1;
            }
            edits.push_back({ start, count, {} });
            // The removed blanks are split at the selection's start, as it may lie within them.
            // For "    ab" with {2, 4} selected and 4 blanks removed, 2 fall before and 2 inside,
            // giving {0, 2}.
            removedBefore += overlap(start, count, 0, location);
            removedInside += overlap(start, count, location, end);
            removed += count;
        }
        working = applyEdits(working, edits);
        if (range.length.value > 0)
            after.push_back(Range { Utf16Offset(location - removedBefore), Utf16Offset(range.length.value - removedInside) });
        offset += removed;
        removedInAll += removed;
    }
    LineEditPlan plan = difference(text, working);
    plan.selections = std::move(after);
    // One line that loses a blank is enough to keep the command silent. An empty text has already
    // returned without a beep.
    plan.beep = removedInAll == 0;
    return plan;
}

LineEditPlan planCommentSelection(UStringView text, const std::vector<Range>& selections, const TypingAidSettings& settings)
{
    const UString& marker = settings.commentString;
    if (marker.empty() || text.size() < marker.size()) {
        LineEditPlan refused;
        refused.beep = true;
        return refused;
    }
    const int64_t markerLength = static_cast<int64_t>(marker.size());
    const UString markerAndSpace = marker + u" ";
    UString working(text);
    std::vector<Range> after;
    int64_t offset = 0;
    for (const Range& range : selections) {
        const int64_t location = range.location.value + offset;
        const std::vector<int64_t> starts = touchedLineStarts(working, location, range.length.value);
        const int64_t firstStart = starts.front();
        // Decided once per range and applied to all its lines, so a range with mixed lines is not
        // toggled line by line. When uncommenting, lines without a marker stay as they are.
        const bool uncomment = markerAt(working, location, marker) || markerAt(working, firstStart, marker)
            || markerAt(working, leadingBlanksEnd(working, firstStart), marker);
        int64_t change = 0;
        int64_t lastStart = firstStart; // in the text after this range's edits
        std::vector<LineEdit> edits;
        for (int64_t start : starts) {
            // `change` holds the edits of the lines above only, so this is the line's start in the
            // new text. Commenting "a\nb" with "#" puts the second start at 2 + 2 = 4.
            lastStart = start + change;
            if (!uncomment) {
                edits.push_back({ start, 0, markerAndSpace });
                change += markerLength + 1;
                continue;
            }
            const int64_t at = leadingBlanksEnd(working, start);
            // The longer form is tried first; otherwise the plain marker would match and leave its
            // space behind.
            if (markerAt(working, at, markerAndSpace)) {
                edits.push_back({ at, markerLength + 1, {} });
                change -= markerLength + 1;
            } else if (markerAt(working, at, marker)) {
                edits.push_back({ at, markerLength, {} });
                change -= markerLength;
            }
        }
        working = applyEdits(working, edits);
        // The whole touched lines, as they read now.
        const Range lastLine = foundation::lineRangeForLocation(working, Utf16Offset(lastStart));
        // `firstStart` is still valid, since this range's edits are made at or after it.
        after.push_back(Range::fromBounds(Utf16Offset(firstStart), lastLine.end()));
        offset += change;
    }
    LineEditPlan plan = difference(text, working);
    // The last range alone decides: if it is a caret, the computed line selections are dropped for
    // the other ranges too.
    if (!selections.empty() && selections.back().length.value > 0)
        plan.selections = std::move(after);
    return plan;
}

} // namespace editor
