// A small description of a glTF scene written in the engine's own space (left-handed, y up, faces
// towards -z), and its GLB writer: positions, rotations and matrices are mirrored along z on the way out,
// so the file is ordinary right-handed glTF facing +z. Written through tinygltf; the output is
// byte-for-byte deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace characters {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

struct MorphTarget {
    std::string Name;
    std::vector<Vector3> DeltaPositions;
    std::vector<Vector3> DeltaNormals;
};

struct Primitive {
    std::vector<Vector3> Positions;
    std::vector<Vector3> Normals;
    std::vector<Vector2> Uvs;  // empty: none
    std::vector<std::uint32_t> Indices;
    int Material = 0;
    std::vector<MorphTarget> Targets;  // every primitive of a mesh has the same names in the same order
    std::vector<std::array<std::uint16_t, 4>> Joints;  // with Weights, for skinned meshes
    std::vector<std::array<float, 4>> Weights;
};

struct MeshDesc {
    std::string Name;
    std::vector<Primitive> Primitives;
};

struct MaterialDesc {
    std::string Name;
    Color BaseColor = Color::White();  // as seen on screen (sRGB); stored linear in the file
    bool DoubleSided = false;
    bool Unlit = false;
    bool Blend = false;
    std::vector<std::uint8_t> Png;  // a base-colour texture, empty for none
};

struct NodeDesc {
    std::string Name;
    int Parent = -1;
    Vector3 Translation;
    Quaternion Rotation;
    Vector3 Scale{1, 1, 1};
    int Mesh = -1;
    int Skin = -1;
};

struct SkinDesc {
    std::vector<int> Joints;
    std::vector<engine::Matrix4x4> InverseBind;  // engine space
};

struct ChannelDesc {
    int Node = 0;
    std::string Path;  // "translation", "rotation", "scale"
    std::vector<float> Times;
    std::vector<float> Values;  // engine space: 3 or 4 floats per key
};

struct ClipDesc {
    std::string Name;
    std::vector<ChannelDesc> Channels;
};

class GltfDocument {
  public:
    int AddNode(NodeDesc node);
    int AddMesh(MeshDesc mesh);
    int AddMaterial(MaterialDesc material);
    int AddSkin(SkinDesc skin);
    void AddClip(ClipDesc clip) { clips.push_back(std::move(clip)); }
    NodeDesc& Node(int index) { return nodes[std::size_t(index)]; }
    const std::vector<NodeDesc>& Nodes() const { return nodes; }
    int FindNode(const std::string& name) const;
    // A node's world position in engine space (translations composed with rotations and scales).
    Vector3 WorldPosition(int node) const;

    // Top-level extensions (VRM) and the names that go to extensionsUsed.
    nlohmann::json Extensions = nlohmann::json::object();
    std::vector<std::string> ExtensionsUsed;
    std::string Generator = "Velunora make-characters";
    std::string Copyright;

    // Turns the whole model half a circle about the vertical axis (VRM 0.x files face -z in glTF space).
    void TurnAround();

    // The GLB bytes. Throws std::runtime_error when tinygltf cannot write them.
    std::vector<std::uint8_t> WriteGlb() const;

  private:
    std::vector<NodeDesc> nodes;
    std::vector<MeshDesc> meshes;
    std::vector<MaterialDesc> materials;
    std::vector<SkinDesc> skins;
    std::vector<ClipDesc> clips;
};

}  // namespace characters
