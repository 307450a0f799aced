// The glTF importer: a small hand-made GLB (coordinates mirrored into left-handed space, morph target
// names, skins, clips), malformed and truncated files (a clear GltfError, never a crash), the budgeted
// asynchronous path, and the real-world models beside the repository when they are there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/GlbContainer.h"
#include "engine/scene/GltfImporter.h"
#include "engine/scene/HumanoidRig.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// One triangle at z = 1 (glTF space) with a morph target, on a skinned node under a translated,
// rotated parent, with one translation clip. Returns the JSON and its binary chunk.
struct Fixture {
    // Tests edit this document directly to damage the file before it is packed.
    Json json;
    // Every buffer view points into these bytes, which form the single buffer 0.
    std::vector<std::uint8_t> bin;

    // Appends the values to the binary chunk, records a buffer view over exactly those bytes and
    // returns the view's index for Accessor to use.
    template <typename T>
    int Add(const std::vector<T>& data) {
        // glTF wants data aligned to its component size, and four bytes covers every type used
        // here. The padding stays outside the view because the offset is taken afterwards.
        while (bin.size() % 4)
            bin.push_back(0);
        int offset = int(bin.size());
        const auto* raw = reinterpret_cast<const std::uint8_t*>(data.data());
        bin.insert(bin.end(), raw, raw + data.size() * sizeof(T));
        json["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", data.size() * sizeof(T)}});
        return int(json["bufferViews"].size()) - 1;
    }
    // The count is in elements, not numbers: nine floats read as VEC3 are a count of 3. The
    // component type must match the data given to Add: 5126 goes with float, 5123 with 16-bit and
    // 5121 with 8-bit integers.
    int Accessor(int view, int componentType, int count, const char* type) {
        json["accessors"].push_back(
            {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return int(json["accessors"].size()) - 1;
    }
    // The buffer entry is rebuilt from the current size of bin on each call, so a test may change
    // the JSON and pack again. Any edit made to "buffers" itself is overwritten.
    std::vector<std::uint8_t> Glb() {
        json["buffers"] = Json::array({{{"byteLength", bin.size()}}});
        return GlbContainer::Build(json.dump(), bin);
    }
};

// The order of the calls below fixes the indices that the damage cases use: accessor and view 0
// are positions, 1 the morph deltas, 2 the indices, then joints, weights, key times and key
// values.
Fixture Triangle() {
    Fixture f;
    f.json = {{"asset", {{"version", "2.0"}}},
              {"scene", 0},
              {"bufferViews", Json::array()},
              {"accessors", Json::array()}};
    int pos = f.Accessor(f.Add<float>({0, 0, 1, 1, 0, 1, 0, 1, 1}), 5126, 3, "VEC3");
    f.json["accessors"][pos]["min"] = {0, 0, 1};
    f.json["accessors"][pos]["max"] = {1, 1, 1};
    // Only the third vertex moves, by (0, 0.5, -1), so the test can see the mirrored z in a delta
    // as well as in a position.
    int morph = f.Accessor(f.Add<float>({0, 0, 0, 0, 0, 0, 0, 0.5f, -1}), 5126, 3, "VEC3");
    // The fourth index only fills the view up to eight bytes; the accessor counts three.
    int idx = f.Accessor(f.Add<std::uint16_t>({0, 1, 2, 0}), 5123, 3, "SCALAR");
    // Each vertex is bound to joint 0 of the skin with full weight, and that joint is node 2,
    // Head.
    int joints = f.Accessor(f.Add<std::uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5121, 3, "VEC4");
    int weights = f.Accessor(f.Add<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 5126, 3, "VEC4");
    int times = f.Accessor(f.Add<float>({0, 2}), 5126, 2, "SCALAR");
    // Head's z goes from 0 to 4 over two seconds, so the clip is at z = 2 after one second.
    int moves = f.Accessor(f.Add<float>({0, 0, 0, 0, 0, 4}), 5126, 2, "VEC3");
    f.json["meshes"] = {{{"name", "Face"},
                         {"primitives",
                          {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}},
                            {"indices", idx},
                            {"targets", {{{"POSITION", morph}}}}}}},
                         {"weights", {0.25}},
                         {"extras", {{"targetNames", {"jawOpen"}}}}}};
    f.json["skins"] = {{{"joints", {2}}}};
    // Children refer to nodes by their place in this list: Root is 0, Body 1 and Head 2. Skin,
    // scene and animation channel use the same numbers.
    f.json["nodes"] = {{{"name", "Root"}, {"children", {1, 2}}, {"translation", {0, 0, 3}}},
                       {{"name", "Body"}, {"mesh", 0}, {"skin", 0}},
                       {{"name", "Head"}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}};
    f.json["scenes"] = {{{"nodes", {0}}}};
    Json sampler = {{"input", times}, {"output", moves}};
    Json channel = {{"sampler", 0}, {"target", {{"node", 2}, {"path", "translation"}}}};
    // Json::array keeps these one-item lists as arrays, since braces around a single Json value
    // can be taken as a plain copy of it.
    Json idle = {
        {"name", "Idle"}, {"samplers", Json::array({sampler})}, {"channels", Json::array({channel})}};
    f.json["animations"] = Json::array({idle});
    return f;
}

