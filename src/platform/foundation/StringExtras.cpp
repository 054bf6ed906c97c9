/*
 * Offers helpers over UTF-16 text: line lookup, trimming, counting, reversing, changes of
 * identifier style and random strings. The line functions share one notion of a terminator, in
 * which CR LF counts once, and they measure in code units. In line ranges a terminator belongs to
 * the line it ends, while lines() leaves it out. Text that ends in a terminator has one more,
 * empty line after it. Locations and ranges given by callers are brought inside the text by
 * clampLocation() or safeRange() before the text is read.
 */
#include "platform/foundation/StringExtras.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Checksum.h"
#include "platform/foundation/IcuStrings.h"
#include "platform/foundation/RegularExpression.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <random>

namespace foundation {

namespace {

// The end offsets of every line terminator in `text`, in order; a CR LF pair is one terminator.
std::vector<int64_t> terminatorEnds(UStringView text)
{
    std::vector<int64_t> ends;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!foundation::isLineTerminator(text[i]))
            continue;
        // Skipping the LF puts the pair's single end after it: "a\r\nb" gives 3.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ends.push_back(int64_t(i + 1));
    }
    return ends;
}

bool endsWithTerminator(UStringView text) { return !text.empty() && foundation::isLineTerminator(text.back()); }

// A location equal to the size is kept: it is the valid position after the last unit.
int64_t clampLocation(UStringView text, Utf16Offset location)
{
    return std::clamp<int64_t>(location.value, 0, int64_t(text.size()));
}


} // namespace

UString trim(UStringView text)
{
    auto isSpace = [](char16_t unit) {
        return foundation::CharacterSet::whitespace().contains(unit) || foundation::CharacterSet::newlines().contains(unit);
    };
    size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    // Stops at `start`, so text made only of white space gives an empty string and the length
    // below is never negative.
    while (end > start && isSpace(text[end - 1]))
        --end;
    return UString(text.substr(start, end - start));
}

std::string MD5String(UStringView text)
{
    std::string hex = md5Hex(toUtf8(text));
    // The digest is taken over the UTF-8 bytes. The cast is needed because toupper is undefined
    // for negative char values.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    return hex;
}

std::vector<UString> lines(UStringView text)
{
    std::vector<UString> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!foundation::isLineTerminator(text[i]))
            continue;
        pieces.emplace_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Added even when empty, so the number of pieces equals lineCount(): empty text gives one
    // empty piece, and "a\n" gives "a" and an empty one.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

int64_t lineCount(UStringView text) { return int64_t(terminatorEnds(text).size()) + 1; }

LineIndex lineIndexForLocation(UStringView text, Utf16Offset location)
{
    int64_t at = clampLocation(text, location);
    // A location between the CR and the LF of one terminator still lies on the CR's line.
    std::vector<int64_t> ends = terminatorEnds(text);
    return LineIndex(int64_t(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin()));
}

LineIndices lineIndicesForRange(UStringView text, Range range)
{
    // A not-found range has no line to look up: the marker is passed on as the line index and the
    // length is kept as given.
    if (range.isNotFound())
        return { LineIndex(foundation::kNotFound.value), range.length.value };
    Range inside = safeRange(text, range);
    // The second value counts lines within the range's own text, so a range that stops just after
    // a terminator includes the line beginning there: {0, 3} in "ab\ncd" gives 2.
    return { lineIndexForLocation(text, inside.location), lineCount(text.substr(size_t(inside.location.value), size_t(inside.length.value))) };
}

Range lineRangeForLineIndex(UStringView text, LineIndex index)
{
    std::vector<int64_t> ends = terminatorEnds(text);
    // The platform's walk reports every terminated line, plus a last unterminated one if any.
    std::vector<int64_t> starts { 0 };
    for (int64_t end : ends)
        starts.push_back(end);
    // Counts the lines that hold at least one unit: "a\nb" has 2 and "a\n" has 1, the empty line
    // after the terminator being left to the case further down.
    int64_t walked = int64_t(ends.size()) + (endsWithTerminator(text) || text.empty() ? 0 : 1);
    if (index.value >= 0 && index.value < walked) {
        int64_t start = starts[size_t(index.value)];
        // A line without a terminator has no entry in `ends` and runs to the end of the text.
        int64_t end = size_t(index.value) < ends.size() ? ends[size_t(index.value)] : int64_t(text.size());
        return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
    }
    // Reached for any index outside the walked lines, negative ones included. Text that is empty
    // or ends in a terminator answers its empty last line, so index 1 of "a\n" is {2, 0}.
    if (text.empty() || endsWithTerminator(text))
        return { foundation::length(text), Utf16Offset(0) };
    return Range::notFound();
}

