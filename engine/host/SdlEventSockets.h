// The sockets on which a window's events arrive, so that the host can sleep until one is readable.
// Kept apart from SdlHost.cpp: the window systems' headers define macros (None, KeyPress) that clash
// with our names.
#pragma once

#include <vector>

struct SDL_Window;

namespace engine {

// The X11 connection of window; empty for the offscreen driver and for window systems without a
// socket we know how to read (then the host looks for events on a short timer instead).
std::vector<int> SdlEventSockets(SDL_Window* window);

}  // namespace engine
