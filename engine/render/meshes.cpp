/*
 * Builds the engine's named meshes in code and keeps each one after its first use. ProceduralMesh
 * is the way in: it looks in the cache and calls Build for a missing name, which picks the shape.
 * Shapes are put together in a Builder, whose primitives append vertices and indices to one
 * growing mesh. Finish then merges equal vertices, measures the bounds and hands the mesh over.
 * Triangles are wound counter-clockwise seen from outside, and the flat normals are derived from
 * that order.
 */
#include "engine/render/meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace engine::render {

namespace {

using host::Quat;
using host::Vec3;

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

// Collects one mesh. Each primitive adds to the end and leaves earlier indices valid, so shapes
// can be combined in any order. Use a Builder for one mesh only, since Finish moves the result
// out.
class Builder {
 public:
  MeshData mesh;

  // A triangle with its own face normal (flat, faceted look).
  void FlatTri(Vec3 a, Vec3 b, Vec3 c, Rgb col, float bendA = 0, float bendB = 0, float bendC = 0) {
    // The normal points to the side from which a, b, c run counter-clockwise, so swapping two
    // corners turns both the face and its lighting around. The corners must not lie on one line,
    // or there is no direction to normalize.
    const Vec3 n = host::Cross(b - a, c - a).Normalized();
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    Push(a, n, col, bendA);
    Push(b, n, col, bendB);
    Push(c, n, col, bendC);
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
  }
  // Splits along the a-c diagonal. The corners must go around the outline in order and lie in one
  // plane, or the two halves get different normals.
  void FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Rgb col) {
    FlatTri(a, b, c, col);
    FlatTri(a, c, d, col);
  }
  // Returns the new vertex's index, for callers that write their own triangles.
  uint32_t Push(Vec3 p, Vec3 n, Rgb col, float bend = 0) {
    MeshVertex v{};
    v.position[0] = p.x; v.position[1] = p.y; v.position[2] = p.z;
    // Adding zero turns -0 into +0: the shading cannot tell them apart, and a flat face's two
    // triangles then give their shared corners the same normal to the bit.
    v.normal[0] = n.x + 0.0f; v.normal[1] = n.y + 0.0f; v.normal[2] = n.z + 0.0f;
    v.color[0] = col.r; v.color[1] = col.g; v.color[2] = col.b; v.color[3] = 1;
    v.bend = bend;
    mesh.vertices.push_back(v);
    return static_cast<uint32_t>(mesh.vertices.size() - 1);
  }

