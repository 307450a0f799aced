// The cartoon face shared by the characters that have blend shapes: a head with nose, ears and eyelids,
// big eyes, lashes, brows, a mouth with lips, teeth and tongue, and blush, all built from one set of
// expression parameters. The same parameters at other values give the same vertices moved, which is
// how each named blend shape is made (see FaceMeshes).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tools/make-characters/GltfDocument.h"
#include "tools/make-characters/Shapes.h"

namespace characters {

// 0..1 each; index 0 is the character's left (+x), 1 its right.
struct FaceParams {
    float Jaw = 0, Funnel = 0, Pucker = 0, Shift = 0, BrowInnerUp = 0, CheekPuff = 0;
    std::array<float, 2> Smile{}, Frown{}, Stretch{}, Blink{}, Squint{}, Wide{}, LookUp{}, LookDown{},
        LookIn{}, LookOut{}, BrowOuterUp{}, BrowDown{}, CheekSquint{};
};

// Proportions (metres, head space: the head's centre at the origin, the face towards -z) and the
// document's material for each surface.
struct FaceStyle {
    Vector3 HeadRadii{0.095f, 0.112f, 0.098f};
    float ChinTaper = 0.22f;
    float EyeSpacing = 0.036f, EyeHeight = 0.006f;
    Vector3 EyeRadii{0.0175f, 0.0195f, 0.009f};
    float IrisRadius = 0.0105f;
    float MouthY = -0.056f, MouthWidth = 0.019f;
    float BrowY = 0.040f;
    bool Ears = true;
    bool Blush = true;
    int Skin = 0, Lip = 0, MouthInside = 0, Tongue = 0, Teeth = 0, Sclera = 0, Iris = 0, Pupil = 0,
        Highlight = 0, Brow = 0, Lash = 0, BlushMaterial = 0;
};

struct FacePiece {
    std::string Mesh;  // which mesh it belongs to
    int Material = 0;
    Part Geometry;
};

std::vector<FacePiece> BuildFace(const FaceParams& p, const FaceStyle& style);
// The z of the neutral head's front surface at (x, y) in head space.
float FrontZ(const FaceStyle& style, float x, float y);

// A named expression: what it does to the parameters.
struct FaceChannel {
    std::string Name;
    std::function<void(FaceParams&)> Apply;
};
// The ARKit-named channels the ARKit avatar's presets and speech use.
std::vector<FaceChannel> ArkitChannels();

// One MeshDesc per face mesh (Head_Mesh, Eyes, Lashes, Brows, Mouth, Teeth, Cheeks): the neutral face,
// one primitive per material, and for every channel that moves a mesh a morph target of that name
// (prefixed by namePrefix).
std::vector<MeshDesc> FaceMeshes(const FaceStyle& style, const std::vector<FaceChannel>& channels,
                                 const std::string& namePrefix = "");

}  // namespace characters
