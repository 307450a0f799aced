#include "engine/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/Errors.h"
#include "engine/io/Image.h"
#include "engine/render/DrawList.h"
#include "engine/render/GlProgram.h"
#include "engine/render/ScenePass.h"

namespace engine {

namespace {

// Positions in pixels (origin bottom-left); texture coordinates in texels, turned into 0..1 here so that
// draw lists never depend on a texture's current size.
const char* UiVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexel;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreenSize;
uniform vec2 uTexelScale;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aTexel * uTexelScale;
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    gl_Position = vec4(aPosition / uScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Textures are premultiplied on upload; the tint is premultiplied in the vertex shader.
const char* UiFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// How often textures that died are released from the GPU.
constexpr std::uint64_t SweepInterval = 120;

}  // namespace

Renderer::Renderer() {
    uiProgram = std::make_unique<GlProgram>(UiVertexShader, UiFragmentShader);
    screenSizeUniform = uiProgram->Uniform("uScreenSize");
    texelScaleUniform = uiProgram->Uniform("uTexelScale");
    textureUniform = uiProgram->Uniform("uTexture");

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex),
                          reinterpret_cast<void*>(offsetof(DrawVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex),
                          reinterpret_cast<void*>(offsetof(DrawVertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex),
                          reinterpret_cast<void*>(offsetof(DrawVertex, color)));
    glBindVertexArray(0);
}

Renderer::~Renderer() {
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void Renderer::RenderFrame(int widthPx, int heightPx, Color background, const DrawList* ui) {
    Clear(widthPx, heightPx, background);
    if (scenePass != nullptr) {
        scenePass->Render(*this, widthPx, heightPx);
        EndCamera();
    }
    if (ui != nullptr) DrawUi(*ui);
    if (++frames % SweepInterval == 0) textures.Sweep();
}

void Renderer::Clear(int widthPx, int heightPx, Color background) {
    frameWidth = widthPx;
    frameHeight = heightPx;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, widthPx, heightPx);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

PixelRect Renderer::ViewportPixels(const Rect& n, int widthPx, int heightPx) {
    auto edge = [](float v, int size) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * float(size))); };
    int x0 = edge(n.x, widthPx), x1 = edge(n.x + n.width, widthPx);
    int y0 = edge(n.y, heightPx), y1 = edge(n.y + n.height, heightPx);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect Renderer::BeginCamera(const CameraView& view) {
    PixelRect px = ViewportPixels(view.viewport, frameWidth, frameHeight);
    glViewport(px.x, px.y, px.width, px.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(px.x, px.y, px.width, px.height);
    GLbitfield mask = 0;
    if (view.clearColor) {
        const Color& c = *view.clearColor;
        glClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (view.clearDepth) {
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask != 0) glClear(mask);
    return px;
}

void Renderer::EndCamera() {
    glViewport(0, 0, frameWidth, frameHeight);
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::DrawUi(const DrawList& list) {
    if (list.Commands().empty()) return;
    glViewport(0, 0, frameWidth, frameHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);

    uiProgram->Use();
    glUniform2f(screenSizeUniform, float(list.ScreenWidth()), float(list.ScreenHeight()));
    glUniform1i(textureUniform, 0);
    glActiveTexture(GL_TEXTURE0);

    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.Vertices().size() * sizeof(DrawVertex)),
                 list.Vertices().data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.Indices().size() * sizeof(std::uint32_t)),
                 list.Indices().data(), GL_STREAM_DRAW);

    // Clip rectangles are in the draw list's pixels; the frame may be a different size (a window that
    // was resized after the list was built), so scale them.
    float sx = list.ScreenWidth() > 0 ? float(frameWidth) / float(list.ScreenWidth()) : 1.0f;
    float sy = list.ScreenHeight() > 0 ? float(frameHeight) / float(list.ScreenHeight()) : 1.0f;
    for (const DrawCommand& command : list.Commands()) {
        if (command.indexCount == 0) continue;
        int x0 = int(std::floor(command.clip.x * sx)), y0 = int(std::floor(command.clip.y * sy));
        int x1 = int(std::ceil(command.clip.xMax() * sx)), y1 = int(std::ceil(command.clip.yMax() * sy));
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, textures.Get(command.texture));
        if (command.texture && command.texture->Width() > 0 && command.texture->Height() > 0) {
            glUniform2f(texelScaleUniform, 1.0f / float(command.texture->Width()),
                        1.0f / float(command.texture->Height()));
        } else {
            glUniform2f(texelScaleUniform, 0.0f, 0.0f);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(command.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(std::uintptr_t(command.firstIndex) * sizeof(std::uint32_t)));
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

void Renderer::Finish() {
    glFinish();
}

std::vector<std::uint8_t> Renderer::ReadPixels() const {
    std::size_t row = std::size_t(frameWidth) * 4;
    std::vector<std::uint8_t> bottomUp(row * std::size_t(frameHeight));
    if (bottomUp.empty()) return bottomUp;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < frameHeight; ++y) {
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(row) * (frameHeight - 1 - y), row,
                    topDown.begin() + std::ptrdiff_t(row) * y);
    }
    for (std::size_t i = 3; i < topDown.size(); i += 4)
        topDown[i] = 255;
    return topDown;
}

void Renderer::Screenshot(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> pixels = ReadPixels();
    if (pixels.empty()) throw IoError("screenshot: no frame to write");
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    WritePng(path, frameWidth, frameHeight, pixels);
}

}  // namespace engine
