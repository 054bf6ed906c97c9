#pragma once
// The array-buffer allocator each isolate is given: blocks come from the C heap, zero-filled unless
// the isolate asks for uninitialised memory.

#include <v8.h>

namespace engine {

class ArrayBufferAllocator : public v8::ArrayBuffer::Allocator {
public:
    ~ArrayBufferAllocator() override = default;

    void* Allocate(size_t length) override;
    void* AllocateUninitialized(size_t length) override;
    void Free(void* data, size_t length) override;
};

} // namespace engine
