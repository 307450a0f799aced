/*
 * Builds four characters and four small test models in code and returns each as binary glTF bytes.
 * Shape functions make Parts in world or head coordinates, Builder turns them into primitives,
 * meshes and nodes of one GltfDocument, and WriteGlb serialises that document as the last step.
 * Faces move in three ways: morph channels run through FaceMeshes, rigid pieces hang on bones
 * (Arman), and a screen has hand-made morph targets (Robo). Faces are modelled looking toward -z,
 * with left parts at +x. A parent node must be added before its children, because a child's offset
 * is computed from the parent's world position.
 */
#include "tools/make-characters/Characters.h"

#include <cmath>
#include <map>
#include <numbers>

#include "tools/make-characters/Face.h"
#include "tools/make-characters/GltfDocument.h"
#include "tools/make-characters/Shapes.h"

namespace characters {

namespace {

using Json = nlohmann::json;
constexpr float Pi = std::numbers::pi_v<float>;

// Builds a document in world coordinates: nodes are placed by world position (no rotations), meshes
// are given in world space and moved into their node's space.
class Builder {
  public:
    // Materials are shared by name. The first request creates the material and later ones get the
    // same index back, whatever colour or flags they pass, so two different looks need two names.
    // MakeMika relies on this when its left and right limbs both ask for F00_Sleeve.
    int Material(const std::string& name, Color c, bool unlit = false, bool doubleSided = false,
                 bool blend = false) {
        if (auto it = materials.find(name); it != materials.end()) return it->second;
        MaterialDesc m;
        m.Name = name;
        m.BaseColor = c;
        m.Unlit = unlit;
        m.DoubleSided = doubleSided;
        m.Blend = blend;
        return materials[name] = doc.AddMaterial(m);
    }
    // Stores the offset from the parent, worked out from world positions: Vela's Spine at y 1.12
    // under Hips at 0.98 gets a translation of 0.14. A parent's scale is not divided out, which is
    // why meshes below the scaled Face nodes are added with Local or with Mesh's local flag
    // instead of by world position.
    int Node(const std::string& name, int parent, Vector3 world) {
        NodeDesc n;
        n.Name = name;
        n.Parent = parent;
        n.Translation = parent >= 0 ? world - doc.WorldPosition(parent) : world;
        return doc.AddNode(n);
    }
    // A mesh node under parent from world-space pieces (one primitive per piece); with local, the pieces
    // are already in the parent's space.
    int Mesh(const std::string& name, int parent, const std::vector<std::pair<Part, int>>& pieces,
             bool local = false) {
        // A root mesh or a local one has nothing to subtract, so its vertices are stored as given.
        // Otherwise the node sits at its parent's origin and the vertices are shifted by that
        // world position, which puts them back where they were modelled.
        Vector3 origin = parent >= 0 && !local ? doc.WorldPosition(parent) : Vector3{};
        MeshDesc mesh{name, {}};
        for (const auto& [part, material] : pieces) {
            Part p = part;
            // Parts that already carry one normal per vertex keep them; a missing or partial set
            // is rebuilt. The shift by origin below is a pure translation, so it leaves normals
            // valid.
            if (p.Normals.size() != p.Positions.size()) p.ComputeNormals();
            Primitive prim;
            for (Vector3 v : p.Positions)
                prim.Positions.push_back(v - origin);
            prim.Normals = p.Normals;
            prim.Indices = p.Indices;
            prim.Material = material;
            mesh.Primitives.push_back(std::move(prim));
        }
        NodeDesc n;
        n.Name = name;
        n.Parent = parent;
        n.Mesh = doc.AddMesh(std::move(mesh));
        return doc.AddNode(n);
    }
    // Meshes already in the parent's space (the face meshes, in head space).
    void Local(int parent, std::vector<MeshDesc> meshes) {
        // The name is copied to the node before the mesh is moved into the document; the other way
        // round it would be read from a moved-from object. No translation is set, since the
        // vertices are already relative to the parent.
        for (MeshDesc& m : meshes) {
            NodeDesc n;
            n.Name = m.Name;
            n.Parent = parent;
            n.Mesh = doc.AddMesh(std::move(m));
            doc.AddNode(n);
        }
    }

    // Public because the builders also set node scales, skins, clips and extensions directly,
    // which Builder has no methods for.
    GltfDocument doc;

