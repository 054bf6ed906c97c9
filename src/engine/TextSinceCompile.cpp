/*
 * Finds the single edit between two texts by trimming their common start and common end, then maps
 * offsets of the present text through it. Offsets before the edit stay as they are, and those from
 * the common end on shift by the difference in length. Only numbers are kept, so the texts need
 * not outlive construction.
 */
#include "engine/TextSinceCompile.h"

#include <algorithm>

namespace engine {

using foundation::Utf16Offset;

TextSinceCompile::TextSinceCompile(foundation::UStringView present, foundation::UStringView compiled)
    : m_unchanged(present == compiled)
    , m_compiledLength(static_cast<int64_t>(compiled.size()))
{
    const size_t presentLength = present.size();
    m_presentTailStart = static_cast<int64_t>(presentLength);
    if (m_unchanged) {
        m_commonStart = m_presentTailStart;
        return;
    }
    const size_t shorter = std::min(presentLength, compiled.size());
    size_t start = 0;
    while (start < shorter && present[start] == compiled[start])
        ++start;
    // The common end may not reach back over the common start in either text.
    size_t end = 0;
    while (end < shorter - start && present[presentLength - 1 - end] == compiled[compiled.size() - 1 - end])
        ++end;
    // From compiled "ab" to present "aXb" the start is 1, the tail starts at 2 and the growth is
    // 1.
    m_commonStart = static_cast<int64_t>(start);
    m_presentTailStart = static_cast<int64_t>(presentLength - end);
    m_growth = static_cast<int64_t>(presentLength) - static_cast<int64_t>(compiled.size());
}

TextSinceCompile TextSinceCompile::upTo(Utf16Offset cursor, foundation::UStringView present, foundation::UStringView compiled)
{
    const size_t before = static_cast<size_t>(std::clamp<int64_t>(cursor.value, 0, static_cast<int64_t>(present.size())));
    if (before > compiled.size() || present.substr(0, before) != compiled.substr(0, before))
        return TextSinceCompile(present, compiled);
    TextSinceCompile same;
    // Everything from the cursor to the end of the present text counts as edit, so characters
    // there get no compiled place.
    same.m_commonStart = static_cast<int64_t>(before);
    same.m_presentTailStart = static_cast<int64_t>(present.size());
    same.m_growth = 0;
    same.m_compiledLength = static_cast<int64_t>(compiled.size());
    return same;
}

std::optional<Utf16Offset> TextSinceCompile::compiledCharacter(Utf16Offset offset) const
{
    if (offset.value < 0)
        return std::nullopt;
    if (offset.value < m_commonStart)
        return offset;
    if (offset.value >= m_presentTailStart) {
        const int64_t mapped = offset.value - m_growth;
        // The offset just past the present text's last character maps to the compiled length,
        // where no character stands.
        if (mapped < m_compiledLength)
            return Utf16Offset(mapped);
    }
    return std::nullopt;
}

Utf16Offset TextSinceCompile::compiledPosition(Utf16Offset offset) const
{
    // Tested before the tail because a pure deletion makes both bounds equal: from "aXb" to "ab",
    // caret 1 stays at 1 instead of moving to 2.
    if (offset.value <= m_commonStart)
        return Utf16Offset(std::max<int64_t>(offset.value, 0));
    if (offset.value >= m_presentTailStart)
        return Utf16Offset(std::clamp<int64_t>(offset.value - m_growth, 0, m_compiledLength));
    return Utf16Offset(m_commonStart);
}

} // namespace engine
