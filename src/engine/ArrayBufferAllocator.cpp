#include "engine/ArrayBufferAllocator.h"

#include <cstdlib>
#include <cstring>

namespace engine {

void* ArrayBufferAllocator::Allocate(size_t length)
{
    // Through the virtual slot, so that a subclass that changes where memory comes from is honoured.
    void* data = AllocateUninitialized(length);
    if (data)
        std::memset(data, 0, length);
    return data;
}

void* ArrayBufferAllocator::AllocateUninitialized(size_t length)
{
    // malloc(0) may answer null; V8 treats null as a failed allocation, so ask for at least a byte.
    return std::malloc(length ? length : 1);
}

void ArrayBufferAllocator::Free(void* data, size_t) { std::free(data); }

} // namespace engine
