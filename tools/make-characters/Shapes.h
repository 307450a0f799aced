// Procedural geometry for the characters, in the engine's space (left-handed, y up, the face towards -z;
// front faces wind clockwise). Surfaces are parametric grids, so that a shape built with other parameters
// keeps its vertex order: that is how the morph targets are made.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace characters {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

struct Part {
    std::vector<Vector3> Positions;
    std::vector<Vector3> Normals;
    std::vector<Vector2> Uvs;
    std::vector<std::uint32_t> Indices;

    std::size_t Count() const { return Positions.size(); }
    void Append(const Part& other);
    // Smooth normals, with vertices at the same place (seams, poles) sharing one.
    void ComputeNormals();
    void Transform(Vector3 translate, Quaternion rotate = Quaternion::Identity(),
                   Vector3 scale = Vector3::One());
};

// A (nu + 1) × (nv + 1) grid of f(u, v) for u, v in 0..1, oriented so that its faces look away from
// the point `inside`.
Part Grid(int nu, int nv, const std::function<Vector3(float u, float v)>& f, Vector3 inside);
// A grid whose front faces look along `towards` (for flat pieces such as discs and strips).
Part GridFacing(int nu, int nv, const std::function<Vector3(float u, float v)>& f, Vector3 towards);

// An ellipsoid; deform (when given) moves each point after it is placed.
Part Ellipsoid(Vector3 centre, Vector3 radii, int nu = 32, int nv = 20,
               const std::function<Vector3(Vector3)>& deform = nullptr);
// A surface of revolution about the y axis through centre: profile gives (radius x, y, radius z) for
// v in 0..1 from top to bottom.
Part Lathe(Vector3 centre, int nu, int nv, const std::function<Vector3(float v)>& profile,
           bool capTop = false, bool capBottom = false);
// A box with rounded edges (radius r), centred.
Part RoundedBox(Vector3 centre, Vector3 size, float r, int steps = 4);
// A flat filled outline (polygon points, centre first) facing `towards`.
Part Fan(const std::vector<Vector3>& outline, Vector3 centre, Vector3 towards);
// A band between two outlines of the same length (closed when loop), facing `towards`.
Part Band(const std::vector<Vector3>& inner, const std::vector<Vector3>& outer, bool loop, Vector3 towards);
// A tube of radius r along a polyline.
Part Tube(const std::vector<Vector3>& path, float r0, float r1, int segments = 12);

float Smoothstep(float e0, float e1, float x);

}  // namespace characters
