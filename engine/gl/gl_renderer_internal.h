#pragma once
// The GL renderer's private state and helpers, shared by gl_renderer.cpp (set-up and
// read-back) and gl_frame.cpp (drawing a frame).
#include "engine/gl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "engine/gl/shaders.h"
#include "engine/render/bottom_face.h"
#include "engine/render/kept_instance.h"
#include "engine/render/meshes.h"
#include "engine/render/render_model.h"
#include "engine/ui/atlas.h"
#include "engine/ui/store_notice.h"
#include "engine/ui/ui.h"

namespace engine::gl {

namespace renderer_internal {

using render::MeshRenderer;
using render::RenderModel;

enum Mode { kLit = 0, kGround = 1, kGrass = 2, kCoin = 3, kWater = 4, kUnlit = 5, kShadow = 6 };

inline int ModeOf(const std::string& material) {
  if (material == "ground") return kGround;
  if (material == "grass") return kGrass;
  if (material == "coin") return kCoin;
  if (material == "water") return kWater;
  if (material == "unlit") return kUnlit;
  return kLit;
}

constexpr int kMaxPositions = 100;
constexpr float kNoMerge = -1.0e9f;

inline GLuint Compile(GLenum type, const char* src, std::string* error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The source with a line defining the name right after its #version line.
inline std::string WithDefine(const char* src, const char* name) {
  std::string s = src;
  const size_t eol = s.find('\n');
  s.insert(eol == std::string::npos ? s.size() : eol + 1, std::string("#define ") + name + "\n");
  return s;
}

inline GLuint Link(const char* vs, const char* fs, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("shaders do not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// An instance as the vertex shader reads it: the world matrix's three axis columns, each with
// one of the translation's coordinates in its fourth place, then the colour with the ground
// merge height in its fourth (the colour's alpha is never drawn).
struct Instance {
  float m[12];
  float color[4];
};

// An instance's colour and the height it merges into the ground at (kNoMerge for none).
inline void Paint(Instance& inst, const host::Color& color, float mergeY) {
  inst.color[0] = color.r;
  inst.color[1] = color.g;
  inst.color[2] = color.b;
  inst.color[3] = mergeY;
}

struct GpuMesh {
  GLuint vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

struct Group {
  std::string mesh, material;
  int mode = kLit;
  bool particles = false;
  const GpuMesh* gpu = nullptr;
  const render::MeshData* data = nullptr;
  GLuint vao = 0, instanceVbo = 0;
  size_t capacity = 0;
  std::vector<Instance> instances;
};

// An affine transform: three axis columns and a translation.
struct Affine {
  host::Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, t;
  host::Vec3 Apply(host::Vec3 v) const { return x * v.x + y * v.y + z * v.z + t; }
  Affine Then(const Affine& local) const {  // this * local
    Affine r;
    r.x = x * local.x.x + y * local.x.y + z * local.x.z;
    r.y = x * local.y.x + y * local.y.y + z * local.y.z;
    r.z = x * local.z.x + y * local.z.y + z * local.z.z;
    r.t = Apply(local.t);
    return r;
  }
};

inline Affine LocalOf(const host::SceneObject& o) {
  const host::Quat q = o.LocalRotation();
  const host::Vec3 s = o.LocalScale();
  Affine a;
  // Most objects (every piece of a field) are not turned: the rotation would give back
  // exactly the scaled axes, zeros' signs aside, which only a zero scale could tell apart.
  if (q.x == 0 && q.y == 0 && q.z == 0 && s.x != 0 && s.y != 0 && s.z != 0) {
    a.x = {s.x, 0, 0};
    a.y = {0, s.y, 0};
    a.z = {0, 0, s.z};
    a.t = o.LocalPosition();
    return a;
  }
  a.x = q * host::Vec3{s.x, 0, 0};
  a.y = q * host::Vec3{0, s.y, 0};
  a.z = q * host::Vec3{0, 0, s.z};
  a.t = o.LocalPosition();
  return a;
}

inline Affine WorldOf(const host::SceneObject& o) {
  Affine a = LocalOf(o);
  for (const host::SceneObject* p = o.Parent(); p; p = p->Parent()) a = LocalOf(*p).Then(a);
  return a;
}

// World transforms of many objects, reusing the last parent's: the pieces of a zone share
// one parent, so a big field costs one parent walk and a multiply per piece.
class WorldCache {
 public:
  Affine Of(const host::SceneObject& o) {
    const host::SceneObject* parent = o.Parent();
    if (!parent) return LocalOf(o);
    if (parent != parent_) {
      parent_ = parent;
      parentWorld_ = WorldOf(*parent);
    }
    return parentWorld_.Then(LocalOf(o));
  }

 private:
  const host::SceneObject* parent_ = nullptr;
  Affine parentWorld_;
};

// The six planes of a view (Gribb and Hartmann), for skipping what is out of sight.
struct Frustum {
  float planes[6][4];
  explicit Frustum(const float* m) {
    auto row = [&](int r, int c) { return m[c * 4 + r]; };
    for (int i = 0; i < 3; ++i)
      for (int sign = -1; sign <= 1; sign += 2) {
        float* p = planes[i * 2 + (sign > 0)];
        for (int c = 0; c < 4; ++c) p[c] = row(3, c) + static_cast<float>(sign) * row(i, c);
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0)
          for (int c = 0; c < 4; ++c) p[c] /= len;
      }
  }
  bool Sees(host::Vec3 c, float radius) const {
    for (const auto& p : planes)
      if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
  }
  // False only when the box lies wholly behind one plane: its corner furthest along the
  // plane's normal is behind it.
  bool SeesBox(host::Vec3 lo, host::Vec3 hi) const {
    for (const auto& p : planes) {
      const float x = p[0] >= 0 ? hi.x : lo.x, y = p[1] >= 0 ? hi.y : lo.y, z = p[2] >= 0 ? hi.z : lo.z;
      if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
    }
    return true;
  }
};

// CPU time of the calling thread; the browser has no such clock, so there it is wall time.
inline double ThreadSeconds() {
#ifdef __EMSCRIPTEN__
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

inline void Store(Instance& out, const Affine& a) {
  const float m[12] = {a.x.x, a.x.y, a.x.z, a.t.x, a.y.x, a.y.y, a.y.z, a.t.y, a.z.x, a.z.y, a.z.z, a.t.z};
  std::memcpy(out.m, m, sizeof m);
}

inline void Compose(Instance& out, host::Vec3 p, host::Quat q, host::Vec3 s) {
  const host::Vec3 x = q * host::Vec3{s.x, 0, 0}, y = q * host::Vec3{0, s.y, 0}, z = q * host::Vec3{0, 0, s.z};
  const float m[12] = {x.x, x.y, x.z, p.x, y.x, y.y, y.z, p.y, z.x, z.y, z.z, p.z};
  std::memcpy(out.m, m, sizeof m);
}

class MatrixProjector : public ui::WorldProjector {
 public:
  MatrixProjector(const render::ViewMatrices& m, int w, int h) : m_(m), w_(w), h_(h) {}
  bool Project(host::Vec3 p, float& x, float& y, float& ppu) const override {
    const float* a = m_.viewProj;
    const float cx = a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12];
    const float cy = a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13];
    const float cw = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
    if (cw <= 1e-4f) return false;
    x = (cx / cw * 0.5f + 0.5f) * static_cast<float>(w_);
    y = (cy / cw * 0.5f + 0.5f) * static_cast<float>(h_);
    ppu = m_.proj[5] * 0.5f * static_cast<float>(h_) / cw;
    return true;
  }

 private:
  const render::ViewMatrices& m_;
  int w_, h_;
};

}  // namespace renderer_internal

using namespace renderer_internal;

// The scene's program and its uniforms. The grass has one of its own, the same but for the
// blades bending; every other mesh is drawn without that code.
struct SceneProgram {
  GLuint id = 0;
  GLint uViewProj = -1, uMode = -1, uTime = -1, uPositions = -1, uPositionCount = -1, uEye = -1, uSunDir = -1,
        uFog = -1;
  bool Make(const char* vs, const char* fs, std::string* error) {
    id = Link(vs, fs, error);
    if (!id) return false;
    uViewProj = glGetUniformLocation(id, "uViewProj");
    uMode = glGetUniformLocation(id, "uMode");
    uTime = glGetUniformLocation(id, "uTime");
    uPositions = glGetUniformLocation(id, "uPositions");
    uPositionCount = glGetUniformLocation(id, "uPositionCount");
    uEye = glGetUniformLocation(id, "uEye");
    uSunDir = glGetUniformLocation(id, "uSunDir");
    uFog = glGetUniformLocation(id, "uFog");
    return true;
  }
};

struct GlRenderer::Impl {
  GLuint skyProgram = 0, uiProgram = 0;
  SceneProgram scene, grass;
  const SceneProgram* current = nullptr;  // the scene program in use while drawing groups
  GLint uSkyTop = -1, uSkyBottom = -1, uUiScreen = -1, uUiAtlas = -1;
  GLuint skyVao = 0;
  GLuint atlasTexture = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  size_t uiCapacity = 0;
  std::vector<float> uiVertices;
  std::vector<ui::UiQuad> quads;
  std::map<std::string, GpuMesh, std::less<>> meshes;
  std::vector<Group> groups;
  FrameStats stats;
  int samples = 0;
  // Offscreen frame: multisampled target (when samples > 0) resolved into a plain one.
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  int fbWidth = 0, fbHeight = 0;
  int maxSamples = 0;      // what the GPU offers
  float sceneScale = 1;    // the 3D scene's share of the screen's resolution
  float positions[kMaxPositions * 4] = {};

  const GpuMesh& Mesh(const std::string& name) {
    auto it = meshes.find(name);
    if (it != meshes.end()) return it->second;
    return meshes.emplace(name, Upload(render::ProceduralMesh(name))).first->second;
  }

  static GpuMesh Upload(const render::MeshData& data) {
    GpuMesh g;
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(render::MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<GLsizei>(data.indices.size());
    return g;
  }

  Group& GroupFor(const std::string& mesh, const std::string& material, bool particles, size_t& hint) {
    if (hint < groups.size()) {
      Group& g = groups[hint];
      if (g.particles == particles && g.mesh == mesh && g.material == material) return g;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
      Group& g = groups[i];
      if (g.particles == particles && g.mesh == mesh && g.material == material) {
        hint = i;
        return g;
      }
    }
    Group g;
    g.mesh = mesh;
    g.material = material;
    g.particles = particles;
    g.mode = material == "shadow" ? kShadow : ModeOf(material);
    g.gpu = &Mesh(mesh);
    g.data = &render::ProceduralMesh(mesh);
    MakeVao(g);
    groups.push_back(std::move(g));
    hint = groups.size() - 1;
    return groups.back();
  }

  static void MakeVao(Group& g) {
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.gpu->vbo);
    const GLsizei vs = sizeof(render::MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(render::MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(render::MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(render::MeshVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(render::MeshVertex, bend)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.gpu->ibo);
    glGenBuffers(1, &g.instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    const GLsizei is = sizeof(Instance);
    for (int i = 0; i < 4; ++i) {
      glEnableVertexAttribArray(static_cast<GLuint>(4 + i));
      glVertexAttribPointer(static_cast<GLuint>(4 + i), 4, GL_FLOAT, GL_FALSE, is,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(i * 16)));
      glVertexAttribDivisor(static_cast<GLuint>(4 + i), 1);
    }
    glBindVertexArray(0);
  }

  // Terrains: a grid mesh per terrain, rebuilt when its heights change.
  struct TerrainDraw {
    const render::Terrain* terrain = nullptr;
    uint64_t signature = 0;
    GpuMesh gpu;
    Group group;
    bool used = false;
  };
  std::vector<TerrainDraw> terrains;

  static uint64_t SignatureOf(const render::Terrain& t) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&t.resolution, sizeof t.resolution);
    mix(&t.size, sizeof t.size);
    mix(t.heights.data(), t.heights.size() * sizeof(float));
    return h;
  }

  static render::MeshData TerrainMesh(const render::Terrain& t) {
    render::MeshData m;
    const int n = t.resolution;
    if (n < 2 || t.heights.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return m;
    auto height = [&](int x, int z) {
      x = std::clamp(x, 0, n - 1);
      z = std::clamp(z, 0, n - 1);
      return t.heights[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)] * t.size.y;
    };
    const float dx = t.size.x / static_cast<float>(n - 1), dz = t.size.z / static_cast<float>(n - 1);
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        render::MeshVertex v{};
        v.position[0] = static_cast<float>(x) * dx;
        v.position[1] = height(x, z);
        v.position[2] = static_cast<float>(z) * dz;
        const host::Vec3 normal =
            host::Vec3{(height(x - 1, z) - height(x + 1, z)) / (2 * dx), 1, (height(x, z - 1) - height(x, z + 1)) / (2 * dz)}
                .Normalized();
        v.normal[0] = normal.x;
        v.normal[1] = normal.y;
        v.normal[2] = normal.z;
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1;
        m.vertices.push_back(v);
      }
    for (int z = 0; z + 1 < n; ++z)
      for (int x = 0; x + 1 < n; ++x) {
        const uint32_t a = static_cast<uint32_t>(z * n + x), b = a + 1, c = a + static_cast<uint32_t>(n), d = c + 1;
        m.indices.insert(m.indices.end(), {a, c, d, a, d, b});  // facing up
      }
    m.boundsMin = {0, 0, 0};
    m.boundsMax = {t.size.x, t.size.y, t.size.z};
    return m;
  }

  void CollectTerrains(const RenderModel& model) {
    for (TerrainDraw& d : terrains) d.used = false;
    for (const render::Terrain* t : model.Terrains()) {
      if (!t->IsLive()) continue;
      auto it = std::find_if(terrains.begin(), terrains.end(), [&](const TerrainDraw& d) { return d.terrain == t; });
      if (it == terrains.end()) {
        terrains.emplace_back();
        it = terrains.end() - 1;
        it->terrain = t;
      }
      const uint64_t sig = SignatureOf(*t);
      if (!it->group.vao || sig != it->signature) {
        if (it->gpu.vbo) {
          glDeleteBuffers(1, &it->gpu.vbo);
          glDeleteBuffers(1, &it->gpu.ibo);
        }
        if (it->group.vao) {
          glDeleteVertexArrays(1, &it->group.vao);
          glDeleteBuffers(1, &it->group.instanceVbo);
          it->group.vao = it->group.instanceVbo = 0;
          it->group.capacity = 0;
        }
        it->gpu = Upload(TerrainMesh(*t));
        it->group.gpu = &it->gpu;
        MakeVao(it->group);
        it->signature = sig;
      }
      it->used = true;
      it->group.gpu = &it->gpu;  // the list may have moved
      it->group.mode = ModeOf(t->material);
      it->group.instances.clear();
      Instance inst;
      Compose(inst, t->Object().Position(), host::Quat::Identity(), {1, 1, 1});
      Paint(inst, t->color, kNoMerge);
      it->group.instances.push_back(inst);
    }
  }

  void EnsureFrame(int w, int h) {
    if (w == fbWidth && h == fbHeight && fbo) return;
    if (fbo) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &color);
      glDeleteRenderbuffers(1, &depth);
    }
    if (msFbo) {
      glDeleteFramebuffers(1, &msFbo);
      glDeleteRenderbuffers(1, &msColor);
      glDeleteRenderbuffers(1, &msDepth);
      msFbo = 0;
    }
    fbWidth = w;
    fbHeight = h;
    auto make = [&](GLuint& f, GLuint& c, GLuint& d, int s) {
      glGenFramebuffers(1, &f);
      glBindFramebuffer(GL_FRAMEBUFFER, f);
      glGenRenderbuffers(1, &c);
      glBindRenderbuffer(GL_RENDERBUFFER, c);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c);
      glGenRenderbuffers(1, &d);
      glBindRenderbuffer(GL_RENDERBUFFER, d);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d);
    };
    make(fbo, color, depth, 0);
    if (samples > 0) {
      make(msFbo, msColor, msDepth, samples);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // No multisampling at this size on this GPU: draw without it.
        glDeleteFramebuffers(1, &msFbo);
        glDeleteRenderbuffers(1, &msColor);
        glDeleteRenderbuffers(1, &msDepth);
        msFbo = 0;
        samples = 0;
      }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Fills the groups' instances from the shown mesh renderers in view (gl_instances.cpp).
  void CollectRenderers(RenderModel& model, const Frustum& frustum, float time);
  // A renderer's instance and its shadow blob, from its world turned as drawn this frame.
  size_t ShadowGroup(size_t hint);  // the shadow blobs' group, made if need be
  static Affine Turned(const MeshRenderer& mr, Affine world, float time);
  static Instance MakeInstance(const MeshRenderer& mr, const Affine& turned, float mergeY);
  static Instance MakeShadow(const render::MeshData& md, const Affine& turned);