  // Box of half extents h around c, turned by q.
  void Box(Vec3 c, Vec3 h, Rgb col, Quat q = Quat::Identity()) {
    // Takes corner signs of -1 or 1: scaled by the half extents first, then turned, then moved, so
    // the box turns about its own centre.
    auto P = [&](float x, float y, float z) { return c + q * Vec3{x * h.x, y * h.y, z * h.z}; };
    // Counter-clockwise seen from outside.
    FlatQuad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), col);      // +z
    FlatQuad(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), col);  // -z
    FlatQuad(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), col);      // +x
    FlatQuad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), col);  // -x
    FlatQuad(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), col);      // +y
    FlatQuad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), col);  // -y, last: see bottomIndices
  }

  // Cylinder along the local y axis, centred on c, turned by q; smooth sides, flat caps.
  void Cylinder(Vec3 c, float radius, float height, int seg, Rgb col, Quat q = Quat::Identity(), Rgb cap = {-1, 0, 0},
                float topRadius = -1) {
    // Negative values stand for "not given": the caps take the side's colour, and the top gets the
    // bottom's radius.
    if (cap.r < 0) cap = col;
    if (topRadius < 0) topRadius = radius;
    const float h = height * 0.5f;
    // Tilts the side normals to suit a taper. A cone of radius 0.5 and height 1 has slope 0.5, so
    // its normals lean upward; a straight cylinder has 0. The height must not be zero.
    const float slope = (radius - topRadius) / height;
    for (int i = 0; i < seg; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
      const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(seg);
      const Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
      const Vec3 b0 = c + q * (d0 * radius + Vec3{0, -h, 0}), b1 = c + q * (d1 * radius + Vec3{0, -h, 0});
      const Vec3 t0 = c + q * (d0 * topRadius + Vec3{0, h, 0}), t1 = c + q * (d1 * topRadius + Vec3{0, h, 0});
      const Vec3 n0 = (q * (d0 + Vec3{0, slope, 0})).Normalized(), n1 = (q * (d1 + Vec3{0, slope, 0})).Normalized();
      // Each segment pushes its own four corners. Neighbours compute their shared edge from the
      // same angle, so Weld can join them later.
      const uint32_t i0 = Push(b0, n0, col), i1 = Push(b1, n1, col), i2 = Push(t1, n1, col), i3 = Push(t0, n0, col);
      // Seen from outside the angle runs clockwise, so wind b0, t0, t1, b1.
      mesh.indices.insert(mesh.indices.end(), {i0, i3, i2, i0, i2, i1});
      // An end of radius zero gets no cap, as its triangles would have no area and no normal. The
      // rim order is reversed between the two caps so that one faces up and the other down.
      if (topRadius > 0) FlatTri(c + q * Vec3{0, h, 0}, t1, t0, cap);
      if (radius > 0) FlatTri(c + q * Vec3{0, -h, 0}, b0, b1, cap);
    }
  }

  // Smooth sphere (or ellipsoid of radii r) around c.
  void Sphere(Vec3 c, Vec3 r, int rings, int seg, Rgb col, float yFrom = -1, float yTo = 1) {
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    // yFrom and yTo are heights as a share of the radius, turned into angles from the top pole. 0
    // to 1 gives the upper half, from angle 0 to a quarter turn. The cut edge stays open, so
    // something should cover it.
    const float t0 = std::acos(std::clamp(yTo, -1.0f, 1.0f)), t1 = std::acos(std::clamp(yFrom, -1.0f, 1.0f));
    for (int j = 0; j <= rings; ++j) {
      const float th = t0 + (t1 - t0) * static_cast<float>(j) / static_cast<float>(rings);
      // One column more than seg: the last repeats the first at a full turn, so the index sums
      // below need no wrap-around. 8 rings and 14 segments make 9 x 15 = 135 vertices.
      for (int i = 0; i <= seg; ++i) {
        const float ph = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
        const Vec3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        // An ellipsoid's normal is the unit direction divided by the radii, not multiplied as the
        // position is; no radius may be zero.
        Push(c + Vec3{n.x * r.x, n.y * r.y, n.z * r.z}, Vec3{n.x / r.x, n.y / r.y, n.z / r.z}.Normalized(), col);
      }
    }
    const uint32_t row = static_cast<uint32_t>(seg + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(rings); ++j)
      for (uint32_t i = 0; i < static_cast<uint32_t>(seg); ++i) {
        // a and b are neighbours on one ring, d and e the ones below them on the next.
        const uint32_t a = base + j * row + i, b = a + 1, d = a + row, e = d + 1;
        mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
      }
  }

  // Faceted rock: a jittered icosphere.
  void Rock(Vec3 c, float radius, Rgb col, uint32_t seed) {
    // The golden ratio places the twelve corners of a regular icosahedron; f lists its twenty
    // faces.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (size_t i = 0; i < v.size(); ++i) {
      // Unsigned arithmetic wraps, so a seed gives the same rock each time. The top 24 bits become
      // a fraction below 1, which puts the jitter between 0.8 and about 1.15.
      seed = seed * 1664525u + 1013904223u;
      const float jitter = 0.8f + 0.35f * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
      // The shared corners are moved before any triangle is made, so neighbouring facets still
      // meet without gaps.
      v[i] = v[i].Normalized() * (radius * jitter);
      v[i].y *= 0.75f;
    }
    for (const auto& tri : f) {
      FlatTri(c + v[static_cast<size_t>(tri[0])], c + v[static_cast<size_t>(tri[1])], c + v[static_cast<size_t>(tri[2])], col);
    }
  }

  // Copies a finished mesh in, scaled, then turned, then moved. The scale is the same on all axes,
  // so normals need only the turn; colour and bend are carried over unchanged.
  void Append(const MeshData& other, Vec3 offset, Quat q, float scale = 1) {
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    for (MeshVertex v : other.vertices) {
      const Vec3 p = offset + q * Vec3{v.position[0] * scale, v.position[1] * scale, v.position[2] * scale};
      const Vec3 n = q * Vec3{v.normal[0], v.normal[1], v.normal[2]};
      v.position[0] = p.x; v.position[1] = p.y; v.position[2] = p.z;
      v.normal[0] = n.x; v.normal[1] = n.y; v.normal[2] = n.z;
      mesh.vertices.push_back(v);
    }
    // The other mesh counts its vertices from 0, so its indices are shifted past those already
    // here.
    for (uint32_t i : other.indices) mesh.indices.push_back(base + i);
  }

  // Triangles that meet with the same vertex to the bit (a flat face's corners) share it: the
  // driver shades each vertex an index names once, so a box costs 24 vertices instead of 36,
  // and the picture is the same, each triangle getting the very values it had.
  void Weld() {
    struct Less {
      // The byte order means nothing in itself; the map only needs some fixed order. Vertices that
      // differ in a single bit, even -0 against +0, stay apart.
      bool operator()(const MeshVertex& a, const MeshVertex& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
    };
    std::map<MeshVertex, uint32_t, Less> seen;
    std::vector<MeshVertex> kept;
    std::vector<uint32_t> to(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      // A new vertex gets the next free number, and a repeated one finds the number given before.
      // A quad's six entries a, b, c, a, c, d map to 0, 1, 2, 0, 2, 3.
      const auto [it, fresh] = seen.emplace(mesh.vertices[i], static_cast<uint32_t>(kept.size()));
      if (fresh) kept.push_back(mesh.vertices[i]);
      to[i] = it->second;
    }
    // Only the values change, not the number or order of indices, so a count of trailing indices
    // such as bottomIndices still fits.
    for (uint32_t& i : mesh.indices) i = to[i];
    mesh.vertices = std::move(kept);
  }

  MeshData Finish() {
    Weld();
    if (!mesh.vertices.empty()) {
      // The limits start inside out so that the first vertex replaces them. An empty mesh skips
      // this and keeps its default bounds.
      Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
      for (const MeshVertex& v : mesh.vertices) {
        lo = {std::min(lo.x, v.position[0]), std::min(lo.y, v.position[1]), std::min(lo.z, v.position[2])};
        hi = {std::max(hi.x, v.position[0]), std::max(hi.y, v.position[1]), std::max(hi.z, v.position[2])};
      }
      mesh.boundsMin = lo;
      mesh.boundsMax = hi;
    }
    return std::move(mesh);
  }
};

