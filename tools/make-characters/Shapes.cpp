/*
 * Builds triangle meshes for character parts out of sampled curves and surfaces. A builder lays
 * out vertices in an order fixed by its step counts, then lets the triangles vote on which way
 * they face and flips them together if the vote is negative. Builders fill positions, texture
 * coordinates and indices but leave Normals empty, so ComputeNormals has to run once the positions
 * are final. Append joins parts and Transform places them.
 */
#include "tools/make-characters/Shapes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace characters {

namespace {
constexpr float Pi = std::numbers::pi_v<float>;

// Flips the winding of the triangles from `first` on when most of them face the wrong way.
void Orient(Part& p, std::size_t first, const std::function<float(Vector3 normal, Vector3 at)>& score) {
    // Scores here are +1 or -1, so triangles count equally whatever their size. For a clockwise
    // triangle in left-handed space the cross product points at the viewer, which is what the
    // scores compare. A collapsed triangle, as at an ellipsoid's top pole, has a zero product and
    // votes +1.
    float total = 0;
    for (std::size_t i = first; i + 2 < p.Indices.size(); i += 3) {
        Vector3 a = p.Positions[p.Indices[i]], b = p.Positions[p.Indices[i + 1]],
                c = p.Positions[p.Indices[i + 2]];
        total += score(Vector3::Cross(b - a, c - a), (a + b + c) / 3);
    }
    if (total < 0)
        for (std::size_t i = first; i + 2 < p.Indices.size(); i += 3)
            std::swap(p.Indices[i + 1], p.Indices[i + 2]);
}

// Lays vertices out row by row, v outermost. A closed surface gets a last column on top of the
// first, so that u = 0 and u = 1 keep separate texture coordinates. Both counts must be at least
// 1, since they are divisors.
Part MakeGrid(int nu, int nv, const std::function<Vector3(float, float)>& f) {
    Part p;
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            float u = float(i) / float(nu), v = float(j) / float(nv);
            p.Positions.push_back(f(u, v));
            p.Uvs.push_back({u, v});
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // With nu = 2, the cell j = 1, i = 0 has a = 3, b = 4, c = 6, d = 7 and gives the
            // triangles 3 4 6 and 4 7 6.
            std::uint32_t a = std::uint32_t(j * (nu + 1) + i), b = a + 1, c = a + std::uint32_t(nu + 1),
                          d = c + 1;
            p.Indices.insert(p.Indices.end(), {a, b, c, b, d, c});
        }
    return p;
}

}  // namespace

// Cubic ramp, flat at both ends: between 0 and 1, x = 0.25 gives 0.0625 * 2.5 = 0.156. With e0
// above e1 it falls instead of rising; the edges must differ.
float Smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

void Part::Append(const Part& o) {
    // Taken before the insert, while the size is still the index that the other part's first
    // vertex will get.
    std::uint32_t base = std::uint32_t(Positions.size());
    Positions.insert(Positions.end(), o.Positions.begin(), o.Positions.end());
    Normals.insert(Normals.end(), o.Normals.begin(), o.Normals.end());
    Uvs.insert(Uvs.end(), o.Uvs.begin(), o.Uvs.end());
    for (std::uint32_t i : o.Indices)
        Indices.push_back(base + i);
}

void Part::ComputeNormals() {
    std::vector<Vector3> acc(Positions.size());
    for (std::size_t i = 0; i + 2 < Indices.size(); i += 3) {
        std::uint32_t a = Indices[i], b = Indices[i + 1], c = Indices[i + 2];
        // Left unnormalised: its length is twice the triangle's area, so large triangles weigh
        // more.
        Vector3 n = Vector3::Cross(Positions[b] - Positions[a], Positions[c] - Positions[a]);
        acc[a] += n, acc[b] += n, acc[c] += n;
    }
    // Weld by position (rounded to 0.01 mm) so that seams and poles shade smoothly.
    std::map<std::tuple<long, long, long>, Vector3> welded;
    auto key = [](Vector3 p) {
        return std::make_tuple(std::lround(p.x * 1e5f), std::lround(p.y * 1e5f), std::lround(p.z * 1e5f));
    };
    // Touching vertices of different parts are welded too. To keep a crease between parts, compute
    // their normals before Append.
    for (std::size_t i = 0; i < Positions.size(); ++i)
        welded[key(Positions[i])] += acc[i];
    Normals.resize(Positions.size());
    for (std::size_t i = 0; i < Positions.size(); ++i) {
        Vector3 n = welded[key(Positions[i])].Normalized();
        // Unused vertices and normals that cancel out have no direction, so they get a fixed one.
        Normals[i] = n.SqrMagnitude() > 0 ? n : Vector3{0, 0, -1};
    }
}