// The string includes the line's terminator, because the range does.
std::optional<UString> stringForLineIndex(UStringView text, LineIndex index)
{
    Range r = lineRangeForLineIndex(text, index);
    if (r.isNotFound())
        return std::nullopt;
    return foundation::substring(text, r);
}

Range lineRangeForLocation(UStringView text, Utf16Offset location)
{
    // Only the line around the location is read, so asking line by line through a long text
    // stays linear in what is asked about.
    const int64_t size = int64_t(text.size());
    const int64_t at = clampLocation(text, location);
    // A unit ends a line unless it is the CR of a CR LF pair.
    auto endsLineAt = [&](int64_t i) {
        return foundation::isLineTerminator(text[size_t(i)]) && !(text[size_t(i)] == u'\r' && i + 1 < size && text[size_t(i + 1)] == u'\n');
    };
    int64_t start = at;
    // Looks at the unit before `start`, so the walk stops just after the previous terminator. From
    // between a CR and its LF it goes on back, since that CR does not end a line.
    while (start > 0 && !endsLineAt(start - 1))
        --start;
    int64_t end = at;
    while (end < size && !endsLineAt(end))
        ++end;
    // `end` is on the unit that ends the line, for a pair the LF, so one step takes in the
    // terminator: location 1 in "ab\r\nc" stops at 3 and gives {0, 4}.
    if (end < size)
        ++end;
    return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
}

Range expandRangeForLinesWithRange(UStringView text, Range range)
{
    Range inside = safeRange(text, range);
    Range first = lineRangeForLocation(text, inside.location);
    // The last unit inside the range decides the last line, not the position after it: {0, 3} in
    // "ab\ncd" stays {0, 3} and does not take in "cd". An empty range uses its location and
    // expands to that one line.
    Utf16Offset last = inside.length.value > 0 ? inside.end() - Utf16Offset(1) : inside.location;
    Range lastLine = lineRangeForLocation(text, last);
    return Range::fromBounds(first.location, std::max(first.end(), lastLine.end()));
}

std::vector<std::string> lineRangesWithOffset(UStringView text, int64_t offset)
{
    std::vector<std::string> result;
    auto add = [&](int64_t location, int64_t length) {
        // Only the location is shifted by the offset; the length, terminator included, stays as it
        // is.
        result.push_back("{" + std::to_string(location + offset) + ", " + std::to_string(length) + "}");
    };
    int64_t start = 0;
    for (int64_t end : terminatorEnds(text)) {
        add(start, end - start);
        start = end;
    }
    if (start < int64_t(text.size()))
        add(start, int64_t(text.size()) - start);
    // The empty last line gets its own entry, which keeps the number of entries equal to
    // lineCount(): "a\n" with offset 10 gives "{10, 2}" and "{12, 0}".
    if (text.empty() || endsWithTerminator(text))
        add(int64_t(text.size()), 0);
    return result;
}

// A length that reaches too far is cut, so {2, 10} over 5 units becomes {2, 3}, and a negative
// length becomes 0. A negative location moves to 0 without shortening the length: {-2, 4} becomes
// {0, 4}.
Range safeRange(UStringView text, Range r)
{
    Utf16Offset length = foundation::length(text);
    Utf16Offset location = std::clamp(r.location, Utf16Offset(0), length);
    // The end is computed without overflow even for a location of "not found".
    int64_t end = r.length.value > length.value - location.value ? length.value : location.value + std::max<int64_t>(0, r.length.value);
    return Range::fromBounds(location, Utf16Offset(end));
}

int64_t occurrencesOfString(UStringView text, UStringView needle)
{
    std::string haystack = foundation::toUtf8(text);
    std::string pattern = foundation::toUtf8(needle);
    // Both strings are read up to their first NUL. Without one, find() answers npos, the largest
    // size, and min() keeps the full length.
    haystack.resize(std::min(haystack.size(), haystack.find('\0')));
    pattern.resize(std::min(pattern.size(), pattern.find('\0')));
    // Without this check the loop would compare against a pattern that has no characters.
    if (pattern.empty())
        return 0;
    int64_t count = 0;
    size_t p = 0;
    for (char c : haystack) {
        if (c != pattern[p])
            p = 0;
        if (c == pattern[p]) {
            ++p;
            if (p == pattern.size()) {
                ++count;
                // Starting afresh after a hit means that occurrences do not overlap: "aaaa" holds
                // "aa" twice.
                p = 0;
            }
        }
    }
    return count;
}

