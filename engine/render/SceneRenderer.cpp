/*
 * Draws a scene's active cameras with OpenGL ES, posing meshes on the CPU and streaming
 * world-space vertices to the GPU. Render records the scene's signature, which Changed later
 * compares, then hands the cameras one after another to DrawCamera. That opens the camera's
 * viewport, gathers what it can see, sets the light and matrix uniforms and calls Draw for an
 * opaque pass and then a blended one. A renderable's place in the visible list picks its Slot in
 * both passes, and poseStamp tells Draw whether that slot already holds this camera's vertices.
 */
#include "engine/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "engine/render/GlProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneSignature.h"
#include "engine/render/StreamBuffer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Renderable.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

const char* VertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vNormal = aNormal;
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Textures arrive premultiplied (GpuTextures); the colour is straight. Lighting is a wrapped Lambert term
// so that the side away from the light still reads as a rounded form instead of going flat.
const char* FragmentShader = R"(#version 300 es
precision mediump float;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;
uniform float uCutoff;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    if (t.a > 0.0) t.rgb /= t.a;
    vec4 base = t * uColor;
    if (base.a < uCutoff) discard;
    vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
    float d = dot(n, -uLightDir);
    float wrapped = clamp((d + 0.35) / 1.35, 0.0, 1.0);
    vec3 light = mix(vec3(1.0), uAmbient + uLightColor * wrapped, uLit);
    fragColor = vec4(base.rgb * light, base.a);
}
)";

}  // namespace

// Holds a reference, so the scene must outlive the renderer. No GL call is made here.
SceneRenderer::SceneRenderer(Scene& s) : scene(s) {}

// The program is made for the first camera that has something to draw: a scene that only clears (the
// stage before a character stands on it, the app's screens over a background) never holds the driver's
// compiled shader.
void SceneRenderer::UseProgram() {
    if (!program) {
        program = std::make_unique<GlProgram>(VertexShader, FragmentShader);
        viewProjUniform = program->Uniform("uViewProj");
        colorUniform = program->Uniform("uColor");
        textureUniform = program->Uniform("uTexture");
        lightDirUniform = program->Uniform("uLightDir");
        lightColorUniform = program->Uniform("uLightColor");
        ambientUniform = program->Uniform("uAmbient");
        litUniform = program->Uniform("uLit");
        cutoffUniform = program->Uniform("uCutoff");
    }
    program->Use();
}

SceneRenderer::~SceneRenderer() {
    for (Slot& slot : slots) {
        glDeleteBuffers(1, &slot.indexBuffer);
        glDeleteBuffers(1, &slot.vertexBuffer);
        glDeleteVertexArrays(1, &slot.vertexArray);
    }
}

// Adds slots until index exists. The reference is good until the next growth, since push_back may
// move the slots; the loops in DrawCamera finish with one slot before asking for the next.
SceneRenderer::Slot& SceneRenderer::SlotAt(std::size_t index) {
    while (slots.size() <= index) {
        Slot slot;
        glGenVertexArrays(1, &slot.vertexArray);
        glGenBuffers(1, &slot.vertexBuffer);
        glGenBuffers(1, &slot.indexBuffer);
        glBindVertexArray(slot.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, slot.vertexBuffer);
        // The vertex array remembers this index-buffer binding and, through the pointer calls
        // below, the vertex buffer, so binding the array is enough to draw. It is unbound
        // afterwards so that later index-buffer binds cannot alter it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot.indexBuffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        // A Vertex is eight floats, so position, normal and uv sit at bytes 0, 12 and 24 of a
        // 32-byte stride; the locations match the shader's layout.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, x)));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, nx)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, u)));
        glBindVertexArray(0);
        slots.push_back(slot);
    }
    return slots[index];
}

bool SceneRenderer::Changed() {
    return !everDrawn || SceneSignature(scene) != drawnSignature;
}

bool SceneRenderer::IsShowing() const {
    return SceneDrawsAnything(scene);
}

