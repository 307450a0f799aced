// The smallest SDL + OpenGL ES program there is: a window (offscreen with --offscreen) with a GL ES 3.0
// context that clears and swaps at 60 frames a second. It is the yardstick of the frame-loop benchmark:
// whatever the app spends or holds beyond this is ours (or a driver cost that this shows too).
//
//   trivial_gl [--offscreen] [--size WxH] [--quad [--fence]] --marks DIR --at N,N,...
//
// With --quad it also draws one textured, blended quad over the whole frame through a shader of its own:
// that shows what the driver itself costs once a program draws anything at all (on llvmpipe the shader
// compiler's code and every frame's rasterising). With --fence it waits, before drawing a frame, until
// the one before was finished, as the app's renderer does: llvmpipe otherwise grows while it draws.
//
// After frame N (for each N of --at) it creates the empty file DIR/frame-N, so that an outside sampler
// reads its CPU time and memory at the same points as the app's; it ends a few seconds after the last
// one, so that the sampler finds it still there.
#include <epoxy/gl.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* QuadVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
    vUv = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";
const char* QuadFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv);
}
)";

GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A program, a 256 × 256 texture and a quad covering the frame, bound and ready to draw.
void SetUpQuad() {
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, QuadVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, QuadFragment));
    glLinkProgram(program);
    glUseProgram(program);
    std::vector<unsigned char> pixels(256 * 256 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i % 4 == 3 ? 200 : (i * 7) % 251);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

int main(int argc, char** argv) {
    bool offscreen = false, quad = false, fence = false;
    int width = 405, height = 900;
    std::filesystem::path marks = ".";
    std::vector<long> at;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--offscreen") {
            offscreen = true;
        } else if (flag == "--quad") {
            quad = true;
        } else if (flag == "--fence") {
            fence = true;
        } else if (flag == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        } else if (flag == "--marks" && i + 1 < argc) {
            marks = argv[++i];
        } else if (flag == "--at" && i + 1 < argc) {
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                at.push_back(std::stol(n));
        } else {
            std::fprintf(
                stderr,
                "usage: trivial_gl [--offscreen] [--size WxH] [--quad [--fence]] --marks DIR --at N,...\n");
            return 2;
        }
    }
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | (offscreen ? SDL_WINDOW_HIDDEN : 0);
    SDL_Window* window =
        SDL_CreateWindow("trivial", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window == nullptr) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return 1;
    SDL_GL_SetSwapInterval(offscreen ? 0 : 1);
    if (quad) SetUpQuad();

    const auto period = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    std::size_t mark = 0;
    GLsync previous = nullptr;
    for (long frame = 1; mark < at.size(); ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            if (event.type == SDL_QUIT) mark = at.size();
        if (previous != nullptr) {
            glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000ull);
            glDeleteSync(previous);
            previous = nullptr;
        }
        glViewport(0, 0, width, height);
        glClearColor(0.06f, 0.07f, 0.12f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (quad) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (fence) previous = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        SDL_GL_SwapWindow(window);
        if (mark < at.size() && frame == at[mark]) {
            std::ofstream(marks / ("frame-" + std::to_string(frame)));
            ++mark;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
