// The backend client as the pack manager's source of speech packs: its base URL and trusted authorities
// as they stand.
#pragma once

#include "backend/ApiClient.h"
#include "speech/PackSource.h"

namespace tutor {

class ApiPackSource : public PackSource {
  public:
    explicit ApiPackSource(const ApiClient& api) : api(api) {}

    engine::HttpRequest Get(const std::string& path) const override {
        engine::HttpRequest request("GET", api.BaseUrl + path);
        if (!api.CaFile.empty()) request.SetCaFile(api.CaFile);
        return request;
    }

  private:
    const ApiClient& api;
};

}  // namespace tutor
