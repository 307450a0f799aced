// Resources shipped with the app, addressed by an extension-less path under the resource root
// ("Icons/ic_mic", "Strings/strings.fa"). The loader tries the known extensions in order: .json .txt
// .png .jpg .ttf .glb .vrm .svg. The root is `resources/` beside the binary (or one or two folders up,
// as in a build tree), else the source tree's, unless --resources sets it.
//
// Every Load… throws FileNotFound for a missing resource; every TryLoad… returns none instead. A path
// that is absolute or climbs out of the root with ".." is treated as missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Sprite.h"
#include "engine/io/Texture.h"

namespace engine {

class Resources {
  public:
    static void SetRoot(const std::filesystem::path& root);
    static std::filesystem::path Root();

    // The file of a resource: the first of path + extension (for each extension in order) that exists
    // as a regular file. A path that already ends in one of the extensions is also found as written.
    static std::optional<std::filesystem::path> Find(
        std::string_view path, std::span<const std::string_view> extensions = KnownExtensions());
    static std::span<const std::string_view> KnownExtensions();

    static std::string LoadText(std::string_view path);
    static std::optional<std::string> TryLoadText(std::string_view path);
    static std::vector<std::uint8_t> LoadBytes(std::string_view path);
    static std::optional<std::vector<std::uint8_t>> TryLoadBytes(std::string_view path);
    // PNG or JPEG; a file that does not decode throws IoError from both forms.
    static TexturePtr LoadTexture(std::string_view path);
    static TexturePtr TryLoadTexture(std::string_view path);  // nullptr when missing
    // A sprite over the whole texture, at pixelsPerUnit.
    static SpritePtr LoadSprite(std::string_view path, float pixelsPerUnit = 100);
    static SpritePtr TryLoadSprite(std::string_view path, float pixelsPerUnit = 100);  // nullptr when missing
};

}  // namespace engine
