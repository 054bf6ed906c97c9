/*
 * Picks which blanks in a range get a mark and works out where a mark is drawn; both functions use
 * nothing but their arguments.
 */
#include "editor/InvisibleCharacters.h"

#include "platform/foundation/StringExtras.h"

#include <cmath>

namespace editor {

std::vector<InvisibleCharacterMark> invisibleCharacterMarks(foundation::UStringView text, foundation::Range range,
                                                            foundation::Range selection, const InvisibleCharacterOptions& options)
{
    std::vector<InvisibleCharacterMark> marks;
    const foundation::Range inside = foundation::safeRange(text, range);
    for (foundation::Utf16Offset i = inside.location; i < inside.end(); ++i) {
        const char16_t unit = foundation::unitAt(text, i);
        if (unit != u'\t' && unit != u' ')
            continue;
        // A selection that was not found selects nothing, so its bounds are not looked at.
        const bool selected = !selection.isNotFound() && selection.contains(i);
        // For a selected blank `hasSelectedAttributes` alone decides; without those attributes it
        // gets no mark, even while the view shows invisible characters.
        const bool drawn = selected ? options.hasSelectedAttributes : options.showInvisibleCharacters && options.hasAttributes;
        if (drawn)
            marks.push_back({ i, unit == u'\t' ? kTabMark : kSpaceMark, selected });
    }
    return marks;
}

graphics::Point invisibleCharacterMarkOrigin(double glyphX, graphics::Point lineFragmentOrigin, graphics::Size containerInset,
                                             double editorFontSize, std::optional<double> markFontSize)
{
    const double x = glyphX + containerInset.width + lineFragmentOrigin.x;
    double y = containerInset.height + lineFragmentOrigin.y + 1;
    // With an editor font of 14 and a mark font of 10, y drops by 2 before the rounding.
    if (markFontSize)
        y -= (editorFontSize - *markFontSize) * 0.5;
    return { std::ceil(x), std::ceil(y) };
}

} // namespace editor
