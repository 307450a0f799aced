/*
 * Keeps a scene as plain lists of descriptions and turns them into GLB bytes in one pass. WriteGlb
 * emits each list in order, so the index that AddNode, AddMesh, AddMaterial or AddSkin returned is
 * also the index in the file, and references between descriptions pass through untouched. Packer
 * gathers vertex, index, image, bind-pose and key data into one buffer and hands back the view or
 * accessor number to store. Mirroring happens on copies during writing, so the stored lists stay
 * in engine space and WriteGlb can be called again. TurnAround does change the stored lists, so it
 * has to run before WriteGlb to show in the output.
 */
#include "tools/make-characters/GltfDocument.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace characters {

namespace {

using Json = nlohmann::json;

// Copies a JSON tree into tinygltf's own value type by recursion, so that Extensions can hold
// free-form JSON until WriteGlb needs it. Null and the other kinds without a case become an empty
// Value.
tinygltf::Value ToValue(const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            tinygltf::Value::Object o;
            for (const auto& [k, v] : j.items())
                o[k] = ToValue(v);
            return tinygltf::Value(std::move(o));
        }
        case Json::value_t::array: {
            tinygltf::Value::Array a;
            for (const Json& v : j)
                a.push_back(ToValue(v));
            return tinygltf::Value(std::move(a));
        }
        case Json::value_t::string:
            return tinygltf::Value(j.get<std::string>());
        case Json::value_t::boolean:
            return tinygltf::Value(j.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            // tinygltf keeps integers as int, so whole numbers in Extensions have to fit that
            // range.
            return tinygltf::Value(int(j.get<long long>()));
        case Json::value_t::number_float:
            return tinygltf::Value(j.get<double>());
        default:
            return tinygltf::Value();
    }
}

double LinearFromSrgb(float c) {
    double v = std::clamp(double(c), 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Mirrors a point or a direction. The mirror is linear, so the same function also serves morph
// deltas.
Vector3 Flip(Vector3 v) {
    return {v.x, v.y, -v.z};
}

// Computes S * M * S, where S is the mirror along z. An element changes sign when exactly one of
// its indices is 2: m[2][0] is negated, while m[2][2] is negated twice and so stays as it is.
engine::Matrix4x4 Flip(engine::Matrix4x4 m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if ((r == 2) != (c == 2))
                m.m[std::size_t(c)][std::size_t(r)] = -m.m[std::size_t(c)][std::size_t(r)];
    return m;
}

// Appends typed data to the one buffer as a new view (4-byte aligned) and returns the view.
class Packer {
  public:
    // Creates the buffer that View addresses as buffers[0], so a model takes one Packer, made
    // before anything else adds a buffer.
    explicit Packer(tinygltf::Model& m) : model(m) { model.buffers.emplace_back(); }
    // A target of 0 is for data that is neither vertex attributes nor indices: images, inverse
    // bind matrices and animation keys.
    int View(const void* data, std::size_t bytes, int target) {
        auto& buf = model.buffers[0].data;
        // The padding has to come before byteOffset is read. With 10 bytes in the buffer, two
        // zeros are added and the view starts at 12, which keeps floats and 32-bit indices on the
        // alignment glTF demands.
        while (buf.size() % 4)
            buf.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buf.size();
        view.byteLength = bytes;
        view.target = target;
        const auto* raw = static_cast<const std::uint8_t*>(data);
        buf.insert(buf.end(), raw, raw + bytes);
        model.bufferViews.push_back(view);
        return int(model.bufferViews.size()) - 1;
    }
    // Describes count tightly packed elements and gives them a view of their own, so the offset
    // within the view is 0. 100 float VEC3s take 100 * 3 * 4 = 1200 bytes. The data pointer must
    // cover that many bytes, as nothing here can check it.
    int Accessor(const void* data, std::size_t count, int componentType, int type, int target, bool minMax,
                 bool normalized = false) {
        int components = tinygltf::GetNumComponentsInType(std::uint32_t(type));
        int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(componentType));
        tinygltf::Accessor a;
        a.bufferView = View(data, count * std::size_t(components * size), target);
        a.byteOffset = 0;
        a.componentType = componentType;
        a.count = count;
        a.type = type;
        a.normalized = normalized;
        // glTF requires bounds for POSITION data and for animation key times, so those callers
        // pass minMax. Other component types get no bounds even when asked.
        if (minMax && componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
            const float* f = static_cast<const float*>(data);
            a.minValues.assign(std::size_t(components), 1e30);
            a.maxValues.assign(std::size_t(components), -1e30);
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < components; ++c) {
                    double v = f[i * std::size_t(components) + std::size_t(c)];
                    a.minValues[std::size_t(c)] = std::min(a.minValues[std::size_t(c)], v);
                    a.maxValues[std::size_t(c)] = std::max(a.maxValues[std::size_t(c)], v);
                }
        }
        model.accessors.push_back(a);
        return int(model.accessors.size()) - 1;
    }
    // Copies the vectors into a flat float array first, so the mirror leaves the caller's data
    // alone and the file does not depend on how Vector3 is laid out. Bounds are taken after the
    // mirror and so match the stored values.
    int Vec3(const std::vector<Vector3>& v, bool flip, bool minMax) {
        std::vector<float> f;
        f.reserve(v.size() * 3);
        for (Vector3 p : v) {
            if (flip) p = Flip(p);
            f.insert(f.end(), {p.x, p.y, p.z});
        }
        return Accessor(f.data(), v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                        TINYGLTF_TARGET_ARRAY_BUFFER, minMax);
    }

  private:
    tinygltf::Model& model;
};

}  // namespace