const Rgb kWhite{1, 1, 1};

// The shaft's lower end is at the origin, with the blade hanging below it to about y = -0.52.
MeshData Shovel(Rgb blade) {
  Builder b;
  const Rgb wood{0.58f, 0.36f, 0.17f};
  b.Cylinder({0, 0.55f, 0}, 0.035f, 1.1f, 8, wood);
  b.Box({0, 1.12f, 0}, {0.13f, 0.035f, 0.035f}, {0.25f, 0.2f, 0.2f});
  b.Box({0, -0.02f, 0}, {0.05f, 0.06f, 0.05f}, {0.35f, 0.35f, 0.38f});
  // Blade: a thin rounded spade below the shaft.
  b.Box({0, -0.2f, 0}, {0.15f, 0.17f, 0.02f}, blade);
  // Rounds the blade's tip: the disc's radius 0.15 is the blade's half width, and its height 0.04
  // is the blade's full thickness.
  b.Cylinder({0, -0.37f, 0}, 0.15f, 0.04f, 10, blade, Quat::Euler(90, 0, 0));
  return b.Finish();
}

// Stands with its boot soles at y = 0 and looks along +z. Paired parts are built with s = -1 and
// 1, which mirrors them across x.
MeshData Digger() {
  Builder b;
  const Rgb skin{1.0f, 0.8f, 0.62f}, shirt{0.98f, 0.55f, 0.12f}, pants{0.2f, 0.36f, 0.7f},
      boots{0.28f, 0.2f, 0.15f}, helmet{1.0f, 0.86f, 0.1f}, glove{0.3f, 0.3f, 0.32f};
  // Legs and boots.
  for (float s : {-1.0f, 1.0f}) {
    b.Box({0.13f * s, 0.28f, 0}, {0.1f, 0.24f, 0.11f}, pants);
    b.Box({0.13f * s, 0.06f, 0.04f}, {0.11f, 0.06f, 0.16f}, boots);
  }
  // Body: a rounded torso with a belt.
  b.Cylinder({0, 0.82f, 0}, 0.27f, 0.6f, 14, shirt, Quat::Identity(), shirt, 0.23f);
  // The upper half of a flattened sphere, as wide as the torso's top radius of 0.23, rounds off
  // the shoulders.
  b.Sphere({0, 1.1f, 0}, {0.23f, 0.1f, 0.23f}, 4, 14, shirt, 0, 1);
  b.Cylinder({0, 0.56f, 0}, 0.275f, 0.08f, 14, {0.3f, 0.18f, 0.1f});
  // Head and helmet with its lamp.
  b.Sphere({0, 1.38f, 0}, {0.2f, 0.2f, 0.2f}, 8, 14, skin);
  // The shell starts at 0.05 of its height, which is y = 1.45 + 0.05 x 0.2 = 1.46, just where the
  // brim is centred and hides the open edge.
  b.Sphere({0, 1.45f, 0}, {0.225f, 0.2f, 0.225f}, 5, 14, helmet, 0.05f, 1);
  b.Cylinder({0, 1.46f, 0}, 0.26f, 0.03f, 14, helmet);
  b.Cylinder({0, 1.53f, 0.2f}, 0.06f, 0.05f, 10, {1, 1, 0.75f}, Quat::Euler(90, 0, 0));
  // Eyes.
  for (float s : {-1.0f, 1.0f}) b.Box({0.07f * s, 1.38f, 0.19f}, {0.025f, 0.035f, 0.01f}, {0.1f, 0.1f, 0.12f});
  // Arms reaching forward to hold the shovel.
  for (float s : {-1.0f, 1.0f}) {
    const Quat q = Quat::Euler(-60, 0, -10 * s);
    b.Cylinder(Vec3{0.31f * s, 0.98f, 0.12f}, 0.07f, 0.42f, 8, shirt, q);
    b.Sphere(Vec3{0.3f * s, 0.88f, 0.3f}, {0.08f, 0.08f, 0.08f}, 4, 8, glove);
  }
  // The shovel is its own object ("shovel"), one per upgrade band, held in front.
  return b.Finish();
}

