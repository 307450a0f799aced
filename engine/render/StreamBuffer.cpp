/*
 * Reuses the bound buffer's storage and reallocates just when the data outgrows it.
 */
#include "engine/render/StreamBuffer.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace engine {

void StreamBuffer(unsigned target, const void* data, std::size_t bytes, std::size_t& capacity) {
    if (bytes > capacity) {
        // With a capacity of 100, 120 bytes allocate 200 and 300 bytes allocate 300.
        capacity = std::max(bytes, capacity * 2);
        glBufferData(target, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes > 0) glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}

}  // namespace engine
