/*
 * Keeps a piece of a paragraph in a Pango layout and translates between its UTF-16 offsets and
 * Pango's byte indexes. Setting the text builds the byte map first, then the font attributes,
 * whose ranges are expressed through that map. Painted runs are derived from the layout, so they
 * are dropped whenever the text and fonts are set again.
 */
#include "platform/appkit/LayoutSegment.h"

#include "platform/appkit/TextStorage.h"
#include "platform/graphics/PangoText.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <utility>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;

// The source is left empty, so its destructor frees nothing and the lists keep a single owner.
PaintedRuns::PaintedRuns(PaintedRuns&& other) noexcept : m_lines(std::exchange(other.m_lines, {})) {}

PaintedRuns& PaintedRuns::operator=(PaintedRuns&& other) noexcept
{
    // Without this test, a self-assignment would free the very lists it is about to keep.
    if (this != &other) {
        clear();
        m_lines = std::exchange(other.m_lines, {});
    }
    return *this;
}

static void freeGlyphItem(gpointer item) { pango_glyph_item_free(static_cast<PangoGlyphItem*>(item)); }

void PaintedRuns::set(int line, GSList* runs)
{
    // Lines may be set in any order: the gap is filled with null, which GLib treats as an empty
    // list. The index must not be negative.
    if (size_t(line) >= m_lines.size())
        m_lines.resize(size_t(line) + 1, nullptr);
    g_slist_free_full(std::exchange(m_lines[size_t(line)], runs), freeGlyphItem);
}

void PaintedRuns::clear()
{
    for (GSList* runs : m_lines)
        g_slist_free_full(runs, freeGlyphItem);
    m_lines.clear();
}

void PangoLayoutDeleter::operator()(PangoLayout* layout) const { g_object_unref(layout); }

const graphics::Font& defaultLayoutFont()
{
    static const graphics::Font font = graphics::Font::systemFont(12);
    return font;
}

void LayoutSegment::setText(const TextStorage* storage, int64_t paragraphStart, int64_t from, int64_t to)
{
    foundation::UStringView text = storage ? foundation::UStringView(storage->string()) : foundation::UStringView();
    const std::string utf8 = graphics::utf8ForPango(text.substr(size_t(paragraphStart + from), size_t(to - from)), byteOffsets);
    start = from;
    end = to;
    pango_layout_set_text(layout.get(), utf8.data(), int(utf8.size()));
    // Has to come last, since it reads start, end and byteOffsets to place the fonts.
    setFonts(storage, paragraphStart);
}

void LayoutSegment::setFonts(const TextStorage* storage, int64_t paragraphStart)
{
    PangoAttrList* list = pango_attr_list_new();
    const int64_t from = paragraphStart + start, to = paragraphStart + end;
    // Clamping cuts a storage run to the segment: in a segment covering 100 to 110, a run from 95
    // to 120 becomes offsets 0 to 10. The final entry of the map makes the end offset valid.
    auto byteAt = [&](int64_t absolute) { return byteOffsets[size_t(std::clamp<int64_t>(absolute - from, 0, to - from))]; };
    if (storage && to > from) {
        for (const TextStorage::Run& run : storage->runs(Range::fromBounds(Utf16Offset(from), Utf16Offset(to)))) {
            const StorageAttributes& attributes = run.attributes;
            PangoAttribute* font = pango_attr_font_desc_new((attributes.font ? *attributes.font : defaultLayoutFont()).pangoDescription());
            font->start_index = static_cast<guint>(byteAt(run.range.location.value));
            font->end_index = static_cast<guint>(byteAt(run.range.end().value));
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(list, font);
        }
    }
    pango_layout_set_attributes(layout.get(), list);
    // The layout holds its own reference to the list; this releases the one from its creation.
    pango_attr_list_unref(list);
    painted.clear();
    attributesStale = true;
    attributesForced = true;
    appliedRuns.clear();
}

int64_t LayoutSegment::utf16ForByte(int byteIndex) const
{
    // The low half of a surrogate pair maps to the byte after the pair, which is also where the
    // next character starts: the last offset at the byte is that character, the first would be
    // inside the pair.
    auto it = std::upper_bound(byteOffsets.begin(), byteOffsets.end(), byteIndex);
    // For "a", a four-byte character and "b", the map is 0, 1, 5, 5, 6. Byte 5 finds the entry 6
    // at index 4, and one less is 3, the offset of "b". A byte inside the character, such as 3,
    // gives its start, 1.
    return int64_t(it - byteOffsets.begin()) - 1;
}

int LayoutSegment::byteForOffset(int64_t offsetInParagraph) const
{
    return byteOffsets[size_t(std::clamp<int64_t>(offsetInParagraph - start, 0, end - start))];
}

// The line belongs to the layout and must be neither freed nor modified by the caller; it should
// not be kept across a change of the layout.
PangoLayoutLine* LayoutSegment::pangoLine(int index) const { return pango_layout_get_line_readonly(layout.get(), index); }

std::vector<int64_t> LayoutSegment::lineStarts() const
{
    std::vector<int64_t> starts;
    for (GSList* line = pango_layout_get_lines_readonly(layout.get()); line; line = line->next)
        starts.push_back(start + utf16ForByte(static_cast<PangoLayoutLine*>(line->data)->start_index));
    return starts;
}

} // namespace appkit
