// The backend client as the pack manager's source of speech packs: its base URL as it stands.
#pragma once

#include "backend/ApiClient.h"
#include "speech/PackSource.h"

namespace tutor {

class ApiPackSource : public PackSource {
  public:
    explicit ApiPackSource(const ApiClient& api) : api(api) {}
    std::string BaseUrl() const override { return api.BaseUrl; }

  private:
    const ApiClient& api;
};

}  // namespace tutor
