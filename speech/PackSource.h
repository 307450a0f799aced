// PackSource: where the speech packs come from, as the pack manager needs it — the server's base URL, read
// at each request (the learner may switch servers between two). The app adapts its backend client to it;
// the pack manager knows nothing else of the backend.
#pragma once

#include <string>

namespace tutor {

class PackSource {
  public:
    virtual ~PackSource() = default;
    // Without a trailing "/"; the manifest is at BaseUrl() + "/models/manifest".
    virtual std::string BaseUrl() const = 0;
};

}  // namespace tutor
