/*
 * Works out what a typed character, a Tab, a newline or a deletion should do, from the text, the
 * caret or selection and the settings. Nothing here edits the text or keeps state; the result is a
 * plan, a range or a string for the caller to carry out. A typed character is tried in a fixed
 * order, first wrapping a selection, then the closing brace, then the pairs, and the first that
 * applies decides. The newline plan, unlike the others, reads the text with the newline already in
 * it.
 */
#include "editor/TypingAids.h"

#include "editor/CodeTextCharacters.h"
#include "platform/foundation/StringExtras.h"

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::UString;
using foundation::UStringView;
using foundation::Utf16Offset;

TypingAidSettings::TypingAidSettings() : variableCharacters(defaultVariableCharacters()) {}

std::vector<AutoClosingPair> TypingAidSettings::defaultAutoClosingCharacters()
{
    return { { u"{", u"}" }, { u"(", u")" }, { u"[", u"]" }, { u"'", u"'" }, { u"\"", u"\"" } };
}

namespace {

const foundation::CharacterSet& whitespace() { return foundation::CharacterSet::whitespace(); }

// False for a missing neighbour at the text's ends and for a string that is not exactly one unit
// long, so a longer closing string is not stepped over.
bool unitEquals(std::optional<char16_t> unit, UStringView single) { return unit && single.size() == 1 && *unit == single.front(); }

int64_t clampToText(UStringView text, Utf16Offset offset) { return std::clamp<int64_t>(offset.value, 0, static_cast<int64_t>(text.size())); }

TypedTextPlan stepOver(Utf16Offset to) { return { TypedTextPlan::Kind::StepOver, {}, {}, Range { to, Utf16Offset(0) } }; }
TypedTextPlan insertPlainly() { return { TypedTextPlan::Kind::InsertPlainly, {}, {}, {} }; }
TypedTextPlan replace(Range range, UString replacement, Range selection)
{
    return { TypedTextPlan::Kind::Replace, range, std::move(replacement), selection };
}

// The leading white space of `line` (a line's text).
UString leadingWhitespace(UStringView line)
{
    size_t end = 0;
    while (end < line.size() && whitespace().contains(line[end]))
        ++end;
    return UString(line.substr(0, end));
}

// A typed "}" while both indent flags are on.
TypedTextPlan planClosingBrace(UStringView text, Range selection)
{
    const int64_t caret = selection.location.value;
    const Range line = foundation::lineRangeForLocation(text, selection.location);
    bool onlyWhitespaceBefore = true;
    for (int64_t i = line.location.value; i < caret; ++i)
        onlyWhitespaceBefore = onlyWhitespaceBefore && whitespace().contains(text[static_cast<size_t>(i)]);

    if (!onlyWhitespaceBefore) {
        if (unitEquals(characterOnRightOfRange(text, selection), u"}"))
            return stepOver(selection.location + Utf16Offset(1));
        return { TypedTextPlan::Kind::InsertTyped, {}, {}, {} };
    }

    // The "{" this "}" closes: the nearest one before the caret not closed in between.
    int64_t open = 0;
    std::optional<int64_t> match;
    // open counts the closing braces passed on the way back that still wait for their opening one.
    // In "{ {}" the inner pair raises it to 1 and back to 0, so the first brace is the match.
    for (int64_t i = caret - 1; i >= 0 && !match; --i) {
        const char16_t unit = text[static_cast<size_t>(i)];
        if (unit == u'}')
            ++open;
        else if (unit == u'{' && open == 0)
            match = i;
        else if (unit == u'{')
            --open;
    }
    if (!match)
        return insertPlainly();

    // The caret's line becomes the "{" line's indentation, the "}", and what followed the
    // selection on its last line (the typed "}" replaces the selection, as typing does). It is
    // one edit, so one Undo takes it back whole.
    const Range braceLine = foundation::lineRangeForLocation(text, Utf16Offset(*match));
    const UString indentation = leadingWhitespace(foundation::substring(text, braceLine));
    const Range endLine = selection.length.value > 0 ? foundation::lineRangeForLocation(text, selection.end()) : line;
    // The rest includes the line's terminator, so the line break survives the replacement.
    const Range rest = Range::fromBounds(selection.end(), std::max(endLine.end(), selection.end()));
    // Take "  a {", a line feed and four spaces, with the caret at the end: units 6 to 10 become "
    // }" and the caret lands at 6 + 2 + 1 = 9.
    UString rewritten = indentation + u"}" + foundation::substring(text, rest);
    const Range replaced = Range::fromBounds(line.location, rest.end());
    return replace(replaced, std::move(rewritten),
                   Range { line.location + foundation::length(indentation) + Utf16Offset(1), Utf16Offset(0) });
}

} // namespace