int GltfDocument::AddNode(NodeDesc node) {
    nodes.push_back(std::move(node));
    return int(nodes.size()) - 1;
}
int GltfDocument::AddMesh(MeshDesc mesh) {
    meshes.push_back(std::move(mesh));
    return int(meshes.size()) - 1;
}
int GltfDocument::AddMaterial(MaterialDesc material) {
    materials.push_back(std::move(material));
    return int(materials.size()) - 1;
}
int GltfDocument::AddSkin(SkinDesc skin) {
    skins.push_back(std::move(skin));
    return int(skins.size()) - 1;
}

// Linear search: with duplicate names the earliest added node wins, and -1 means there is none.
int GltfDocument::FindNode(const std::string& name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].Name == name) return int(i);
    return -1;
}

// Starts at the node's own origin and climbs to the root, applying scale, then rotation, then
// translation at each level. A node at (0, 1, 0) under an unrotated root with scale 2 and
// translation (0, 0.5, 0) ends at y = 1 * 2 + 0.5 = 2.5. A negative index gives the origin, and
// the parent chain must not loop.
Vector3 GltfDocument::WorldPosition(int index) const {
    Vector3 p{};
    for (int n = index; n >= 0; n = nodes[std::size_t(n)].Parent) {
        const NodeDesc& d = nodes[std::size_t(n)];
        p = d.Translation + d.Rotation * Vector3::Scale(p, d.Scale);
    }
    return p;
}

void GltfDocument::TurnAround() {
    const Quaternion turn = Quaternion::Euler(0, 180, 0);
    // Half a turn about y only negates x and z, so doing it directly avoids the rounding of a
    // quaternion product. It holds for positions, normals and deltas alike.
    auto point = [](Vector3 v) { return Vector3{-v.x, v.y, -v.z}; };
    for (NodeDesc& n : nodes) {
        n.Translation = point(n.Translation);
        // Every local frame is turned, so a rotation is conjugated instead of just multiplied: its
        // axis turns and its angle stays, making (x, y, z, w) into (-x, y, -z, w). Scale needs no
        // change because the half turn maps each axis onto its own line.
        n.Rotation = turn * n.Rotation * Quaternion::Inverse(turn);
    }
    for (MeshDesc& m : meshes)
        for (Primitive& p : m.Primitives) {
            for (Vector3& v : p.Positions)
                v = point(v);
            for (Vector3& v : p.Normals)
                v = point(v);
            for (MorphTarget& t : p.Targets) {
                for (Vector3& v : t.DeltaPositions)
                    v = point(v);
                for (Vector3& v : t.DeltaNormals)
                    v = point(v);
            }
        }
}