MeshData Tree() {
  Builder b;
  b.Cylinder({0, 0.6f, 0}, 0.16f, 1.2f, 7, {0.5f, 0.32f, 0.18f});
  const Rgb leaf{0.26f, 0.66f, 0.3f}, leaf2{0.34f, 0.76f, 0.34f};
  b.Cylinder({0, 1.55f, 0}, 0.95f, 1.1f, 7, leaf, Quat::Identity(), leaf, 0.0f);
  b.Cylinder({0, 2.25f, 0}, 0.72f, 0.95f, 7, leaf2, Quat::Euler(0, 25, 0), leaf2, 0.0f);
  b.Cylinder({0, 2.85f, 0}, 0.48f, 0.75f, 7, leaf, Quat::Euler(0, 50, 0), leaf, 0.0f);
  return b.Finish();
}

MeshData Grass() {
  Builder b;
  const Rgb root{0.24f, 0.55f, 0.2f}, tip{0.55f, 0.85f, 0.35f};
  const float angles[7] = {0, 0.9f, 1.8f, 2.7f, 3.6f, 4.5f, 5.4f};
  for (int i = 0; i < 7; ++i) {
    const float a = angles[i];
    // The distance from the centre cycles through 0.06, 0.11 and 0.16 and the height through 0.32
    // to 0.53, with different periods, so the blades look uneven without random numbers.
    const float r = 0.06f + 0.05f * static_cast<float>(i % 3);
    const Vec3 base{std::cos(a) * r, 0, std::sin(a) * r};
    const Vec3 side{-std::sin(a) * 0.045f, 0, std::cos(a) * 0.045f};
    const float h = 0.32f + 0.07f * static_cast<float>((i * 5) % 4);
    // The tip lies 1.9 times as far out as the root, so blades lean outward.
    const Vec3 top = base * 1.9f + Vec3{0, h, 0};
    // Bend is 0 at the roots and 1 at the tip. All normals point straight up, whichever way the
    // blade faces.
    const uint32_t i0 = b.Push(base - side, {0, 1, 0}, root, 0);
    const uint32_t i1 = b.Push(base + side, {0, 1, 0}, root, 0);
    const uint32_t i2 = b.Push(top, {0, 1, 0}, tip, 1);
    // Both faces, so a blade reads from any side.
    b.mesh.indices.insert(b.mesh.indices.end(), {i0, i1, i2, i1, i0, i2});
  }
  return b.Finish();
}

