/*
 * Tells a VRM from other GLB files by a text search, and runs the glTF importer on character bytes
 * as a coroutine. The check reads only the start of the container, while the two loads differ just
 * in the options they hand over.
 */
#include "avatars/VrmBridge.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/scene/GltfImporter.h"

namespace tutor {

bool VrmBridge::IsVrm(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 40) return false;
    std::int32_t n;
    std::memcpy(&n, bytes.data() + 12, 4);  // little-endian, as the container is
    // The JSON text starts at byte 20, after the 12-byte file header and the 8-byte chunk header.
    // A 100-byte file claiming 500 gives min(500, 80) = 80, so the view stays inside the buffer.
    // With at least 40 bytes here, only a negative n can make length negative.
    std::int64_t length = std::min<std::int64_t>(n, std::int64_t(bytes.size()) - 20);
    if (length < 0) throw std::runtime_error("character file: negative JSON chunk length");
    std::string_view json(reinterpret_cast<const char*>(bytes.data() + 20), std::size_t(length));
    return json.find("\"VRM\"") != std::string_view::npos;
}

engine::Task<engine::Node*> VrmBridge::LoadAsync(std::vector<std::uint8_t> vrmBytes, engine::Scene& scene,
                                                 engine::CancellationToken sceneGone) {
    engine::GltfImportOptions options;
    options.SceneGone = sceneGone;
    options.Name = "character.vrm";
    options.FrameBudget = FrameBudget;
    engine::Task<engine::Node*> import =
        engine::GltfImporter::ImportAsync(std::move(vrmBytes), scene, options);
    engine::Node* model = co_await import;
    co_return model;
}

engine::Task<engine::Node*> VrmBridge::LoadGlbAsync(std::vector<std::uint8_t> glbBytes, engine::Scene& scene,
                                                    engine::CancellationToken sceneGone) {
    engine::GltfImportOptions options;
    options.SceneGone = sceneGone;
    options.Name = "character.glb";
    options.InvertZ = true;
    options.Animations = true;
    options.FrameBudget = FrameBudget;
    engine::Task<engine::Node*> import =
        engine::GltfImporter::ImportAsync(std::move(glbBytes), scene, options);
    engine::Node* model = co_await import;
    co_return model;
}

}  // namespace tutor
