#pragma once
// The text of every line of a program, indexed like a vector, stored in chunks of a few hundred
// lines. Inserting or removing lines moves only the lines after them in their own chunk and the
// chunk table, not every later line of a long program.

#include "platform/foundation/UString.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

class LineList {
public:
    // Lines per chunk that `push_back` fills, and the size past which an insertion splits one.
    static constexpr size_t CHUNK_LINES = 256;
    static constexpr size_t MAX_CHUNK_LINES = 2 * CHUNK_LINES;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = foundation::UString;
        using difference_type = std::ptrdiff_t;
        using pointer = const foundation::UString*;
        using reference = const foundation::UString&;

        const_iterator() = default;
        reference operator*() const { return (*m_chunks)[m_chunk][m_line]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++m_line == (*m_chunks)[m_chunk].size()) {
                ++m_chunk;
                m_line = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_chunk == other.m_chunk && m_line == other.m_line; }

    private:
        friend class LineList;
        const_iterator(const std::vector<std::vector<foundation::UString>>* chunks, size_t chunk)
            : m_chunks(chunks)
            , m_chunk(chunk)
        {
        }
        const std::vector<std::vector<foundation::UString>>* m_chunks { nullptr };
        size_t m_chunk { 0 };
        size_t m_line { 0 };
    };
    using value_type = foundation::UString;
    using size_type = size_t;
    using iterator = const_iterator;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const foundation::UString& operator[](size_t index) const;
    foundation::UString& operator[](size_t index);
    const_iterator begin() const { return const_iterator(&m_chunks, 0); }
    const_iterator end() const { return const_iterator(&m_chunks, m_chunks.size()); }

    void clear();
    void push_back(foundation::UString line);
    // Inserts `count` empty lines before line `at` (at <= size()).
    void insertEmpty(size_t at, size_t count);
    // Removes the lines from `from` up to, not including, `to` (from <= to <= size()).
    void erase(size_t from, size_t to);

    bool operator==(const LineList& other) const;

private:
    // The chunk holding line `index` (index < size()).
    size_t chunkOf(size_t index) const;
    // Splits an overfull chunk into chunks of CHUNK_LINES, or merges an almost empty one with
    // its next neighbour, and renumbers the chunk starts.
    void rebalance(size_t chunk);
    void renumberFrom(size_t chunk);

    // No chunk is empty; m_chunkStarts[i] is the index of chunk i's first line.
    std::vector<std::vector<foundation::UString>> m_chunks;
    std::vector<size_t> m_chunkStarts;
    size_t m_size { 0 };
};

} // namespace engine
