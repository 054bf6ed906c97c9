#pragma once
// The marks the code layout manager draws for blanks: "¬" for a tab and "·" for a space. Selected
// blanks always show their mark; the others only while the view shows invisible characters.

#include "platform/foundation/UString.h"
#include "platform/graphics/Geometry.h"

#include <optional>
#include <vector>

namespace editor {

inline constexpr char16_t kTabMark = u'\u00AC';   // "¬"
inline constexpr char16_t kSpaceMark = u'\u00B7'; // "·"

struct InvisibleCharacterMark {
    foundation::Utf16Offset index;
    char16_t mark;
    // Drawn with the selected marks' attributes, else with the normal ones.
    bool selected;
    bool operator==(const InvisibleCharacterMark&) const = default;
};

struct InvisibleCharacterOptions {
    bool showInvisibleCharacters = false;
    // Whether the view has attributes for the marks; a mark without attributes is not drawn.
    bool hasAttributes = false;
    bool hasSelectedAttributes = false;
};

// The marks to draw for the characters in `range` (glyph indices are character indices), with
// `selection` the selected character range.
std::vector<InvisibleCharacterMark> invisibleCharacterMarks(foundation::UStringView text, foundation::Range range,
                                                            foundation::Range selection, const InvisibleCharacterOptions& options);

// Where a mark is drawn: the glyph's x within its line fragment plus the fragment's x and the
// container inset's width; the fragment's y plus the inset's height plus 1, raised by half the
// difference between the editor font and a smaller mark font. Both coordinates rounded up.
graphics::Point invisibleCharacterMarkOrigin(double glyphX, graphics::Point lineFragmentOrigin, graphics::Size containerInset,
                                             double editorFontSize, std::optional<double> markFontSize);

} // namespace editor
