/*
 * Forwards layout and measuring to TextGenerator, and loads a fallback font on the first request
 * for one.
 */
#include "engine/ui/TextEngine.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {

FontPtr FontTextEngine::DefaultFont() {
    if (!fallbackLoaded) {
        // Set before the attempt, so a failed load is not retried and its warnings are not logged
        // again on later calls.
        fallbackLoaded = true;
        try {
            fallback = Font::BuiltinDefault();
        } catch (const std::exception& e) {
            Log::Warning(std::string("ui: no default font: ") + e.what());
        }
        if (!fallback) Log::Warning("ui: no default font; texts without a font are not drawn");
    }
    return fallback;
}

void FontTextEngine::Generate(std::string_view text, const TextSettings& settings, TextLayout& out) {
    TextGenerator::Generate(text, settings, out);
}

float FontTextEngine::PreferredWidth(std::string_view text, const TextSettings& settings) {
    // Without a font there is nothing to dereference, so the width is zero.
    return settings.font ? TextGenerator::PreferredWidth(text, *settings.font, settings.fontSize) : 0.0f;
}

float FontTextEngine::PreferredHeight(std::string_view text, const TextSettings& settings) {
    return TextGenerator::PreferredHeight(text, settings);
}

}  // namespace engine