void Part::Transform(Vector3 t, Quaternion r, Vector3 s) {
    for (Vector3& p : Positions)
        p = t + r * Vector3::Scale(p, s);
    for (Vector3& n : Normals)
        n = (r * n).Normalized();
}

Part Grid(int nu, int nv, const std::function<Vector3(float, float)>& f, Vector3 inside) {
    Part p = MakeGrid(nu, nv, f);
    Orient(p, 0, [&](Vector3 n, Vector3 at) { return Vector3::Dot(n, at - inside) >= 0 ? 1.0f : -1.0f; });
    return p;
}

Part GridFacing(int nu, int nv, const std::function<Vector3(float, float)>& f, Vector3 towards) {
    Part p = MakeGrid(nu, nv, f);
    Orient(p, 0, [&](Vector3 n, Vector3) { return Vector3::Dot(n, towards) >= 0 ? 1.0f : -1.0f; });
    return p;
}

// v runs from the top pole to the bottom one, and u = 0.25 points to +x. Winding is judged from c
// after deform has run, so c should stay inside the deformed shape.
Part Ellipsoid(Vector3 c, Vector3 r, int nu, int nv, const std::function<Vector3(Vector3)>& deform) {
    return Grid(
        nu, nv,
        [&](float u, float v) {
            float theta = v * Pi, phi = u * 2 * Pi;  // phi 0 at the back (+z)
            Vector3 d{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
            Vector3 p = c + Vector3::Scale(d, r);
            return deform ? deform(p) : p;
        },
        c);
}

Part Lathe(Vector3 c, int nu, int nv, const std::function<Vector3(float)>& profile, bool capTop,
           bool capBottom) {
    auto f = [&](float u, float v) {
        Vector3 pr = profile(v);
        float phi = u * 2 * Pi;
        return c + Vector3{pr.x * std::sin(phi), pr.y, pr.z * std::cos(phi)};
    };
    Part p = MakeGrid(nu, nv, f);
    Orient(p, 0, [&](Vector3 n, Vector3 at) {
        Vector3 axis{c.x, at.y, c.z};
        return Vector3::Dot(n, at - axis) >= 0 ? 1.0f : -1.0f;
    });
    // Caps come after the vote, so they do not sway the side's winding. The ring repeats its first
    // point at u = 1, which Fan needs to close the disc.
    auto cap = [&](float v, float dir) {
        std::vector<Vector3> ring;
        for (int i = 0; i <= nu; ++i)
            ring.push_back(f(float(i) / float(nu), v));
        Vector3 pr = profile(v);
        p.Append(Fan(ring, c + Vector3{0, pr.y, 0}, {0, dir, 0}));
    };
    if (capTop) cap(0, 1);
    if (capBottom) cap(1, -1);
    return p;
}

Part RoundedBox(Vector3 c, Vector3 size, float r, int steps) {
    // r may be at most half the shortest side, or std::clamp below gets its bounds reversed.
    Vector3 inner = size * 0.5f - Vector3{r, r, r};
    Part p = Ellipsoid({}, {1, 1, 1}, 4 * steps, 2 * steps, nullptr);
    for (Vector3& v : p.Positions) {
        // Project the unit sphere onto a box with rounded edges: clamp a far point along the direction to
        // the inner box, then step out by the radius along what was cut off.
        Vector3 far = v * 10.0f;
        // For size 2 and r 0.25, inner is 0.75: the direction +x gives far.x = 10, q.x = 0.75 and
        // a vertex at 1, half the size.
        Vector3 q{std::clamp(far.x, -inner.x, inner.x), std::clamp(far.y, -inner.y, inner.y),
                  std::clamp(far.z, -inner.z, inner.z)};
        Vector3 d = (far - q).Normalized();
        v = c + q + d * r;
    }
    return p;
}

Part Fan(const std::vector<Vector3>& outline, Vector3 centre, Vector3 towards) {
    Part p;
    p.Positions.push_back(centre);
    p.Uvs.push_back({0.5f, 0.5f});
    for (const Vector3& o : outline) {
        p.Positions.push_back(o);
        p.Uvs.push_back({0.5f, 0.5f});
    }
    // k outline points give k - 1 triangles: the last point is not joined to the first, so a
    // closed outline must repeat it.
    for (std::uint32_t i = 1; i < std::uint32_t(outline.size()); ++i)
        p.Indices.insert(p.Indices.end(), {0, i, i + 1});
    Orient(p, 0, [&](Vector3 n, Vector3) { return Vector3::Dot(n, towards) >= 0 ? 1.0f : -1.0f; });
    return p;
}

Part Band(const std::vector<Vector3>& inner, const std::vector<Vector3>& outer, bool loop, Vector3 towards) {
    Part p;
    std::size_t n = std::min(inner.size(), outer.size());
    for (std::size_t i = 0; i < n; ++i) {
        p.Positions.push_back(inner[i]);
        p.Positions.push_back(outer[i]);
        p.Uvs.push_back({0, 0});
        p.Uvs.push_back({1, 0});
    }
    std::size_t segments = loop ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        // The modulo closes a loop: with n = 4 and i = 3, a is 6 and c is 0.
        std::uint32_t a = std::uint32_t(2 * i), b = a + 1, c = std::uint32_t(2 * ((i + 1) % n)), d = c + 1;
        p.Indices.insert(p.Indices.end(), {a, c, b, b, c, d});
    }
    Orient(p, 0, [&](Vector3 nn, Vector3) { return Vector3::Dot(nn, towards) >= 0 ? 1.0f : -1.0f; });
    return p;
}