void SceneRenderer::Render(Renderer& renderer, int widthPx, int heightPx) {
    drawnSignature = SceneSignature(scene);
    everDrawn = true;
    drawn = 0;
    for (Camera* camera : scene.ActiveCameras())
        DrawCamera(renderer, *camera, widthPx, heightPx);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

void SceneRenderer::DrawCamera(Renderer& renderer, const Camera& camera, int widthPx, int heightPx) {
    CameraView view;
    view.viewport = camera.Viewport;
    if (camera.ClearFlags == CameraClearFlags::SolidColor) view.clearColor = camera.BackgroundColor;
    view.clearDepth = camera.ClearFlags != CameraClearFlags::Nothing;
    // Comes before the early returns, so a camera with nothing to draw still gets its clear. The
    // pixel size it returns gives the aspect ratio, and the check on it also keeps a zero height
    // out of that division.
    PixelRect px = renderer.BeginCamera(view);
    if (px.width <= 0 || px.height <= 0 || widthPx <= 0 || heightPx <= 0) return;

    std::vector<Renderable*> visible;
    for (Renderable* r : scene.FindAll<Renderable>(false))
        if (r->Enabled && camera.Draws(r->GetNode().Layer) && r->GetMesh() != nullptr) visible.push_back(r);
    if (visible.empty()) return;

    Matrix4x4 viewProj = camera.ProjectionMatrix(float(px.width) / float(px.height)) * camera.ViewMatrix();
    Vector3 lightDir = Vector3(0.35f, -0.45f, 0.82f).Normalized();
    Color lightColor{0.85f, 0.85f, 0.85f};
    for (Light* light : scene.FindAll<Light>(false)) {
        if (!light->Enabled) continue;
        lightDir = light->Direction().Normalized();
        // The 0.85 makes a white light of intensity 1 as bright as the default above.
        lightColor = {light->LightColor.r * light->Intensity * 0.85f,
                      light->LightColor.g * light->Intensity * 0.85f,
                      light->LightColor.b * light->Intensity * 0.85f};
        break;
    }

    UseProgram();
    glUniformMatrix4fv(viewProjUniform, 1, GL_FALSE, viewProj.Data());
    glUniform3f(lightDirUniform, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(lightColorUniform, lightColor.r, lightColor.g, lightColor.b);
    // A surface turned well away from the light (d at or below -0.35 in the shader) gets this
    // alone. One edge-on to it, d = 0, adds 0.35 / 1.35, about 0.26 of the light colour.
    glUniform3f(ambientUniform, 0.36f, 0.36f, 0.40f);
    glUniform1i(textureUniform, 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // left-handed space: clockwise triangles face the viewer
    glCullFace(GL_BACK);

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Each renderable of this camera has its own buffers, posed and filled once for both passes.
    ++poseStamp;
    for (std::size_t i = 0; i < visible.size(); ++i)
        Draw(renderer, *visible[i], SlotAt(i), false);
    glEnable(GL_BLEND);
    // Alpha uses GL_ONE so that coverage builds up: 0.5 over 0.5 gives 0.5 + 0.5 × 0.5 = 0.75,
    // where GL_SRC_ALPHA would leave it at 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Blended surfaces are still hidden by opaque ones in front, but write no depth, so one does
    // not cut a hole in another.
    glDepthMask(GL_FALSE);
    for (std::size_t i = 0; i < visible.size(); ++i)
        Draw(renderer, *visible[i], SlotAt(i), true);
    // glClear obeys the depth mask: were it left off, the next camera's depth clear would do
    // nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::Draw(Renderer& renderer, const Renderable& r, Slot& slot, bool blendedPass) {
    const Mesh& mesh = *r.GetMesh();
    // A missing material counts as opaque. A mesh without a submesh for this pass leaves before
    // the posing, so a fully blended one is posed in the second pass.
    bool any = false;
    for (std::size_t s = 0; s < mesh.SubMeshes.size(); ++s) {
        const Material* m = r.MaterialFor(s);
        if ((m != nullptr && m->Blend) == blendedPass) any = true;
    }
    if (!any || mesh.Indices.empty()) return;

    glBindVertexArray(slot.vertexArray);
    // The stamp is raised before the opaque pass, so a new slot's 0 does not match and a camera's
    // first Draw into a slot fills it; the second pass finds the stamp equal and reuses the data.
    if (slot.posed != poseStamp) {
        slot.posed = poseStamp;
        r.WorldVertices(positions, normals);
        vertices.resize(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            Vector3 n = i < normals.size() ? normals[i] : Vector3{0, 0, -1};
            Vector2 uv = i < mesh.Uvs.size() ? mesh.Uvs[i] : Vector2{};
            vertices[i] = {positions[i].x, positions[i].y, positions[i].z, n.x, n.y, n.z, uv.x, uv.y};
        }
        // Binding the vertex array does not restore GL_ARRAY_BUFFER, so this is bound by hand; the
        // index buffer came with the array.
        glBindBuffer(GL_ARRAY_BUFFER, slot.vertexBuffer);
        StreamBuffer(GL_ARRAY_BUFFER, vertices.data(), vertices.size() * sizeof(Vertex), slot.vertexCapacity);
        StreamBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.Indices.data(),
                     mesh.Indices.size() * sizeof(std::uint32_t), slot.indexCapacity);
    }

    for (std::size_t s = 0; s < mesh.SubMeshes.size(); ++s) {
        const SubMesh& sub = mesh.SubMeshes[s];
        const Material* m = r.MaterialFor(s);
        if ((m != nullptr && m->Blend) != blendedPass) continue;
        // Summed in 64 bits: 4294967295 + 3 would wrap to 2 in 32 bits and pass the check, and the
        // draw would read past the index buffer.
        if (sub.IndexCount == 0 || std::uint64_t(sub.FirstIndex) + sub.IndexCount > mesh.Indices.size())
            continue;
        Color c = m ? m->MainColor : Color::White();
        glUniform4f(colorUniform, c.r, c.g, c.b, c.a);
        glUniform1f(litUniform, m == nullptr || m->IsLit() ? 1.0f : 0.0f);
        glUniform1f(cutoffUniform, m ? m->AlphaCutoff : 0.0f);
        glBindTexture(GL_TEXTURE_2D, renderer.TextureId(m ? m->MainTexture : nullptr));
        if (m != nullptr && m->DoubleSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
        }
        // With an index buffer bound, the last argument is a byte offset: FirstIndex 6 starts at
        // byte 24.
        glDrawElements(GL_TRIANGLES, GLsizei(sub.IndexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(std::uintptr_t(sub.FirstIndex) * sizeof(std::uint32_t)));
    }
    ++drawn;
}

}  // namespace engine
