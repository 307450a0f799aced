/*
 * Turns an extension-less resource path into a file under one root folder and loads it as text,
 * bytes, a texture or a sprite. The loaders all go through Find, which refuses paths that leave
 * the root and then probes extensions in order. The throwing forms build on the Try forms and turn
 * an empty result into FileNotFound. The root is shared by the whole process behind a mutex and is
 * worked out on first use unless SetRoot came earlier.
 */
#include "engine/io/Resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The order is the priority: with both a.json and a.png present, the path "a" finds a.json.
constexpr std::array<std::string_view, 8> Known = {".json", ".txt", ".png", ".jpg",
                                                   ".ttf",  ".glb", ".vrm", ".svg"};
constexpr std::array<std::string_view, 2> ImageExtensions = {".png", ".jpg"};

// Guards root. It is not recursive, so code that calls Root() must not already hold it.
std::mutex mutex;
std::optional<fs::path> root;

fs::path ExecutableFolder() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // When the /proc link cannot be read, the working directory stands in for the binary's folder.
    return error ? fs::current_path() : exe.parent_path();
}

fs::path Discover() {
    fs::path exe = ExecutableFolder();
    for (const fs::path& candidate : {exe / "resources", exe.parent_path() / "resources"}) {
        if (Files::IsDirectory(candidate)) return candidate;
    }
    return VELUNORA_SOURCE_RESOURCES;
}

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A resource path stays inside the root: relative, and no ".." part.
bool IsInside(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // Compares whole parts, so "a/../b" is refused although it would end inside the root, while
    // "a..b" passes.
    for (const auto& part : fs::path(path))
        if (part == "..") return false;
    return true;
}

[[noreturn]] void Missing(std::string_view path) {
    throw FileNotFound("resource not found: " + std::string(path) + " (under " + Resources::Root().string() +
                       ")");
}

}  // namespace

void Resources::SetRoot(const fs::path& dir) {
    std::lock_guard lock(mutex);
    // Made absolute now, so that a later change of working directory does not move the root.
    root = fs::absolute(dir).lexically_normal();
}

fs::path Resources::Root() {
    std::lock_guard lock(mutex);
    if (!root) root = Discover();
    return *root;
}

std::span<const std::string_view> Resources::KnownExtensions() {
    return Known;
}

std::optional<fs::path> Resources::Find(std::string_view path, std::span<const std::string_view> extensions) {
    if (!IsInside(path)) return std::nullopt;
    fs::path base = Root() / std::string(path);
    // A path written with its extension is tried as itself before anything is appended: "a.png"
    // comes before "a.png.json".
    for (std::string_view extension : extensions) {
        if (path.ends_with(extension) && IsRegularFile(base)) return base;
    }
    for (std::string_view extension : extensions) {
        fs::path candidate = base;
        candidate += std::string(extension);
        if (IsRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::TryLoadText(std::string_view path) {
    std::optional<fs::path> file = Find(path);
    if (!file) return std::nullopt;
    return Files::ReadText(*file);
}

std::string Resources::LoadText(std::string_view path) {
    std::optional<std::string> text = TryLoadText(path);
    if (!text) Missing(path);
    // *text is an lvalue, so without the move the string would be copied out of the optional.
    return std::move(*text);
}

std::optional<std::vector<std::uint8_t>> Resources::TryLoadBytes(std::string_view path) {
    std::optional<fs::path> file = Find(path);
    if (!file) return std::nullopt;
    return Files::ReadBytes(*file);
}

std::vector<std::uint8_t> Resources::LoadBytes(std::string_view path) {
    std::optional<std::vector<std::uint8_t>> bytes = TryLoadBytes(path);
    if (!bytes) Missing(path);
    return std::move(*bytes);
}

TexturePtr Resources::TryLoadTexture(std::string_view path) {
    // Only image extensions are tried, so a .json of the same name does not hide the picture.
    std::optional<fs::path> file = Find(path, ImageExtensions);
    if (!file) return nullptr;
    try {
        TexturePtr texture = DecodeImage(Files::ReadBytes(*file));
        // Once drawn, the image is decoded again only if someone reads its pixels.
        texture->SetRemake(
            [file = *file] { return std::move(DecodeImage(Files::ReadBytes(file))->MutablePixels()); });
        return texture;
    } catch (const IoError& e) {
        // Puts the file's path in front of the message, since the decoder is given only bytes.
        throw IoError(file->string() + ": " + e.what());
    }
}

TexturePtr Resources::LoadTexture(std::string_view path) {
    TexturePtr texture = TryLoadTexture(path);
    if (!texture) Missing(path);
    return texture;
}

SpritePtr Resources::TryLoadSprite(std::string_view path, float pixelsPerUnit) {
    TexturePtr texture = TryLoadTexture(path);
    return texture ? Sprite::Whole(std::move(texture), pixelsPerUnit) : nullptr;
}

SpritePtr Resources::LoadSprite(std::string_view path, float pixelsPerUnit) {
    return Sprite::Whole(LoadTexture(path), pixelsPerUnit);
}

}  // namespace engine
