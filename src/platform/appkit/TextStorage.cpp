/*
 * Keeps the attributes of a text as a list of segments, each a length and one attribute set, laid
 * end to end over the characters that the base class holds. An edit or attribute change cuts the
 * list at the ends of its range with splitAt, changes what lies between, and lets coalesce restore
 * the list's rules. Readers walk the list from the start and add up lengths, since a segment does
 * not store its own position. Processed edits go first to the attached layout managers and then to
 * the base class.
 */
#include "platform/appkit/TextStorage.h"

#include "platform/appkit/LayoutManager.h"
#include "platform/foundation/Assertions.h"

#include <algorithm>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;

// An empty optional or a null link in `other` means "not set" and leaves the present value alone,
// so merging cannot clear an attribute; removeAttribute does that.
void StorageAttributes::merge(const StorageAttributes& other)
{
    if (other.font) font = other.font;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
    if (other.backgroundColor) backgroundColor = other.backgroundColor;
    if (other.underlineStyle) underlineStyle = other.underlineStyle;
    if (other.cursor) cursor = other.cursor;
    if (other.link) link = other.link;
}

TextStorage::TextStorage(foundation::UString text, foundation::NotificationCenter& center)
    : foundation::TextStorage(std::move(text), center)
{
    // Empty text has no segment at all, because checkSegments refuses one of length 0.
    if (length().value > 0)
        m_segments.push_back({ length().value, {} });
}

TextStorage::~TextStorage()
{
    // The managers are held as plain pointers and are not owned, so each is told before the
    // pointer it may hold to this storage goes stale.
    for (LayoutManager* manager : m_layoutManagers)
        manager->textStorageWillGoAway(this);
}

void TextStorage::addLayoutManager(LayoutManager* manager)
{
    // A manager added twice would be told of each edit twice.
    if (std::find(m_layoutManagers.begin(), m_layoutManagers.end(), manager) == m_layoutManagers.end())
        m_layoutManagers.push_back(manager);
}

void TextStorage::removeLayoutManager(LayoutManager* manager)
{
    std::erase(m_layoutManagers, manager);
}

void TextStorage::processEditing()
{
    // Layout first, so that observers of the notification query a current layout.
    const std::vector<LayoutManager*> managers = m_layoutManagers;
    // Walks a copy of the list, so a manager that attaches or detaches another during its own
    // processing cannot invalidate the loop.
    for (LayoutManager* manager : managers)
        manager->processEditing(*this, editedMask(), editedRange(), changeInLength());
    foundation::TextStorage::processEditing();
}

