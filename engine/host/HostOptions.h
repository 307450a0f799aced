// The desktop host's command-line flags: --offscreen, --size WxH, --safe-area TOP,BOTTOM,
// --ui-script FILE, and a trailing velunora:// link as the launch URL. Flags the host does not know are
// left for the app.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct HostOptions {
    bool offscreen = false;
    int width = 405, height = 900;    // pixels
    int safeTop = 0, safeBottom = 0;  // pixels
    std::filesystem::path uiScript;   // empty: none
    std::string launchUrl;            // empty: none

    // Takes the host's flags out of args (program name excluded) and leaves the rest, in order, in
    // remaining. The launch URL is the last argument when it is a velunora link. Throws
    // std::invalid_argument with a message naming the flag when a value is missing or malformed.
    static HostOptions Parse(const std::vector<std::string>& args,
                             std::vector<std::string>* remaining = nullptr);
};

}  // namespace engine
