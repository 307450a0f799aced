// IPermissions: the host's runtime permissions (the microphone), asked for by name as the phone names
// them. The host provides it; on a desktop without permission prompts it simply answers granted.
#pragma once

#include <string_view>

namespace tutor {

class IPermissions {
  public:
    virtual ~IPermissions() = default;
    // True when the user has granted the permission (main thread).
    virtual bool IsGranted(std::string_view permission) = 0;
    // Shows the system's request for it and returns at once; the answer shows in IsGranted later.
    virtual void Request(std::string_view permission) = 0;
};

}  // namespace tutor
