// Icon sprites by name ("Icons/" + name, white on transparent, tinted by the image that shows them),
// loaded on first use and kept; a missing icon is reported once and then served as none. UI thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/io/Sprite.h"

namespace tutor {

class Icons {
  public:
    // The icon's sprite, or nullptr (after the warning "missing icon " + name, logged once) when the
    // resource does not exist.
    static engine::SpritePtr Get(std::string_view name);

  private:
    static inline std::map<std::string, engine::SpritePtr, std::less<>> cache;
};

}  // namespace tutor
