/*
 * Turns a marked string into plain text plus ranges and back again, so a test table can state text
 * and selection in one readable literal. Parsing decodes UTF-8 and walks the UTF-16 units,
 * dropping marks and noting where they stood; writing inserts the marks again and encodes the
 * result. Offsets therefore count UTF-16 units of the text without its marks. One pair of
 * functions handles a single selection and the other a list, and the mark characters cannot be
 * part of a tested text.
 */
#pragma once
// Texts with the selection written into them, for tables of selection cases: "‸" is a caret,
// "«" and "»" enclose a selected range. The marks are taken out; what remains is the text.

#include "platform/foundation/UString.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace editor::testing {

struct MarkedText {
    foundation::UString text;
    foundation::Range selection;
};

// For "«a b»" the start is noted at 0 and the closing mark finds 3 units kept, giving {0, 3}. If
// several selections are marked, the last one wins. Every "»" needs a "«" before it.
inline MarkedText parseMarked(const std::string& marked)
{
    const foundation::UString source = foundation::fromUtf8(marked);
    MarkedText parsed { {}, foundation::Range::notFound() };
    int64_t start = -1;
    for (char16_t unit : source) {
        // The length of the text kept so far, so marks already passed do not shift the offset.
        const int64_t here = static_cast<int64_t>(parsed.text.size());
        if (unit == u'‸') {
            parsed.selection = foundation::Range { foundation::Utf16Offset(here), foundation::Utf16Offset(0) };
        } else if (unit == u'«') {
            start = here;
        } else if (unit == u'»') {
            parsed.selection = foundation::Range::fromBounds(foundation::Utf16Offset(start), foundation::Utf16Offset(here));
        } else {
            parsed.text.push_back(unit);
        }
    }
    // An opening "«" that is not closed sets no selection and ends up here too, so a mistyped
    // table row fails loudly.
    if (parsed.selection.isNotFound())
        throw std::invalid_argument("no selection marked in " + marked);
    return parsed;
}

inline std::string writeMarked(foundation::UStringView text, foundation::Range selection)
{
    foundation::UString marked(text);
    if (selection.length.value == 0) {
        marked.insert(static_cast<size_t>(selection.location.value), u"‸");
    } else {
        // The end goes in first, because a mark inserted at the start would push the end along by
        // one.
        marked.insert(static_cast<size_t>(selection.end().value), u"»");
        marked.insert(static_cast<size_t>(selection.location.value), u"«");
    }
    return foundation::toUtf8(marked);
}

// Several selections, in order: each "‸" or "«…»" is one.
struct MarkedSelections {
    foundation::UString text;
    std::vector<foundation::Range> selections;
};

// Unlike parseMarked, this accepts a string without marks and returns an empty list. One start is
// remembered at a time, so ranges cannot nest.
inline MarkedSelections parseMarkedAll(const std::string& marked)
{
    MarkedSelections parsed;
    int64_t start = -1;
    for (char16_t unit : foundation::fromUtf8(marked)) {
        const foundation::Utf16Offset here(static_cast<int64_t>(parsed.text.size()));
        if (unit == u'‸')
            parsed.selections.push_back(foundation::Range { here, foundation::Utf16Offset(0) });
        else if (unit == u'«')
            start = here.value;
        else if (unit == u'»')
            parsed.selections.push_back(foundation::Range::fromBounds(foundation::Utf16Offset(start), here));
        else
            parsed.text.push_back(unit);
    }
    return parsed;
}

// The text with every selection marked; selections must be in order and not overlap.
inline std::string writeMarkedAll(foundation::UStringView text, const std::vector<foundation::Range>& selections)
{
    foundation::UString marked(text);
    // Going from the last selection to the first keeps the offsets still to be used valid, since
    // each insertion moves only what lies behind it.
    for (auto range = selections.rbegin(); range != selections.rend(); ++range) {
        if (range->length.value == 0) {
            marked.insert(static_cast<size_t>(range->location.value), u"‸");
        } else {
            marked.insert(static_cast<size_t>(range->end().value), u"»");
            marked.insert(static_cast<size_t>(range->location.value), u"«");
        }
    }
    return foundation::toUtf8(marked);
}

} // namespace editor::testing
