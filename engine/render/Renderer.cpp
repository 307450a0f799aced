/*
 * Draws a whole frame into the window's framebuffer or a picture of its own: clear, scene pass,
 * then UI. RenderFrame sets that order; while the scene pass shows, the UI is first drawn into a
 * layer, if it changed, and composited last. DrawUi packs the textures of neighbouring commands
 * into shared slots to save draw calls. The frame size and pictureFbo are shared by these steps:
 * Clear sets the size and binds the target, so it has to run before cameras, UI drawing or reading
 * back. EndFrame leaves a fence that the next RenderFrame waits on.
 */
#include "engine/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "engine/core/Errors.h"
#include "engine/io/Image.h"
#include "engine/render/DrawList.h"
#include "engine/render/GlProgram.h"
#include "engine/render/ScenePass.h"
#include "engine/render/StreamBuffer.h"
#include "engine/render/UiLayer.h"

namespace engine {

namespace {

// Positions in pixels (origin bottom-left); texture coordinates in texels, turned into 0..1 here so that
// draw lists never depend on a texture's current size.
const char* UiVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexel;
layout(location = 2) in vec4 aColor;
layout(location = 3) in uint aSlot;
uniform vec2 uScreenSize;
uniform vec2 uTexelScale[8];
out vec2 vUv;
out vec4 vColor;
flat out int vSlot;
void main() {
    vSlot = int(aSlot);
    vUv = aTexel * uTexelScale[vSlot];
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    gl_Position = vec4(aPosition / uScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Textures are premultiplied on upload; the tint is premultiplied in the vertex shader.
const char* UiFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uTextures[8];
in vec2 vUv;
in vec4 vColor;
flat in int vSlot;
out vec4 fragColor;
vec4 Sample() {
    if (vSlot < 4) {
        if (vSlot < 2) return vSlot == 0 ? texture(uTextures[0], vUv) : texture(uTextures[1], vUv);
        return vSlot == 2 ? texture(uTextures[2], vUv) : texture(uTextures[3], vUv);
    }
    if (vSlot < 6) return vSlot == 4 ? texture(uTextures[4], vUv) : texture(uTextures[5], vUv);
    return vSlot == 6 ? texture(uTextures[6], vUv) : texture(uTextures[7], vUv);
}
void main() {
    fragColor = Sample() * vColor;
}
)";

// How often textures that died are released from the GPU.
constexpr std::uint64_t SweepInterval = 120;

}  // namespace

Renderer::Renderer() {
    uiProgram = std::make_unique<GlProgram>(UiVertexShader, UiFragmentShader);
    screenSizeUniform = uiProgram->Uniform("uScreenSize");
    texelScaleUniform = uiProgram->Uniform("uTexelScale");
    // Uniform calls act on the program in use. The sampler units never change, so setting them
    // once here is enough: sampler n reads texture unit n.
    uiProgram->Use();
    const GLint units[TextureSlots] = {0, 1, 2, 3, 4, 5, 6, 7};
    glUniform1iv(uiProgram->Uniform("uTextures"), TextureSlots, units);

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glGenBuffers(1, &slotBuffer);
    // The vertex array records the attribute layout and the index buffer binding made below, so
    // DrawUi only has to bind the array to get them all back.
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
    // Normalised, so bytes 0 to 255 reach the shader as 0 to 1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex),
                          reinterpret_cast<void*>(offsetof(DrawVertex, color)));
    // An attribute pointer captures the array buffer bound at the time of the call, so the slot
    // buffer must be bound before attribute 3 is described.
    glBindBuffer(GL_ARRAY_BUFFER, slotBuffer);
    glEnableVertexAttribArray(3);
    // The integer variant is required: the shader declares aSlot as uint, and the plain call would
    // supply floats.
    glVertexAttribIPointer(3, 1, GL_UNSIGNED_BYTE, 1, nullptr);
    glBindVertexArray(0);
}

// The UI program, the texture cache and the layer are members destroyed after this body, so the GL
// context must stay current until they are gone too.
Renderer::~Renderer() {
    if (lastFrameFence != nullptr) glDeleteSync(static_cast<GLsync>(lastFrameFence));
    UseWindowTarget();
    glDeleteBuffers(1, &slotBuffer);
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void Renderer::RenderFrame(int widthPx, int heightPx, Color background, const DrawList* ui,
                           bool uiUnchanged) {
    if (lastFrameFence != nullptr) {
        auto fence = static_cast<GLsync>(lastFrameFence);
        // The flush bit makes sure the fence itself has been sent to the GPU, or the wait could
        // never be satisfied. The timeout is in nanoseconds: after one second the frame goes ahead
        // regardless.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1'000'000'000));
        glDeleteSync(fence);
        lastFrameFence = nullptr;
    }
    // While the stage shows, the UI goes through its layer, drawn again only when it changed.
    const bool layered = ui != nullptr && scenePass != nullptr && scenePass->IsShowing();
    if (!layered) {
        // The layer is dropped as soon as the stage stops showing or there is no UI, and made
        // afresh when it is needed again.
        uiLayer.reset();
    } else {
        if (!uiLayer) uiLayer = std::make_unique<UiLayer>();
        if (!uiUnchanged || !uiLayer->HoldsPicture(widthPx, heightPx)) {
            // DrawUi takes its viewport and clip scale from these, and Clear, which normally sets
            // them, has not run yet.
            frameWidth = widthPx;
            frameHeight = heightPx;
            uiLayer->BeginDraw(widthPx, heightPx);
            DrawUi(*ui);
        }
    }
    // Clear also binds the frame's target, so it must come after the layer has been drawn and
    // before anything meant for the frame.
    Clear(widthPx, heightPx, background);
    if (scenePass != nullptr) {
        scenePass->Render(*this, widthPx, heightPx);
        // Undoes the viewport and scissor of the last camera, which would otherwise confine the UI
        // to that camera's share.
        EndCamera();
    }
    if (layered) {
        uiLayer->Composite();
    } else if (ui != nullptr) {
        DrawUi(*ui);
    }
    if (++frames % SweepInterval == 0) textures.Sweep();
}

void Renderer::EndFrame() {
    // A fence is still here when no RenderFrame came since the last EndFrame; it is replaced, not
    // leaked.
    if (lastFrameFence != nullptr) glDeleteSync(static_cast<GLsync>(lastFrameFence));
    lastFrameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void Renderer::UseWindowTarget() {
    // pictureFbo doubles as the mode flag: 0 means the window, and also happens to be the name GL
    // gives the window's framebuffer, so Clear and ReadPixels can bind it without a check.
    if (pictureFbo == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &pictureFbo);
    glDeleteRenderbuffers(1, &pictureColor);
    glDeleteRenderbuffers(1, &pictureDepth);
    pictureFbo = pictureColor = pictureDepth = 0;
    pictureWidth = pictureHeight = 0;
}

void Renderer::UsePictureTarget(int widthPx, int heightPx) {
    // Asking for the same size again costs nothing, so this may be called every frame. Another
    // size frees the old picture first, and its contents are lost.
    if (pictureFbo != 0 && pictureWidth == widthPx && pictureHeight == heightPx) return;
    UseWindowTarget();
    glGenFramebuffers(1, &pictureFbo);
    glGenRenderbuffers(1, &pictureColor);
    glGenRenderbuffers(1, &pictureDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, pictureColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, widthPx, heightPx);
    glBindRenderbuffer(GL_RENDERBUFFER, pictureDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, widthPx, heightPx);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pictureColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pictureDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The three names are already stored, so this frees them all and leaves the renderer
        // drawing to the window before the exception goes out.
        UseWindowTarget();
        throw std::runtime_error("render: cannot make a picture of " + std::to_string(widthPx) + "x" +
                                 std::to_string(heightPx));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    pictureWidth = widthPx;
    pictureHeight = heightPx;
}

void Renderer::PresentPicture(const PixelRect& dest, int surfaceW, int surfaceH) {
    if (pictureFbo == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, surfaceW, surfaceH);
    // The scissor limits both clears and blits, so it has to be off for the black to reach the
    // whole surface and the picture to arrive uncut.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the read side changes; the window stays bound for drawing, which makes it the
    // destination of the blit. The picture is stretched to dest exactly, so keeping its
    // proportions is up to whoever computes dest.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo);
    glBlitFramebuffer(0, 0, pictureWidth, pictureHeight, dest.x, dest.y, dest.x + dest.width,
                      dest.y + dest.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void Renderer::Clear(int widthPx, int heightPx, Color background) {
    frameWidth = widthPx;
    frameHeight = heightPx;
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
    glViewport(0, 0, widthPx, heightPx);
    glDisable(GL_SCISSOR_TEST);
    // The depth mask applies to clears as well: if an earlier pass left depth writes off, the old
    // depth would survive.
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

PixelRect Renderer::ViewportPixels(const Rect& n, int widthPx, int heightPx) {
    // Edges are rounded, not widths, so viewports that share an edge meet without gap or overlap.
    // On a frame 101 wide, halves split at 50.5, rounded to 51: the left gets 0 to 51, the right
    // 51 to 101. Clamping cuts off what lies outside the frame.
    auto edge = [](float v, int size) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * float(size))); };
    int x0 = edge(n.x, widthPx), x1 = edge(n.x + n.width, widthPx);
    int y0 = edge(n.y, heightPx), y1 = edge(n.y + n.height, heightPx);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect Renderer::BeginCamera(const CameraView& view) {
    PixelRect px = ViewportPixels(view.viewport, frameWidth, frameHeight);
    glViewport(px.x, px.y, px.width, px.height);
    // glClear ignores the viewport but obeys the scissor, so without this a camera's clear would
    // wipe the whole frame.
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

// Consecutive commands under the same clip are drawn together as long as their textures fit the
// texture slots: each vertex carries its command's slot. A UI alternating between a sprite and a glyph
// page thus costs one draw call instead of one per change (draw calls dominate on llvmpipe).
void Renderer::DrawUi(const DrawList& list) {
    const std::vector<DrawCommand>& commands = list.Commands();
    if (commands.empty()) return;
    glViewport(0, 0, frameWidth, frameHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colours arrive already multiplied by their alpha, so the source factor is one; multiplying
    // by alpha again would darken soft edges.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);

    uiProgram->Use();
    glUniform2f(screenSizeUniform, float(list.ScreenWidth()), float(list.ScreenHeight()));

    // Group the commands and give every vertex its slot in its group.
    slots.assign(list.Vertices().size(), 0);
    // The batches keep their textures alive until the next non-empty list is drawn and clears them
    // here.
    batches.clear();
    for (std::size_t i = 0; i < commands.size();) {
        Batch batch;
        batch.firstIndex = commands[i].firstIndex;
        batch.clip = commands[i].clip;
        for (; i < commands.size(); ++i) {
            const DrawCommand& c = commands[i];
            // A batch is drawn as a single index range under a single scissor, so it ends where
            // the clip changes or the indices do not follow on directly.
            if (!(c.clip == batch.clip) || c.firstIndex != batch.firstIndex + batch.indexCount) break;
            int slot = 0;
            // Textures are compared by pointer and reuse their slot: a sprite, a glyph page and
            // the same sprite again get slots 0, 1, 0 and share one batch. Null counts as a
            // texture and takes a slot too.
            while (slot < batch.textureCount && batch.textures[std::size_t(slot)] != c.texture)
                ++slot;
            if (slot == batch.textureCount) {
                // With all slots taken, i is not advanced, so this command opens the next batch.
                if (batch.textureCount == TextureSlots) break;
                batch.textures[std::size_t(batch.textureCount++)] = c.texture;
            }
            std::fill_n(slots.begin() + c.firstVertex, c.vertexCount, std::uint8_t(slot));
            batch.indexCount += c.indexCount;
        }
        batches.push_back(std::move(batch));
    }

    // Bound before the uploads because the index buffer binding belongs to the vertex array; that
    // is why the index upload below needs no bind of its own.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    StreamBuffer(GL_ARRAY_BUFFER, list.Vertices().data(), list.Vertices().size() * sizeof(DrawVertex),
                 vertexCapacity);
    glBindBuffer(GL_ARRAY_BUFFER, slotBuffer);
    StreamBuffer(GL_ARRAY_BUFFER, slots.data(), slots.size(), slotCapacity);
    StreamBuffer(GL_ELEMENT_ARRAY_BUFFER, list.Indices().data(),
                 list.Indices().size() * sizeof(std::uint32_t), indexCapacity);

    // Clip rectangles are in the draw list's pixels; the frame may be a different size (a window that
    // was resized after the list was built), so scale them.
    float sx = list.ScreenWidth() > 0 ? float(frameWidth) / float(list.ScreenWidth()) : 1.0f;
    float sy = list.ScreenHeight() > 0 ? float(frameHeight) / float(list.ScreenHeight()) : 1.0f;
    float texelScales[TextureSlots * 2] = {};
    uiDrawCalls = 0;
    for (const Batch& batch : batches) {
        if (batch.indexCount == 0) continue;
        // Rounded outwards so that partly covered pixels are kept. With a list 800 wide on a frame
        // of 1000, sx is 1.25 and a clip from 10 to 21 becomes 12.5 to 26.25, so the scissor spans
        // 12 to 27.
        int x0 = int(std::floor(batch.clip.x * sx)), y0 = int(std::floor(batch.clip.y * sy));
        int x1 = int(std::ceil(batch.clip.xMax() * sx)), y1 = int(std::ceil(batch.clip.yMax() * sy));
        // Nothing would show, and glScissor rejects negative sizes.
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        for (int s = 0; s < batch.textureCount; ++s) {
            const TexturePtr& t = batch.textures[std::size_t(s)];
            // The unit must be selected before Get, which may upload and so bind a texture itself;
            // done the other way round, that would replace the texture of the previous slot.
            glActiveTexture(GLenum(GL_TEXTURE0 + s));
            glBindTexture(GL_TEXTURE_2D, textures.Get(t));
            bool sized = t && t->Width() > 0 && t->Height() > 0;
            // Turns texels into 0..1 using the size at the time of drawing: for a width of 256,
            // texel 64 lands on 0.25. Without a size the scale is 0, which suits the 1 × 1 white
            // texture Get returns.
            texelScales[2 * s] = sized ? 1.0f / float(t->Width()) : 0.0f;
            texelScales[2 * s + 1] = sized ? 1.0f / float(t->Height()) : 0.0f;
        }
        glUniform2fv(texelScaleUniform, batch.textureCount, texelScales);
        // The last argument is a byte offset into the bound index buffer: firstIndex 6 means byte
        // 24.
        glDrawElements(GL_TRIANGLES, GLsizei(batch.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(std::uintptr_t(batch.firstIndex) * sizeof(std::uint32_t)));
        ++uiDrawCalls;
    }
    // Later code that binds a texture without choosing a unit expects unit 0. Depth test and
    // culling are left off, so a pass that needs them has to switch them on itself.
    glActiveTexture(GL_TEXTURE0);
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
    // The size is 0 until a frame has been started, and there is nothing to read then.
    if (bottomUp.empty()) return bottomUp;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < frameHeight; ++y) {
        // GL delivers the bottom row first, so rows are copied in reverse: in a frame 3 high,
        // output row 0 comes from row 2.
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(row) * (frameHeight - 1 - y), row,
                    topDown.begin() + std::ptrdiff_t(row) * y);
    }
    // A camera may clear with an alpha of its own, which would turn into see-through areas in a
    // saved image.
    for (std::size_t i = 3; i < topDown.size(); i += 4)
        topDown[i] = 255;
    return topDown;
}

void Renderer::Screenshot(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> pixels = ReadPixels();
    if (pixels.empty()) throw IoError("screenshot: no frame to write");
    if (path.has_parent_path()) {
        std::error_code ec;
        // The error code keeps this from throwing; if the folder could not be made, it is left to
        // WritePng to run into it.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    WritePng(path, frameWidth, frameHeight, pixels);
}

}  // namespace engine
