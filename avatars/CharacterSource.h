// CharacterSource: where character files and thumbnails come from, as the character manager needs it —
// requests to the server, made as the app's client makes them at the moment of asking (the learner may
// switch servers or sign in between two). The app adapts its backend client to it; the character manager
// knows nothing else of the backend.
#pragma once

#include <string>

#include "engine/net/HttpRequest.h"

namespace tutor {

class CharacterSource {
  public:
    virtual ~CharacterSource() = default;
    // An unsent GET of the server's base URL followed by path, carrying the learner's authorization when
    // authorized is set and there is a session.
    virtual engine::HttpRequest Get(const std::string& path, bool authorized) const = 0;
};

}  // namespace tutor
