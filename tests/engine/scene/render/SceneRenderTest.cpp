// The 3-D pass on the offscreen host: camera viewports, clears and culling masks, diffuse lighting from
// the scene's light, textures, and vertices posed by blend shapes on the CPU; the pass knows when the
// scene changed since it last drew.
#include <gtest/gtest.h>

#include <functional>

#include "engine/host/SdlHost.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"
#include "tests/engine/render/GlTestSupport.h"  // pixel helpers; GlLeakCheck.cpp turns off leak checks

namespace engine {
namespace {

using test::Pixel;

constexpr int W = 160, H = 120;

class SceneRenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HostOptions options;
        options.offscreen = true;
        options.width = W;
        options.height = H;
        host = new SdlHost(options);
        host->Open();
    }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
    }
    void SetUp() override {
        camera = scene.CreateNode("Camera").AddComponent<Camera>();
        camera->GetNode().LocalPosition = {0, 0, -5};
        camera->BackgroundColor = {0, 0, 0.5f, 1};
        camera->FieldOfView = 40;
    }
    Pixel At(int x, int y) const { return test::At(frame, W, H, x, y); }
    void Render() {
        SceneRenderer pass(scene);
        Renderer& r = host->GetRenderer();
        r.SetScenePass(&pass);
        r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
        r.SetScenePass(nullptr);
        frame = r.ReadPixels();
    }
    MeshRenderer* Add(MeshPtr mesh, Color color, Vector3 at = {}) {
        Node& n = scene.CreateNode("Shape");
        n.LocalPosition = at;
        auto* r = n.AddComponent<MeshRenderer>();
        r->SharedMesh = std::move(mesh);
        auto m = std::make_shared<Material>();
        m->MainColor = color;
        r->Materials = {m};
        return r;
    }

    static SdlHost* host;
    Scene scene;
    Camera* camera = nullptr;
    std::vector<std::uint8_t> frame;
};
SdlHost* SceneRenderTest::host = nullptr;

TEST_F(SceneRenderTest, LitCubeInFrontOfTheClearColour) {
    Add(Mesh::Cube(), {1, 0, 0, 1});
    Node& lightNode = scene.CreateNode("Light");
    lightNode.AddComponent<Light>();  // shines along +z: straight onto the face the camera sees
    Render();
    Pixel centre = At(W / 2, H / 2);
    EXPECT_GT(centre[0], 200) << centre[0];
    EXPECT_LT(centre[1], 20);
    EXPECT_TRUE(test::Near(At(2, 2), {0, 0, 128}, 2));

    // Light from behind: only the ambient term remains on the visible face.
    lightNode.LocalRotation = Quaternion::Euler(0, 180, 0);
    Render();
    EXPECT_LT(At(W / 2, H / 2)[0], 130);
    EXPECT_GT(At(W / 2, H / 2)[0], 40);
}

TEST_F(SceneRenderTest, TheProgramIsMadeForTheFirstCameraWithSomethingToDraw) {
    SceneRenderer pass(scene);
    Renderer& r = host->GetRenderer();
    r.SetScenePass(&pass);
    r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
    EXPECT_FALSE(pass.HasProgram()) << "a camera that only clears needs no shader";
    EXPECT_TRUE(test::Near(test::At(r.ReadPixels(), W, H, W / 2, H / 2), {0, 0, 128}, 2));
    Add(Mesh::Cube(), {1, 0, 0, 1});
    r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
    EXPECT_TRUE(pass.HasProgram());
    EXPECT_GT(test::At(r.ReadPixels(), W, H, W / 2, H / 2)[0], 40) << "the cube is drawn in the same frame";
    r.SetScenePass(nullptr);
}

