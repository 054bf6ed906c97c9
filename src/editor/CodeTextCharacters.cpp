/*
 * Answers what stands beside a range and which variable name surrounds a location. The neighbour
 * lookups return nothing outside the text, while the run functions clamp the location into it.
 * Both run functions share one counter that walks left or right from a location until a unit
 * outside the given set or the edge of the text.
 */
#include "editor/CodeTextCharacters.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::UStringView;
using foundation::Utf16Offset;

const foundation::CharacterSet& defaultVariableCharacters()
{
    static const foundation::CharacterSet characters = foundation::CharacterSet::fromCharacters(kDefaultVariableCharacters);
    return characters;
}

std::optional<char16_t> characterOnRightOfRange(UStringView text, Range range)
{
    // The range's end is exclusive, so it is already the index of the unit to the right: in "a(b)"
    // the range at 1 of length 1 gives index 2, "b".
    const int64_t at = range.location.value + range.length.value;
    // A negative location is refused even when adding the length would land inside the text.
    if (range.location.value < 0 || at < 0 || at >= static_cast<int64_t>(text.size()))
        return std::nullopt;
    return text[static_cast<size_t>(at)];
}

std::optional<char16_t> characterOnLeftOfRange(UStringView text, Range range)
{
    // The range's length plays no part here; location 0 gives -1 and so no unit.
    const int64_t at = range.location.value - 1;
    if (at < 0 || at >= static_cast<int64_t>(text.size()))
        return std::nullopt;
    return text[static_cast<size_t>(at)];
}

bool validVariableCharacter(UStringView string, const foundation::CharacterSet& variableCharacters)
{
    if (string.size() != 1) {
        foundation::logMessage("Editor", foundation::LogLevelMessage, "Error: check for valid variable name character expects a single character as input");
        return false;
    }
    return variableCharacters.contains(string.front());
}

namespace {

// Units of the run of variable characters that starts at `location` going right, or ends at it
// going left.
int64_t variableRunLength(UStringView text, const foundation::CharacterSet& variableCharacters, int64_t location, bool forward)
{
    const int64_t size = static_cast<int64_t>(text.size());
    int64_t at = std::clamp<int64_t>(location, 0, size);
    int64_t count = 0;
    if (forward) {
        while (at + count < size && variableCharacters.contains(text[static_cast<size_t>(at + count)]))
            ++count;
    } else {
        // Going left, the first unit looked at is the one before the location, so the unit at the
        // location belongs to the forward run alone.
        while (at - count > 0 && variableCharacters.contains(text[static_cast<size_t>(at - count - 1)]))
            ++count;
    }
    return count;
}

} // namespace

foundation::UString variableStringNextToLocation(UStringView text, const foundation::CharacterSet& variableCharacters, Utf16Offset location,
                                                 bool forward)
{
    const int64_t at = std::clamp<int64_t>(location.value, 0, static_cast<int64_t>(text.size()));
    const int64_t run = variableRunLength(text, variableCharacters, at, forward);
    // A backward run ends at the location, so its start lies that many units earlier and the text
    // comes out in reading order.
    const int64_t start = forward ? at : at - run;
    return foundation::UString(text.substr(static_cast<size_t>(start), static_cast<size_t>(run)));
}

Range variableRangeAtLocation(UStringView text, const foundation::CharacterSet& variableCharacters, Utf16Offset location)
{
    const int64_t at = std::clamp<int64_t>(location.value, 0, static_cast<int64_t>(text.size()));
    // The two runs meet at the location without overlapping, so their lengths add up. In "x =
    // foo1;" location 6 has 2 units before and 2 after, giving location 4 and length 4. With no
    // variable character on either side the range is empty at the clamped location.
    const int64_t before = variableRunLength(text, variableCharacters, at, false);
    const int64_t after = variableRunLength(text, variableCharacters, at, true);
    return Range { Utf16Offset(at - before), Utf16Offset(before + after) };
}

} // namespace editor