// Tufts scattered over a 6 x 6 square on the x-z plane, centred on the origin; place patches
// side by side (unscaled) to cover ground.
MeshData GrassPatch() {
  Builder b;
  // The tuft is built once and copied 140 times, which makes 980 blades in a single mesh.
  const MeshData tuft = Grass();
  uint32_t seed = 99;
  auto next = [&] {
    // The fixed starting seed and wrapping arithmetic repeat the same sequence on each build;
    // results run from 0 to just below 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 140; ++i) {
    // Braces evaluate left to right, so x is drawn before z. Roots are scattered around points
    // from -3 to 3, and outer blades can reach a little past the square's edge.
    const Vec3 at{(next() - 0.5f) * 6.0f, 0, (next() - 0.5f) * 6.0f};
    b.Append(tuft, at, Quat::Euler(0, next() * 360.0f, 0), 0.75f + 0.5f * next());
  }
  return b.Finish();
}

MeshData Market() {
  Builder b;
  const Rgb wood{0.62f, 0.42f, 0.24f}, red{0.9f, 0.22f, 0.2f}, cream{1, 0.95f, 0.85f};
  b.Box({0, 0.45f, 0.4f}, {1.3f, 0.45f, 0.45f}, wood);
  b.Box({0, 0.93f, 0.4f}, {1.35f, 0.04f, 0.5f}, {0.5f, 0.32f, 0.18f});
  for (float x : {-1.25f, 1.25f})
    for (float z : {-0.9f, 0.9f}) b.Cylinder({x, 1.2f, z}, 0.06f, 2.4f, 6, wood);
  for (int i = 0; i < 6; ++i) {
    // Six slabs, each 0.5 wide, are centred from -1.25 to 1.25, so they meet edge to edge and
    // cover -1.5 to 1.5.
    const float x = -1.25f + 0.5f * static_cast<float>(i) + 0.0f;
    b.Box({x + 0.0f, 2.5f, 0}, {0.25f, 0.06f, 1.15f}, i % 2 ? cream : red, Quat::Euler(0, 0, 0));
  }
  // Crates of stones on the counter.
  b.Rock({-0.6f, 1.1f, 0.4f}, 0.22f, {0.6f, 0.6f, 0.64f}, 3);
  b.Rock({-0.2f, 1.08f, 0.5f}, 0.18f, {0.55f, 0.55f, 0.6f}, 7);
  b.Cylinder({0.6f, 1.07f, 0.4f}, 0.2f, 0.06f, 12, {1, 0.8f, 0.2f});
  b.Cylinder({0.65f, 1.13f, 0.38f}, 0.2f, 0.06f, 12, {1, 0.84f, 0.25f});
  return b.Finish();
}

// The walls stand on y = 0 and reach 1.8, where the roof begins; its eaves overhang them by 0.2 on
// each side.
MeshData Shop() {
  Builder b;
  const Rgb wall{0.95f, 0.86f, 0.66f}, roof{0.25f, 0.5f, 0.85f}, door{0.5f, 0.32f, 0.18f};
  b.Box({0, 0.9f, 0}, {1.3f, 0.9f, 1.1f}, wall);
  // A gabled roof.
  const Vec3 a{-1.5f, 1.8f, -1.3f}, c{1.5f, 1.8f, -1.3f}, d{1.5f, 1.8f, 1.3f}, e{-1.5f, 1.8f, 1.3f};
  const Vec3 ridgeB{-1.5f, 2.7f, 0}, ridgeF{1.5f, 2.7f, 0};
  b.FlatQuad(e, d, ridgeF, ridgeB, roof);
  b.FlatQuad(c, a, ridgeB, ridgeF, roof);
  b.FlatTri(a, e, ridgeB, wall);
  b.FlatTri(d, c, ridgeF, wall);
  // Closes the roof from below; this corner order makes the face look down.
  b.FlatQuad(a, c, d, e, {0.2f, 0.4f, 0.7f});
  // The door is centred just outside the wall face at z = 1.1, so it stands out by 0.03 and does
  // not share the wall's plane.
  b.Box({0, 0.6f, 1.11f}, {0.35f, 0.6f, 0.02f}, door);
  // A big shovel sign.
  b.Append(Shovel({0.75f, 0.8f, 0.9f}), {0.95f, 1.3f, 1.2f}, Quat::Euler(0, 0, -20), 1.0f);
  return b.Finish();
}

