#include "ui/Fonts.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/io/Resources.h"

namespace tutor {

int Fonts::Bucket(int w) {
    if (w >= 800) return 800;
    if (w >= 700) return 700;
    if (w >= 600) return 600;
    if (w >= 500) return 500;
    return 400;
}

const char* Fonts::FileName(int bucket) {
    switch (bucket) {
        case 800:
            return "ExtraBold";
        case 700:
            return "Bold";
        case 600:
            return "SemiBold";
        case 500:
            return "Medium";
        default:
            return "Regular";
    }
}

engine::FontPtr Fonts::Weight(int w) {
    const int bucket = Bucket(w);
    if (auto it = cache.find(bucket); it != cache.end()) return it->second;

    const std::string name = std::string("Vazirmatn-") + FileName(bucket);
    engine::FontPtr font;
    if (auto bytes = engine::Resources::TryLoadBytes("Fonts/" + name)) {
        try {
            font = engine::Font::FromBytes(std::move(*bytes), name);
        } catch (const std::exception& e) {
            engine::Log::Warning("fonts: " + name + " does not load (" + e.what() +
                                 "), using the built-in font");
        }
    }
    if (!font) font = engine::Font::BuiltinDefault();
    cache.emplace(bucket, font);
    return font;
}

}  // namespace tutor