TypedTextPlan planTypedText(UStringView text, Range selection, UStringView typed, const TypingAidSettings& settings)
{
    selection = foundation::safeRange(text, selection);

    // A selection typed over with an opening character goes inside the pair, still selected.
    if (selection.length.value > 0) {
        // Runs before the test of autoCloseCharactersEnabled, so wrapping works with auto-closing
        // off. "(" typed over "abc" gives "(abc)" with abc still selected, one unit further right.
        for (const AutoClosingPair& pair : settings.autoClosingCharacters) {
            if (typed != pair.opening)
                continue;
            UString wrapped = pair.opening + foundation::substring(text, selection) + pair.closing;
            return replace(selection, std::move(wrapped),
                           Range { selection.location + foundation::length(pair.opening), selection.length });
        }
    }

    // Has to come before the pairs, whose step-over would otherwise take a "}" without fixing its
    // indentation.
    if (typed == u"}" && settings.indentNewLinesAutomatically && settings.indentBracesAutomatically)
        return planClosingBrace(text, selection);

    if (!settings.autoCloseCharactersEnabled)
        return insertPlainly();

    const std::optional<char16_t> left = characterOnLeftOfRange(text, selection);
    const std::optional<char16_t> right = characterOnRightOfRange(text, selection);
    for (const AutoClosingPair& pair : settings.autoClosingCharacters) {
        // The selection is empty inside this branch, as one typed over with an opening string has
        // returned above.
        if (typed == pair.opening) {
            bool mayClose = true;
            if (pair.isQuote()) {
                // No closing quote right after a name (an apostrophe, say) or after the same quote.
                mayClose = !(left && (settings.variableCharacters.contains(*left) || unitEquals(left, pair.opening)));
                // Opening and closing quote are equal, so a closing one arrives in this branch and
                // has to be stepped over here. Typing a quote inside an empty pair thus leaves the
                // pair; a third quote then finds one on its left and is inserted alone.
                if (unitEquals(right, pair.closing))
                    return stepOver(selection.location + Utf16Offset(1));
            }
            // A pair closes only where no name follows: "(" before "x" stays alone.
            if (mayClose && !(right && settings.variableCharacters.contains(*right)))
                return replace(selection, pair.opening + pair.closing,
                               Range { selection.location + foundation::length(pair.opening), Utf16Offset(0) });
            return insertPlainly();
        }
        // Typing ")" with the caret inside "()" moves past the existing bracket instead of
        // doubling it.
        if (typed == pair.closing && selection.length.value == 0 && selection.location.value != 0 && unitEquals(right, pair.closing))
            return stepOver(selection.location + Utf16Offset(1));
    }
    return insertPlainly();
}

std::optional<Range> emptyPairDeletion(UStringView text, Range range, UStringView replacement, const TypingAidSettings& settings)
{
    // Only a deletion of exactly one unit qualifies. Backspace between the brackets of "()" asks
    // for location 0, length 1 and gets length 2, so the closing bracket goes too.
    if (!settings.autoCloseCharactersEnabled || range.length.value != 1 || !replacement.empty())
        return std::nullopt;
    const int64_t at = range.location.value;
    if (at < 0 || at + 1 >= static_cast<int64_t>(text.size()))
        return std::nullopt;
    for (const AutoClosingPair& pair : settings.autoClosingCharacters) {
        if (pair.opening.size() == 1 && pair.closing.size() == 1 && text[static_cast<size_t>(at)] == pair.opening.front()
            && text[static_cast<size_t>(at + 1)] == pair.closing.front())
            return Range { range.location, Utf16Offset(2) };
    }
    return std::nullopt;
}

