// What a surface looks like: a shader by name, a colour and an optional texture. Materials are shared
// between renderers through shared_ptr; Copy makes an independent one.
//
// Shaders known to the 3-D pass: "Legacy Shaders/Diffuse" (lit by the scene's light) and
// "Sprites/Default" (unlit colour × texture).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/io/Texture.h"
#include "engine/math/Color.h"

namespace engine {

class Material {
  public:
    static constexpr std::string_view Diffuse = "Legacy Shaders/Diffuse";
    static constexpr std::string_view Unlit = "Sprites/Default";

    // Whether the 3-D pass can draw a shader of that name.
    static bool ShaderExists(std::string_view shader);

    explicit Material(std::string shader = std::string(Diffuse)) : Shader(std::move(shader)) {}
    std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }

    bool IsLit() const { return Shader != Unlit; }

    std::string Name;
    std::string Shader;
    Color MainColor = Color::White();
    TexturePtr MainTexture;  // null: colour only
    bool DoubleSided = false;
    // Alpha below this is discarded (glTF MASK); 0 draws everything opaque.
    float AlphaCutoff = 0;
    bool Blend = false;  // glTF BLEND: drawn after the opaque surfaces
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
