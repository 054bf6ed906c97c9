#pragma once
// Character questions the code text view asks about its text around a location or a selection.
// All offsets are UTF-16 units; a "character" here is one unit, as the view compares it with
// brackets, quotes and the ASCII variable characters.

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UString.h"

#include <optional>

namespace editor {

// The characters of a variable name: the view's default `variableCharacters`.
inline constexpr const char16_t* kDefaultVariableCharacters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
const foundation::CharacterSet& defaultVariableCharacters();

// The unit at the range's end; none when the range ends at or past the end of the text.
std::optional<char16_t> characterOnRightOfRange(foundation::UStringView text, foundation::Range range);
// The unit just before the range's location; none at location 0 (or outside the text).
std::optional<char16_t> characterOnLeftOfRange(foundation::UStringView text, foundation::Range range);

// True when `string` is exactly one unit long and that unit is a variable character. Any other
// length is logged as a caller's mistake and answers false.
bool validVariableCharacter(foundation::UStringView string, const foundation::CharacterSet& variableCharacters);

// The run of variable characters starting at `location` (forward) or ending at it (backward),
// in text order.
foundation::UString variableStringNextToLocation(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                                 foundation::Utf16Offset location, bool forward);
// The variable name around `location`: the backward run and the forward run together.
foundation::Range variableRangeAtLocation(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                          foundation::Utf16Offset location);

} // namespace editor
