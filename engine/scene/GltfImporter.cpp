/*
 * Turns the bytes of a GLB model into a tree of nodes with materials, meshes, renderers, animation
 * clips and a humanoid rig. Parse loads the JSON and decodes the images without touching the
 * scene, so it can run on a worker; Builder then creates the scene objects in a queue of small
 * steps. Import runs the steps in one go, while ImportAsync pauses between them once a frame's
 * time is spent. Later steps index lists that earlier ones filled, so their order matters. Broken
 * structure raises GltfError and the half-built tree is destroyed, but an undecodable image only
 * costs a warning.
 */
#include "engine/scene/GltfImporter.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include <meshoptimizer.h>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Worker.h"
#include "engine/io/Image.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/GlbContainer.h"
#include "engine/scene/HumanoidRig.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// ---- Parsing (any thread) ---------------------------------------------------------------------------------

// tinygltf hands every image's encoded bytes here; decoding happens later, off the main thread.
bool KeepEncodedImage(tinygltf::Image* image, int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    // A negative size counts as empty, and Parse later leaves the texture of an empty image null.
    image->image.assign(bytes, bytes + std::max(size, 0));
    image->width = image->height = -1;
    return true;
}

// A model file never reaches the file system: every path it names is treated as missing.
bool NoFileExists(const std::string&, void*) {
    return false;
}
std::string NoExpand(const std::string& path, void*) {
    return path;
}
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    // Appends rather than assigns, so that messages the loader has already gathered survive.
    if (err) *err += "external file '" + path + "' is not read";
    return false;
}
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// What Parse hands to Builder. The images list runs parallel to model.images, and json is the text
// as the file had it, before Sanitise edits a copy for the loader; the meshopt and VRM extensions
// are read from it.
struct Parsed {
    std::string name;
    tinygltf::Model model;
    Json json;
    std::vector<TexturePtr> images;  // null where an image could not be decoded
    std::vector<std::string> warnings;
};

// Makes the JSON digestible for tinygltf: meshopt fallback buffers (which carry no data in the file)
// get one placeholder byte, and image URIs that point outside the file are dropped. Returns whether it
// changed anything.
bool Sanitise(Json& json, Parsed& out) {
    bool changed = false;
    if (json.contains("buffers") && json["buffers"].is_array()) {
        auto& buffers = json["buffers"];
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            Json& b = buffers[i];
            // A buffer with a URI has its own data source, so it is left alone even when it
            // carries the extension.
            if (!b.is_object() || b.contains("uri")) continue;
            bool fallback = b.contains("extensions") && b["extensions"].is_object() &&
                            b["extensions"].contains("EXT_meshopt_compression");
            if (!fallback) continue;
            // The view's data really comes from the buffer its meshopt extension names, so this
            // byte only satisfies the loader. A plain view that points here with a larger range
            // fails the bounds check in ViewData.
            b = Json{{"byteLength", 1}, {"uri", "data:application/octet-stream;base64,AA=="}};
            changed = true;
        }
    }
    if (json.contains("images") && json["images"].is_array()) {
        for (Json& image : json["images"]) {
            if (!image.is_object() || !image.contains("uri") || !image["uri"].is_string()) continue;
            // Position 0 means the URI starts with the data scheme, so its bytes are embedded and
            // the image can stay.
            if (image["uri"].get<std::string>().rfind("data:", 0) == 0) continue;
            out.warnings.push_back("an image names an outside file and is skipped");
            // The entry itself stays in the array, because textures refer to images by index and
            // removing it would shift the ones after it.
            image.erase("uri");
            changed = true;
        }
    }
    return changed;
}

std::shared_ptr<Parsed> Parse(std::span<const std::uint8_t> bytes, const std::string& name) {
    auto out = std::make_shared<Parsed>();
    out->name = name;
    // The container is checked first, so the JSON parser below only sees a range that lies inside
    // the bytes.
    GlbContainer glb = GlbContainer::Parse(bytes, name);
    try {
        out->json = Json::parse(glb.Json.begin(), glb.Json.end());
    } catch (const Json::exception& e) {
        throw GltfError(name + ": the JSON chunk does not parse: " + e.what());
    }
    if (!out->json.is_object()) throw GltfError(name + ": the JSON chunk is not an object");

    // Declared outside the if because input may point into it until the loader has finished.
    std::vector<std::uint8_t> rebuilt;
    std::span<const std::uint8_t> input = bytes;
    Json forLoader = out->json;
    if (Sanitise(forLoader, *out)) {
        // The binary chunk is carried over unchanged, so byte offsets in the buffer views still
        // hold after the JSON has changed length.
        rebuilt = GlbContainer::Build(forLoader.dump(), glb.Bin);
        input = rebuilt;
    }

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&KeepEncodedImage, nullptr);
    loader.SetFsCallbacks({&NoFileExists, &NoExpand, &NoRead, &NoWrite, nullptr});
    std::string err, warn;
    // The loader takes its size as an unsigned int, so a larger size would be cut short by the
    // cast below.
    if (input.size() > 0xFFFFFFFFu) throw GltfError(name + ": too large");
    bool ok = loader.LoadBinaryFromMemory(&out->model, &err, &warn, input.data(), unsigned(input.size()), "");
    if (!ok) {
        // Trims the line ends that the loader puts after its messages, so the error reads as one
        // line.
        while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
            err.pop_back();
        throw GltfError(name + ": " + (err.empty() ? std::string("the file does not load") : err));
    }

    out->images.resize(out->model.images.size());
    for (std::size_t i = 0; i < out->model.images.size(); ++i) {
        const tinygltf::Image& image = out->model.images[i];
        // Images without bytes, such as those whose outside URI was dropped, keep a null texture
        // and add no second warning.
        if (image.image.empty()) continue;
        try {
            out->images[i] = DecodeImage(image.image);
        } catch (const std::exception& e) {
            std::string kind = image.mimeType.empty() ? std::string("image") : image.mimeType;
            // One bad picture does not fail the model: its slot stays null and materials that use
            // it go without a texture.
            out->warnings.push_back("image " + std::to_string(i) + " (" + kind + ") skipped: " + e.what());
        }
        // The encoded bytes are no longer needed once decoded. Clearing alone would keep the
        // capacity, hence the shrink.
        out->model.images[i].image.clear();
        out->model.images[i].image.shrink_to_fit();
    }
    return out;
}

// ---- Building (main thread) -------------------------------------------------------------------------------

Vector3 FlipZ(Vector3 v, bool flip) {
    // Mirrors a point or direction across the xy plane, which changes the handedness of the
    // coordinate system.
    return flip ? Vector3{v.x, v.y, -v.z} : v;
}

// Mirroring z reverses turns about x and y but keeps turns about z. A quarter turn about x,
// (0.707, 0, 0, 0.707), becomes (-0.707, 0, 0, 0.707): y used to go to +z and now goes to -z.
Quaternion FlipZ(Quaternion q, bool flip) {
    return flip ? Quaternion{-q.x, -q.y, q.z, q.w} : q;
}

