#pragma once
// A map over a list whose block may stop early, as the platform's enumeration blocks can.

#include <cstddef>
#include <vector>

namespace app {

// The block's results in order. The block gets the element, its index and a stop flag; setting the
// flag ends the map after that element's result.
template<typename T, typename Block>
auto mapObjectsUsingBlock(const std::vector<T>& objects, Block&& block)
{
    using Result = decltype(block(objects.front(), size_t(0), std::declval<bool&>()));
    std::vector<Result> results;
    results.reserve(objects.size());
    bool stop = false;
    for (size_t i = 0; i < objects.size() && !stop; ++i)
        results.push_back(block(objects[i], i, stop));
    return results;
}

} // namespace app
