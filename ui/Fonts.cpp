/*
 * Resolves a requested weight to one of five buckets, loads that bucket's face on first use and
 * attaches a symbol face to it. Two static maps hold the results, one by bucket and one by
 * fallback file. Neither is locked, so calls must stay on one thread.
 */
#include "ui/Fonts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/io/Resources.h"

namespace tutor {

// Rounds down to a shipped weight, with 400 as the floor: 650 gives 600, 300 gives 400 and 900
// gives 800.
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

const char* Fonts::FallbackName(int bucket) {
    return bucket >= 600 ? "DejaVuSans-Bold" : "DejaVuSans";
}

engine::FontPtr Fonts::LoadShipped(const std::string& name) {
    static constexpr std::string_view FontFiles[] = {".ttf"};
    std::optional<std::filesystem::path> file = engine::Resources::Find("Fonts/" + name, FontFiles);
    // A missing file is returned without a log line; Weight reports it together with the
    // consequence.
    if (!file) return nullptr;
    try {
        return engine::Font::FromFile(*file);
    } catch (const std::exception& e) {
        engine::Log::Warning("fonts: " + name + " does not load (" + e.what() + ")");
        return nullptr;
    }
}

engine::FontPtr Fonts::Weight(int w) {
    const int bucket = Bucket(w);
    if (auto it = cache.find(bucket); it != cache.end()) return it->second;

    engine::FontPtr font = LoadShipped(std::string("Vazirmatn-") + FileName(bucket));
    if (font) {
        // One face per fallback file, shared by the weights that use it: each is several times the
        // size of a Vazirmatn weight.
        engine::FontPtr& symbols = fallbacks[FallbackName(bucket)];
        // A failed load leaves a null entry, so the next weight that shares this file tries again.
        if (!symbols) symbols = LoadShipped(FallbackName(bucket));
        if (symbols) {
            font->SetFallback(symbols);
        } else {
            engine::Log::Warning(std::string("fonts: no ") + FallbackName(bucket) +
                                 ", symbols Vazirmatn lacks are not drawn");
        }
    } else {
        engine::Log::Warning(std::string("fonts: no Vazirmatn-") + FileName(bucket) +
                             ", using the built-in font");
        font = engine::Font::BuiltinDefault();
    }
    // The built-in substitute is cached as well, even if null, so a failed weight is neither
    // retried nor reported again.
    cache.emplace(bucket, font);
    return font;
}

}  // namespace tutor