  private:
    // Material name to its index in doc, so the map is meaningful for this one document.
    std::map<std::string, int> materials;
};

// Piecewise-smooth interpolation through keys (v, value) for v in 0..1.
Vector3 Through(const std::vector<std::pair<float, Vector3>>& keys, float v) {
    // Needs at least one key, with the keys in ascending order of v. Values of v outside the keys
    // are clamped to the first or last value.
    if (v <= keys.front().first) return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (v <= keys[i].first) {
            // Here v is above the previous key and not above this one, so the divisor is positive
            // even if two keys share the same v.
            float t = (v - keys[i - 1].first) / (keys[i].first - keys[i - 1].first);
            // Smoothstep easing: t 0.25 becomes 0.0625 * 2.5 = 0.156. It is applied to the whole
            // vector, so the points still lie on the straight line between two keys; what changes
            // is their spacing, which gets denser near the keys.
            t = t * t * (3 - 2 * t);
            return Vector3::Lerp(keys[i - 1].second, keys[i].second, t);
        }
    }
    return keys.back().second;
}

// Keys: (y, radius x, radius z) from top to bottom → a lathe profile.
Part Torso(Vector3 centre, const std::vector<Vector3>& rings, int nu = 48, int nv = 40,
           bool capBottom = true) {
    // Each ring packs a height into x and the two radii into y and z. Rings run from top to
    // bottom, and the first and last heights must differ, because their difference is the divisor
    // below.
    std::vector<std::pair<float, Vector3>> keys;
    float top = rings.front().x, bottom = rings.back().x;
    // The height becomes v, 0 at the top ring and 1 at the bottom. For Vela's neck the ring at
    // 1.47 between 1.53 and 1.40 gets 0.06 / 0.13 = 0.46. The height is also made relative to
    // centre, which is handed to Lathe separately.
    for (const Vector3& r : rings)
        keys.push_back({(top - r.x) / (top - bottom), Vector3{r.y, r.x - centre.y, r.z}});
    return Lathe(
        centre, nu, nv, [&](float v) { return Through(keys, v); }, false, capBottom);
}

// Fills in the material slots of a FaceStyle; sizes and spacings keep their defaults until the
// caller changes them. Skin, lips, iris and brows take the caller's colours, while the remaining
// colours are fixed here. The prefix becomes part of each material name and therefore of the key
// under which Builder shares it.
FaceStyle StyleWith(Builder& b, const std::string& prefix, Color skin, Color lip, Color iris, Color brow) {
    FaceStyle s;
    s.Skin = b.Material(prefix + "Skin", skin);
    // Thin pieces are seen from both sides as they bend with the expressions.
    s.Lip = b.Material(prefix + "Lips", lip, false, true);
    s.MouthInside = b.Material(prefix + "MouthInside", {0.36f, 0.09f, 0.12f}, false, true);
    s.Tongue = b.Material(prefix + "Tongue", {0.86f, 0.46f, 0.50f}, false, true);
    s.Teeth = b.Material(prefix + "Teeth", {0.98f, 0.97f, 0.94f}, false, true);
    s.Sclera = b.Material(prefix + "EyeWhite", {0.99f, 0.99f, 0.99f});
    s.Iris = b.Material(prefix + "Iris", iris);
    s.Pupil = b.Material(prefix + "Pupil", {0.07f, 0.05f, 0.08f});
    // Unlit, so the glint stays white whatever the lighting is.
    s.Highlight = b.Material(prefix + "EyeHighlight", {1, 1, 1}, true);
    s.Brow = b.Material(prefix + "Brows", brow, false, true);
    s.Lash = b.Material(prefix + "Lashes", {0.12f, 0.08f, 0.09f}, false, true);
    // The fourth colour component, 0.42, is an alpha value and has an effect because the last
    // argument turns blending on; without it the blush would be an opaque patch on the cheek.
    s.BlushMaterial = b.Material(prefix + "Blush", {0.98f, 0.52f, 0.56f, 0.42f}, false, true, true);
    return s;
}

// Hair cap with a scalloped fringe over a head of radii r centred at c.
Part HairCap(Vector3 c, Vector3 r, float backTheta, float frontTheta, int scallops, float scallopDepth) {
    // Sweeps a surface from the crown (v = 0, where the whole row meets in one point) down to an
    // edge angle that depends on the direction. phi is 0 at the back, +z, and Pi at the face, -z,
    // so the hem can sit low behind the head and high over the forehead.
    return Grid(
        64, 20,
        [&](float u, float v) {
            float phi = u * 2 * Pi;
            float front = (1 - std::cos(phi)) / 2;  // 1 at the face
            // Smoothstep again, so the change from back hem to front hem levels off at both ends
            // instead of forming a crease.
            front = front * front * (3 - 2 * front);
            float edge = backTheta + (frontTheta - backTheta) * front;
            // Over a full turn the sine's argument covers scallops * Pi, which gives exactly that
            // many humps and zero at both ends, so the seam closes. The squared front factor fades
            // the humps out toward the back. For Vela at the middle of the face the sine term is
            // 1, so the edge is 0.34 Pi + 0.035 Pi = 0.375 Pi, or 67.5 degrees from the crown.
            edge += scallopDepth * std::fabs(std::sin(float(scallops) * phi / 2)) * front * front;
            float theta = v * edge;
            Vector3 d{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
            return c + Vector3::Scale(d, r);
        },
        c);
}

// A hair shell round the back and sides from theta0 down to a length that is longest at the back.
Part HairShell(Vector3 c, Vector3 r, float openFront, float theta0, float backLength, float sideLength,
               float flare) {
    // Unlike HairCap, this sheet does not close round the head: it leaves a gap of twice openFront
    // around the face. Vela's 0.95 leaves 1.9 radians open, about 109 degrees. theta0, backLength
    // and sideLength are angles from the crown, not distances.
    return Grid(
        64, 18,
        [&](float u, float v) {
            float phi = (u * 2 - 1) * (Pi - openFront);  // 0 at the back
            // 1 at the back and falling toward the front edges. It would reach 0 at phi = Pi,
            // which the gap cuts off, so the edges hang a little lower than sideLength: with
            // openFront 0.95 back is still about 0.21 there, giving 0.70 Pi + 0.21 * 0.13 Pi =
            // 0.73 Pi.
            float back = (1 + std::cos(phi)) / 2;
            float length = sideLength + (backLength - sideLength) * back;
            float theta = theta0 + (length - theta0) * v;
            // The flare begins 60 percent of the way down and reaches its full 1 + flare at the
            // hem. It widens x and z but not the height, so the hair spreads outward without
            // getting longer.
            float k = 1 + flare * Smoothstep(theta0 + 0.6f * (length - theta0), length, theta);
            Vector3 d{std::sin(theta) * std::sin(phi) * k, std::cos(theta),
                      std::sin(theta) * std::cos(phi) * k};
            return c + Vector3::Scale(d, r);
        },
        c);
}

// Morph shapes under the Fcl_ names, grouped by mouth (MTH), eyes (EYE), brows (BRW) and whole
// face (ALL). Each function writes just the parameters its shape moves and leaves the others at
// whatever the passed FaceParams holds. Both entries of every pair are equal, so no shape here is
// lopsided.
std::vector<FaceChannel> VrmChannels() {
    std::vector<FaceChannel> c;
    auto add = [&](const char* name, std::function<void(FaceParams&)> f) {
        c.push_back({name, std::move(f)});
    };
    add("Fcl_MTH_A", [](FaceParams& p) { p.Jaw = 0.85f; });
    add("Fcl_MTH_I", [](FaceParams& p) {
        p.Stretch = {0.75f, 0.75f}, p.Jaw = 0.18f, p.Smile = {0.2f, 0.2f};
    });
    add("Fcl_MTH_U", [](FaceParams& p) { p.Pucker = 0.9f, p.Jaw = 0.15f; });
    add("Fcl_MTH_E", [](FaceParams& p) { p.Stretch = {0.45f, 0.45f}, p.Jaw = 0.4f; });
    add("Fcl_MTH_O", [](FaceParams& p) { p.Funnel = 0.85f, p.Jaw = 0.45f; });
    add("Fcl_MTH_Sorrow", [](FaceParams& p) { p.Frown = {0.8f, 0.8f}; });
    add("Fcl_MTH_Joy", [](FaceParams& p) { p.Smile = {0.9f, 0.9f}, p.Jaw = 0.2f; });
    add("Fcl_EYE_Close", [](FaceParams& p) { p.Blink = {1, 1}; });
    add("Fcl_EYE_Joy", [](FaceParams& p) { p.Squint = {1, 1}, p.CheekSquint = {0.6f, 0.6f}; });
    add("Fcl_EYE_Surprised", [](FaceParams& p) { p.Wide = {1, 1}; });
    add("Fcl_EYE_Sorrow", [](FaceParams& p) { p.Squint = {0.35f, 0.35f}; });
    add("Fcl_BRW_Joy", [](FaceParams& p) { p.BrowOuterUp = {0.6f, 0.6f}, p.BrowInnerUp = 0.2f; });
    add("Fcl_BRW_Fun", [](FaceParams& p) { p.BrowInnerUp = 0.35f, p.BrowOuterUp = {0.3f, 0.3f}; });
    add("Fcl_BRW_Sorrow", [](FaceParams& p) { p.BrowInnerUp = 1, p.BrowDown = {0.25f, 0.25f}; });
    add("Fcl_BRW_Surprised", [](FaceParams& p) { p.BrowInnerUp = 1, p.BrowOuterUp = {1, 1}; });
    add("Fcl_BRW_Angry", [](FaceParams& p) { p.BrowDown = {1, 1}; });
    // The ALL shapes set several face areas at once with strengths of their own; they are not sums
    // of the shapes above. Jaw is 0.18 here but 0.2 in Fcl_MTH_Joy, so changing one does not
    // change the other.
    add("Fcl_ALL_Joy", [](FaceParams& p) {
        p.Smile = {0.95f, 0.95f}, p.Squint = {0.6f, 0.6f}, p.CheekSquint = {0.7f, 0.7f}, p.Jaw = 0.18f;
    });
    add("Fcl_ALL_Fun", [](FaceParams& p) { p.Smile = {0.65f, 0.65f}, p.CheekSquint = {0.35f, 0.35f}; });
    add("Fcl_ALL_Sorrow", [](FaceParams& p) {
        p.Frown = {0.8f, 0.8f}, p.BrowInnerUp = 0.7f, p.Squint = {0.2f, 0.2f};
    });
    add("Fcl_ALL_Angry", [](FaceParams& p) {
        p.BrowDown = {1, 1}, p.Frown = {0.5f, 0.5f}, p.Squint = {0.3f, 0.3f};
    });
    add("Fcl_ALL_Surprised", [](FaceParams& p) {
        p.Wide = {1, 1}, p.Jaw = 0.4f, p.BrowInnerUp = 1, p.BrowOuterUp = {1, 1};
    });
    return c;
}

}  // namespace

// ---- Vela: the built-in tutor, head and shoulders -------------------------------------------------------

CharacterFile MakeVela() {
    Builder b;
    // A big cartoon head: the face is built at natural size and scaled up on its node.
    const float S = 1.42f;
    const Vector3 headCentre{0, 1.63f, 0};
    int armature = b.Node("Armature", -1, {0, 0, 0});
    int hips = b.Node("Hips", armature, {0, 0.98f, 0});
    int spine = b.Node("Spine", hips, {0, 1.12f, 0});
    int chest = b.Node("Chest", spine, {0, 1.27f, 0});
    int neck = b.Node("Neck", chest, {0, 1.42f, 0});
    int head = b.Node("Head", neck, {0, 1.55f, 0});
    int face = b.Node("Face", head, headCentre);
    // The scale applies to what hangs below Face, which is the face meshes and the hair. Siblings
    // such as the eye nodes do not inherit it and have to multiply their offsets by S themselves.
    b.doc.Node(face).Scale = {S, S, S};
    FaceStyle style = StyleWith(b, "", {0.99f, 0.83f, 0.73f}, {0.88f, 0.44f, 0.48f}, {0.22f, 0.50f, 0.70f},
                                {0.36f, 0.21f, 0.15f});
    style.EyeRadii = {0.0185f, 0.0205f, 0.009f};
    style.IrisRadius = 0.0115f;
    style.EyeSpacing = 0.037f;
    // FrontZ depends on the style, so this must come after the changes to its fields above. The
    // front is at -z, so adding 0.012 moves the eye joint back into the head. With S 1.42 the
    // joints end up at x = 0.037 * 1.42 = 0.053 on either side.
    float eyeZ = (FrontZ(style, style.EyeSpacing, 0) + 0.012f) * S;
    b.Node("LeftEye", head, headCentre + Vector3{style.EyeSpacing * S, style.EyeHeight * S, eyeZ});
    b.Node("RightEye", head, headCentre + Vector3{-style.EyeSpacing * S, style.EyeHeight * S, eyeZ});
    // The arm nodes carry no mesh; they exist as joints below Chest, while the visible body is the
    // sweater alone.
    int leftArm = b.Node("LeftArm", chest, {0.15f, 1.35f, 0.01f});
    b.Node("LeftForeArm", leftArm, {0.41f, 1.35f, 0.01f});
    int rightArm = b.Node("RightArm", chest, {-0.15f, 1.35f, 0.01f});
    b.Node("RightForeArm", rightArm, {-0.41f, 1.35f, 0.01f});

    b.Local(face, FaceMeshes(style, ArkitChannels()));

    int skin = style.Skin;
    int sweater = b.Material("Sweater", {0.26f, 0.63f, 0.66f});
    int collar = b.Material("Collar", {0.98f, 0.97f, 0.93f});
    int hair = b.Material("Hair", {0.40f, 0.22f, 0.15f}, false, true);
    int clip = b.Material("HairClip", {0.99f, 0.62f, 0.72f});
    int clipMiddle = b.Material("HairClipMiddle", {1.0f, 0.86f, 0.38f});

    // The neck reaches down to 1.40, below the sweater's top ring at 1.445, and is narrower than
    // the sweater there. Its open lower end, with capBottom false, is therefore hidden inside the
    // body.
    Part neckPart =
        Torso({0, 0, 0.008f}, {{1.53f, 0.040f, 0.038f}, {1.47f, 0.040f, 0.038f}, {1.40f, 0.046f, 0.044f}}, 32,
              12, false);
    b.Mesh("Neck_Mesh", neck, {{neckPart, skin}});
    Part body = Torso({0, 0, 0.012f}, {{1.445f, 0.052f, 0.047f},
                                       {1.425f, 0.078f, 0.062f},
                                       {1.40f, 0.118f, 0.075f},
                                       {1.38f, 0.150f, 0.085f},
                                       {1.35f, 0.168f, 0.093f},
                                       {1.30f, 0.174f, 0.097f},
                                       {1.20f, 0.162f, 0.094f},
                                       {1.08f, 0.155f, 0.090f}});
    Part collarPart =
        Torso({0, 0, 0.010f}, {{1.455f, 0.049f, 0.046f}, {1.44f, 0.060f, 0.054f}, {1.418f, 0.090f, 0.068f}},
              40, 8, false);
    b.Mesh("Body", chest, {{body, sweater}, {collarPart, collar}});

    // Hair in the face's own (scaled) space.
    Part cap =
        HairCap({0, 0.010f, 0.004f}, {0.1025f, 0.1235f, 0.1075f}, 0.62f * Pi, 0.34f * Pi, 9, 0.035f * Pi);
    // Starts at 0.18 Pi, above the cap's hem even at the forehead, so the two hair pieces overlap
    // and no scalp shows between them. It is also wider than the cap, 0.112 against 0.1025 in x,
    // and so lies outside it.
    Part bob = HairShell({0, 0.004f, 0.010f}, {0.112f, 0.132f, 0.116f}, 0.95f, 0.18f * Pi, 0.83f * Pi,
                         0.70f * Pi, 0.10f);
    Part flower;
    Vector3 fc{0.070f, 0.078f, -0.058f};
    // Five petals 72 degrees apart on a circle of radius 0.011, appended to one Part so that they
    // form a single primitive with one material. The middle reaches 0.008 in front of fc and the
    // petals 0.006, so the middle stays visible.
    for (int k = 0; k < 5; ++k) {
        float a = float(k) / 5 * 2 * Pi;
        flower.Append(Ellipsoid(fc + Vector3{std::cos(a) * 0.011f, std::sin(a) * 0.011f, -0.002f},
                                {0.0075f, 0.0075f, 0.004f}, 12, 8));
    }
    Part flowerMiddle = Ellipsoid(fc + Vector3{0, 0, -0.0045f}, {0.0055f, 0.0055f, 0.0035f}, 12, 8);
    // The final true marks the pieces as already in face space. Without it Mesh would subtract the
    // face's world position, 1.63 in height, from coordinates that never contained it.
    b.Mesh("Hair", face, {{cap, hair}, {bob, hair}, {flower, clip}, {flowerMiddle, clipMiddle}}, true);

    b.doc.Copyright = "Velunora";
    CharacterFile f;
    f.Id = "vela";
    f.FileName = "vela.glb";
    f.Name = "Vela";
    f.Tagline = "Your friendly everyday tutor";
    f.Persona = "Warm, patient and a little humorous.";
    f.Category = "cartoon";
    f.Gender = "f";
    f.Voice = 1;
    f.Bytes = b.doc.WriteGlb();
    return f;
}

// ---- Mika: a VRM 0.x character with Fcl_ shapes ---------------------------------------------------------

namespace {

// Limbs as tubes from joint to joint, hands and shoes as ellipsoids.
Part Limb(Vector3 from, Vector3 to, float r0, float r1) {
    // Seven evenly spaced points from joint to joint, then a ball at each end with the radius
    // given for that end. The balls close the tube and fill the elbow or knee where two limbs
    // meet.
    std::vector<Vector3> path;
    for (int k = 0; k <= 6; ++k)
        path.push_back(Vector3::Lerp(from, to, float(k) / 6));
    Part p = Tube(path, r0, r1, 16);
    p.Append(Ellipsoid(from, {r0, r0, r0}, 12, 8));
    p.Append(Ellipsoid(to, {r1, r1, r1}, 12, 8));
    return p;
}

// Turns node names into node indices through FindNode, so it has to run after all listed bones
// have been added. The blend shape groups are left empty: the expressions exist as named morph
// targets on the face meshes, not as groups in the extension.
Json VrmExtension(const GltfDocument& doc, const std::vector<std::pair<std::string, std::string>>& bones) {
    Json humanBones = Json::array();
    for (const auto& [bone, node] : bones)
        humanBones.push_back({{"bone", bone}, {"node", doc.FindNode(node)}, {"useDefaultValues", true}});
    // In nlohmann::json a brace list whose elements are all pairs starting with a string becomes
    // an object. That is why a key with its value is written as a nested pair, and why empty lists
    // are spelled Json::array().
    return {
        {"exporterVersion", "Velunora make-characters"},
        {"specVersion", "0.0"},
        {"meta",
         {{"title", "Mika"},
          {"version", "1.0"},
          {"author", "Velunora"},
          {"allowedUserName", "Everyone"},
          {"violentUssageName", "Disallow"},
          {"sexualUssageName", "Disallow"},
          {"commercialUssageName", "Allow"},
          {"licenseName", "CC0"}}},
        {"humanoid",
         {{"humanBones", humanBones},
          {"armStretch", 0.05},
          {"legStretch", 0.05},
          {"hasTranslationDoF", false}}},
        {"firstPerson",
         {{"firstPersonBone", doc.FindNode("J_Bip_C_Head")},
          {"firstPersonBoneOffset", {{"x", 0}, {"y", 0.06}, {"z", 0}}}}},
        {"blendShapeMaster", {{"blendShapeGroups", Json::array()}}},
        {"secondaryAnimation", {{"boneGroups", Json::array()}, {"colliderGroups", Json::array()}}},
        {"materialProperties", Json::array()},
    };
}

}  // namespace

// Builds a full body on J_Bip_ bones, with the face as morph targets below a node scaled by 1.3.
// The order at the end matters: the VRM extension looks nodes up by name, so it follows the
// skeleton, then the model is turned around, then it is written.
CharacterFile MakeMika() {
    Builder b;
    const Vector3 headCentre{0, 1.44f, 0};
    int root = b.Node("Root", -1, {0, 0, 0});
    int hips = b.Node("J_Bip_C_Hips", root, {0, 0.86f, 0});
    int spine = b.Node("J_Bip_C_Spine", hips, {0, 0.96f, 0});
    int chest = b.Node("J_Bip_C_Chest", spine, {0, 1.08f, 0});
    int upperChest = b.Node("J_Bip_C_UpperChest", chest, {0, 1.18f, 0});
    int neck = b.Node("J_Bip_C_Neck", upperChest, {0, 1.26f, 0});
    int head = b.Node("J_Bip_C_Head", neck, {0, 1.34f, 0});
    const float S = 1.3f;
    int face = b.Node("Face", head, headCentre);
    b.doc.Node(face).Scale = {S, S, S};
    FaceStyle style = StyleWith(b, "F00_", {1.0f, 0.87f, 0.80f}, {0.93f, 0.50f, 0.56f}, {0.55f, 0.35f, 0.78f},
                                {0.55f, 0.30f, 0.42f});
    style.EyeRadii = {0.019f, 0.022f, 0.009f};
    style.IrisRadius = 0.0125f;
    style.Ears = false;
    float eyeZ = (FrontZ(style, style.EyeSpacing, 0) + 0.012f) * S;
    b.Node("J_Adj_L_FaceEye", head, headCentre + Vector3{style.EyeSpacing * S, style.EyeHeight * S, eyeZ});
    b.Node("J_Adj_R_FaceEye", head, headCentre + Vector3{-style.EyeSpacing * S, style.EyeHeight * S, eyeZ});
    struct Side {
        const char* s;
        float x;
    };
    // One pass builds both sides, with x mirroring every position. The materials requested inside
    // the loop are created in the first pass and found by name in the second.
    for (Side side : {Side{"L", 1}, Side{"R", -1}}) {
        std::string p = std::string("J_Bip_") + side.s + "_";
        float x = side.x;
        int shoulder = b.Node(p + "Shoulder", upperChest, {x * 0.04f, 1.22f, 0});
        int upper = b.Node(p + "UpperArm", shoulder, {x * 0.12f, 1.215f, 0});
        int lower = b.Node(p + "LowerArm", upper, {x * 0.34f, 1.215f, 0});
        int hand = b.Node(p + "Hand", lower, {x * 0.55f, 1.215f, 0});
        int upperLeg = b.Node(p + "UpperLeg", hips, {x * 0.075f, 0.82f, 0});
        int lowerLeg = b.Node(p + "LowerLeg", upperLeg, {x * 0.075f, 0.46f, 0});
        int foot = b.Node(p + "Foot", lowerLeg, {x * 0.075f, 0.08f, 0});
        int skin = style.Skin;
        int sleeve = b.Material("F00_Sleeve", {0.98f, 0.96f, 0.99f});
        int sock = b.Material("F00_Socks", {0.99f, 0.99f, 1.0f});
        int shoe = b.Material("F00_Shoes", {0.42f, 0.26f, 0.48f});
        b.Mesh(p + "UpperArm_Mesh", upper,
               {{Limb({x * 0.12f, 1.215f, 0}, {x * 0.34f, 1.215f, 0}, 0.036f, 0.030f), sleeve}});
        b.Mesh(p + "LowerArm_Mesh", lower,
               {{Limb({x * 0.34f, 1.215f, 0}, {x * 0.55f, 1.215f, 0}, 0.026f, 0.021f), skin}});
        b.Mesh(p + "Hand_Mesh", hand,
               {{Ellipsoid({x * 0.585f, 1.212f, 0}, {0.036f, 0.022f, 0.030f}, 16, 10), skin}});
        // The thigh's tube starts slightly below its joint at 0.82. Mesh subtracts the joint's
        // position, so in the node's space it runs from y -0.02 to -0.36. The upper end is covered
        // by the dress, whose hem is at 0.70.
        b.Mesh(p + "UpperLeg_Mesh", upperLeg,
               {{Limb({x * 0.075f, 0.80f, 0}, {x * 0.075f, 0.46f, 0}, 0.055f, 0.042f), skin}});
        b.Mesh(p + "LowerLeg_Mesh", lowerLeg,
               {{Limb({x * 0.075f, 0.46f, 0}, {x * 0.075f, 0.10f, 0}, 0.042f, 0.032f), sock}});
        // The shoe is centred 0.035 in front of the ankle so that the toes point toward -z. Its
        // lowest point is 0.045 - 0.040 = 0.005 above the ground.
        b.Mesh(p + "Foot_Mesh", foot,
               {{Ellipsoid({x * 0.075f, 0.045f, -0.035f}, {0.045f, 0.040f, 0.085f}, 16, 10), shoe}});
    }

    std::vector<MeshDesc> faceMeshes = FaceMeshes(style, VrmChannels(), "Face.M_F00_000_00_");
    b.Local(face, std::move(faceMeshes));

    int dress = b.Material("F00_Dress", {0.50f, 0.36f, 0.80f});
    int ribbon = b.Material("F00_Ribbon", {0.99f, 0.78f, 0.40f});
    int hair = b.Material("F00_Hair", {0.99f, 0.63f, 0.76f}, false, true);
    // A single lathe makes both bodice and skirt: it narrows to 0.100 at the waist (1.05) and
    // widens to 0.27 at the hem (0.70). The bottom is capped by default, which closes the skirt
    // underneath.
    Part body = Torso({0, 0, 0.0f}, {{1.27f, 0.036f, 0.034f},
                                     {1.24f, 0.06f, 0.05f},
                                     {1.215f, 0.105f, 0.07f},
                                     {1.17f, 0.118f, 0.078f},
                                     {1.05f, 0.100f, 0.07f},
                                     {0.95f, 0.112f, 0.08f},
                                     {0.86f, 0.19f, 0.14f},
                                     {0.70f, 0.27f, 0.20f}});
    // At this height the dress is about 0.074 deep, so a bow centred at 0.078 with a half-depth of
    // 0.01 is partly sunk in the fabric and does not float. The knot sits 0.004 further forward.
    Part bow = Ellipsoid({0.0f, 1.19f, -0.078f}, {0.03f, 0.016f, 0.01f}, 16, 10);
    bow.Append(Ellipsoid({0.0f, 1.19f, -0.082f}, {0.01f, 0.01f, 0.01f}, 12, 8));
    b.Mesh("Body", chest, {{body, dress}, {bow, ribbon}});
    Part neckPart = Torso({0, 0, 0.004f}, {{1.34f, 0.033f, 0.031f}, {1.22f, 0.036f, 0.034f}}, 24, 8, false);
    b.Mesh("Neck_Mesh", neck, {{neckPart, style.Skin}});

    const Vector3 c{};  // hair in the face's own (scaled) space
    Part cap = HairCap(c + Vector3{0, 0.010f, 0.004f}, {0.1025f, 0.1235f, 0.1075f}, 0.60f * Pi, 0.33f * Pi, 7,
                       0.045f * Pi);
    Part back = HairShell(c + Vector3{0, 0.004f, 0.012f}, {0.110f, 0.130f, 0.114f}, 1.05f, 0.2f * Pi,
                          0.90f * Pi, 0.62f * Pi, 0.05f);
    Part tails;
    for (float x : {1.0f, -1.0f}) {
        std::vector<Vector3> path;
        // Each tail falls from y 0.06 to -0.18 while x swings outward and partly back: the sine
        // peaks near t = 0.71 at 0.165 and ends at 0.155.
        for (int k = 0; k <= 10; ++k) {
            float t = float(k) / 10;
            path.push_back(
                c + Vector3{x * (0.115f + 0.05f * std::sin(t * 2.2f)), 0.06f - 0.24f * t, 0.03f + 0.02f * t});
        }
        tails.Append(Tube(path, 0.035f, 0.012f, 16));
        tails.Append(Ellipsoid(c + Vector3{x * 0.108f, 0.075f, 0.02f}, {0.022f, 0.018f, 0.018f}, 12, 8));
    }
    // Kept apart from the tails because each piece passed to Mesh gets one material, and the ties
    // use the ribbon's.
    Part ties;
    for (float x : {1.0f, -1.0f})
        ties.Append(Ellipsoid(c + Vector3{x * 0.113f, 0.062f, 0.022f}, {0.012f, 0.02f, 0.02f}, 12, 8));
    b.Mesh("Hair", face, {{cap, hair}, {back, hair}, {tails, hair}, {ties, ribbon}}, true);

    // Pairs each humanoid bone with the node that plays it. The right-hand names must match the
    // strings given to Node above, including those assembled in the side loop; the compiler cannot
    // notice when a node is renamed in one place alone.
    const std::vector<std::pair<std::string, std::string>> bones = {
        {"hips", "J_Bip_C_Hips"},
        {"spine", "J_Bip_C_Spine"},
        {"chest", "J_Bip_C_Chest"},
        {"upperChest", "J_Bip_C_UpperChest"},
        {"neck", "J_Bip_C_Neck"},
        {"head", "J_Bip_C_Head"},
        {"leftEye", "J_Adj_L_FaceEye"},
        {"rightEye", "J_Adj_R_FaceEye"},
        {"leftShoulder", "J_Bip_L_Shoulder"},
        {"leftUpperArm", "J_Bip_L_UpperArm"},
        {"leftLowerArm", "J_Bip_L_LowerArm"},
        {"leftHand", "J_Bip_L_Hand"},
        {"rightShoulder", "J_Bip_R_Shoulder"},
        {"rightUpperArm", "J_Bip_R_UpperArm"},
        {"rightLowerArm", "J_Bip_R_LowerArm"},
        {"rightHand", "J_Bip_R_Hand"},
        {"leftUpperLeg", "J_Bip_L_UpperLeg"},
        {"leftLowerLeg", "J_Bip_L_LowerLeg"},
        {"leftFoot", "J_Bip_L_Foot"},
        {"rightUpperLeg", "J_Bip_R_UpperLeg"},
        {"rightLowerLeg", "J_Bip_R_LowerLeg"},
        {"rightFoot", "J_Bip_R_Foot"},
    };
    b.doc.Extensions["VRM"] = VrmExtension(b.doc, bones);
    // glTF expects each extension used in a file to be listed here as well as stored under
    // Extensions, so the two lines belong together.
    b.doc.ExtensionsUsed.push_back("VRM");
    // Called after the last node and mesh and before WriteGlb, as in FixtureVrmMouthAOnly, so all
    // the coordinates above can use the same -z front as the other characters.
    b.doc.TurnAround();  // VRM 0.x models face -z in glTF space

    CharacterFile f;
    f.Id = "mika";
    f.FileName = "mika.vrm";
    f.Name = "Mika";
    f.Tagline = "Cheerful and full of energy";
    f.Persona = "Bubbly, encouraging and curious about everything.";
    f.Category = "cartoon";
    f.Gender = "f";
    f.Voice = 3;
    f.PriceCredits = 0;
    f.Bytes = b.doc.WriteGlb();
    return f;
}

// ---- Arman: a face driven by bones ---------------------------------------------------------------------

CharacterFile MakeArman() {
    // This face has no morph targets: lips, brows and nose are separate rigid meshes on their own
    // bones. No node is scaled, so head-space coordinates become world coordinates by adding hc.
    Builder b;
    const Vector3 hc{0, 1.60f, 0};  // head centre
    FaceStyle style = StyleWith(b, "A_", {0.86f, 0.65f, 0.52f}, {0.72f, 0.42f, 0.40f}, {0.36f, 0.22f, 0.13f},
                                {0.14f, 0.10f, 0.09f});
    style.HeadRadii = {0.088f, 0.114f, 0.097f};
    style.ChinTaper = 0.15f;
    style.EyeRadii = {0.0145f, 0.0125f, 0.008f};
    style.IrisRadius = 0.0080f;
    style.Blush = false;

    int armature = b.Node("Armature", -1, {0, 0, 0});
    int chest = b.Node("Chest", armature, {0, 1.30f, 0});
    int neck = b.Node("Neck", chest, {0, 1.45f, 0});
    int head = b.Node("Head", neck, hc);
    int jaw = b.Node("Jaw", head, hc + Vector3{0, -0.035f, -0.012f});
    // Gives the world position of a point on the front of the face, from x and y relative to the
    // head centre. A positive lift moves it out of the skin toward -z, a negative one sinks it. It
    // reads style by reference, so changes to the head's shape must be made before the first call.
    auto front = [&](float x, float y, float lift) { return hc + Vector3{x, y, FrontZ(style, x, y) - lift}; };
    // Hangs on Jaw, not on Head, so that turning the jaw carries the lower lip along while the
    // upper lip and the mouth corners stay with the head.
    int lowerLip = b.Node("LowerLip", jaw, front(0, -0.066f, 0.004f));
    int upperLip = b.Node("UpperLip", head, front(0, -0.052f, 0.004f));
    int cornerL = b.Node("LipCorner.L", head, front(0.023f, -0.059f, 0.002f));
    int cornerR = b.Node("LipCorner.R", head, front(-0.023f, -0.059f, 0.002f));
    int browL = b.Node("Brow.L", head, front(0.035f, 0.040f, 0.003f));
    int browR = b.Node("Brow.R", head, front(-0.035f, 0.040f, 0.003f));
    int cheekL = b.Node("Cheek.L", head, front(0.048f, -0.028f, 0.0f));
    int cheekR = b.Node("Cheek.R", head, front(-0.048f, -0.028f, 0.0f));
    int nose = b.Node("Nose", head, front(0, -0.015f, 0.004f));

    // The bust is one skinned mesh (head to Head, the rest to Chest): the bone-face avatar measures the
    // face on it.
    std::vector<FacePiece> faceParts = BuildFace({}, style);
    // The code relies on the order in which BuildFace returns its pieces: the head skin at index 0
    // and the eye pieces at 1 to 4, used further down. They come centred on the origin and are
    // moved to the head's position here.
    Part headSkin = faceParts[0].Geometry;
    headSkin.Transform(hc);
    int shirt = b.Material("A_Shirt", {0.22f, 0.33f, 0.55f});
    int skin = style.Skin;
    Part neckPart =
        Torso({0, 0, 0.006f}, {{1.55f, 0.044f, 0.042f}, {1.45f, 0.047f, 0.045f}, {1.40f, 0.052f, 0.05f}}, 32,
              10, false);
    Part torso = Torso({0, 0, 0.012f}, {{1.43f, 0.06f, 0.05f},
                                        {1.41f, 0.10f, 0.07f},
                                        {1.385f, 0.16f, 0.09f},
                                        {1.355f, 0.205f, 0.105f},
                                        {1.30f, 0.215f, 0.11f},
                                        {1.20f, 0.20f, 0.105f}});
    Part collar =
        Torso({0, 0, 0.009f}, {{1.46f, 0.050f, 0.048f}, {1.44f, 0.062f, 0.055f}, {1.42f, 0.09f, 0.068f}}, 40,
              6, false);
    MeshDesc bust{"Bust", {}};
    // Ties every vertex of a part to one joint with weight 1, so the parts move rigidly. joint is
    // a position in the skin's joint list, 0 for head and 1 for chest, not a node index. Positions
    // stay in world space because the skin's matrices take care of the offset.
    auto skinned = [&](Part p, int material, std::uint16_t joint) {
        p.ComputeNormals();
        Primitive prim;
        prim.Positions = p.Positions;
        prim.Normals = p.Normals;
        prim.Indices = p.Indices;
        prim.Material = material;
        prim.Joints.assign(p.Count(), {joint, 0, 0, 0});
        prim.Weights.assign(p.Count(), {1, 0, 0, 0});
        bust.Primitives.push_back(std::move(prim));
    };
    skinned(headSkin, skin, 0);
    skinned(neckPart, skin, 1);
    skinned(torso, shirt, 1);
    skinned(collar, b.Material("A_Collar", {0.93f, 0.93f, 0.95f}), 1);
    NodeDesc bustNode;
    bustNode.Name = "Bust";
    bustNode.Parent = -1;  // a skinned mesh's own node places nothing, so it sits at the root
    bustNode.Mesh = b.doc.AddMesh(std::move(bust));
    // The matrices are the inverse rest positions of the joints, in the same order as the joints.
    // A chest vertex at y 1.43 becomes 0.13 relative to the chest, and the joint at 1.30 brings it
    // back to 1.43. The 1.30 repeats the Chest node's height, so moving that node means changing
    // it here too.
    bustNode.Skin =
        b.doc.AddSkin({{head, chest},
                       {engine::Matrix4x4::TRS(-hc, Quaternion::Identity(), Vector3::One()),
                        engine::Matrix4x4::TRS({0, -1.30f, 0}, Quaternion::Identity(), Vector3::One())}});
    b.doc.AddNode(bustNode);

    // Rigid face parts on their bones.
    std::vector<std::pair<Part, int>> eyes;
    // Each eye piece keeps its own material and becomes a separate primitive. They hang on the
    // head as plain meshes and are not part of the skinned bust.
    for (std::size_t k = 1; k <= 4; ++k) {
        Part p = faceParts[k].Geometry;
        p.Transform(hc);
        eyes.push_back({p, faceParts[k].Material});
    }
    b.Mesh("Eyes", head, eyes);
    int lip = style.Lip;
    int dark = style.MouthInside;
    // Lays a tube along the curve of the face, 0.003 in front of the skin. centre is a world
    // position, but FrontZ needs head-relative values, hence the subtraction of hc. bend shifts
    // the middle and leaves the ends alone: the upper lip is at -0.053 at its ends and -0.0518 in
    // the middle, the lower lip at -0.064 and -0.0655.
    auto bar = [&](Vector3 centre, float halfWidth, float thickness, float bend) {
        std::vector<Vector3> path;
        for (int k = 0; k <= 8; ++k) {
            float s = float(k) / 8 * 2 - 1;
            float x = centre.x + s * halfWidth, y = centre.y + bend * (1 - s * s);
            path.push_back(hc + Vector3{x - hc.x, y - hc.y, FrontZ(style, x - hc.x, y - hc.y) - 0.003f});
        }
        return Tube(path, thickness, thickness * 0.55f, 10);
    };
    b.Mesh("UpperLip_Mesh", upperLip, {{bar(front(0, -0.053f, 0), 0.021f, 0.0042f, 0.0012f), lip}});
    b.Mesh("LowerLip_Mesh", lowerLip, {{bar(front(0, -0.064f, 0), 0.019f, 0.0052f, -0.0015f), lip}});
    // The dark inside of the mouth belongs to the head, so it stays in place and is uncovered when
    // the jaw takes the lower lip away. The lower teeth below are on the jaw and follow it.
    Part inside = Ellipsoid(front(0, -0.059f, -0.001f), {0.019f, 0.009f, 0.003f}, 20, 10);
    b.Mesh("Mouth_Inside", head, {{inside, dark}});
    Part lowerTeeth = Ellipsoid(front(0, -0.0625f, 0.0005f), {0.013f, 0.0022f, 0.0015f}, 16, 8);
    b.Mesh("LowerTeeth", jaw, {{lowerTeeth, style.Teeth}});
    for (auto [node, x] : {std::pair{cornerL, 0.023f}, std::pair{cornerR, -0.023f}})
        b.Mesh(node == cornerL ? "LipCorner.L_Mesh" : "LipCorner.R_Mesh", node,
               {{Ellipsoid(front(x, -0.059f, 0.0015f), {0.0042f, 0.0038f, 0.003f}, 12, 8), lip}});
    for (auto [node, x] : {std::pair{browL, 1.0f}, std::pair{browR, -1.0f}}) {
        std::vector<Vector3> path;
        for (int k = 0; k <= 8; ++k) {
            float t = float(k) / 8;
            // Runs from the inner end at x 0.013 to the outer end at 0.059. The height starts at
            // 0.040, arches to 0.045 halfway and ends at 0.038. The brow's bone, at x 0.035, lies
            // close to the middle, so a turn tilts the brow about its centre.
            float px = x * (0.013f + 0.046f * t), py = 0.040f + 0.006f * std::sin(Pi * t) - 0.002f * t;
            path.push_back(front(px, py, 0.002f));
        }
        b.Mesh(node == browL ? "Brow.L_Mesh" : "Brow.R_Mesh", node,
               {{Tube(path, 0.0048f, 0.0026f, 10), style.Brow}});
    }
    // The cheek bones carry no mesh of their own: on a realistic face a visible cheek piece reads as a
    // patch, and the smile already shows in the lips and brows.
    (void)cheekL, (void)cheekR;
    Part noseShape = Ellipsoid(front(0, -0.012f, 0.006f), {0.0105f, 0.020f, 0.011f}, 16, 12);
    noseShape.Append(Ellipsoid(front(0, -0.025f, 0.009f), {0.013f, 0.0085f, 0.009f}, 16, 10));
    b.Mesh("Nose_Mesh", nose, {{noseShape, skin}});
    int hair = b.Material("A_Hair", {0.13f, 0.10f, 0.10f}, false, true);
    Part cap = HairCap(hc + Vector3{0, 0.014f, 0.006f}, {0.094f, 0.118f, 0.104f}, 0.56f * Pi, 0.30f * Pi, 5,
                       0.015f * Pi);
    // The ears share the hair's node but are a piece of their own, so they can use the skin
    // material.
    Part ears;
    for (float x : {1.0f, -1.0f})
        ears.Append(Ellipsoid(hc + Vector3{x * 0.087f, -0.008f, 0.008f}, {0.011f, 0.021f, 0.014f}, 14, 10));
    b.Mesh("Hair", head, {{cap, hair}, {ears, skin}});

    CharacterFile f;
    f.Id = "arman";
    f.FileName = "arman.glb";
    f.Name = "Arman";
    f.Tagline = "Calm, clear and precise";
    f.Persona = "Thoughtful, calm and precise; loves good pronunciation.";
    f.Category = "realistic";
    f.Gender = "m";
    f.Voice = 4;
    f.PriceCredits = 300;
    f.Bytes = b.doc.WriteGlb();
    return f;
}

// ---- Robo: an animated robot ---------------------------------------------------------------------------

namespace {

// Makes a rotation channel with four floats per key, x, y, z, w, from Euler angles in degrees.
// times and eulers must have the same length; this is not checked. Neighbouring keys should be
// less than 180 degrees apart, because interpolation between quaternions takes the shorter way
// round.
ChannelDesc Rot(int node, std::vector<float> times, std::vector<Vector3> eulers) {
    ChannelDesc c{node, "rotation", std::move(times), {}};
    for (Vector3 e : eulers) {
        Quaternion q = Quaternion::Euler(e);
        c.Values.insert(c.Values.end(), {q.x, q.y, q.z, q.w});
    }
    return c;
}

// A translation channel replaces the node's own translation, so the rest position is added to
// every offset. Without it the body would drop to its parent's origin. With the rest height of
// 0.62, an offset of 0.22 is stored as 0.84.
ChannelDesc Move(int node, Vector3 rest, std::vector<float> times, std::vector<Vector3> offsets) {
    ChannelDesc c{node, "translation", std::move(times), {}};
    for (Vector3 o : offsets) {
        Vector3 p = rest + o;
        c.Values.insert(c.Values.end(), {p.x, p.y, p.z});
    }
    return c;
}

}  // namespace

// The robot moves by keyframe clips on a simple node tree, without a skin. Its face is a mesh with
// three morph targets, and the body parts are rigid meshes on their joints.
CharacterFile MakeRobo() {
    Builder b;
    int shell = b.Material("Shell", {0.93f, 0.94f, 0.97f});
    int accent = b.Material("Accent", {0.99f, 0.60f, 0.25f});
    int joint = b.Material("Joint", {0.35f, 0.38f, 0.45f});
    int screen = b.Material("Screen", {0.10f, 0.13f, 0.20f});
    int glow = b.Material("Glow", {0.35f, 0.95f, 0.98f}, true);

    int root = b.Node("RobotArmature", -1, {0, 0, 0});
    int body = b.Node("Body", root, {0, 0.62f, 0});
    int torso = b.Node("Torso", body, {0, 0.78f, 0});
    int head = b.Node("Head", torso, {0, 1.02f, 0});
    int shoulderL = b.Node("Shoulder.L", torso, {0.20f, 0.92f, 0});
    int lowerArmL = b.Node("LowerArm.L", shoulderL, {0.20f, 0.72f, 0});
    int shoulderR = b.Node("Shoulder.R", torso, {-0.20f, 0.92f, 0});
    int lowerArmR = b.Node("LowerArm.R", shoulderR, {-0.20f, 0.72f, 0});
    int legL = b.Node("Leg.L", body, {0.09f, 0.56f, 0});
    int legR = b.Node("Leg.R", body, {-0.09f, 0.56f, 0});

    Part torsoShape = RoundedBox({0, 0.79f, 0}, {0.34f, 0.30f, 0.22f}, 0.07f, 6);
    Part belly = RoundedBox({0, 0.64f, 0}, {0.26f, 0.10f, 0.18f}, 0.04f, 4);
    Part badge = Ellipsoid({0, 0.82f, -0.112f}, {0.045f, 0.045f, 0.01f}, 20, 10);
    b.Mesh("Torso_Mesh", torso, {{torsoShape, shell}, {belly, joint}, {badge, accent}});
    Part headShape = RoundedBox({0, 1.13f, 0}, {0.36f, 0.26f, 0.26f}, 0.08f, 6);
    // A plain cylinder from y 1.0 down to 0.94, which is exactly the gap between the bottom of the
    // head box and the top of the torso box.
    Part neckShape = Lathe({0, 0, 0}, 20, 4, [](float v) {
        return Vector3{0.045f, 1.0f - 0.06f * v, 0.045f};
    });
    Part antenna = Tube({{0, 1.26f, 0}, {0, 1.33f, 0}}, 0.008f, 0.008f, 8);
    Part antennaBall = Ellipsoid({0, 1.345f, 0}, {0.022f, 0.022f, 0.022f}, 14, 10);
    Part ears = Ellipsoid({0.185f, 1.13f, 0}, {0.02f, 0.045f, 0.045f}, 16, 10);
    ears.Append(Ellipsoid({-0.185f, 1.13f, 0}, {0.02f, 0.045f, 0.045f}, 16, 10));
    b.Mesh("Head_Shell", head,
           {{headShape, shell}, {neckShape, joint}, {antenna, joint}, {antennaBall, accent}, {ears, accent}});

    // The face: a screen with glowing eyes and mouth whose morphs show anger, surprise and sadness.
    const float fz = -0.131f;
    // The screen's edge is at z -0.131, just in front of the head box's front at -0.13, so the two
    // surfaces do not coincide.
    auto screenPart = GridFacing(24, 12,
                                 [&](float u, float v) {
                                     float x = (u * 2 - 1) * 0.135f, y = 1.13f + (v * 2 - 1) * 0.085f;
                                     // Bulges 0.012 forward at the centre and nothing along all
                                     // four edges, because either factor becomes 0 there.
                                     float bulge = 0.012f * (1 - (x / 0.135f) * (x / 0.135f)) *
                                                   (1 - ((y - 1.13f) / 0.085f) * ((y - 1.13f) / 0.085f));
                                     return Vector3{x, y, fz - bulge};
                                 },
                                 {0, 0, -1});
    // Parameters of one expression. eyeOpen scales the eye's height, with 1 as normal; a positive
    // eyeTilt raises the outer ends; a positive mouthCurve raises the mouth's corners; mouthOpen
    // lowers the lower lip; browLift raises the upper half of the eyes.
    struct Mood {
        float eyeTilt, eyeOpen, mouthCurve, mouthOpen, browLift;
    };
    // Builds both eyes and the mouth as one Part. The number and order of the vertices do not
    // depend on the mood, and the morph targets rely on this when they subtract the neutral face
    // vertex by vertex.
    auto face = [&](Mood m) {
        Part eyes;
        for (float side : {1.0f, -1.0f}) {
            float cx = side * 0.055f, cy = 1.145f;
            eyes.Append(GridFacing(
                20, 2,
                [&](float u, float v) {
                    float a = u * 2 * Pi;
                    float x = std::cos(a) * 0.024f * v, y = std::sin(a) * 0.028f * m.eyeOpen * v;
                    // side mirrors the slope so both eyes tilt symmetrically. For Angry the outer
                    // end at x 0.024 rises by 0.9 * 0.024 * 0.6 = 0.013 and the inner end drops as
                    // much. The max term restricts the lift to the upper half of the eye.
                    y += m.eyeTilt * side * x * 0.6f + m.browLift * std::max(0.0f, std::sin(a)) * v * 0.01f;
                    // The eyes lie in a flat plane 0.0135 in front of fz. The screen bulges by at
                    // most 0.012, so they stay at least 0.0015 clear of it.
                    return Vector3{cx + x, cy + y, fz - 0.0135f};
                },
                {0, 0, -1}));
        }
        std::vector<Vector3> lo, hi;
        for (int k = 0; k <= 12; ++k) {
            float s = float(k) / 12 * 2 - 1;
            // With curve 1 the corners are at 1.095 and the middle at 1.075, so the neutral face
            // already smiles. Sad, at -1.2, turns this over: corners at 1.073, middle at 1.097.
            float x = s * 0.045f, y = 1.085f + m.mouthCurve * (s * s - 0.5f) * 0.02f;
            // Distance of the lower edge below the centre line. It stays 0.004 at the corners and
            // grows in the middle, to 0.022 for Surprised, while the upper edge keeps its
            // distance.
            float t = 0.004f + m.mouthOpen * 0.018f * (1 - s * s);
            lo.push_back({x, y - t, fz - 0.0135f});
            hi.push_back({x, y + 0.004f, fz - 0.0135f});
        }
        eyes.Append(Band(lo, hi, false, {0, 0, -1}));
        return eyes;
    };
    const Mood neutral{0, 1, 1, 0, 0};
    Part glowNeutral = face(neutral);
    std::vector<std::pair<std::string, Mood>> moods = {{"Angry", {0.9f, 0.6f, -0.6f, 0.1f, 0}},
                                                       {"Surprised", {0, 1.35f, 0, 1.0f, 1}},
                                                       {"Sad", {-0.8f, 0.75f, -1.2f, 0, 0}}};
    MeshDesc faceMesh{"Face", {}};
    {
        Primitive scr;
        screenPart.ComputeNormals();
        scr.Positions = screenPart.Positions;
        scr.Normals = screenPart.Normals;
        scr.Indices = screenPart.Indices;
        scr.Material = screen;
        Primitive lights;
        // The neutral normals must be ready before the loop below, which stores each mood's
        // normals as differences from them.
        glowNeutral.ComputeNormals();
        lights.Positions = glowNeutral.Positions;
        lights.Normals = glowNeutral.Normals;
        lights.Indices = glowNeutral.Indices;
        lights.Material = glow;
        for (const auto& [name, mood] : moods) {
            Part moved = face(mood);
            moved.ComputeNormals();
            // glTF wants the same morph targets, in the same order, on every primitive of a mesh.
            // The screen does not move, so for each mood it gets a target of the same name filled
            // with zeros.
            MorphTarget t{name, {}, {}}, still{name, {}, {}};
            for (std::size_t v = 0; v < moved.Count(); ++v) {
                // Differences from the neutral face, so a weight of 0 shows neutral and a weight
                // of 1 shows the mood exactly.
                t.DeltaPositions.push_back(moved.Positions[v] - glowNeutral.Positions[v]);
                t.DeltaNormals.push_back(moved.Normals[v] - glowNeutral.Normals[v]);
            }
            still.DeltaPositions.assign(scr.Positions.size(), {});
            still.DeltaNormals.assign(scr.Positions.size(), {});
            lights.Targets.push_back(std::move(t));
            scr.Targets.push_back(std::move(still));
        }
        // Builder::Mesh does not take morph targets, so the move into the head's space is done by
        // hand: an eye centre at y 1.145 becomes 0.125. The targets are differences and need no
        // shift.
        Vector3 origin = b.doc.WorldPosition(head);
        for (Primitive* p : {&scr, &lights})
            for (Vector3& v : p->Positions)
                v -= origin;
        faceMesh.Primitives = {std::move(scr), std::move(lights)};
    }
    NodeDesc faceNode;
    faceNode.Name = "Head_4";
    faceNode.Parent = head;
    faceNode.Mesh = b.doc.AddMesh(std::move(faceMesh));
    b.doc.AddNode(faceNode);

    for (auto [shoulder, lower, x] :
         {std::tuple{shoulderL, lowerArmL, 1.0f}, std::tuple{shoulderR, lowerArmR, -1.0f}}) {
        Part upper = Ellipsoid({x * 0.205f, 0.92f, 0}, {0.05f, 0.05f, 0.05f}, 16, 12);
        upper.Append(Tube({{x * 0.205f, 0.92f, 0}, {x * 0.205f, 0.73f, 0}}, 0.032f, 0.03f, 14));
        b.Mesh(x > 0 ? "UpperArm.L" : "UpperArm.R", shoulder, {{upper, joint}});
        Part forearm = Tube({{x * 0.205f, 0.72f, 0}, {x * 0.205f, 0.56f, 0}}, 0.036f, 0.04f, 14);
        Part hand = Ellipsoid({x * 0.205f, 0.52f, 0}, {0.045f, 0.05f, 0.045f}, 16, 12);
        b.Mesh(x > 0 ? "LowerArm.L_Mesh" : "LowerArm.R_Mesh", lower, {{forearm, shell}, {hand, accent}});
    }
    for (auto [leg, x] : {std::pair{legL, 1.0f}, std::pair{legR, -1.0f}}) {
        Part thigh = Tube({{x * 0.09f, 0.58f, 0}, {x * 0.09f, 0.14f, 0}}, 0.04f, 0.036f, 14);
        Part foot = RoundedBox({x * 0.09f, 0.05f, -0.03f}, {0.11f, 0.10f, 0.19f}, 0.04f, 4);
        b.Mesh(x > 0 ? "Leg.L_Mesh" : "Leg.R_Mesh", leg, {{thigh, joint}, {foot, shell}});
    }

    // Clips.
    const Vector3 bodyRest = b.doc.Node(body).Translation;
    // Returns keys + 1 times, including both 0 and the full length, so that the last key can
    // repeat the first pose and close the loop. Idle's 2.4 seconds with 16 keys give steps of
    // 0.15.
    auto loopTimes = [](float length, int keys) {
        std::vector<float> t;
        for (int k = 0; k <= keys; ++k)
            t.push_back(length * float(k) / float(keys));
        return t;
    };
    // Samples a sine at keys + 1 points to match loopTimes. cycles is a whole number, so the last
    // sample equals the first even with a phase. For Walking, key 4 of 16 is a quarter turn, which
    // swings the left leg to its full 25 degrees at 0.25 seconds.
    auto wave = [](int keys, float amplitude, float phase, int cycles, Vector3 axis) {
        std::vector<Vector3> out;
        for (int k = 0; k <= keys; ++k) {
            float a = std::sin(2 * Pi * float(cycles) * float(k) / float(keys) + phase) * amplitude;
            out.push_back(axis * a);
        }
        return out;
    };
    // The absolute value makes every half wave a hop upward, so the body does not sink below its
    // rest height. With cycles 2 it hops twice per loop and peaks at keys 4 and 12.
    auto bob = [&](int keys, float amplitude, int cycles) {
        std::vector<Vector3> out;
        for (int k = 0; k <= keys; ++k)
            out.push_back(
                {0, std::fabs(std::sin(Pi * float(cycles) * float(k) / float(keys))) * amplitude, 0});
        return out;
    };
    // Divisible by twice each cycle count used below, so the peaks fall on keys and are not cut
    // off. Dance's four hops get four intervals each.
    const int K = 16;
    b.doc.AddClip({"Idle",
                   {Move(body, bodyRest, loopTimes(2.4f, K), wave(K, 0.008f, 0, 1, {0, 1, 0})),
                    Rot(head, loopTimes(2.4f, K), wave(K, 3, 0.5f, 1, {0, 0, 1})),
                    Rot(shoulderL, loopTimes(2.4f, K), wave(K, 3, 0, 1, {0, 0, 1})),
                    Rot(shoulderR, loopTimes(2.4f, K), wave(K, -3, 0, 1, {0, 0, 1}))}});
    // The legs swing in opposition, and each arm swings against the leg on its own side. Running
    // uses the same pattern, faster and with larger angles.
    b.doc.AddClip({"Walking",
                   {Move(body, bodyRest, loopTimes(1.0f, K), bob(K, 0.02f, 2)),
                    Rot(legL, loopTimes(1.0f, K), wave(K, 25, 0, 1, {1, 0, 0})),
                    Rot(legR, loopTimes(1.0f, K), wave(K, -25, 0, 1, {1, 0, 0})),
                    Rot(shoulderL, loopTimes(1.0f, K), wave(K, -20, 0, 1, {1, 0, 0})),
                    Rot(shoulderR, loopTimes(1.0f, K), wave(K, 20, 0, 1, {1, 0, 0}))}});
    b.doc.AddClip({"Running",
                   {Move(body, bodyRest, loopTimes(0.6f, K), bob(K, 0.05f, 2)),
                    Rot(torso, loopTimes(0.6f, K), wave(K, 0, 0, 1, {1, 0, 0})),
                    Rot(legL, loopTimes(0.6f, K), wave(K, 45, 0, 1, {1, 0, 0})),
                    Rot(legR, loopTimes(0.6f, K), wave(K, -45, 0, 1, {1, 0, 0})),
                    Rot(shoulderL, loopTimes(0.6f, K), wave(K, -40, 0, 1, {1, 0, 0})),
                    Rot(shoulderR, loopTimes(0.6f, K), wave(K, 40, 0, 1, {1, 0, 0}))}});
    b.doc.AddClip({"Dance",
                   {Move(body, bodyRest, loopTimes(1.6f, K), bob(K, 0.04f, 4)),
                    Rot(torso, loopTimes(1.6f, K), wave(K, 15, 0, 1, {0, 1, 0})),
                    Rot(shoulderL, loopTimes(1.6f, K), wave(K, 70, 0, 2, {0, 0, 1})),
                    Rot(shoulderR, loopTimes(1.6f, K), wave(K, 70, Pi, 2, {0, 0, 1})),
                    Rot(head, loopTimes(1.6f, K), wave(K, 8, 0, 2, {0, 0, 1}))}});
    {
        // From here on the clips are single gestures that start and end at the rest pose. In Wave
        // the upper arm is held at -150 degrees from 0.25 to 1.25 seconds while the forearm swings
        // between -10 and 25.
        std::vector<float> t = {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f};
        b.doc.AddClip(
            {"Wave",
             {Rot(shoulderR, t,
                  {{0, 0, 0},
                   {0, 0, -150},
                   {0, 0, -150},
                   {0, 0, -150},
                   {0, 0, -150},
                   {0, 0, -150},
                   {0, 0, 0}}),
              Rot(lowerArmR, t,
                  {{0, 0, 0}, {0, 0, -10}, {0, 0, 25}, {0, 0, -10}, {0, 0, 25}, {0, 0, -10}, {0, 0, 0}})}});
        b.doc.AddClip({"Yes",
                       {Rot(head, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f},
                            {{0, 0, 0}, {14, 0, 0}, {-4, 0, 0}, {14, 0, 0}, {-2, 0, 0}, {0, 0, 0}})}});
        b.doc.AddClip({"No",
                       {Rot(head, {0, 0.2f, 0.45f, 0.7f, 0.95f, 1.2f},
                            {{0, 0, 0}, {0, 22, 0}, {0, -22, 0}, {0, 22, 0}, {0, -12, 0}, {0, 0, 0}})}});
        b.doc.AddClip(
            {"ThumbsUp",
             {Rot(shoulderL, {0, 0.3f, 1.1f, 1.4f}, {{0, 0, 0}, {-80, 0, 20}, {-80, 0, 20}, {0, 0, 0}}),
              Rot(lowerArmL, {0, 0.3f, 1.1f, 1.4f}, {{0, 0, 0}, {-70, 0, 0}, {-70, 0, 0}, {0, 0, 0}}),
              Rot(head, {0, 0.3f, 1.1f, 1.4f}, {{0, 0, 0}, {-5, 0, 6}, {-5, 0, 6}, {0, 0, 0}})}});
        // The body dips before it takes off, peaks at 0.45 seconds, dips again on landing and then
        // settles. Channels of one clip may have different key times: the arms have no key at 0.7
        // and are interpolated across it.
        b.doc.AddClip(
            {"Jump",
             {Move(body, bodyRest, {0, 0.2f, 0.45f, 0.7f, 0.9f, 1.1f},
                   {{0, 0, 0}, {0, -0.06f, 0}, {0, 0.22f, 0}, {0, 0.05f, 0}, {0, -0.04f, 0}, {0, 0, 0}}),
              Rot(shoulderL, {0, 0.2f, 0.45f, 0.9f, 1.1f},
                  {{0, 0, 0}, {0, 0, 20}, {0, 0, 150}, {0, 0, 20}, {0, 0, 0}}),
              Rot(shoulderR, {0, 0.2f, 0.45f, 0.9f, 1.1f},
                  {{0, 0, 0}, {0, 0, -20}, {0, 0, -150}, {0, 0, -20}, {0, 0, 0}})}});
    }

