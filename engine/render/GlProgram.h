// A linked GLSL ES program, compiled from vertex and fragment source. Owns the GL object; needs the GL
// context that created it to be current when it is used or destroyed.
#pragma once

#include <string>

namespace engine {

class GlProgram {
  public:
    // Throws std::runtime_error("render: ...") with the compiler's log when a stage fails.
    GlProgram(const std::string& vertexSource, const std::string& fragmentSource);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    unsigned Id() const { return id; }
    void Use() const;
    // Location of a uniform, -1 when the linker dropped or never had it.
    int Uniform(const char* name) const;

  private:
    unsigned id = 0;
};

}  // namespace engine
