// PackSource: where the speech packs come from, as the pack manager needs it — requests to the server,
// made as the app's client makes them at the moment of asking (the learner may switch servers between
// two). The app adapts its backend client to it; the pack manager knows nothing else of the backend.
#pragma once

#include <string>

#include "engine/net/HttpRequest.h"

namespace tutor {

class PackSource {
  public:
    virtual ~PackSource() = default;
    // An unsent GET of the server's base URL followed by path, without authorization; the manifest is
    // at "/models/manifest".
    virtual engine::HttpRequest Get(const std::string& path) const = 0;
};

}  // namespace tutor