std::vector<std::uint8_t> GltfDocument::WriteGlb() const {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = Generator;
    model.asset.copyright = Copyright;
    Packer pack(model);

    for (const MaterialDesc& m : materials) {
        tinygltf::Material gm;
        gm.name = m.Name;
        // glTF factors are linear, so the three colour channels are decoded; alpha is not a colour
        // and is only clamped.
        gm.pbrMetallicRoughness.baseColorFactor = {
            LinearFromSrgb(m.BaseColor.r), LinearFromSrgb(m.BaseColor.g), LinearFromSrgb(m.BaseColor.b),
            std::clamp(double(m.BaseColor.a), 0.0, 1.0)};
        gm.pbrMetallicRoughness.metallicFactor = 0;
        gm.pbrMetallicRoughness.roughnessFactor = 0.85;
        gm.doubleSided = m.DoubleSided;
        gm.alphaMode = m.Blend ? "BLEND" : "OPAQUE";
        if (m.Unlit) {
            gm.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        }
        // Each textured material gets its own image, sampler and texture, with no sharing. The PNG
        // bytes go into the buffer as they are, and each index is read right after its push.
        if (!m.Png.empty()) {
            tinygltf::Image image;
            image.mimeType = "image/png";
            image.bufferView = pack.View(m.Png.data(), m.Png.size(), 0);
            model.images.push_back(image);
            tinygltf::Sampler sampler;
            sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            model.samplers.push_back(sampler);
            tinygltf::Texture texture;
            texture.source = int(model.images.size()) - 1;
            texture.sampler = int(model.samplers.size()) - 1;
            model.textures.push_back(texture);
            gm.pbrMetallicRoughness.baseColorTexture.index = int(model.textures.size()) - 1;
        }
        model.materials.push_back(gm);
    }
    // glTF wants every extension in use listed at the top level, so one unlit material is enough
    // to add the name near the end.
    bool unlitUsed = false;
    for (const MaterialDesc& m : materials)
        unlitUsed = unlitUsed || m.Unlit;

    for (const MeshDesc& mesh : meshes) {
        tinygltf::Mesh gm;
        gm.name = mesh.Name;
        std::vector<std::string> targetNames;
        for (const Primitive& p : mesh.Primitives) {
            tinygltf::Primitive gp;
            gp.mode = TINYGLTF_MODE_TRIANGLES;
            gp.material = p.Material;
            gp.attributes["POSITION"] = pack.Vec3(p.Positions, true, true);
            // glTF normals must have unit length. One that has no length after normalising becomes
            // (0, 0, -1), the engine's facing direction, which the mirror then writes as +z.
            std::vector<Vector3> normals;
            for (Vector3 n : p.Normals)
                normals.push_back(n.Normalized().SqrMagnitude() > 0 ? n.Normalized() : Vector3{0, 0, -1});
            gp.attributes["NORMAL"] = pack.Vec3(normals, true, false);
            if (!p.Uvs.empty()) {
                // Texture coordinates have no handedness and are not mirrored. They are copied as
                // raw bytes, so Vector2 has to be exactly two floats.
                gp.attributes["TEXCOORD_0"] =
                    pack.Accessor(p.Uvs.data(), p.Uvs.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                  TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
            }
            // Joints decides for both attributes, so Weights must be filled alongside it, with one
            // entry per vertex in each.
            if (!p.Joints.empty()) {
                gp.attributes["JOINTS_0"] =
                    pack.Accessor(p.Joints.data(), p.Joints.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                  TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
                gp.attributes["WEIGHTS_0"] =
                    pack.Accessor(p.Weights.data(), p.Weights.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                  TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
            }
            // Indices keep their order. The mirror itself reverses the winding, so a triangle that
            // is clockwise in engine space comes out counter-clockwise, which is glTF's front
            // side.
            gp.indices =
                pack.Accessor(p.Indices.data(), p.Indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                              TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, false);
            // Names are stored once per mesh, and those of the last primitive remain. This is why
            // all primitives of a mesh must carry the same targets in the same order.
            targetNames.clear();
            for (const MorphTarget& t : p.Targets) {
                std::map<std::string, int> target;
                target["POSITION"] = pack.Vec3(t.DeltaPositions, true, true);
                // Normal deltas are differences, not directions, so they are not normalised;
                // leaving them empty omits the attribute.
                if (!t.DeltaNormals.empty()) target["NORMAL"] = pack.Vec3(t.DeltaNormals, true, false);
                gp.targets.push_back(target);
                targetNames.push_back(t.Name);
            }
            gm.primitives.push_back(gp);
        }
        // Core glTF has no field for target names, so they go into extras.targetNames, the
        // customary place. The weights, one per target, start at 0 so that the mesh rests in its
        // neutral shape.
        if (!targetNames.empty()) {
            tinygltf::Value::Array names;
            for (const std::string& n : targetNames)
                names.emplace_back(n);
            tinygltf::Value::Object extras;
            extras["targetNames"] = tinygltf::Value(names);
            gm.extras = tinygltf::Value(extras);
            gm.weights.assign(targetNames.size(), 0.0);
        }
        model.meshes.push_back(gm);
    }

    for (const SkinDesc& s : skins) {
        tinygltf::Skin gs;
        gs.joints = s.Joints;
        std::vector<float> f;
        for (const engine::Matrix4x4& m : s.InverseBind) {
            engine::Matrix4x4 g = Flip(m);
            // Written column by column, the order glTF uses for matrices, giving 16 floats per
            // joint. InverseBind must follow the order of Joints, since glTF pairs the two lists
            // by position.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    f.push_back(g.m[std::size_t(c)][std::size_t(r)]);
        }
        gs.inverseBindMatrices = pack.Accessor(f.data(), s.InverseBind.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                               TINYGLTF_TYPE_MAT4, 0, false);
        model.skins.push_back(gs);
    }

    tinygltf::Scene scene;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeDesc& n = nodes[i];
        tinygltf::Node gn;
        gn.name = n.Name;
        gn.mesh = n.Mesh;
        gn.skin = n.Skin;
        // Zero translation, identity rotation and unit scale are glTF's defaults and are left out.
        // Scale is written unmirrored, because stretching along z is the same in both directions.
        Vector3 t = Flip(n.Translation);
        if (t.SqrMagnitude() > 0) gn.translation = {t.x, t.y, t.z};
        Quaternion q = n.Rotation.Normalized();
        if (!(q == Quaternion::Identity())) gn.rotation = {-q.x, -q.y, q.z, q.w};
        if (!(n.Scale == Vector3::One())) gn.scale = {n.Scale.x, n.Scale.y, n.Scale.z};
        model.nodes.push_back(gn);
        if (n.Parent < 0) {
            scene.nodes.push_back(int(i));
        } else {
            // The parent must already be in model.nodes, so a parent has to be added to the
            // document before its children.
            model.nodes[std::size_t(n.Parent)].children.push_back(int(i));
        }
    }
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    for (const ClipDesc& clip : clips) {
        tinygltf::Animation ga;
        ga.name = clip.Name;
        for (const ChannelDesc& ch : clip.Channels) {
            int width = ch.Path == "rotation" ? 4 : 3;
            std::vector<float> values = ch.Values;
            // Only whole keys are converted, and the division for the accessor count below drops a
            // leftover in the same way: 10 translation floats make 3 keys and the tenth is not
            // referenced.
            for (std::size_t k = 0; k + std::size_t(width) <= values.size(); k += std::size_t(width)) {
                if (width == 3 && ch.Path == "translation") values[k + 2] = -values[k + 2];
                if (width == 4) {
                    Quaternion q =
                        Quaternion{values[k], values[k + 1], values[k + 2], values[k + 3]}.Normalized();
                    // A mirror along z reverses turns about x and y but not about z. A quarter
                    // turn about y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707). q is a
                    // copy, so overwriting the values in place is fine.
                    values[k] = -q.x, values[k + 1] = -q.y, values[k + 2] = q.z, values[k + 3] = q.w;
                }
            }
            tinygltf::AnimationSampler s;
            s.input = pack.Accessor(ch.Times.data(), ch.Times.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                    TINYGLTF_TYPE_SCALAR, 0, true);
            s.output = pack.Accessor(values.data(), values.size() / std::size_t(width),
                                     TINYGLTF_COMPONENT_TYPE_FLOAT,
                                     width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, 0, false);
            s.interpolation = "LINEAR";
            ga.samplers.push_back(s);
            tinygltf::AnimationChannel c;
            c.sampler = int(ga.samplers.size()) - 1;
            c.target_node = ch.Node;
            c.target_path = ch.Path;
            ga.channels.push_back(c);
        }
        model.animations.push_back(ga);
    }

    for (const auto& [key, value] : Extensions.items())
        model.extensions[key] = ToValue(value);
    model.extensionsUsed = ExtensionsUsed;
    // Added to the model's copy of the list, so ExtensionsUsed does not grow with repeated calls.
    if (unlitUsed) model.extensionsUsed.push_back("KHR_materials_unlit");

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The two flags turn pretty printing off and choose the binary GLB container.
    if (!writer.WriteGltfSceneToStream(&model, out, false, true))
        throw std::runtime_error("make-characters: tinygltf could not write the model");
    std::string s = out.str();
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace characters
