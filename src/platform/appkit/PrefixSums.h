#pragma once
// Running totals over a sequence that changes in place (a Fenwick tree): the sum of the first n
// values and the index at which a running total is reached, both in O(log n), and an update of
// one value in O(log n). Rebuilding after insertions or removals is O(n).

#include <cstddef>
#include <vector>

namespace appkit {

template<typename T>
class PrefixSums {
public:
    void assign(const std::vector<T>& values)
    {
        m_values = values;
        m_tree.assign(values.size() + 1, T {});
        for (size_t i = 1; i <= values.size(); ++i) {
            m_tree[i] += values[i - 1];
            size_t parent = i + (i & (~i + 1));
            if (parent <= values.size())
                m_tree[parent] += m_tree[i];
        }
    }

    size_t size() const { return m_values.size(); }
    T value(size_t index) const { return m_values[index]; }
    const std::vector<T>& values() const { return m_values; }

    void set(size_t index, T value)
    {
        T delta = value - m_values[index];
        m_values[index] = value;
        for (size_t i = index + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }

    // The sum of the values before `index`.
    T prefix(size_t index) const
    {
        T sum {};
        for (size_t i = index; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }
    T total() const { return prefix(m_values.size()); }

    // The index whose span [prefix(i), prefix(i) + value(i)) holds `target`: the first index whose
    // running total passes it. `size()` when the total does not (values are never negative).
    size_t indexContaining(T target) const
    {
        size_t position = 0;
        size_t step = 1;
        while (step * 2 < m_tree.size())
            step *= 2;
        T remaining = target;
        for (; step > 0; step /= 2) {
            size_t next = position + step;
            if (next < m_tree.size() && !(remaining < m_tree[next])) {
                position = next;
                remaining -= m_tree[next];
            }
        }
        return position;
    }

private:
    std::vector<T> m_values;
    std::vector<T> m_tree;
};

} // namespace appkit