  // What a block of the shown list gave last time it was walked, kept while its stamp holds,
  // so a frame where nothing in it moved only tests and copies its instances.
  struct KeptInstance {
    render::KeptFrom from;
    uint32_t group = 0;
    int32_t shadow = -1;  // index into the block's shadows
    host::Vec3 centre;
    float radius = 0;
    Instance instance;
  };
  struct KeptBlock {
    uint64_t stamp = 0;
    std::vector<KeptInstance> entries;  // one per entry of the block
    std::vector<Instance> shadows;
  };
  std::vector<KeptBlock> kept;

  static bool BottomsHidden(const std::vector<Instance>& list, float bottomY, const render::CameraView& view) {
    for (const Instance& in : list)
      if (!render::BottomTurnedAway(in.m, bottomY, view)) return false;
    return true;
  }

  void DrawGroup(Group& g, const render::CameraView& view) {
    if (g.instances.empty()) return;
    const SceneProgram* program = g.mode == kGrass ? &grass : &scene;
    if (program != current) {
      current = program;
      glUseProgram(program->id);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    const size_t bytes = g.instances.size() * sizeof(Instance);
    if (bytes > g.capacity) {
      g.capacity = std::max(bytes, g.capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.instances.data());
    glUniform1i(current->uMode, g.mode);
    GLsizei count = g.gpu->indexCount;
    if (g.data && g.data->bottomIndices && BottomsHidden(g.instances, g.data->boundsMin.y, view))
      count -= static_cast<GLsizei>(g.data->bottomIndices);
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(g.instances.size()));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(g.instances.size());
    stats.triangles += static_cast<long long>(count / 3) * static_cast<long long>(g.instances.size());
  }
};

}  // namespace engine::gl
