// HostPermissions: the runtime permissions the speech engines ask for, answered by the host. The
// microphone is the only one the app needs; every other name reads as not granted.
#pragma once

#include <string_view>

#include "speech/IPermissions.h"

namespace engine {
class Host;
}

namespace tutor {

class HostPermissions : public IPermissions {
  public:
    explicit HostPermissions(engine::Host& host) : host(host) {}

    bool IsGranted(std::string_view permission) override;
    // Shows the host's microphone request; the answer shows in IsGranted once the host has it.
    void Request(std::string_view permission) override;

  private:
    engine::Host& host;
};

}  // namespace tutor