UString indentationOfLine(UStringView text, Utf16Offset location)
{
    const Range line = foundation::lineRangeForLocation(text, Utf16Offset(clampToText(text, location)));
    return leadingWhitespace(foundation::substring(text, line));
}

namespace {

// What a Tab inserts at `column` (units from the line start).
UString tabForColumn(int64_t column, const TypingAidSettings& settings)
{
    if (!settings.indentWithSpaces)
        return u"\t";
    int64_t spaces = std::max<int64_t>(settings.spacesPerTab, 0);
    // Fills up to the next stop: with 4 spaces per tab, column 6 gets 2 spaces and column 8 gets
    // 4. The test for a positive width keeps the remainder from dividing by zero.
    if (settings.usesTabStops && settings.spacesPerTab > 0)
        spaces = settings.spacesPerTab - column % settings.spacesPerTab;
    return UString(static_cast<size_t>(spaces), u' ');
}

// The line's text without its terminator.
UStringView withoutTerminator(UStringView line)
{
    while (!line.empty() && foundation::isLineTerminator(line.back()))
        line.remove_suffix(1);
    return line;
}

bool endsWith(UStringView text, UStringView suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

UString tabInsertion(UStringView text, Utf16Offset caret, const TypingAidSettings& settings)
{
    const int64_t at = clampToText(text, caret);
    const Range line = foundation::lineRangeForLocation(text, Utf16Offset(at));
    return tabForColumn(at - line.location.value, settings);
}

NewlinePlan planNewline(UStringView text, Utf16Offset caret, const TypingAidSettings& settings)
{
    NewlinePlan plan;
    const int64_t at = clampToText(text, caret);
    if (!settings.indentNewLinesAutomatically || at == 0)
        return plan;
    // The caret is expected just after the new line break, so the unit before it belongs to the
    // line that was left.
    const UString previousLine = foundation::substring(text, foundation::lineRangeForLocation(text, Utf16Offset(at - 1)));
    // Any line terminator ends the previous line, so CR and CR LF files indent like LF ones.
    const UStringView previous = withoutTerminator(previousLine);

    plan.beforeCaret = leadingWhitespace(previous);
    // The width depends on the indentation gathered so far: with tab stops of 4 spaces, an
    // indentation of 2 grows to 4, not 6.
    auto tab = [&] { plan.beforeCaret += tabForColumn(static_cast<int64_t>(plan.beforeCaret.size()), settings); };
    for (UStringView token : { UStringView(u"->"), UStringView(u"=") }) {
        // One space is allowed after the token. The two endings exclude each other and a final
        // "{", so at most one level is added in all.
        if (endsWith(previous, token) || endsWith(previous, UString(token) + u" "))
            tab();
    }
    if (!settings.indentBracesAutomatically)
        return plan;

    size_t last = previous.size();
    while (last > 0 && whitespace().contains(previous[last - 1]))
        --last;
    if (last == 0 || previous[last - 1] != u'{')
        return plan;
    tab();

    // A "}" right after the caret goes to a line of its own, one level less indented than the
    // caret's line (counted in its tab characters, never below none).
    if (!unitEquals(characterOnRightOfRange(text, Range { Utf16Offset(at), Utf16Offset(0) }), u"}"))
        return plan;
    const Range caretLine = foundation::lineRangeForLocation(text, Utf16Offset(at));
    // The caret's line as it will read once indented. With tab indentation, a previous line of one
    // tab and "x: {" gives two tabs here, so afterCaret becomes a line feed and one tab.
    const UString lineText = plan.beforeCaret + foundation::substring(text, Range::fromBounds(Utf16Offset(at), caretLine.end()));
    const int64_t tabs = std::count(lineText.begin(), lineText.end(), u'\t');
    plan.afterCaret = u"\n";
    // The column leaves out the line feed that afterCaret starts with.
    for (int64_t i = 0; i < tabs - 1; ++i)
        plan.afterCaret += tabForColumn(static_cast<int64_t>(plan.afterCaret.size()) - 1, settings);
    return plan;
}

} // namespace editor