    CharacterFile f;
    f.Id = "robo";
    f.FileName = "robo.glb";
    f.Name = "Robo";
    f.Tagline = "A playful robot who loves to move";
    f.Persona = "Playful, upbeat and a little silly; celebrates every correct answer.";
    f.Category = "robot";
    f.Gender = "m";
    f.Voice = 2;
    f.PriceCredits = 150;
    f.Bytes = b.doc.WriteGlb();
    return f;
}

// ---- Test fixtures ---------------------------------------------------------------------------------------

std::vector<std::uint8_t> FixtureJawOpenOnly() {
    // A head with a single morph channel, the first entry of ArkitChannels, so the order of that
    // list decides which shape this model carries.
    Builder b;
    FaceStyle style =
        StyleWith(b, "", {0.9f, 0.8f, 0.7f}, {0.8f, 0.4f, 0.4f}, {0.3f, 0.5f, 0.7f}, {0.3f, 0.2f, 0.1f});
    int head = b.Node("Head_Root", -1, {0, 1.6f, 0});
    b.Local(head, FaceMeshes(style, {ArkitChannels()[0]}));
    return b.doc.WriteGlb();
}

std::vector<std::uint8_t> FixtureVrmMouthAOnly() {
    Builder b;
    FaceStyle style =
        StyleWith(b, "", {0.9f, 0.8f, 0.7f}, {0.8f, 0.4f, 0.4f}, {0.3f, 0.5f, 0.7f}, {0.3f, 0.2f, 0.1f});
    // The bone list below names nodes by the literal indices 0, 1 and 2, so these three nodes must
    // be added first and in this order. The face nodes follow after them.
    int hips = b.Node("Hips", -1, {0, 1.0f, 0});
    int headNode = b.Node("Head", hips, {0, 1.5f, 0});
    b.Node("LeftEye", headNode, {0.036f, 1.51f, -0.08f});
    // Written out here with the same jaw value as the first channel of VrmChannels; a change there
    // does not reach this model.
    std::vector<FaceChannel> only = {{"Fcl_MTH_A", [](FaceParams& p) { p.Jaw = 0.85f; }}};
    b.Local(headNode, FaceMeshes(style, only, "Face.M_F00_000_00_"));
    Json bones = Json::array();
    bones.push_back({{"bone", "hips"}, {"node", 0}});
    bones.push_back({{"bone", "head"}, {"node", 1}});
    bones.push_back({{"bone", "leftEye"}, {"node", 2}});
    b.doc.Extensions["VRM"] = {{"humanoid", {{"humanBones", bones}}}};
    b.doc.ExtensionsUsed.push_back("VRM");
    b.doc.TurnAround();
    return b.doc.WriteGlb();
}