TEST(GltfImporterTest, MirrorsZAndKeepsNamesSkinsAndClips) {
    Scene scene;
    Fixture f = Triangle();
    std::vector<std::uint8_t> glb = f.Glb();
    Node* model = GltfImporter::Import(glb, scene, {.Name = "character.glb"});
    ASSERT_NE(model, nullptr);
    // The returned node is named after the file without its extension, and the file's own Root is
    // found beneath it.
    EXPECT_EQ(model->Name(), "character");
    Node* root = model->Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->LocalPosition, Vector3(0, 0, -3));
    Node* head = model->Find("Head");
    // +90° about y in glTF's right-handed space is -90° in the mirrored, left-handed one.
    EXPECT_NEAR(Quaternion::Angle(head->LocalRotation, Quaternion::Euler(0, -90, 0)), 0, 0.01f);

    auto* smr = model->Find("Body")->GetComponent<SkinnedMesh>();
    ASSERT_NE(smr, nullptr);
    EXPECT_EQ(smr->GetBlendShapeIndex("jawOpen"), 0);
    // The mesh's default weight of 0.25 arrives on the hundred scale.
    EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(0), 25);
    ASSERT_EQ(smr->Bones.size(), 1u);
    // Joint 2 must resolve to the very node created for Head, not to a copy, or animating Head
    // would not move the skin.
    EXPECT_EQ(smr->Bones[0], head);
    const Mesh& mesh = *smr->GetMesh();
    EXPECT_EQ(mesh.Positions[0], Vector3(0, 0, -1));
    // Deltas are mirrored like positions, so -1 in z becomes 1.
    EXPECT_EQ(mesh.BlendShapes[0].DeltaPositions[2], Vector3(0, 0.5f, 1));
    // The fixture has no NORMAL attribute, so these three normals have to come from the importer.
    ASSERT_EQ(mesh.Normals.size(), 3u);
    // glTF's counter-clockwise front (towards +z) becomes a clockwise front towards -z.
    EXPECT_NEAR(mesh.Normals[0].z, 1, 1e-5f);

    auto* player = model->GetComponent<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->Play("Idle"));
    player->Advance(1);
    // One second into the two-second clip z is 2 in glTF space, which is -2 after mirroring.
    EXPECT_NEAR(head->LocalPosition.z, -2, 1e-5f);
}

TEST(GltfImporterTest, AsyncImportYieldsAndLeavesNothingBehindOnFailure) {
    Scene scene;
    Fixture f = Triangle();
    std::vector<std::uint8_t> glb = f.Glb();
    // The frame budget is so tiny that practically any work uses it up, which pushes the import
    // through its yielding path.
    Task<Node*> ok = GltfImporter::ImportAsync(glb, scene, {.Name = "a.glb", .FrameBudget = 1e-9});
    Node* model = RunSync(ok);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(scene.Roots().size(), 1u);

    // The file has only nodes 0 to 2, so joint 9 cannot be resolved.
    f.json["skins"][0]["joints"] = {9};
    std::vector<std::uint8_t> bad = f.Glb();
    Task<Node*> failing = GltfImporter::ImportAsync(bad, scene, {.Name = "b.glb"});
    // The task is driven to its end first; its error only surfaces when Result is called.
    Scheduler::Main().RunUntil([&] { return failing.IsDone(); });
    EXPECT_THROW(failing.Result(), GltfError);
    // The one root left is the model from the first import; the failed one added nothing.
    EXPECT_EQ(scene.Roots().size(), 1u);
}

