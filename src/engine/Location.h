#pragma once
// A span of source text in line and column coordinates: lines from 0, columns in UTF-16 units from
// the start of their line. Locations are shared by reference (std::shared_ptr<Location>); a holder
// that needs a value of its own makes a new one instead of changing one it was given.
//
// Textual form, as the inferencer writes it: "firstLine:firstColumn-lastLine:lastColumn", ASCII
// decimal digits only, no sign, nothing before or after ("3:4-3:11"). The numbers are stored as
// written. Display form: "[3:4-3:11]". All four fields -1 mark a missing position.

#include "platform/foundation/Units.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Location {
public:
    // Four zeros, then `text` parsed into them when given (a text that does not parse leaves zeros).
    explicit Location(std::optional<std::string_view> text = std::nullopt);

    // A new shared location made as by the constructor.
    static std::shared_ptr<Location> makeFromString(std::string_view text);
    // The position that the source map and other lookups answer when they find nothing.
    static std::shared_ptr<Location> makeMissing();

    // Parses `text` into this location. A text that is not a location string in full, or whose
    // numbers do not fit in 64 bits, changes nothing: the fields are written only after the whole
    // text has been read.
    void fromString(std::string_view text);
    // A point location: first and last position both at (line, column).
    void fromPosition(foundation::LineIndex line, foundation::Utf16Offset column);

    // True when `other` lies inside this span, both ends included. Only the two comparisons of
    // positions are made; an inverted `other` may still be contained.
    bool contains(const Location& other) const;

    // "[firstLine:firstColumn-lastLine:lastColumn]"; with `zeroBased` false each number is shown
    // one higher (the form for people).
    std::string toString(bool zeroBased = true) const;

    bool isMissing() const;

    foundation::LineIndex firstLine { 0 };
    foundation::Utf16Offset firstColumn { 0 };
    foundation::LineIndex lastLine { 0 };
    foundation::Utf16Offset lastColumn { 0 };
};

// Compare first positions only (line, then column); the last positions play no part, so two spans
// that start at the same place are neither less nor greater than each other.
bool operator<(const Location& left, const Location& right);
bool operator>(const Location& left, const Location& right);

} // namespace engine