// S · M · S with S = diag(1, 1, -1, 1).
Matrix4x4 FlipZ(Matrix4x4 m, bool flip) {
    if (!flip) return m;
    // Only entries with exactly one of row and column equal to 2 change sign; m(2, 2) would be
    // negated twice and so stays. The translation's z, in column 3 and row 2, is among those
    // negated.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if ((r == 2) != (c == 2))
                m.m[std::size_t(c)][std::size_t(r)] = -m.m[std::size_t(c)][std::size_t(r)];
    return m;
}

// Translation, rotation and scale of an affine matrix without shear.
void Decompose(const Matrix4x4& m, Vector3& t, Quaternion& q, Vector3& s) {
    t = {m(0, 3), m(1, 3), m(2, 3)};
    Vector3 c0{m(0, 0), m(1, 0), m(2, 0)}, c1{m(0, 1), m(1, 1), m(2, 1)}, c2{m(0, 2), m(1, 2), m(2, 2)};
    // Each of the first three columns is a rotated axis times its scale, so its length gives the
    // scale.
    s = {c0.Magnitude(), c1.Magnitude(), c2.Magnitude()};
    // A negative determinant means the matrix mirrors, which no quaternion can express. Giving x
    // the minus sign leaves a pure rotation: diag(-2, 3, 4) yields scale (-2, 3, 4) and the
    // identity rotation.
    if (Vector3::Dot(Vector3::Cross(c0, c1), c2) < 0) s.x = -s.x;
    // A column of no length becomes a zero vector instead of NaN from dividing by zero.
    auto safe = [](Vector3 v, float len) { return std::fabs(len) > 1e-12f ? v / len : Vector3{}; };
    c0 = safe(c0, s.x), c1 = safe(c1, s.y), c2 = safe(c2, s.z);
    // The quaternion comes from the trace when that is positive. Otherwise the largest diagonal
    // entry picks the component to solve first, so the square root stays well away from zero and
    // the divisions stay accurate. A half turn about x has diagonal (1, -1, -1) and trace -1; then
    // k = 2 * sqrt(4) = 4 and q = (1, 0, 0, 0).
    float trace = c0.x + c1.y + c2.z;
    if (trace > 0) {
        float k = 0.5f / std::sqrt(trace + 1);
        q = {(c1.z - c2.y) * k, (c2.x - c0.z) * k, (c0.y - c1.x) * k, 0.25f / k};
    } else if (c0.x > c1.y && c0.x > c2.z) {
        float k = 2 * std::sqrt(1 + c0.x - c1.y - c2.z);
        q = {0.25f * k, (c1.x + c0.y) / k, (c2.x + c0.z) / k, (c1.z - c2.y) / k};
    } else if (c1.y > c2.z) {
        float k = 2 * std::sqrt(1 + c1.y - c0.x - c2.z);
        q = {(c1.x + c0.y) / k, 0.25f * k, (c2.y + c1.z) / k, (c2.x - c0.z) / k};
    } else {
        float k = 2 * std::sqrt(1 + c2.z - c0.x - c1.y);
        q = {(c2.x + c0.z) / k, (c2.y + c1.z) / k, 0.25f * k, (c0.y - c1.x) / k};
    }
    // Removes the drift left by rounding, and by columns that are not quite perpendicular.
    q = q.Normalized();
}