MeshData Coin() {
  Builder b;
  const Rgb gold{1.0f, 0.8f, 0.18f}, rim{0.9f, 0.62f, 0.1f};
  // Two discs share a centre. The inner one is 0.16 thick against 0.12, so its faces rise 0.02
  // above the rim's on both sides. The turn makes the coin face along z.
  b.Cylinder({0, 0, 0}, 0.5f, 0.12f, 20, rim, Quat::Euler(90, 0, 0), gold);
  b.Cylinder({0, 0, 0}, 0.34f, 0.16f, 20, gold, Quat::Euler(90, 0, 0), {1.0f, 0.88f, 0.35f});
  return b.Finish();
}

// A name without a branch ends up as a box, so a new mesh needs both a branch here and an entry in
// MeshNames.
std::unique_ptr<MeshData> Build(std::string_view name) {
  Builder b;
  if (name == "cylinder") {
    b.Cylinder({0, 0, 0}, 0.5f, 1, 20, kWhite);
  } else if (name == "sphere") {
    b.Sphere({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 10, 16, kWhite);
  } else if (name == "capsule") {
    // The cylinder spans y -0.5 to 0.5 and each half sphere adds 0.5, so the capsule is 2 high.
    // The cylinder's caps stay hidden inside.
    b.Cylinder({0, 0, 0}, 0.5f, 1, 16, kWhite);
    b.Sphere({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 5, 16, kWhite, 0, 1);
    b.Sphere({0, -0.5f, 0}, {0.5f, 0.5f, 0.5f}, 5, 16, kWhite, -1, 0);
  } else if (name == "plane") {
    // One face only, looking up; it has no underside.
    b.FlatQuad({-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, kWhite);
  } else if (name == "cone") {
    b.Cylinder({0, 0, 0}, 0.5f, 1, 16, kWhite, Quat::Identity(), kWhite, 0.0f);
  } else if (name == "coin") {
    return std::make_unique<MeshData>(Coin());
  } else if (name == "stone") {
    b.Rock({0, 0, 0}, 0.5f, kWhite, 12345);
  } else if (name == "digger") {
    return std::make_unique<MeshData>(Digger());
  } else if (name == "shovel") {
    return std::make_unique<MeshData>(Shovel(kWhite));  // the renderer's colour is the blade's
  } else if (name == "grass_patch") {
    return std::make_unique<MeshData>(GrassPatch());
  } else if (name == "tree") {
    return std::make_unique<MeshData>(Tree());
  } else if (name == "grass") {
    return std::make_unique<MeshData>(Grass());
  } else if (name == "market") {
    return std::make_unique<MeshData>(Market());
  } else if (name == "shop") {
    return std::make_unique<MeshData>(Shop());
  } else {
    b.Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, kWhite);
    // The bottom quad is the last one Box adds: two triangles, so 6 indices at the end of the
    // list. This holds only because the box is not turned and nothing is added after it.
    b.mesh.bottomIndices = 6;
  }
  return std::make_unique<MeshData>(b.Finish());
}

}  // namespace

const std::vector<std::string_view>& MeshNames() {
  static const std::vector<std::string_view> names = {"box",    "cylinder", "sphere", "capsule", "plane",
                                                      "cone",   "coin",     "stone",  "digger",  "shovel",
                                                      "tree",   "grass",    "grass_patch", "market", "shop"};
  return names;
}

bool IsKnownMesh(std::string_view name) {
  const auto& n = MeshNames();
  return std::find(n.begin(), n.end(), name) != n.end();
}

// The returned reference stays valid while the cache lives: entries are not removed, and each mesh
// sits behind its own pointer, so adding others does not move it.
const MeshData& ProceduralMesh(std::string_view name) {
  // std::less<> lets find take the string_view directly, without making a string for each lookup.
  static std::map<std::string, std::unique_ptr<MeshData>, std::less<>> cache;
  // Replaced before the lookup, so unknown names share the one box and do not add entries to the
  // cache.
  if (!IsKnownMesh(name)) name = "box";
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(std::string(name), Build(name)).first;
  return *it->second;
}

}  // namespace engine::render