TEST_F(SceneRenderTest, ViewportsDepthOrderAndCullingMask) {
    MeshRenderer* sphere = Add(Mesh::Sphere(), {0, 1, 0, 1});
    sphere->GetNode().Layer = 3;
    camera->Depth = 1;
    camera->Viewport = {0, 0.5f, 1, 0.5f};  // the top half
    camera->ClearFlags = CameraClearFlags::DepthOnly;
    auto* background = scene.CreateNode("BackgroundCamera").AddComponent<Camera>();
    background->Depth = -10;
    background->CullingMask = 0;
    background->BackgroundColor = {0.5f, 0, 0, 1};
    Render();
    EXPECT_TRUE(test::Near(At(W / 2, H / 4), {128, 0, 0}, 2));  // bottom: background only
    EXPECT_GT(At(W / 2, 3 * H / 4)[1], 100);                    // top: the sphere over the background
    EXPECT_TRUE(test::Near(At(2, H - 3), {128, 0, 0}, 2));

    camera->CullingMask = ~(1u << 3);
    Render();
    EXPECT_TRUE(test::Near(At(W / 2, 3 * H / 4), {128, 0, 0}, 2));
    camera->Enabled = false;
    background->Enabled = false;
}

TEST_F(SceneRenderTest, TexturesAndBlendShapesDrawAsPosed) {
    // A quad facing the camera whose texture is green on the left half and blue on the right, and whose
    // blend shape lifts the top edge by one unit at weight 100.
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mesh->Uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    mesh->Indices = {0, 2, 1, 0, 3, 2};
    mesh->SubMeshes = {{0, 6}};
    mesh->RecalculateNormals();
    mesh->BlendShapes = {{"lift", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}}, {}}};
    mesh->RecalculateBounds();
    auto texture = std::make_shared<Texture>(2, 1);
    texture->SetPixels(2, 1, {0, 255, 0, 255, 0, 0, 255, 255});
    texture->filterMode = FilterMode::Point;
    auto material = std::make_shared<Material>(std::string(Material::Unlit));
    material->MainTexture = texture;
    Node& n = scene.CreateNode("Quad");
    auto* smr = n.AddComponent<SkinnedMesh>();
    smr->SetMesh(mesh);
    smr->Materials = {material};
    Render();
    EXPECT_TRUE(test::Near(At(W / 2 - 10, H / 2), {0, 255, 0}, 2));
    EXPECT_TRUE(test::Near(At(W / 2 + 10, H / 2), {0, 0, 255}, 2));
    int top = H / 2 + int(1.2f / (2 * 5 * 0.36397f) * H);  // a little above the quad's top edge
    EXPECT_TRUE(test::Near(At(W / 2 - 10, top), {0, 0, 128}, 2));
    smr->SetBlendShapeWeight(0, 100);
    Render();
    EXPECT_TRUE(test::Near(At(W / 2 - 10, top), {0, 255, 0}, 2));
}

