// Whether a path that a server's own answer names (a file in a manifest or a catalogue) keeps
// base URL + path on that server: it must begin with one "/" and hold no "\". "//host/x" would name
// another host, "@host/x" too (after a base URL it reads as a user name), and requests there may carry
// this server's authorization.
#pragma once

#include <string_view>

namespace engine {

bool IsServerPath(std::string_view path);

}  // namespace engine
