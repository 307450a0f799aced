// The shipped Vazirmatn fonts, loaded once per test binary.
#pragma once

#include <string>

#include "engine/text/Font.h"

namespace engine::test {

inline std::string FontPath(const std::string& weight) {
    return std::string(VELUNORA_SOURCE_DIR) + "/resources/Fonts/Vazirmatn-" + weight + ".ttf";
}

inline Font& Regular() {
    static FontPtr font = Font::FromFile(FontPath("Regular"));
    return *font;
}

}  // namespace engine::test