UString reversedString(UStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return UString(text.rbegin(), text.rend());
    icu::UnicodeString source = toIcu(text);
    characters->setText(source);
    UString reversed;
    reversed.reserve(text.size());
    int32_t end = characters->last();
    // Walks the character boundaries from the end and appends each character whole, so a surrogate
    // pair or a letter with combining marks keeps its inner order. Boundaries 0, 1 and 3 give
    // units 1 to 3, then unit 0. ICU's offsets are UTF-16 units too, so they index `text`
    // directly.
    for (int32_t start = characters->previous(); start != icu::BreakIterator::DONE; end = start, start = characters->previous())
        reversed.append(text.substr(size_t(start), size_t(end - start)));
    return reversed;
}

UString capitalizedSentence(UStringView text)
{
    if (text.empty())
        return {};
    icu::UnicodeString source = toIcu(text);
    // This is 2 for a character stored as a surrogate pair, which must not be split.
    int32_t firstLength = U16_LENGTH(source.char32At(0));
    icu::UnicodeString first(source, 0, firstLength);
    first.toUpper(icu::Locale::getRoot());
    // The rest is cut by the length before the change, because upper-casing can lengthen the first
    // character: "ß" becomes "SS". The remainder keeps its case.
    return fromIcu(first) + UString(text.substr(size_t(firstLength)));
}

UString camelCase(UStringView text)
{
    static const UStringView separators = u" -:/.&";
    std::vector<UString> pieces;
    UString current;
    for (char16_t unit : text) {
        if (separators.find(unit) != UStringView::npos) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next piece
            // is gathered.
            current.clear();
        } else {
            current += unit;
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));

    UString result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        icu::UnicodeString piece = toIcu(pieces[i]);
        piece.toLower(icu::Locale::getRoot());
        UString lowered = fromIcu(piece);
        // Each piece is lowered in full before its first letter is raised, so "Foo-bar BAZ"
        // becomes "fooBarBaz", and capitals inside a piece are lost.
        result += i == 0 ? lowered : capitalizedSentence(lowered);
    }
    return result;
}

UString classify(UStringView text) { return capitalizedSentence(camelCase(text)); }

UString underscore(UStringView text)
{
    UString result;
    bool inLowerRun = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        bool isLower = u_islower(unit);
        // The underscore goes in where a run of lower-case letters ends: "fooBar" becomes
        // "foo_bar", while a run of capitals is not split. White space is dropped only after this
        // test, so "foo bar" gives "foo_bar" as well.
        if (inLowerRun && !isLower)
            result += u'_';
        inLowerRun = isLower;
        if (foundation::CharacterSet::whitespace().contains(unit) || foundation::CharacterSet::newlines().contains(unit))
            continue;
        result += u_isupper(unit) ? char16_t(u_tolower(unit)) : unit;
    }
    return result;
}

UString validVariable(UStringView text)
{
    // Compiled on the first call and shared by later ones.
    static const auto expression = foundation::RegularExpression::make(u"([^a-zA-Z]+)(.*)");
    UString result;
    size_t copied = 0;
    for (const foundation::RegexMatch& match : expression->matches(text)) {
        result.append(text.substr(copied, size_t(match.range().location.value) - copied));
        // Group 1, the run of non-letters, is left out; group 2, the rest of that line, is kept as
        // it stands: "12ab3" becomes "ab3".
        Range rest = match.ranges[2];
        if (!rest.isNotFound())
            result.append(foundation::substring(text, rest));
        copied = size_t(match.range().end().value);
    }
    // Adds what follows the last match, which is the whole text when nothing matched.
    result.append(text.substr(copied));
    return result;
}

UString randomStringWithLength(int64_t length)
{
    static constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Each thread seeds its own generator once, so calls need no lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    // Both bounds are inclusive: 26 + 26 + 10 characters take indices 0 to 61, which leaves out
    // the literal's closing NUL at 62.
    std::uniform_int_distribution<size_t> pick(0, 61);
    UString result;
    for (int64_t i = 0; i < length; ++i)
        result += kAlphabet[pick(generator)];
    return result;
}

} // namespace foundation
