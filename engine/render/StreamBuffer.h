// Refills a GL buffer that is rewritten every frame. The buffer keeps its storage and grows by doubling:
// a fresh allocation every frame (glBufferData) costs the driver page faults and copies, and llvmpipe
// keeps each orphaned storage until the frame that used it retires, so memory climbs while the picture
// moves. Main thread, GL context current, the buffer bound to target.
#pragma once

#include <cstddef>

namespace engine {

// Writes bytes of data to the start of the buffer bound to target, whose storage is capacity bytes
// (updated when it has to grow).
void StreamBuffer(unsigned target, const void* data, std::size_t bytes, std::size_t& capacity);

}  // namespace engine
