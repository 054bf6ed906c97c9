/*
 * Lines lie in a vector of chunks, beside a table with the index of each chunk's first line. A
 * lookup searches the table for the chunk and then indexes into it. An insertion or removal
 * changes the chunks and the size first and calls `rebalance` last, which evens out one chunk and
 * rebuilds the table from there on. Between those steps the table is out of date, so `chunkOf`
 * must not be called then.
 */
#include "engine/LineList.h"

#include <algorithm>

namespace engine {

using foundation::UString;

size_t LineList::chunkOf(size_t index) const
{
    // Finds the first chunk that starts after `index` and steps back one. With starts 0, 256 and
    // 512, index 256 gives position 2 and so chunk 1. An empty list has no chunk to step back to,
    // and the subtraction would wrap around.
    return static_cast<size_t>(std::upper_bound(m_chunkStarts.begin(), m_chunkStarts.end(), index) - m_chunkStarts.begin()) - 1;
}

const UString& LineList::operator[](size_t index) const
{
    const size_t chunk = chunkOf(index);
    return m_chunks[chunk][index - m_chunkStarts[chunk]];
}

UString& LineList::operator[](size_t index)
{
    const size_t chunk = chunkOf(index);
    return m_chunks[chunk][index - m_chunkStarts[chunk]];
}

void LineList::clear()
{
    m_chunks.clear();
    m_chunkStarts.clear();
    m_size = 0;
}

void LineList::push_back(UString line)
{
    if (m_chunks.empty() || m_chunks.back().size() >= CHUNK_LINES) {
        m_chunks.emplace_back().reserve(CHUNK_LINES);
        // The new chunk starts at the size before this line is counted.
        m_chunkStarts.push_back(m_size);
    }
    m_chunks.back().push_back(std::move(line));
    ++m_size;
}

void LineList::insertEmpty(size_t at, size_t count)
{
    if (count == 0)
        return;
    if (m_chunks.empty()) {
        // This chunk is empty only until the insertion below, which adds at least one line.
        m_chunks.emplace_back();
        m_chunkStarts.push_back(0);
    }
    // A line at the very end joins the last chunk.
    const size_t chunk = at == m_size ? m_chunks.size() - 1 : chunkOf(at);
    std::vector<UString>& lines = m_chunks[chunk];
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at - m_chunkStarts[chunk]), count, UString());
    m_size += count;
    rebalance(chunk);
}

void LineList::erase(size_t from, size_t to)
{
    if (from >= to)
        return;
    const size_t firstChunk = chunkOf(from);
    size_t chunk = firstChunk;
    size_t offset = from - m_chunkStarts[chunk];
    size_t remaining = to - from;
    // Only the first chunk is cut from `offset`; later ones lose lines from their front. When a
    // chunk is emptied and removed, the next one slides into its index, so `chunk` stays put. With
    // three chunks of 256, erasing 100 to 600 takes 156, 256 and 88 lines and leaves chunks of 100
    // and 168.
    while (remaining > 0) {
        std::vector<UString>& lines = m_chunks[chunk];
        const size_t taken = std::min(remaining, lines.size() - offset);
        const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(offset);
        lines.erase(begin, begin + static_cast<std::ptrdiff_t>(taken));
        remaining -= taken;
        if (lines.empty())
            m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk));
        else
            ++chunk;
        offset = 0;
    }
    m_size -= to - from;
    if (m_chunks.empty()) {
        m_chunkStarts.clear();
        return;
    }
    // The removal may have taken the first touched chunk and all behind it, hence the clamp to the
    // last one left.
    rebalance(std::min(firstChunk, m_chunks.size() - 1));
}

void LineList::rebalance(size_t chunk)
{
    std::vector<UString>& lines = m_chunks[chunk];
    if (lines.size() > MAX_CHUNK_LINES) {
        std::vector<std::vector<UString>> pieces;
        // A chunk of 600 lines keeps its first 256 and gives pieces of 256 and 88.
        for (size_t start = CHUNK_LINES; start < lines.size(); start += CHUNK_LINES) {
            const auto first = lines.begin() + static_cast<std::ptrdiff_t>(start);
            const auto last = lines.begin() + static_cast<std::ptrdiff_t>(std::min(start + CHUNK_LINES, lines.size()));
            pieces.emplace_back(std::make_move_iterator(first), std::make_move_iterator(last));
        }
        lines.resize(CHUNK_LINES);
        // Growing `m_chunks` may move the chunks and leave `lines` dangling, so the chunk is cut
        // down before this.
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk + 1), std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
    } else if (lines.size() < CHUNK_LINES / 4 && chunk + 1 < m_chunks.size()
               && lines.size() + m_chunks[chunk + 1].size() <= MAX_CHUNK_LINES) {
        // Removals would otherwise leave ever more tiny chunks behind.
        std::vector<UString>& next = m_chunks[chunk + 1];
        lines.insert(lines.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk + 1));
    }
    renumberFrom(chunk);
}

void LineList::renumberFrom(size_t chunk)
{
    // Entries before `chunk` must already be right, since each start is computed from the one
    // before it.
    m_chunkStarts.resize(m_chunks.size());
    for (size_t i = chunk; i < m_chunks.size(); ++i)
        m_chunkStarts[i] = i == 0 ? 0 : m_chunkStarts[i - 1] + m_chunks[i - 1].size();
}

bool LineList::operator==(const LineList& other) const
{
    // Equal lists may be chunked differently, so lines are compared one by one. The size test
    // comes first because `std::equal` would otherwise run past the end of a shorter `other`.
    return m_size == other.m_size && std::equal(begin(), end(), other.begin());
}

} // namespace engine