// Encodes a linear colour channel with the sRGB curve, clamped to 0..1 first. Linear 0.5 takes the
// power branch and gives about 0.735; the straight line near black avoids the curve's endless
// slope at 0.
float SrgbFromLinear(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return float(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

// Limits that keep a damaged or hostile file from exhausting memory: floats per accessor or per mesh
// with all its morph targets, and bytes per decoded meshopt view.
constexpr std::uint64_t MaxFloats = std::uint64_t(1) << 26;
// 2^28 bytes are 256 MiB, the same memory as 2^26 four-byte floats.
constexpr std::uint64_t MaxDecodedBytes = std::uint64_t(1) << 28;

// Builds one parsed model into the scene. The constructor creates the root and queues the steps,
// and each Step call runs one of them. Until the last step has finished the builder answers for
// the root: if it is destroyed earlier, by an exception for instance, it takes the root and what
// hangs below it along.
class Builder {
  public:
    Builder(const Parsed& parsed, Scene& scene, const GltfImportOptions& options)
        : p(parsed), m(parsed.model), scene(scene), options(options), flip(options.InvertZ) {
        // The root is named after the file without its last extension: "chair.v2.glb" gives
        // "chair.v2". A dot in first place is kept, so ".glb" does not become an empty name.
        std::string stem = options.Name;
        if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
        root = &scene.CreateNode(stem.empty() ? std::string("model") : stem);
        for (const std::string& w : p.warnings)
            Log::Warning("gltf: " + p.name + ": " + w);
        // Nodes come first because renderers, skins, animations and the rig look them up by index.
        // Materials come before meshes because BuildMesh resolves each primitive's material.
        steps.push_back([this] { BuildNodes(); });
        steps.push_back([this] { BuildMaterials(); });
        // One step per mesh, so that a caller with a time budget gets a chance to pause between
        // large meshes.
        for (std::size_t i = 0; i < m.meshes.size(); ++i)
            steps.push_back([this, i] { meshes[i] = BuildMesh(int(i)); });
        steps.push_back([this] { AttachRenderers(); });
        if (options.Animations)
            for (std::size_t i = 0; i < m.animations.size(); ++i)
                steps.push_back([this, i] { BuildAnimation(int(i)); });
        steps.push_back([this] { BuildHumanoid(); });
        // Runs in the constructor, before any step, so each mesh step finds its slot ready to
        // assign.
        meshes.resize(m.meshes.size());
    }

    ~Builder() {
        // The root may have been destroyed by others in the meantime, in which case there is
        // nothing left to take down.
        if (!done && root && !root->IsDestroyed()) root->Destroy();
    }
    // The scene went away with what was built: nothing is left to clean up.
    void Abandon() { done = true; }

    // Runs the next step; false once every step has run.
    bool Step() {
        // Calling again after the end is harmless and keeps returning false.
        if (next >= steps.size()) {
            done = true;
            return false;
        }
        // The counter moves on before the step runs, so a step that throws is not repeated. Since
        // done stays false in that case, the destructor removes the partial tree.
        steps[next++]();
        // The last step already reports false, so callers need no extra call and a finished model
        // is kept even if they stop right here.
        if (next >= steps.size()) done = true;
        return !done;
    }

    Node* Root() const { return root; }

  private:
    // Puts the file's name in front of each message, and never returning lets callers go on as if
    // the check had passed.
    [[noreturn]] void Fail(const std::string& what) const { throw GltfError(p.name + ": " + what); }

    template <typename T>
    const T& At(const std::vector<T>& list, int index, const char* what) const {
        // Indices come straight from the file, where -1 stands for an absent reference; here that
        // is an error, so callers test optional references before they ask.
        if (index < 0 || std::size_t(index) >= list.size())
            Fail(std::string(what) + " " + std::to_string(index) + " does not exist");
        return list[std::size_t(index)];
    }

    // -- Buffers and accessors ---------------------------------------------------------------------------

    const Json* ViewExtension(int view) const {
        // Looks in the raw JSON rather than the loaded model. A missing or malformed entry gives
        // null, which callers take as an uncompressed view; the pointer refers into p.json and
        // lives as long as that does.
        auto views = p.json.find("bufferViews");
        if (views == p.json.end() || !views->is_array() || view < 0 || std::size_t(view) >= views->size())
            return nullptr;
        const Json& v = (*views)[std::size_t(view)];
        if (!v.is_object() || !v.contains("extensions") || !v["extensions"].is_object()) return nullptr;
        auto it = v["extensions"].find("EXT_meshopt_compression");
        return it == v["extensions"].end() ? nullptr : &*it;
    }

    // Gives the bytes of a view, decompressed if need be. The span points into the parsed buffers
    // or into the decoded cache, so it stays valid while the builder lives.
    std::span<const std::uint8_t> ViewData(int viewIndex) {
        const tinygltf::BufferView& view = At(m.bufferViews, viewIndex, "buffer view");
        // Compressed views must branch off before the buffer is looked at, since the one they name
        // may hold just the placeholder byte.
        if (const Json* ext = ViewExtension(viewIndex)) return DecodeMeshopt(viewIndex, *ext);
        const tinygltf::Buffer& buffer = At(m.buffers, view.buffer, "buffer");
        // Added in 64 bits, so the sum does not wrap where size_t has 32.
        std::uint64_t end = std::uint64_t(view.byteOffset) + view.byteLength;
        if (end > buffer.data.size())
            Fail("buffer view " + std::to_string(viewIndex) + " runs past the end of buffer " +
                 std::to_string(view.buffer));
        return std::span<const std::uint8_t>(buffer.data).subspan(view.byteOffset, view.byteLength);
    }

    std::span<const std::uint8_t> DecodeMeshopt(int viewIndex, const Json& ext) {
        // Accessors that share a view, as interleaved attributes do, decode it only once.
        if (auto it = decoded.find(viewIndex); it != decoded.end()) return it->second;
        // Reads a whole number from the extension. An absent key gives the fallback, while a
        // fraction, a string or a negative number fails the import.
        auto number = [&](const char* key, std::uint64_t fallback) -> std::uint64_t {
            if (!ext.contains(key)) return fallback;
            if (!ext[key].is_number_unsigned() && !ext[key].is_number_integer())
                Fail("meshopt view: bad " + std::string(key));
            long long v = ext[key].get<long long>();
            if (v < 0) Fail("meshopt view: negative " + std::string(key));
            return std::uint64_t(v);
        };
        // The fallback is the largest 64-bit value, so a missing buffer index fails the range
        // check below instead of silently meaning buffer 0.
        std::uint64_t bufferIndex = number("buffer", std::uint64_t(-1));
        std::uint64_t offset = number("byteOffset", 0), length = number("byteLength", 0);
        std::uint64_t stride = number("byteStride", 0), count = number("count", 0);
        std::string mode = ext.value("mode", std::string());
        std::string filter = ext.value("filter", std::string("NONE"));
        if (bufferIndex >= m.buffers.size())
            Fail("meshopt view " + std::to_string(viewIndex) + ": no such buffer");
        const auto& src = m.buffers[std::size_t(bufferIndex)].data;
        if (offset + length > src.size())
            Fail("meshopt view " + std::to_string(viewIndex) + " runs past its buffer");
        if (stride == 0 || stride > 256 || count * stride > MaxDecodedBytes)
            Fail("meshopt view " + std::to_string(viewIndex) + ": bad stride or count");
        std::vector<std::uint8_t> out(std::size_t(count * stride));
        const unsigned char* data = src.data() + offset;
        int rc = -1;
        // The mode picks the decoder. The library demands these strides and counts of its caller,
        // so they are tested first and a bad file ends in a GltfError rather than a failed
        // assertion.
        if (mode == "ATTRIBUTES") {
            if (stride % 4 != 0)
                Fail("meshopt view " + std::to_string(viewIndex) + ": stride not a multiple of 4");
            rc = meshopt_decodeVertexBuffer(out.data(), count, stride, data, length);
        } else if (mode == "TRIANGLES") {
            // Indices are 2 or 4 bytes wide, and this codec works on whole triangles; the INDICES
            // mode below has no such need and takes any count.
            if ((stride != 2 && stride != 4) || count % 3 != 0) Fail("meshopt view: bad index layout");
            rc = meshopt_decodeIndexBuffer(out.data(), count, stride, data, length);
        } else if (mode == "INDICES") {
            if (stride != 2 && stride != 4) Fail("meshopt view: bad index layout");
            rc = meshopt_decodeIndexSequence(out.data(), count, stride, data, length);
        } else {
            Fail("meshopt view " + std::to_string(viewIndex) + ": unknown mode '" + mode + "'");
        }
        if (rc != 0) Fail("meshopt view " + std::to_string(viewIndex) + " does not decode");
        // Filters work in place on the decoded bytes, after the codec and before any accessor
        // reads them. They leave the stride unchanged, so accessor offsets still fit.
        if (filter == "OCTAHEDRAL") {
            if (stride != 4 && stride != 8) Fail("meshopt view: bad octahedral stride");
            meshopt_decodeFilterOct(out.data(), count, stride);
        } else if (filter == "QUATERNION") {
            if (stride != 8) Fail("meshopt view: bad quaternion stride");
            meshopt_decodeFilterQuat(out.data(), count, stride);
        } else if (filter == "EXPONENTIAL") {
            if (stride % 4 != 0) Fail("meshopt view: bad exponential stride");
            meshopt_decodeFilterExp(out.data(), count, stride);
        } else if (filter != "NONE") {
            Fail("meshopt view " + std::to_string(viewIndex) + ": unknown filter '" + filter + "'");
        }
        // Later insertions do not move the vectors held in a std::map, so spans returned earlier
        // remain good. ApplySparse relies on this when it holds two views at once.
        return decoded.emplace(viewIndex, std::move(out)).first->second;
    }

    // Turns one stored number into a float. Values are copied out with memcpy because file data
    // need not be aligned for its type. Normalized integers map their range to 0..1 or -1..1.
    static float Component(const std::uint8_t* at, int type, bool normalized) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, at, 4);
                // NaN and infinity become 0, so one bad number does not spread through bounds and
                // transforms.
                return std::isfinite(f) ? f : 0;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? float(*at) / 255.0f : float(*at);
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                auto v = std::int8_t(*at);
                // The signed range has one value too many below zero: -128 / 127 is about -1.008
                // and is clamped to -1.
                return normalized ? std::max(float(v) / 127.0f, -1.0f) : float(v);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, at, 2);
                return normalized ? float(v) / 65535.0f : float(v);
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t v;
                std::memcpy(&v, at, 2);
                return normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                std::uint32_t v;
                std::memcpy(&v, at, 4);
                return float(v);
            }
            default:
                return 0;
        }
    }

    // The elements of an accessor, `width` floats each (sparse substitutions applied).
    std::vector<float> Read(int accessorIndex, int& width) {
        const tinygltf::Accessor& a = At(m.accessors, accessorIndex, "accessor");
        width = tinygltf::GetNumComponentsInType(std::uint32_t(a.type));
        int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
        if (width <= 0 || size <= 0)
            Fail("accessor " + std::to_string(accessorIndex) + " has an unknown type");
        // A count is checked against the bytes there before anything is allocated for it, and an
        // accessor without a view (all zeros) is capped: a tiny file cannot ask for gigabytes.
        if (std::uint64_t(a.count) * std::uint64_t(width) > MaxFloats)
            Fail("accessor " + std::to_string(accessorIndex) + " is too large");
        // Three floats, for example, make an element of 12 bytes.
        const std::size_t elementSize = std::size_t(width) * std::size_t(size);
        std::span<const std::uint8_t> data;
        std::size_t stride = elementSize;
        if (a.bufferView >= 0) {
            const tinygltf::BufferView& view = At(m.bufferViews, a.bufferView, "buffer view");
            data = ViewData(a.bufferView);
            // A stride of 0 means the elements are packed without gaps.
            stride = view.byteStride ? view.byteStride : elementSize;
            // For a compressed view the extension's stride describes the decoded data, which is
            // what gets read here.
            if (const Json* ext = ViewExtension(a.bufferView)) stride = ext->value("byteStride", stride);
            if (a.count > 0) {
                // The last element needs only its own bytes, not a full stride. Three elements of
                // 12 bytes with stride 16 end at 2 * 16 + 12 = 44, so a view of 44 bytes is
                // enough. The test on count keeps count - 1 from wrapping.
                std::uint64_t last =
                    std::uint64_t(a.byteOffset) + std::uint64_t(stride) * (a.count - 1) + elementSize;
                if (last > data.size())
                    Fail("accessor " + std::to_string(accessorIndex) +
                         " reads past the end of its buffer view");
            }
        }
        // Starts as zeros, which is also the final content for an accessor that has no view and no
        // sparse part.
        std::vector<float> out(a.count * std::size_t(width), 0.0f);
        if (a.bufferView >= 0) {
            for (std::size_t i = 0; i < a.count; ++i) {
                const std::uint8_t* at = data.data() + a.byteOffset + i * stride;
                for (int c = 0; c < width; ++c)
                    out[i * std::size_t(width) + std::size_t(c)] =
                        Component(at + std::size_t(c * size), a.componentType, a.normalized);
            }
        }
        // Comes last because the substitutions overwrite elements of the base data.
        if (a.sparse.isSparse) ApplySparse(a, accessorIndex, width, size, out);
        return out;
    }

    // Replaces single elements of out: the k-th index says which element the k-th value goes to.
    // With width 3, index 5 writes out[15] to out[17].
    void ApplySparse(const tinygltf::Accessor& a, int accessorIndex, int width, int size,
                     std::vector<float>& out) {
        std::size_t count = std::size_t(std::max(a.sparse.count, 0));
        int indexSize = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.sparse.indices.componentType));
        if (indexSize <= 0) Fail("sparse accessor " + std::to_string(accessorIndex) + " has bad indices");
        auto indices = ViewData(a.sparse.indices.bufferView);
        auto values = ViewData(a.sparse.values.bufferView);
        std::uint64_t needI =
            std::uint64_t(std::max(a.sparse.indices.byteOffset, 0)) + count * std::uint64_t(indexSize);
        std::uint64_t needV =
            std::uint64_t(std::max(a.sparse.values.byteOffset, 0)) + count * std::uint64_t(width * size);
        if (needI > indices.size() || needV > values.size())
            Fail("sparse accessor " + std::to_string(accessorIndex) + " reads past its views");
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t target = std::size_t(
                Component(indices.data() + a.sparse.indices.byteOffset + k * std::size_t(indexSize),
                          a.sparse.indices.componentType, false));
            // Checked before the write, as an index beyond the accessor's count would land outside
            // out.
            if (target >= a.count)
                Fail("sparse accessor " + std::to_string(accessorIndex) + " targets a missing element");
            // Substitute values use the accessor's own component type and lie without gaps, so
            // they advance by width * size whatever the base view's stride.
            const std::uint8_t* at =
                values.data() + a.sparse.values.byteOffset + k * std::size_t(width * size);
            for (int c = 0; c < width; ++c)
                out[target * std::size_t(width) + std::size_t(c)] =
                    Component(at + std::size_t(c * size), a.componentType, a.normalized);
        }
    }

    // The same read for callers that know the shape they need; another component count fails, with
    // the attribute named in the message.
    std::vector<float> Read(int accessorIndex, int expectedWidth, const char* what) {
        int width = 0;
        std::vector<float> v = Read(accessorIndex, width);
        if (width != expectedWidth)
            Fail(std::string(what) + " accessor " + std::to_string(accessorIndex) + " has " +
                 std::to_string(width) + " components, expected " + std::to_string(expectedWidth));
        return v;
    }

    // Reads positions, normals and morph deltas. A delta is a difference of two mirrored points,
    // so it takes the same flip as they do.
    std::vector<Vector3> ReadVec3(int accessor, const char* what) {
        std::vector<float> f = Read(accessor, 3, what);
        std::vector<Vector3> out(f.size() / 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = FlipZ(Vector3{f[3 * i], f[3 * i + 1], f[3 * i + 2]}, flip);
        return out;
    }

    // -- Nodes ------------------------------------------------------------------------------------------

    void BuildNodes() {
        // Runs parallel to the model's node list. An entry that stays null marks a node outside
        // the chosen scene, and later steps test for it.
        nodes.assign(m.nodes.size(), nullptr);
        std::vector<int> roots;
        if (!m.scenes.empty()) {
            // Only one scene is built: the default one if named, else the first. Nodes that belong
            // only to other scenes are not created.
            int sceneIndex = m.defaultScene >= 0 ? m.defaultScene : 0;
            roots = At(m.scenes, sceneIndex, "scene").nodes;
        } else {
            // Without scenes, each node that is nobody's child becomes a root. If node 0 lists 1
            // and 2 as children, only 0 is a root.
            std::vector<bool> isChild(m.nodes.size(), false);
            for (const auto& n : m.nodes)
                for (int c : n.children)
                    if (c >= 0 && std::size_t(c) < isChild.size()) isChild[std::size_t(c)] = true;
            for (std::size_t i = 0; i < m.nodes.size(); ++i)
                if (!isChild[i]) roots.push_back(int(i));
        }
        for (int r : roots)
            BuildNode(r, *root, 0);
    }

    void BuildNode(int index, Node& parent, int depth) {
        const tinygltf::Node& gn = At(m.nodes, index, "node");
        // Each node is recorded before its children are visited, so this catches both a child with
        // two parents and a cycle leading back to an ancestor.
        if (nodes[std::size_t(index)] != nullptr)
            Fail("node " + std::to_string(index) + " appears twice in the hierarchy");
        // The method calls itself once per level, so the limit protects the stack from a very long
        // chain.
        if (depth > 512) Fail("the node hierarchy is too deep");
        Node& node = parent.CreateChild(gn.name.empty() ? "Node" + std::to_string(index) : gn.name);
        nodes[std::size_t(index)] = &node;
        if (gn.matrix.size() == 16) {
            Matrix4x4 mat;
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    mat.m[std::size_t(c)][std::size_t(r)] = float(gn.matrix[std::size_t(c * 4 + r)]);
            // The flip has to come first, since after the split it would have to be applied to
            // each part on its own.
            Decompose(FlipZ(mat, flip), node.LocalPosition, node.LocalRotation, node.LocalScale);
        } else {
            if (gn.translation.size() == 3)
                node.LocalPosition = FlipZ(
                    Vector3{float(gn.translation[0]), float(gn.translation[1]), float(gn.translation[2])},
                    flip);
            // Normalized because the numbers may be rounded in the file; the flip only changes
            // signs, so the length stays 1.
            if (gn.rotation.size() == 4)
                node.LocalRotation = FlipZ(Quaternion{float(gn.rotation[0]), float(gn.rotation[1]),
                                                      float(gn.rotation[2]), float(gn.rotation[3])}
                                               .Normalized(),
                                           flip);
            // Scale needs no flip: mirroring z twice leaves a factor along z as it was.
            if (gn.scale.size() == 3)
                node.LocalScale = {float(gn.scale[0]), float(gn.scale[1]), float(gn.scale[2])};
        }
        for (int child : gn.children)
            BuildNode(child, node, depth + 1);
    }

    // -- Materials --------------------------------------------------------------------------------------

    TexturePtr TextureFor(int textureIndex) {
        // A negative index means that the material names no texture.
        if (textureIndex < 0) return nullptr;
        const tinygltf::Texture& t = At(m.textures, textureIndex, "texture");
        if (t.source < 0) return nullptr;
        // Called only for its range check. The list in p.images has the same length as the
        // model's, so the lookup below is then within bounds too.
        At(m.images, t.source, "image");
        TexturePtr tex = p.images[std::size_t(t.source)];
        if (tex && t.sampler >= 0) {
            const tinygltf::Sampler& s = At(m.samplers, t.sampler, "sampler");
            tex->wrapMode =
                (s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) ? WrapMode::Clamp : WrapMode::Repeat;
            tex->filterMode =
                s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST ? FilterMode::Point : FilterMode::Bilinear;
        } else if (tex) {
            tex->wrapMode = WrapMode::Repeat;
        }
        return tex;
    }

    void BuildMaterials() {
        // Adds exactly one material per entry, in order, so the file's material indices can be
        // used on the list directly.
        for (const tinygltf::Material& gm : m.materials) {
            bool unlit = gm.extensions.count("KHR_materials_unlit") > 0;
            auto mat = std::make_shared<Material>(std::string(unlit ? Material::Unlit : Material::Diffuse));
            mat->Name = gm.name;
            const auto& f = gm.pbrMetallicRoughness.baseColorFactor;
            // The file gives the colour in linear terms and each channel is encoded as sRGB. Alpha
            // is a coverage, not a colour, and is only clamped.
            if (f.size() == 4)
                mat->MainColor = {SrgbFromLinear(f[0]), SrgbFromLinear(f[1]), SrgbFromLinear(f[2]),
                                  float(std::clamp(f[3], 0.0, 1.0))};
            mat->MainTexture = TextureFor(gm.pbrMetallicRoughness.baseColorTexture.index);
            mat->DoubleSided = gm.doubleSided;
            // The cutoff counts only in MASK mode; in other modes the material keeps its own
            // default.
            if (gm.alphaMode == "MASK") mat->AlphaCutoff = float(gm.alphaCutoff);
            mat->Blend = gm.alphaMode == "BLEND";
            materials.push_back(std::move(mat));
        }
    }

    // -- Meshes -----------------------------------------------------------------------------------------

    static std::string NameFromExtras(const tinygltf::Value& extras, std::size_t index) {
        // Any missing or oddly typed part gives an empty name, so the caller can try the next
        // source.
        if (!extras.IsObject() || !extras.Has("targetNames")) return {};
        const tinygltf::Value& names = extras.Get("targetNames");
        if (!names.IsArray() || index >= names.ArrayLen()) return {};
        const tinygltf::Value& v = names.Get(int(index));
        return v.IsString() ? v.Get<std::string>() : std::string();
    }

    // A mesh with what its renderers need beside it: one material per submesh in the same order,
    // and the starting weight of each morph target on the file's own scale, where 1 is full.
    struct BuiltMesh {
        std::shared_ptr<Mesh> mesh;
        std::vector<MaterialPtr> materials;
        std::vector<float> defaultWeights;
    };

    // Joins the primitives of a mesh into one set of vertex arrays with a submesh each. Arrays
    // that a primitive lacks are filled with defaults, so that they all stay as long as Positions;
    // those that no primitive supplied are dropped at the end.
    BuiltMesh BuildMesh(int meshIndex) {
        const tinygltf::Mesh& gm = m.meshes[std::size_t(meshIndex)];
        BuiltMesh built;
        auto mesh = std::make_shared<Mesh>();
        mesh->Name = gm.name.empty() ? "Mesh" + std::to_string(meshIndex) : gm.name;
        std::size_t targets = 0;
        // Primitives may have different numbers of targets. The largest counts, and those with
        // fewer get zero deltas for the rest.
        for (const auto& prim : gm.primitives)
            targets = std::max(targets, prim.targets.size());
        if (targets > 1024) Fail("mesh " + std::to_string(meshIndex) + " has too many morph targets");
        mesh->BlendShapes.resize(targets);
        // These collect over all primitives and decide at the end what is cleared or recomputed.
        bool normalsComplete = true, anyUv = false, anySkin = false;

        for (const tinygltf::Primitive& prim : gm.primitives) {
            // A mode of -1 means it was not given, and is taken as triangles.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                prim.mode != TINYGLTF_MODE_TRIANGLE_FAN && prim.mode != -1) {
                Log::Warning("gltf: " + p.name + ": mesh " + mesh->Name + ": points and lines are not drawn");
                continue;
            }
            auto attr = [&](const char* key) {
                auto it = prim.attributes.find(key);
                return it == prim.attributes.end() ? -1 : it->second;
            };
            // A primitive without positions has nothing to draw, so it adds neither a submesh nor
            // a material.
            if (attr("POSITION") < 0) continue;
            std::vector<Vector3> positions = ReadVec3(attr("POSITION"), "POSITION");
            const std::size_t n = positions.size();
            // The number of vertices already joined, taken before this primitive's are added. Its
            // indices are shifted by it.
            const std::uint32_t base = std::uint32_t(mesh->Positions.size());
            // Every morph target holds a delta per vertex: the budget counts them all.
            if ((std::uint64_t(base) + n) * (targets + 1) * 3 > MaxFloats)
                Fail("mesh " + mesh->Name + " is too large");

            std::vector<Vector3> normals;
            if (attr("NORMAL") >= 0) normals = ReadVec3(attr("NORMAL"), "NORMAL");
            // Also true if the count differs from the positions. The zeros only keep the arrays
            // aligned until the normals are recomputed at the end.
            if (normals.size() != n) {
                normalsComplete = false;
                normals.assign(n, Vector3{});
            }
            std::vector<Vector2> uvs(n);
            if (attr("TEXCOORD_0") >= 0) {
                std::vector<float> f = Read(attr("TEXCOORD_0"), 2, "TEXCOORD_0");
                // Stops at the shorter of the two; vertices without a coordinate keep the default.
                for (std::size_t i = 0; i < n && 2 * i + 1 < f.size(); ++i)
                    uvs[i] = {f[2 * i], f[2 * i + 1]};
                anyUv = true;
            }
            std::vector<BoneWeight> weights(n);
            if (attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0) {
                std::vector<float> j = Read(attr("JOINTS_0"), 4, "JOINTS_0");
                std::vector<float> w = Read(attr("WEIGHTS_0"), 4, "WEIGHTS_0");
                for (std::size_t i = 0; i < n && 4 * i + 3 < j.size() && 4 * i + 3 < w.size(); ++i) {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Joint numbers are read as floats and clamped to what 16 bits can hold
                        // before the cast.
                        weights[i].Bones[std::size_t(k)] =
                            std::uint16_t(std::clamp(j[4 * i + std::size_t(k)], 0.0f, 65535.0f));
                        weights[i].Weights[std::size_t(k)] = std::max(w[4 * i + std::size_t(k)], 0.0f);
                        sum += weights[i].Weights[std::size_t(k)];
                    }
                    // Scales the four weights to a sum of 1, so 2, 1, 1, 0 becomes 0.5, 0.25,
                    // 0.25, 0. A vertex whose weights are all zero is left so, to avoid dividing
                    // by zero.
                    if (sum > 0)
                        for (float& v : weights[i].Weights)
                            v /= sum;
                }
                anySkin = true;
            }

            std::vector<std::uint32_t> indices;
            if (prim.indices >= 0) {
                int width = 0;
                std::vector<float> f = Read(prim.indices, width);
                if (width != 1) Fail("mesh " + mesh->Name + ": indices are not scalars");
                indices.reserve(f.size());
                for (float v : f) {
                    // Checked against this primitive's own vertices, before the shift, so it
                    // cannot reach into those of another.
                    if (v < 0 || v >= float(n))
                        Fail("mesh " + mesh->Name + ": an index points past its vertices");
                    indices.push_back(std::uint32_t(v));
                }
            } else {
                // Without indices the vertices are used in the order they are stored.
                indices.resize(n);
                for (std::size_t i = 0; i < n; ++i)
                    indices[i] = std::uint32_t(i);
            }
            if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP || prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                std::vector<std::uint32_t> list;
                // Each further index adds one triangle, so fewer than three give none. A fan 0, 1,
                // 2, 3 becomes (0, 1, 2), (0, 2, 3). In a strip every second triangle has its
                // first two corners swapped to keep the same winding: (0, 1, 2), (2, 1, 3).
                for (std::size_t i = 2; i < indices.size(); ++i) {
                    if (prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                        list.insert(list.end(), {indices[0], indices[i - 1], indices[i]});
                    } else if (i % 2 == 0) {
                        list.insert(list.end(), {indices[i - 2], indices[i - 1], indices[i]});
                    } else {
                        list.insert(list.end(), {indices[i - 1], indices[i - 2], indices[i]});
                    }
                }
                indices = std::move(list);
            }
            // Drops an incomplete last triangle: 7 indices become 6.
            indices.resize(indices.size() / 3 * 3);

            // Holds the start and length of this primitive's run, so it must be made before the
            // indices are appended.
            SubMesh sub{std::uint32_t(mesh->Indices.size()), std::uint32_t(indices.size())};
            // All primitives share one vertex array: after 100 earlier vertices, index 3 becomes
            // 103.
            for (std::uint32_t i : indices)
                mesh->Indices.push_back(base + i);
            mesh->SubMeshes.push_back(sub);
            mesh->Positions.insert(mesh->Positions.end(), positions.begin(), positions.end());
            mesh->Normals.insert(mesh->Normals.end(), normals.begin(), normals.end());
            mesh->Uvs.insert(mesh->Uvs.end(), uvs.begin(), uvs.end());
            mesh->BoneWeights.insert(mesh->BoneWeights.end(), weights.begin(), weights.end());
            if (prim.material >= 0) {
                built.materials.push_back(At(materials, prim.material, "material"));
            } else {
                // A default material fills the place, because leaving it out would shift the
                // materials of later submeshes.
                built.materials.push_back(std::make_shared<Material>());
            }

            // Goes through all targets even if this primitive has fewer, so each shape's delta
            // arrays are again as long as Positions when the loop ends.
            for (std::size_t t = 0; t < targets; ++t) {
                BlendShape& shape = mesh->BlendShapes[t];
                shape.DeltaPositions.resize(base, Vector3{});
                shape.DeltaNormals.resize(base, Vector3{});
                std::vector<Vector3> dp(n), dn(n);
                if (t < prim.targets.size()) {
                    const auto& target = prim.targets[t];
                    if (auto it = target.find("POSITION"); it != target.end()) {
                        dp = ReadVec3(it->second, "morph POSITION");
                        if (shape.Name.empty()) shape.Name = At(m.accessors, it->second, "accessor").name;
                    }
                    if (auto it = target.find("NORMAL"); it != target.end())
                        dn = ReadVec3(it->second, "morph NORMAL");
                    // An accessor of another length is cut or padded with zeros to this
                    // primitive's vertex count.
                    dp.resize(n), dn.resize(n);
                }
                shape.DeltaPositions.insert(shape.DeltaPositions.end(), dp.begin(), dp.end());
                shape.DeltaNormals.insert(shape.DeltaNormals.end(), dn.begin(), dn.end());
            }
        }
        for (std::size_t t = 0; t < targets; ++t) {
            // A name from the mesh's extras wins, then one from the first primitive's, then the
            // accessor name set above, and last the target's number, so no shape stays nameless.
            std::string name = NameFromExtras(gm.extras, t);
            if (name.empty() && !gm.primitives.empty()) name = NameFromExtras(gm.primitives[0].extras, t);
            if (!name.empty()) mesh->BlendShapes[t].Name = name;
            if (mesh->BlendShapes[t].Name.empty()) mesh->BlendShapes[t].Name = std::to_string(t);
        }
        // Coordinates are kept if even one primitive had them, with defaults for the others; the
        // same holds for bone weights.
        if (!anyUv) mesh->Uvs.clear();
        if (!anySkin) mesh->BoneWeights.clear();
        // One primitive without normals has them recomputed for the whole mesh, as there is one
        // array for all.
        if (!normalsComplete) mesh->RecalculateNormals();
        mesh->RecalculateBounds();
        for (double w : gm.weights)
            built.defaultWeights.push_back(float(w));
        built.mesh = std::move(mesh);
        return built;
    }

    // Gives each built node with a mesh its renderer. This waits until all nodes exist, since a
    // skin may name joints anywhere in the tree.
    void AttachRenderers() {
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const tinygltf::Node& gn = m.nodes[i];
            Node* node = nodes[i];
            if (node == nullptr || gn.mesh < 0) continue;
            const BuiltMesh& built = At(meshes, gn.mesh, "mesh");
            // A mesh of only points, lines or primitives without positions ends up empty and gets
            // no renderer.
            if (!built.mesh || built.mesh->Positions.empty()) continue;
            bool skinned = gn.skin >= 0;
            // Only a mesh with neither skin nor morph targets can use the plain renderer; morphing
            // alone already needs SkinnedMesh.
            if (!skinned && built.mesh->BlendShapes.empty()) {
                auto* r = node->AddComponent<MeshRenderer>();
                r->SharedMesh = built.mesh;
                r->Materials = built.materials;
                continue;
            }
            auto* smr = node->AddComponent<SkinnedMesh>();
            smr->Materials = built.materials;
            if (skinned) {
                const tinygltf::Skin& skin = At(m.skins, gn.skin, "skin");
                // Bind poses belong to the skin but are stored in the mesh, and several nodes may
                // use one mesh with different skins. Each skinned node therefore gets a copy.
                auto mesh = std::make_shared<Mesh>(*built.mesh);
                // Joints without a matrix in the file keep the identity.
                mesh->BindPoses.assign(skin.joints.size(), Matrix4x4::Identity());
                if (skin.inverseBindMatrices >= 0) {
                    std::vector<float> f = Read(skin.inverseBindMatrices, 16, "inverse bind");
                    for (std::size_t j = 0; j < skin.joints.size() && 16 * j + 15 < f.size(); ++j) {
                        Matrix4x4 mat;
                        for (int c = 0; c < 4; ++c)
                            for (int r = 0; r < 4; ++r)
                                mat.m[std::size_t(c)][std::size_t(r)] = f[16 * j + std::size_t(c * 4 + r)];
                        // Mirrored like the nodes and vertices; a bind pose left in the other
                        // handedness would tear the skin from its bones.
                        mesh->BindPoses[j] = FlipZ(mat, flip);
                    }
                }
                for (int joint : skin.joints) {
                    if (joint < 0 || std::size_t(joint) >= nodes.size())
                        Fail("skin joint " + std::to_string(joint) + " does not exist");
                    // A joint outside the built scene is added as null rather than left out, so
                    // that the joint numbers in the vertex weights and the bind poses still match
                    // by position.
                    smr->Bones.push_back(nodes[std::size_t(joint)]);
                }
                // A skinned node can refer to a mesh that has no weights; it gets a default entry
                // per vertex so the arrays match in length.
                if (mesh->BoneWeights.size() != mesh->Positions.size())
                    mesh->BoneWeights.assign(mesh->Positions.size(), {});
                smr->SetMesh(std::move(mesh));
            } else {
                // Without a skin nothing in the mesh is particular to the node, so it is shared.
                smr->SetMesh(built.mesh);
            }
            const std::vector<double>& nodeWeights = gn.weights;
            for (int s = 0; s < smr->BlendShapeCount(); ++s) {
                // The node's own weight comes first, then the mesh's default, then 0. The file
                // counts from 0 to 1 and the component in percent, so 0.25 is set as 25.
                float w = std::size_t(s) < nodeWeights.size() ? float(nodeWeights[std::size_t(s)])
                          : std::size_t(s) < built.defaultWeights.size()
                              ? built.defaultWeights[std::size_t(s)]
                              : 0.0f;
                smr->SetBlendShapeWeight(s, w * 100);
            }
        }
    }

    // -- Animations -------------------------------------------------------------------------------------

    void BuildAnimation(int index) {
        // Makes a clip of one curve per usable channel and adds it to the player on the root.
        // Curves hold direct pointers to the nodes they move.
        const tinygltf::Animation& ga = m.animations[std::size_t(index)];
        auto clip = std::make_shared<AnimationClip>();
        clip->Name = ga.name.empty() ? "Animation" + std::to_string(index) : ga.name;
        for (const tinygltf::AnimationChannel& ch : ga.channels) {
            if (ch.target_node < 0 || std::size_t(ch.target_node) >= nodes.size())
                Fail("animation " + clip->Name + " targets a missing node");
            Node* target = nodes[std::size_t(ch.target_node)];
            // The node exists in the file but was not built because it lies outside the scene, so
            // the channel is skipped rather than treated as an error.
            if (target == nullptr) continue;
            const tinygltf::AnimationSampler& s = At(ga.samplers, ch.sampler, "animation sampler");
            AnimationCurve curve;
            curve.Target = target;
            if (ch.target_path == "translation") {
                curve.Property = AnimatedProperty::Translation;
            } else if (ch.target_path == "rotation") {
                curve.Property = AnimatedProperty::Rotation;
            } else if (ch.target_path == "scale") {
                curve.Property = AnimatedProperty::Scale;
            } else if (ch.target_path == "weights") {
                curve.Property = AnimatedProperty::Weights;
            } else {
                // Channels with a path not known here are left out and the rest of the clip still
                // works.
                continue;
            }
            // Anything other than the two names tested counts as linear.
            curve.Interpolation = s.interpolation == "STEP"          ? CurveInterpolation::Step
                                  : s.interpolation == "CUBICSPLINE" ? CurveInterpolation::CubicSpline
                                                                     : CurveInterpolation::Linear;
            curve.Times = Read(s.input, 1, "animation input");
            // Equal neighbouring times are allowed; only a step back fails.
            for (std::size_t i = 1; i < curve.Times.size(); ++i)
                if (curve.Times[i] < curve.Times[i - 1])
                    Fail("animation " + clip->Name + ": key times go backwards");
            int width = 0;
            curve.Values = Read(s.output, width);
            // A cubic spline stores three values per key: the incoming tangent, the value and the
            // outgoing tangent.
            std::size_t keys =
                curve.Times.size() * (curve.Interpolation == CurveInterpolation::CubicSpline ? 3 : 1);
            // Skipping an empty curve keeps the division below from dividing by zero and back()
            // from reading an empty list.
            if (keys == 0) continue;
            if (curve.Property == AnimatedProperty::Weights) {
                // Weights come as one flat list, so the number of targets follows from the
                // lengths: 24 values for 4 cubic keys are 24 / 12 = 2 targets.
                curve.Width = int(curve.Values.size() / keys);
            } else {
                curve.Width = curve.Property == AnimatedProperty::Rotation ? 4 : 3;
                if (width != curve.Width)
                    Fail("animation " + clip->Name + ": wrong value type for " + ch.target_path);
            }
            // A width of 0 arises when there are fewer weights than keys. Surplus values are
            // accepted.
            if (curve.Width <= 0 || curve.Values.size() < keys * std::size_t(curve.Width))
                Fail("animation " + clip->Name + ": fewer values than keys");
            // These values were read without ReadVec3, so the mirroring is done here, on the same
            // components as for the nodes. It covers spline tangents too, which must turn with
            // their values. Scale and weights do not depend on handedness.
            if (flip && curve.Property == AnimatedProperty::Translation) {
                for (std::size_t i = 2; i < curve.Values.size(); i += 3)
                    curve.Values[i] = -curve.Values[i];
            } else if (flip && curve.Property == AnimatedProperty::Rotation) {
                for (std::size_t i = 0; i + 3 < curve.Values.size(); i += 4)
                    curve.Values[i] = -curve.Values[i], curve.Values[i + 1] = -curve.Values[i + 1];
            }
            // The clip lasts until the latest key of any of its curves.
            clip->Length = std::max(clip->Length, curve.Times.back());
            clip->Curves.push_back(std::move(curve));
        }
        // All animations of the model share one player, which the first of them creates.
        auto* player = root->GetComponent<AnimationPlayer>();
        if (!player) player = root->AddComponent<AnimationPlayer>();
        std::string name = clip->Name;
        // Adding a clip under a name in use would replace the earlier one, so repeats are
        // numbered: "Walk", "Walk 1", "Walk 2". Only the player's key changes, not the clip's own
        // name.
        for (int k = 1; player->HasClip(name); ++k)
            name = clip->Name + " " + std::to_string(k);
        player->AddClip(std::move(clip), name);
    }

    // -- VRM humanoid -----------------------------------------------------------------------------------

    void BuildHumanoid() {
        // Read from the raw JSON, in which both forms of the VRM extension are looked for; a model
        // without extensions gets no rig.
        const Json* ext = p.json.contains("extensions") && p.json["extensions"].is_object()
                              ? &p.json["extensions"]
                              : nullptr;
        if (!ext) return;
        std::vector<std::pair<std::string, long long>> bones;
        // Makes the first letter a capital, so "leftUpperArm" is passed to the rig as
        // "LeftUpperArm".
        auto capital = [](std::string s) {
            if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
            return s;
        };
        // This form keeps the bones as a list of objects, each with a bone name and a node index.
        if (auto vrm = ext->find("VRM"); vrm != ext->end() && vrm->is_object()) {
            const Json& list = (*vrm).value("humanoid", Json::object()).value("humanBones", Json::array());
            if (list.is_array())
                for (const Json& b : list)
                    if (b.is_object() && b.contains("bone") && b["bone"].is_string() && b.contains("node") &&
                        b["node"].is_number_integer())
                        bones.emplace_back(capital(b["bone"].get<std::string>()), b["node"].get<long long>());
        }
        // This form is an object keyed by bone name. Its bones come after those of the other form,
        // so for a name in both they are set last.
        if (auto vrm1 = ext->find("VRMC_vrm"); vrm1 != ext->end() && vrm1->is_object()) {
            const Json& map = (*vrm1).value("humanoid", Json::object()).value("humanBones", Json::object());
            if (map.is_object())
                for (const auto& [bone, v] : map.items())
                    if (v.is_object() && v.contains("node") && v["node"].is_number_integer())
                        bones.emplace_back(capital(bone), v["node"].get<long long>());
        }
        // Keeps ordinary models free of an empty rig.
        if (bones.empty()) return;
        auto* rig = root->AddComponent<HumanoidRig>();
        // Unlike a bad skin joint, a bone with a bad index or an unbuilt node is just passed over;
        // the model can still be shown without it.
        for (const auto& [bone, index] : bones)
            if (index >= 0 && std::size_t(index) < nodes.size() && nodes[std::size_t(index)])
                rig->SetBone(bone, nodes[std::size_t(index)]);
    }

    // Both are references, so the Parsed object has to outlive the builder.
    const Parsed& p;
    const tinygltf::Model& m;
    Scene& scene;
    GltfImportOptions options;
    bool flip;
    Node* root = nullptr;
    std::vector<Node*> nodes;
    std::vector<MaterialPtr> materials;
    std::vector<BuiltMesh> meshes;
    // Decompressed views by view index, kept until the builder goes.
    std::map<int, std::vector<std::uint8_t>> decoded;
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    bool done = false;
};

}  // namespace

