/*
 * Looks up blend shapes by name, derives bounds and normals from a mesh's own arrays, and builds
 * two shared primitives. The recalculation methods overwrite their earlier result from the current
 * Positions, so they must run again after positions change. Sphere and Cube write their normals
 * directly and call only RecalculateBounds, once their vertices are complete.
 */
#include "engine/scene/Mesh.h"

#include <cmath>
#include <numbers>

namespace engine {

// Linear search: among duplicate names the first wins, and -1 means no match.
int Mesh::BlendShapeIndex(std::string_view name) const {
    for (std::size_t i = 0; i < BlendShapes.size(); ++i)
        if (BlendShapes[i].Name == name) return static_cast<int>(i);
    return -1;
}

void Mesh::RecalculateBounds() {
    if (Positions.empty()) {
        LocalBounds = {};
        return;
    }
    // Seeding from the first vertex rather than zero keeps the origin out of a box that lies away
    // from it.
    Vector3 mn = Positions[0], mx = Positions[0];
    for (const Vector3& p : Positions) {
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    LocalBounds.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    Normals.assign(Positions.size(), Vector3{});
    // Comparing i + 2 drops an incomplete last triangle and avoids unsigned underflow on an empty
    // list.
    for (std::size_t i = 0; i + 2 < Indices.size(); i += 3) {
        std::uint32_t a = Indices[i], b = Indices[i + 1], c = Indices[i + 2];
        if (a >= Positions.size() || b >= Positions.size() || c >= Positions.size()) continue;
        // Left-handed with clockwise front faces: (b - a) × (c - a) points out of the front.
        Vector3 n = Vector3::Cross(Positions[b] - Positions[a], Positions[c] - Positions[a]);
        // The cross product is still unnormalized: its length is twice the triangle's area, so
        // larger faces weigh more in a shared vertex's normal.
        Normals[a] += n;
        Normals[b] += n;
        Normals[c] += n;
    }
    for (Vector3& n : Normals)
        n = n.Normalized();
}

std::shared_ptr<const Mesh> Mesh::Sphere() {
    static const std::shared_ptr<const Mesh> sphere = [] {
        auto m = std::make_shared<Mesh>();
        m->Name = "Sphere";
        constexpr int Rings = 24, Segments = 32;
        constexpr float Pi = std::numbers::pi_v<float>;
        for (int r = 0; r <= Rings; ++r) {
            float v = float(r) / Rings;
            float theta = v * Pi;  // from the top
            // The inclusive bound repeats the first column with u = 1, so the last segment does
            // not interpolate back to 0; each ring has 33 vertices.
            for (int s = 0; s <= Segments; ++s) {
                float u = float(s) / Segments;
                float phi = u * 2 * Pi;
                Vector3 n{std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
                m->Positions.push_back(n * 0.5f);
                m->Normals.push_back(n);
                m->Uvs.push_back({u, 1 - v});
            }
        }
        for (int r = 0; r < Rings; ++r)
            for (int s = 0; s < Segments; ++s) {
                // b lies one ring below a: for r = 1, s = 0, a is 33 and b is 66.
                std::uint32_t a = r * (Segments + 1) + s, b = a + Segments + 1;
                m->Indices.insert(m->Indices.end(), {a, a + 1, b, a + 1, b + 1, b});
            }
        m->SubMeshes.push_back({0, std::uint32_t(m->Indices.size())});
        m->RecalculateBounds();
        return m;
    }();
    return sphere;
}

std::shared_ptr<const Mesh> Mesh::Cube() {
    static const std::shared_ptr<const Mesh> cube = [] {
        auto m = std::make_shared<Mesh>();
        m->Name = "Cube";
        // One face per axis direction; u and v span the face so that (u × v) points along the normal's
        // opposite, giving clockwise triangles seen from outside.
        const Vector3 faces[6][3] = {
            {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
            {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
            {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        };
        for (const auto& f : faces) {
            Vector3 n = f[0], u = f[1], v = f[2];
            std::uint32_t base = std::uint32_t(m->Positions.size());
            // Each face gets its own four corners, 24 vertices in all, so normals stay flat across
            // edges.
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                m->Positions.push_back((n + u * c[0] + v * c[1]) * 0.5f);
                m->Normals.push_back(n);
                m->Uvs.push_back({(c[0] + 1) / 2, (c[1] + 1) / 2});
            }
            m->Indices.insert(m->Indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
        m->SubMeshes.push_back({0, std::uint32_t(m->Indices.size())});
        m->RecalculateBounds();
        return m;
    }();
    return cube;
}

}  // namespace engine
