#pragma once
// Text helpers used across the program: line arithmetic over UTF-16 text (the editor's line
// numbers and error markers rest on it), MD5 digests, trimming and case conversions.
//
// Lines end at every terminator the platform's by-lines enumeration knows: LF, CR, CR LF (one
// terminator), U+0085, U+2028 and U+2029. Every line operation here uses that same rule, so a line
// index names the same line in `lineCount`, `lineIndexForLocation`, `lineRangeForLineIndex`,
// `lines` and `lineRangesWithOffset`.

#include "platform/foundation/UString.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

// Without leading and trailing white space and line terminators.
UString trim(UStringView text);
// MD5 of the text's UTF-8 bytes, all of them (a NUL inside the text is digested too), as 32
// upper-case hex digits.
std::string MD5String(UStringView text);

// The text split at every line terminator: n terminators give n + 1 pieces.
std::vector<UString> lines(UStringView text);
// The number of line terminators + 1 (the empty text has one line).
int64_t lineCount(UStringView text);
// The index of the line holding `location` (at most the text's length).
LineIndex lineIndexForLocation(UStringView text, Utf16Offset location);
inline LineIndex lineIndexForRange(UStringView text, Range range) { return lineIndexForLocation(text, range.location); }

struct LineIndices {
    LineIndex first;
    int64_t count = 0;
    bool operator==(const LineIndices&) const = default;
};
// The first line of the range and the number of lines the range's text spans; a range whose
// location is not found gives (not found, the range's length).
LineIndices lineIndicesForRange(UStringView text, Range range);

// The range of line `index`, terminator included. Past the last line: (length, 0) when the text is
// empty or ends with a terminator (the empty last line), else not found.
Range lineRangeForLineIndex(UStringView text, LineIndex index);
// The text of that range, or nothing when it is not found.
std::optional<UString> stringForLineIndex(UStringView text, LineIndex index);
// The range of the line holding `location`, terminator included.
Range lineRangeForLocation(UStringView text, Utf16Offset location);
// From the start of the line holding the range's start to the end of the line holding its end.
Range expandRangeForLinesWithRange(UStringView text, Range range);
// Every line range shifted by `offset`, as "{location, length}"; an empty text or one ending with
// a terminator gets one more, empty range for its empty last line.
std::vector<std::string> lineRangesWithOffset(UStringView text, int64_t offset);
inline std::vector<std::string> lineRanges(UStringView text) { return lineRangesWithOffset(text, 0); }

inline Range range(UStringView text) { return { Utf16Offset(0), foundation::length(text) }; }
// The range clipped to the text.
Range safeRange(UStringView text, Range range);

// Non-overlapping occurrences of `needle`, compared byte by byte over UTF-8 up to the first NUL of
// each text. The matcher restarts after a failed partial match, so "aab" is not found in "aaab".
int64_t occurrencesOfString(UStringView text, UStringView needle);

// The text with its user-perceived characters in reverse order.
UString reversedString(UStringView text);
// The first character upper-cased, the rest unchanged.
UString capitalizedSentence(UStringView text);
// Split at " -:/.&", first piece lower-cased, the others capitalised, joined.
UString camelCase(UStringView text);
// camelCase with its first character upper-cased.
UString classify(UStringView text);
// "MyLayerName" -> "my_layer_name": capitals lower-cased, "_" after every run of lower-case letters
// that is not at the end, white space skipped. Digits and punctuation are copied unchanged.
UString underscore(UStringView text);
// On each line, the first run of characters other than ASCII letters removed.
UString validVariable(UStringView text);
// `length` characters drawn uniformly from [a-zA-Z0-9].
UString randomStringWithLength(int64_t length);

} // namespace foundation