std::vector<std::uint8_t> FixtureJawAboutMinusZ() {
    Builder b;
    int skin = b.Material("Skin", {0.9f, 0.8f, 0.7f});
    int head = b.Node("Head", -1, {0, 1.6f, 0});
    // The jaw's lip sits on its local +x: only a turn about z moves it up or down, a negative one down.
    int jaw = b.Node("Jaw", head, {0, 1.56f, -0.02f});
    // The lip is 0.05 to the side of the jaw's joint at the same height and depth. A turn about x
    // leaves it where it is and one about y moves it sideways and in depth, while -20 degrees
    // about z lowers it by 0.05 * 0.342 = 0.017.
    int lip = b.Node("LowerLip", jaw, {0.05f, 1.56f, -0.02f});
    b.Mesh("Head_Mesh", head, {{Ellipsoid({0, 1.6f, 0}, {0.09f, 0.11f, 0.1f}, 16, 10), skin}});
    b.Mesh("Lip_Mesh", lip, {{Ellipsoid({0.05f, 1.56f, -0.02f}, {0.01f, 0.005f, 0.005f}, 8, 6), skin}});
    return b.doc.WriteGlb();
}

std::vector<std::uint8_t> FixtureIdleOnlyRobot() {
    Builder b;
    int shell = b.Material("Shell", {0.9f, 0.9f, 0.95f});
    int root = b.Node("Robot", -1, {0, 0, 0});
    int body = b.Node("Body", root, {0, 0.5f, 0});
    b.Mesh("Body_Mesh", body, {{RoundedBox({0, 0.5f, 0}, {0.3f, 0.5f, 0.2f}, 0.05f, 3), shell}});
    // The rest position is given by hand and must match Body's offset from Robot, which equals its
    // world position because Robot is at the origin. The body rises by 0.01 at one second and is
    // back at two, so the clip loops without a jump.
    b.doc.AddClip({"Idle", {Move(body, {0, 0.5f, 0}, {0, 1, 2}, {{0, 0, 0}, {0, 0.01f, 0}, {0, 0, 0}})}});
    return b.doc.WriteGlb();
}

}  // namespace characters
