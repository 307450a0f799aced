/*
 * Matches shader names exactly, case included, against the two class constants.
 */
#include "engine/scene/Material.h"

namespace engine {

bool Material::ShaderExists(std::string_view shader) {
    return shader == Diffuse || shader == Unlit;
}

}  // namespace engine