Part Tube(const std::vector<Vector3>& path, float r0, float r1, int segments) {
    Part p;
    std::size_t n = path.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Direction between the two neighbours, one-sided at the ends. The path needs at least two
        // points.
        Vector3 t = (path[std::min(k + 1, n - 1)] - path[k > 0 ? k - 1 : 0]).Normalized();
        Vector3 side = Vector3::Cross(t, Vector3::Up());
        // A path going straight up has no cross product with Up, so another axis takes over.
        if (side.SqrMagnitude() < 1e-6f) side = Vector3::Cross(t, Vector3::Right());
        side = side.Normalized();
        Vector3 up = Vector3::Cross(side, t).Normalized();
        float r = r0 + (r1 - r0) * float(k) / float(std::max<std::size_t>(n - 1, 1));
        for (int s = 0; s <= segments; ++s) {
            float a = float(s) / float(segments) * 2 * Pi;
            p.Positions.push_back(path[k] + (side * std::cos(a) + up * std::sin(a)) * r);
            p.Uvs.push_back({float(s) / float(segments), float(k) / float(n - 1)});
        }
    }
    for (std::size_t k = 0; k + 1 < n; ++k)
        for (int s = 0; s < segments; ++s) {
            std::uint32_t a = std::uint32_t(k * std::size_t(segments + 1) + std::size_t(s)), b = a + 1,
                          c = a + std::uint32_t(segments + 1), d = c + 1;
            p.Indices.insert(p.Indices.end(), {a, b, c, b, d, c});
        }
    // Orient each ring's faces away from the path.
    float total = 0;
    for (std::size_t i = 0; i + 2 < p.Indices.size(); i += 3) {
        Vector3 a = p.Positions[p.Indices[i]], b = p.Positions[p.Indices[i + 1]],
                c = p.Positions[p.Indices[i + 2]];
        // The first index is a or b of its cell, both on ring k, so this recovers k: with 12
        // segments, vertex 30 is on ring 2. Orient passes no index to its score, hence the
        // separate vote.
        std::size_t ring = p.Indices[i] / std::size_t(segments + 1);
        total += Vector3::Dot(Vector3::Cross(b - a, c - a), (a + b + c) / 3 - path[ring]) >= 0 ? 1.0f : -1.0f;
    }
    if (total < 0)
        for (std::size_t i = 0; i + 2 < p.Indices.size(); i += 3)
            std::swap(p.Indices[i + 1], p.Indices[i + 2]);
    return p;
}

}  // namespace characters
