/*
 * Looks icons up in a cache keyed by name and goes to the resources only on a miss.
 */
#include "ui/Icons.h"

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/io/Resources.h"

namespace tutor {

engine::SpritePtr Icons::Get(std::string_view name) {
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    engine::SpritePtr sprite;
    try {
        sprite = engine::Resources::TryLoadSprite("Icons/" + std::string(name));
        if (!sprite) engine::Log::Warning("missing icon " + std::string(name));
    } catch (const engine::IoError& e) {
        engine::Log::Warning("icons: " + std::string(name) + " does not decode (" + e.what() + ")");
    }
    // Null is stored too, whether the icon was missing or undecodable, which keeps later calls
    // from reloading and warning again.
    cache.emplace(std::string(name), sprite);
    return sprite;
}

}  // namespace tutor