TEST(GltfImporterTest, MalformedFilesFailWithAClearError) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> damage;
        const char* message;
    };
    // Each entry breaks one thing in a fresh Triangle and names a piece of the expected message.
    // For example, 300 positions need 3600 bytes but their view has 36, and a count of 2 leaves
    // index 2 without a vertex.
    const Case cases[] = {
        {"accessor past its view", [](Fixture& f) { f.json["accessors"][0]["count"] = 300; },
         "reads past the end"},
        {"view past its buffer", [](Fixture& f) { f.json["bufferViews"][0]["byteLength"] = 100000; },
         "past the end"},
        {"missing buffer", [](Fixture& f) { f.json["bufferViews"][1]["buffer"] = 4; },
         "buffer 4 does not exist"},
        {"missing accessor", [](Fixture& f) { f.json["meshes"][0]["primitives"][0]["indices"] = 77; },
         "accessor"},
        {"index past vertices", [](Fixture& f) { f.json["accessors"][0]["count"] = 2; },
         "points past its vertices"},
        {"huge accessor without data",
         [](Fixture& f) {
             // An accessor without a view stands for zeros in glTF, so no view size limits its
             // count. Here 2^30 elements of three floats would take 12 GiB, and the importer must
             // refuse before allocating that.
             f.json["accessors"][1].erase("bufferView");
             f.json["accessors"][1]["count"] = 1 << 30;
         },
         "too large"},
        {"node cycle", [](Fixture& f) { f.json["nodes"][2]["children"] = {0}; }, "appears twice"},
        {"missing node in scene", [](Fixture& f) { f.json["scenes"][0]["nodes"] = {12}; }, "node 12"},
        {"wrong accessor type", [](Fixture& f) { f.json["accessors"][0]["type"] = "VEC2"; }, "expected 3"},
        {"external buffer",
         [](Fixture& f) {
             // A buffer that points to another file must be refused; the check only asks that the
             // error names the imported file.
             f.json["buffers"] = {{{"byteLength", 4}, {"uri", "../../etc/passwd"}}};
         },
         "b.glb"},
    };
    for (const Case& c : cases) {
        Scene scene;
        Fixture f = Triangle();
        std::vector<std::uint8_t> bin = f.bin;
        // The buffer entry is set before the damage so that a case can replace it. Calling Glb()
        // afterwards would write it anew and undo the external buffer case, which is why the
        // container is built directly below.
        f.json["buffers"] = Json::array({{{"byteLength", bin.size()}}});
        c.damage(f);
        std::vector<std::uint8_t> glb = GlbContainer::Build(f.json.dump(), f.bin);
        try {
            GltfImporter::Import(glb, scene, {.Name = "b.glb"});
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const GltfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // A failed import must leave the scene as empty as it was, whichever stage found the
        // error.
        EXPECT_TRUE(scene.Roots().empty()) << c.name;
    }
}

TEST(GltfImporterTest, BrokenContainersFail) {
    Fixture f = Triangle();
    std::vector<std::uint8_t> good = f.Glb();
    // Returns a copy of the good file with four bytes replaced at the given offset, so the cases
    // do not affect each other.
    auto with = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // A GLB starts with magic, version and total length at bytes 0, 4 and 8. The JSON chunk's
    // length is at 12, its type at 16 and its text at 20, so the binary chunk's header begins at
    // 20 + jsonLength.
    std::uint32_t jsonLength;
    std::memcpy(&jsonLength, good.data() + 12, 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "too short"},
        {"bad magic", with(0, 0x12345678), "no glTF magic"},
        {"version 1", with(4, 1), "version 1"},
        {"length beyond the file", with(8, std::uint32_t(good.size() + 1)), "truncated"},
        {"JSON chunk beyond the file", with(12, 0x7FFFFFF0), "JSON chunk runs past"},
        {"JSON chunk type", with(16, 0), "not JSON"},
        {"binary chunk beyond the file", with(20 + jsonLength, 0x7FFFFFF0), "binary chunk runs past"},
        {"JSON garbage", GlbContainer::Build("{\"asset\": ", f.bin), "does not parse"},
        {"JSON not an object", GlbContainer::Build("[1, 2]", f.bin), "not an object"},
    };
    for (const Case& c : cases) {
        Scene scene;
        try {
            GltfImporter::Import(c.bytes, scene, {.Name = "c.glb"});
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const GltfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            // Searching backwards from position 0 can only match at the very start, so this checks
            // that the message begins with the file name.
            EXPECT_EQ(std::string(e.what()).rfind("c.glb: ", 0), 0u) << e.what();
        }
    }
}

TEST(GltfImporterTest, TruncatedAndCorruptedFilesNeverCrash) {
    Fixture f = Triangle();
    std::vector<std::uint8_t> good = f.Glb();
    int failures = 0;
    // The cut is always shorter than the file, starting with an empty one; steps of 7 also land in
    // the middle of four-byte fields.
    for (std::size_t cut = 0; cut < good.size(); cut += 7) {
        Scene scene;
        std::vector<std::uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(cut));
        try {
            GltfImporter::Import(truncated, scene, {.Name = "t.glb"});
        } catch (const GltfError&) {
            ++failures;
        }
    }
    // This is the number of cuts, the size divided by 7 and rounded up: 15 bytes would give cuts
    // at 0, 7 and 14, and (15 + 6) / 7 is 3.
    EXPECT_EQ(failures, int((good.size() + 6) / 7));  // every cut loses the header's promise

    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(11);
    LogCapture quiet;
    // Up to four bytes change per round, and a changed file may still load, so failures are not
    // counted. Only a crash or an exception other than GltfError breaks the test.
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[random() % bytes.size()] = std::uint8_t(random());
        Scene scene;
        try {
            GltfImporter::Import(bytes, scene, {.Name = "x.glb"});
        } catch (const GltfError&) {
        }
    }
}