// Whatever the pass reads counts as a change, written through a setter or straight into a field; a
// scene that did not change since the last draw needs none.
TEST_F(SceneRenderTest, KnowsWhenTheSceneChangedSinceItDrew) {
    auto mesh = std::make_shared<Mesh>(*Mesh::Cube());
    mesh->BlendShapes = {{"swell", std::vector<Vector3>(mesh->Positions.size(), Vector3{0, 0.1f, 0}), {}}};
    Node& n = scene.CreateNode("Skinned");
    auto* skinned = n.AddComponent<SkinnedMesh>();
    skinned->SetMesh(mesh);
    skinned->Materials = {std::make_shared<Material>()};
    auto texture = std::make_shared<Texture>(1, 1);
    skinned->Materials[0]->MainTexture = texture;
    Node& lightNode = scene.CreateNode("Light");
    Light* light = lightNode.AddComponent<Light>();

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"node moved", [&] { n.LocalPosition.x += 0.1f; }},
        {"node turned", [&] { n.LocalRotation = Quaternion::Euler(0, 10, 0); }},
        {"blend shape weight", [&] { skinned->SetBlendShapeWeight(0, 40); }},
        {"material colour",
         [&] {
             skinned->Materials[0]->MainColor = {0, 1, 0, 1};
         }},
        {"texture pixels",
         [&] {
             texture->SetPixels(1, 1, {9, 9, 9, 255});
         }},
        {"light intensity", [&] { light->Intensity = 0.5f; }},
        {"camera viewport",
         [&] {
             camera->Viewport = {0, 0.5f, 1, 0.5f};
         }},
        {"node added", [&] { scene.CreateNode("Extra"); }},
        {"node hidden", [&] { n.SetActive(false); }},
    };
    SceneRenderer pass(scene);
    Renderer& r = host->GetRenderer();
    r.SetScenePass(&pass);
    EXPECT_TRUE(pass.Changed());  // never drawn
    r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
    for (const Case& c : cases) {
        EXPECT_FALSE(pass.Changed()) << "before: " << c.what;
        c.change();
        EXPECT_TRUE(pass.Changed()) << c.what;
        r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
    }
    EXPECT_FALSE(pass.Changed());
    // Writing the same value again changes nothing.
    skinned->SetBlendShapeWeight(0, 40);
    EXPECT_FALSE(pass.Changed());

    EXPECT_FALSE(pass.IsShowing());  // its one mesh is hidden
    n.SetActive(true);
    EXPECT_TRUE(pass.IsShowing());
    camera->Enabled = false;
    EXPECT_FALSE(pass.IsShowing());

    // A camera that only clears shows none of the scene: what moves out of sight is no change, while
    // the camera itself still is.
    camera->Enabled = true;
    camera->CullingMask = 0;
    r.RenderFrame(W, H, Color(0, 0, 0, 1), nullptr);
    EXPECT_FALSE(pass.IsShowing());
    n.LocalPosition.x += 1;
    skinned->SetBlendShapeWeight(0, 80);
    EXPECT_FALSE(pass.Changed());
    camera->BackgroundColor = {1, 1, 0, 1};
    EXPECT_TRUE(pass.Changed());
    r.SetScenePass(nullptr);
}

// While the stage shows, the UI is drawn into its layer and laid over the frame; a frame whose UI did not
// change lays the same layer over the newly drawn stage.
TEST_F(SceneRenderTest, TheUiIsLaidOverAMovingStageFromItsLayer) {
    MeshRenderer* cube = Add(Mesh::Cube(), {1, 0, 0, 1});
    cube->Materials[0]->Shader = std::string(Material::Unlit);
    DrawList ui;
    ui.Reset(W, H);
    ui.AddRect({0, 0, float(W) / 2, float(H)}, Rgba8{0, 255, 0, 128});  // half-transparent green, left half

    SceneRenderer pass(scene);
    Renderer& r = host->GetRenderer();
    r.SetScenePass(&pass);
    r.RenderFrame(W, H, Color(0, 0, 0, 1), &ui);
    frame = r.ReadPixels();
    EXPECT_TRUE(test::Near(At(W / 2 - 4, H / 2), {127, 128, 0}, 2));  // green over the red cube
    EXPECT_TRUE(test::Near(At(W / 2 + 4, H / 2), {255, 0, 0}, 2));    // the cube alone
    EXPECT_TRUE(test::Near(At(2, 2), {0, 128, 64}, 2));               // green over the camera's blue
    const int right = W / 2 + W / 4;
    EXPECT_TRUE(test::Near(At(right, H / 2), {0, 0, 128}, 2));

    // The cube moves right; the UI is the same and comes from the layer.
    cube->GetNode().LocalPosition.x += 1.5f;
    r.RenderFrame(W, H, Color(0, 0, 0, 1), &ui, true);
    frame = r.ReadPixels();
    EXPECT_TRUE(test::Near(At(right, H / 2), {255, 0, 0}, 2));
    EXPECT_TRUE(test::Near(At(2, 2), {0, 128, 64}, 2));
    EXPECT_TRUE(test::Near(At(W / 2 - 4, H / 2), {0, 128, 64}, 2));  // the cube left this spot
    r.SetScenePass(nullptr);
}

}  // namespace
}  // namespace engine
