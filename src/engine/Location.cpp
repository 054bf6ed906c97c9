/*
 * Turns location strings into four numbers and back into display text, and compares spans by
 * position. Parsing collects all the numbers in a temporary array, and `fromString` copies them
 * into the fields only once the whole text has been accepted. The display text has brackets, which
 * the parser rejects, so the output of `toString` cannot be fed back to `fromString`.
 */
#include "engine/Location.h"

#include <array>
#include <limits>

namespace engine {

namespace {

// Reads one run of ASCII digits at `text[pos]`, advancing `pos` past it. None when there is no
// digit there or the run's value does not fit in a signed 64-bit integer.
std::optional<int64_t> readNumber(std::string_view text, size_t& pos)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    const size_t start = pos;
    int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const int digit = text[pos] - '0';
        // Tests for overflow before multiplying, as signed overflow is undefined. At
        // 922337203685477580 a further digit 7 gives exactly the largest value and passes; a digit
        // 8 lowers the limit to 922337203685477579 and is refused.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

// The four numbers of a location string, or none when `text` is not one in full.
std::optional<std::array<int64_t, 4>> parseLocation(std::string_view text)
{
    static constexpr char separators[] = { ':', '-', ':' };
    std::array<int64_t, 4> numbers {};
    size_t pos = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            // Number `i` is preceded by separator `i - 1`: "3:4-3:11" is read as 3, then ':' and
            // 4, '-' and 3, ':' and 11.
            if (pos >= text.size() || text[pos] != separators[i - 1])
                return std::nullopt;
            ++pos;
        }
        auto number = readNumber(text, pos);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    // Text left over after the fourth number, even a single space, makes the whole string invalid.
    if (pos != text.size())
        return std::nullopt;
    return numbers;
}

} // namespace

Location::Location(std::optional<std::string_view> text)
{
    if (text)
        fromString(*text);
}

std::shared_ptr<Location> Location::makeFromString(std::string_view text)
{
    // The result is never null. A text that does not parse gives the same location as "0:0-0:0",
    // so a caller cannot tell the two apart.
    return std::make_shared<Location>(text);
}

std::shared_ptr<Location> Location::makeMissing()
{
    auto location = std::make_shared<Location>();
    // The parser accepts no minus sign, so a parsed location can never be mistaken for this one.
    location->firstLine = location->lastLine = foundation::LineIndex(-1);
    location->firstColumn = location->lastColumn = foundation::Utf16Offset(-1);
    return location;
}

void Location::fromString(std::string_view text)
{
    auto numbers = parseLocation(text);
    if (!numbers)
        return;
    firstLine = foundation::LineIndex((*numbers)[0]);
    firstColumn = foundation::Utf16Offset((*numbers)[1]);
    lastLine = foundation::LineIndex((*numbers)[2]);
    lastColumn = foundation::Utf16Offset((*numbers)[3]);
}

void Location::fromPosition(foundation::LineIndex line, foundation::Utf16Offset column)
{
    firstLine = lastLine = line;
    firstColumn = lastColumn = column;
}

bool Location::contains(const Location& other) const
{
    if (other.firstLine < firstLine)
        return false;
    if (lastLine < other.lastLine)
        return false;
    if (other.firstLine == firstLine && other.firstColumn < firstColumn)
        return false;
    if (other.lastLine == lastLine && lastColumn < other.lastColumn)
        return false;
    return true;
}

std::string Location::toString(bool zeroBased) const
{
    // In the one-based form a missing position, stored as -1, is shown as 0.
    const auto shown = [zeroBased](int64_t value) {
        if (zeroBased)
            return std::to_string(value);
        // One past the largest 64-bit value cannot be computed in 64 bits; it is only ever shown.
        if (value == std::numeric_limits<int64_t>::max())
            return std::string("9223372036854775808");
        return std::to_string(value + 1);
    };
    std::string out = "[";
    out += shown(firstLine.value);
    out += ':';
    out += shown(firstColumn.value);
    out += '-';
    out += shown(lastLine.value);
    out += ':';
    out += shown(lastColumn.value);
    out += ']';
    return out;
}

bool Location::isMissing() const
{
    // All four fields must be -1; a location with only some of them at -1 does not count as
    // missing.
    return firstLine.value == -1 && firstColumn.value == -1 && lastLine.value == -1 && lastColumn.value == -1;
}

bool operator<(const Location& left, const Location& right)
{
    // In a set or map ordered by this operator, two spans with the same start count as one key,
    // whatever their ends.
    return left.firstLine < right.firstLine || (left.firstLine == right.firstLine && left.firstColumn < right.firstColumn);
}

bool operator>(const Location& left, const Location& right)
{
    return left.firstLine > right.firstLine || (left.firstLine == right.firstLine && left.firstColumn > right.firstColumn);
}

} // namespace engine
