// The backend client as the character manager's way to the server: its base URL, trusted authorities
// and session as they stand at each request. Without a client (start-up shows the first character before
// there is one) no request can be made, and files already on the device are all the manager has.
#pragma once

#include <string>

#include "avatars/CharacterSource.h"
#include "backend/ApiClient.h"
#include "engine/core/Errors.h"

namespace tutor {

class ApiCharacterSource : public CharacterSource {
  public:
    explicit ApiCharacterSource(const ApiClient* api) : api(api) {}

    engine::HttpRequest Get(const std::string& path, bool authorized) const override {
        if (api == nullptr) throw engine::IoError("no server yet for " + path);
        if (authorized) return api->Build("GET", path);
        engine::HttpRequest request("GET", api->BaseUrl + path);
        if (!api->CaFile.empty()) request.SetCaFile(api->CaFile);
        return request;
    }

    const ApiClient* Client() const { return api; }

  private:
    const ApiClient* api;
};

}  // namespace tutor