Node* GltfImporter::Import(std::span<const std::uint8_t> bytes, Scene& scene,
                           const GltfImportOptions& options) {
    // Nothing has been added to the scene when this throws, so a file that does not parse leaves
    // no trace there.
    std::shared_ptr<Parsed> parsed = Parse(bytes, options.Name);
    Builder builder(*parsed, scene, options);
    // If a step throws, the builder's destructor destroys the root on the way out.
    while (builder.Step()) {
    }
    return builder.Root();
}

Task<Node*> GltfImporter::ImportAsync(std::vector<std::uint8_t> bytes, Scene& scene,
                                      GltfImportOptions options) {
    // Copied because the job needs the name on its own thread while options stays here for the
    // builder.
    std::string name = options.Name;
    // NOTE: the job is a named local, not a temporary inside the co_await (a g++ 12 trap).
    auto job = [data = std::move(bytes), name]() { return Parse(data, name); };
    Task<std::shared_ptr<Parsed>> parsing = RunOnWorker(std::move(job));
    std::shared_ptr<Parsed> parsed = co_await parsing;
    // The scene may have gone while the worker was parsing, so this must come before the builder
    // first touches it.
    options.SceneGone.ThrowIfCancellationRequested();

    // Lives in the coroutine across the pauses below, after parsed and so destroyed before it.
    Builder builder(*parsed, scene, options);
    using Clock = std::chrono::steady_clock;
    // Parsing time does not count toward the first slice.
    auto sliceStart = Clock::now();
    while (builder.Step()) {
        double spent = std::chrono::duration<double>(Clock::now() - sliceStart).count();
        // The time is checked only between steps, so one long step can overrun the budget. A
        // budget of 0 or less means no pauses at all.
        if (options.FrameBudget > 0 && spent > options.FrameBudget) {
            co_await NextFrame();
            if (options.SceneGone.IsCancellationRequested()) {
                // Must come before the throw: otherwise the destructor would use a root that
                // vanished with its scene.
                builder.Abandon();
                throw OperationCanceled();
            }
            // Each frame gets a full budget; the wait itself is not counted.
            sliceStart = Clock::now();
        }
    }
    co_return builder.Root();
}

}  // namespace engine
