/*
 * Finds the window's X11 connection through SDL; a null window or failed query gives an empty
 * list.
 */
#include "engine/host/SdlEventSockets.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace engine {

std::vector<int> SdlEventSockets(SDL_Window* window) {
    std::vector<int> fds;
    SDL_SysWMinfo info;
    // SDL reads the version from info, so it must be set first.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return fds;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr)
        fds.push_back(ConnectionNumber(info.info.x11.display));
#endif
    return fds;
}

}  // namespace engine
