/*
 * Keeps a colour texture with its own framebuffer and paints it over another framebuffer as one
 * full-size quad. BeginDraw points GL at the texture and clears it; what is drawn next lands there
 * until the caller binds its own framebuffer, which it must do before Composite. Composite does
 * nothing until BeginDraw has set the drawn flag, and it covers the size BeginDraw stored.
 */
#include "engine/render/UiLayer.h"

#include <epoxy/gl.h>

#include <stdexcept>
#include <string>

#include "engine/render/GlProgram.h"

namespace engine {

namespace {

const char* LayerVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
    vUv = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

const char* LayerFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uLayer;
in vec2 vUv;
out vec4 fragColor;
void main() {
    fragColor = texture(uLayer, vUv);
}
)";

}  // namespace

UiLayer::UiLayer() : program(std::make_unique<GlProgram>(LayerVertexShader, LayerFragmentShader)) {
    program->Use();
    // A uniform keeps its value in the program, so texture unit 0 is set once here and Composite
    // need not repeat it.
    glUniform1i(program->Uniform("uLayer"), 0);
    // In triangle-strip order the four corners make two triangles that cover clip space; the
    // vertex shader turns their -1..1 into uvs of 0..1.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
}

UiLayer::~UiLayer() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void UiLayer::BeginDraw(int widthPx, int heightPx) {
    if (widthPx != width || heightPx != height) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, widthPx, heightPx, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter wants mipmaps, which this texture lacks; nearest also
        // copies texel to pixel without smoothing.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw std::runtime_error("render: cannot make a UI layer of " + std::to_string(widthPx) + "x" +
                                     std::to_string(heightPx));
        }
        width = widthPx;
        height = heightPx;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    // glClear is limited by the scissor box, so a leftover one would keep old UI pixels outside
    // it.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawn = true;
}

void UiLayer::Composite() const {
    if (!drawn) return;
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // The colour already carries its alpha: half-transparent white is stored as 0.5 and adds 0.5,
    // where GL_SRC_ALPHA would halve it again to 0.25.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

}  // namespace engine
