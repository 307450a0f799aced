// The glTF / VRM importer on any bytes: it builds a scene or throws GltfError, never anything worse.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Log.h"
#include "engine/scene/GltfImporter.h"
#include "engine/scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    engine::Scene scene;
    engine::GltfImportOptions options;
    options.Name = "fuzz.glb";
    try {
        engine::GltfImporter::Import(std::span<const std::uint8_t>(data, size), scene, options);
    } catch (const engine::GltfError&) {
    }
    return 0;
}