// ---- Real-world models -------------------------------------------------------------------------------

std::filesystem::path External() {
    // The fixtures lie in a directory next to the repository, not inside it.
    return std::filesystem::path(VELUNORA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "external";
}

Node* LoadExternal(Scene& scene, const char* file) {
    auto bytes = Files::ReadBytes(External() / file);
    return GltfImporter::Import(bytes, scene, {.Name = file});
}

// Gathers the shape names of all skinned meshes found under the model into one list, because a
// model may spread its shapes over several meshes. Repeated names are kept.
std::vector<std::string> ShapeNames(Node& model) {
    std::vector<std::string> names;
    for (SkinnedMesh* smr : model.GetComponentsInChildren<SkinnedMesh>(true))
        for (int i = 0; i < smr->BlendShapeCount(); ++i)
            names.emplace_back(smr->GetBlendShapeName(i));
    return names;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(GltfExternalModelsTest, RealWorldFilesLoad) {
    // Only the directory is checked, so once it exists every model named below is expected to be
    // in it.
    if (!std::filesystem::is_directory(External())) GTEST_SKIP() << "no external fixtures at " << External();
    // All the models are loaded into this one scene, so each import must cope with the nodes of
    // earlier ones.
    Scene scene;
    {
        Node* robot = LoadExternal(scene, "RobotExpressive.glb");
        auto* player = robot->GetComponent<AnimationPlayer>();
        ASSERT_NE(player, nullptr);
        for (const char* clip :
             {"Idle", "Wave", "Yes", "No", "ThumbsUp", "Jump", "Dance", "Walking", "Running"})
            EXPECT_TRUE(player->HasClip(clip)) << clip;
        auto names = ShapeNames(*robot);
        EXPECT_TRUE(Has(names, "Angry") && Has(names, "Surprised") && Has(names, "Sad"));
        // A model can hold several skinned meshes with different bone counts, so the largest is
        // the one tested.
        std::size_t mostBones = 0;
        for (SkinnedMesh* smr : robot->GetComponentsInChildren<SkinnedMesh>())
            mostBones = std::max(mostBones, smr->Bones.size());
        EXPECT_GT(mostBones, 10u);
    }
    {
        // The capture has to exist before the load, since the message about the texture format is
        // logged during the import, which still has to return a usable model.
        LogCapture log;
        Node* face = LoadExternal(scene, "facecap.glb");
        auto names = ShapeNames(*face);
        EXPECT_TRUE(Has(names, "jawOpen"));
        EXPECT_TRUE(Has(names, "eyeBlink_L"));
        EXPECT_TRUE(log.Contains("image/ktx2"));
        // The meshopt-compressed, quantised head decodes to a head-sized shape.
        Bounds b = face->GetComponentsInChildren<SkinnedMesh>().front()->WorldBounds();
        EXPECT_GT(b.Size().y, 0.05f);
        EXPECT_LT(b.Size().y, 5.0f);
        EXPECT_GT(b.Size().x / b.Size().y, 0.4f);  // face-like proportions, not noise
        EXPECT_LT(b.Size().x / b.Size().y, 2.5f);
    }
    {
        Node* fox = LoadExternal(scene, "Fox.glb");
        auto* smr = fox->GetComponentInChildren<SkinnedMesh>();
        ASSERT_NE(smr, nullptr);
        // This must hold before the first material is read below.
        ASSERT_FALSE(smr->Materials.empty());
        EXPECT_NE(smr->Materials[0]->MainTexture, nullptr);
        EXPECT_TRUE(fox->GetComponent<AnimationPlayer>()->HasClip("Survey"));
    }
    {
        Node* cube = LoadExternal(scene, "AnimatedMorphCube.glb");
        auto names = ShapeNames(*cube);
        EXPECT_TRUE(Has(names, "thin") && Has(names, "angle"));
        EXPECT_TRUE(cube->GetComponent<AnimationPlayer>()->HasClip("Square"));
    }
    {
        Node* vrm = LoadExternal(scene, "cryptovoxels.vrm");
        auto* rig = vrm->GetComponent<HumanoidRig>();
        ASSERT_NE(rig, nullptr);
        EXPECT_TRUE(rig->IsHuman());
        // Bones are looked up by their humanoid name, whatever the file calls its nodes.
        EXPECT_NE(rig->GetBone("LeftUpperArm"), nullptr);
    }
}

}  // namespace
}  // namespace engine
