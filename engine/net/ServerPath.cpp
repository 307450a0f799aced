/*
 * Accepts "/a/b"; rejects "", "/", "//host/x" and "/a\b".
 */
#include "engine/net/ServerPath.h"

namespace engine {

bool IsServerPath(std::string_view path) {
    return path.size() >= 2 && path[0] == '/' && path[1] != '/' && path.find('\\') == std::string_view::npos;
}

}  // namespace engine