// Leaves two alike neighbours behind when it cuts, so each caller must finish with coalesce. An
// offset at the end of the text answers the segment count, which serves as an end index.
size_t TextStorage::splitAt(int64_t offset)
{
    int64_t start = 0;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        if (offset == start)
            return i;
        int64_t end = start + m_segments[i].length;
        // With lengths 5 and 3, offset 6 falls in the second segment: its head keeps 1, a tail of
        // 2 is inserted after it, and index 2 is returned.
        if (offset < end) {
            Segment tail { end - offset, m_segments[i].attributes };
            m_segments[i].length = offset - start;
            m_segments.insert(m_segments.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return m_segments.size();
}

void TextStorage::coalesce()
{
    std::vector<Segment> merged;
    merged.reserve(m_segments.size());
    for (Segment& segment : m_segments) {
        if (segment.length == 0)
            continue;
        // Compares with the last merged segment, not the last one read, so a run of several equal
        // segments folds into one even with empty ones between them.
        if (!merged.empty() && merged.back().attributes == segment.attributes)
            merged.back().length += segment.length;
        else
            merged.push_back(std::move(segment));
    }
    m_segments = std::move(merged);
    VD_DEBUG_CHECK(checkSegments());
}

void TextStorage::checkSegments() const
{
    int64_t covered = 0;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        VD_ASSERT(m_segments[i].length > 0, "an attribute segment is empty");
        VD_ASSERT(i == 0 || !(m_segments[i - 1].attributes == m_segments[i].attributes), "two neighbouring attribute segments are alike");
        covered += m_segments[i].length;
    }
    VD_ASSERT(covered == length().value, "the attribute segments do not cover the text exactly");
}

// Expects `oldRange` in offsets of the text before the edit, which the segments still describe,
// while length() must already give the new length, or the check in coalesce fails.
void TextStorage::didReplaceCharacters(Range oldRange, Utf16Offset replacementLength)
{
    // The new characters take the given attributes, or those of the first replaced character,
    // or of the character before the insertion (after it at the very start).
    StorageAttributes inserted;
    if (m_pendingInsertionAttributes) {
        inserted = *m_pendingInsertionAttributes;
    } else if (!m_segments.empty()) {
        // For an insertion at 5 the probe is 4, the character before it; replacing characters from
        // 5 probes 5 itself.
        int64_t probe = oldRange.length.value > 0 ? oldRange.location.value : std::max<int64_t>(0, oldRange.location.value - 1);
        int64_t start = 0;
        for (const Segment& segment : m_segments) {
            if (probe < start + segment.length) {
                inserted = segment.attributes;
                break;
            }
            start += segment.length;
        }
    }
    // Cutting at the start first keeps `first` valid: the second cut is at the same place or
    // later, so it moves no earlier segment.
    size_t first = splitAt(oldRange.location.value);
    size_t last = splitAt(oldRange.end().value);
    m_segments.erase(m_segments.begin() + std::ptrdiff_t(first), m_segments.begin() + std::ptrdiff_t(last));
    if (replacementLength.value > 0)
        m_segments.insert(m_segments.begin() + std::ptrdiff_t(first), Segment { replacementLength.value, std::move(inserted) });
    coalesce();
}

void TextStorage::replaceCharacters(Range range, foundation::UStringView replacement, const StorageAttributes& attributes)
{
    // The base class's replacement reports back through didReplaceCharacters, which has no
    // attribute parameter; this pointer carries the attributes there and is valid just for the
    // duration of the call.
    m_pendingInsertionAttributes = &attributes;
    foundation::TextStorage::replaceCharacters(range, replacement);
    m_pendingInsertionAttributes = nullptr;
}

StorageAttributes TextStorage::attributesAt(Utf16Offset index, Range* effectiveRange) const
{
    int64_t start = 0;
    for (const Segment& segment : m_segments) {
        if (index.value < start + segment.length) {
            if (effectiveRange)
                *effectiveRange = Range { Utf16Offset(start), Utf16Offset(segment.length) };
            return segment.attributes;
        }
        start += segment.length;
    }
    // At or past the end of the text there is no segment: the answer is an empty attribute set and
    // an empty range at the end.
    if (effectiveRange)
        *effectiveRange = Range { length(), Utf16Offset(0) };
    return {};
}

// The shared path of the three attribute setters. The range is clipped to the text first, and one
// that becomes empty changes and announces nothing.
template<typename Change>
void TextStorage::changeRange(Range range, Change&& change)
{
    range = range.intersection(Range { Utf16Offset(0), length() });
    if (range.length.value == 0)
        return;
    size_t first = splitAt(range.location.value);
    size_t last = splitAt(range.end().value);
    for (size_t i = first; i < last; ++i)
        change(m_segments[i].attributes);
    coalesce();
    // Attributes change no characters: no undo, and the document is not edited.
    edited(EditedAttributes, range, Utf16Offset(0));
}

void TextStorage::setAttributes(const StorageAttributes& attributes, Range range)
{
    changeRange(range, [&](StorageAttributes& a) { a = attributes; });
}

void TextStorage::addAttributes(const StorageAttributes& attributes, Range range)
{
    changeRange(range, [&](StorageAttributes& a) { a.merge(attributes); });
}

void TextStorage::removeAttribute(AttributeName name, Range range)
{
    changeRange(range, [&](StorageAttributes& a) {
        switch (name) {
        case AttributeName::Font: a.font.reset(); break;
        case AttributeName::ParagraphStyle: a.paragraphStyle.reset(); break;
        case AttributeName::ForegroundColor: a.foregroundColor.reset(); break;
        case AttributeName::BackgroundColor: a.backgroundColor.reset(); break;
        case AttributeName::UnderlineStyle: a.underlineStyle.reset(); break;
        case AttributeName::Cursor: a.cursor.reset(); break;
        case AttributeName::Link: a.link.reset(); break;
        }
    });
}

std::vector<TextStorage::Run> TextStorage::runs(Range range) const
{
    std::vector<Run> result;
    int64_t start = 0;
    for (const Segment& segment : m_segments) {
        Range segmentRange { Utf16Offset(start), Utf16Offset(segment.length) };
        start += segment.length;
        // Segments that merely touch the range are left out: for a range from 5 to 8, one ending
        // at 5 is skipped and one starting at 8 ends the walk.
        if (segmentRange.end() <= range.location)
            continue;
        if (segmentRange.location >= range.end())
            break;
        result.push_back({ segmentRange.intersection(range), segment.attributes });
    }
    return result;
}

graphics::AttributedString TextStorage::attributedSubstring(Range range) const
{
    // Clipped before use, so that the substring and the runs are measured from the same start.
    range = range.intersection(Range { Utf16Offset(0), length() });
    graphics::AttributedString result(foundation::substring(string(), range));
    for (const Run& run : runs(range)) {
        graphics::TextAttributes attributes;
        attributes.font = run.attributes.font;
        attributes.paragraphStyle = run.attributes.paragraphStyle;
        attributes.foregroundColor = run.attributes.foregroundColor;
        attributes.backgroundColor = run.attributes.backgroundColor;
        attributes.underlineStyle = run.attributes.underlineStyle;
        // Runs are in offsets of the whole text, the result starts at 0: for a range starting at
        // 4, a run at 7 lands at 3.
        result.setAttributes(attributes, Range { run.range.location - range.location, run.range.length });
    }
    return result;
}

} // namespace appkit
