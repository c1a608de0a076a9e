#include "engine/gl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/gl/shaders.h"
#include "engine/render/meshes.h"
#include "engine/render/render_model.h"
#include "engine/ui/atlas.h"
#include "engine/ui/store_notice.h"
#include "engine/ui/ui.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::gl {

namespace {

using render::MeshRenderer;
using render::RenderModel;

enum Mode { kLit = 0, kGround = 1, kGrass = 2, kCoin = 3, kWater = 4, kUnlit = 5, kShadow = 6 };

int ModeOf(const std::string& material) {
  if (material == "ground") return kGround;
  if (material == "grass") return kGrass;
  if (material == "coin") return kCoin;
  if (material == "water") return kWater;
  if (material == "unlit") return kUnlit;
  return kLit;
}

constexpr int kMaxPositions = 100;
constexpr float kNoMerge = -1.0e9f;

GLuint Compile(GLenum type, const char* src, std::string* error) {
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

GLuint Link(const char* vs, const char* fs, std::string* error) {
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

struct Instance {
  float m[16];
  float color[4];
  float params[4];
};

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

Affine LocalOf(const host::SceneObject& o) {
  const host::Quat q = o.LocalRotation();
  const host::Vec3 s = o.LocalScale();
  Affine a;
  a.x = q * host::Vec3{s.x, 0, 0};
  a.y = q * host::Vec3{0, s.y, 0};
  a.z = q * host::Vec3{0, 0, s.z};
  a.t = o.LocalPosition();
  return a;
}

Affine WorldOf(const host::SceneObject& o) {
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
};

void Store(Instance& out, const Affine& a) {
  const float m[16] = {a.x.x, a.x.y, a.x.z, 0, a.y.x, a.y.y, a.y.z, 0, a.z.x, a.z.y, a.z.z, 0, a.t.x, a.t.y, a.t.z, 1};
  std::memcpy(out.m, m, sizeof m);
}

void Compose(Instance& out, host::Vec3 p, host::Quat q, host::Vec3 s) {
  const host::Vec3 x = q * host::Vec3{s.x, 0, 0}, y = q * host::Vec3{0, s.y, 0}, z = q * host::Vec3{0, 0, s.z};
  const float m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, p.x, p.y, p.z, 1};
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

}  // namespace

struct GlRenderer::Impl {
  GLuint sceneProgram = 0, skyProgram = 0, uiProgram = 0;
  GLint uViewProj = -1, uMode = -1, uTime = -1, uPositions = -1, uPositionCount = -1, uEye = -1, uSunDir = -1,
        uFog = -1;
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
    for (int i = 0; i < 6; ++i) {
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
      inst.color[0] = t->color.r;
      inst.color[1] = t->color.g;
      inst.color[2] = t->color.b;
      inst.color[3] = t->color.a;
      inst.params[0] = kNoMerge;
      inst.params[1] = inst.params[2] = inst.params[3] = 0;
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

  void DrawGroup(Group& g) {
    if (g.instances.empty()) return;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    const size_t bytes = g.instances.size() * sizeof(Instance);
    if (bytes > g.capacity) {
      g.capacity = std::max(bytes, g.capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.instances.data());
    glUniform1i(uMode, g.mode);
    glDrawElementsInstanced(GL_TRIANGLES, g.gpu->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(g.instances.size()));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(g.instances.size());
    stats.triangles += static_cast<long long>(g.gpu->indexCount / 3) * static_cast<long long>(g.instances.size());
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() = default;  // GL objects go with the context

const FrameStats& GlRenderer::Stats() const { return impl_->stats; }

bool GlRenderer::Init(int samples, std::string* error) {
  Impl& r = *impl_;
  r.sceneProgram = Link(shaders::kSceneVS, shaders::kSceneFS, error);
  if (!r.sceneProgram) return false;
  r.skyProgram = Link(shaders::kSkyVS, shaders::kSkyFS, error);
  if (!r.skyProgram) return false;
  r.uiProgram = Link(shaders::kUiVS, shaders::kUiFS, error);
  if (!r.uiProgram) return false;
  r.uViewProj = glGetUniformLocation(r.sceneProgram, "uViewProj");
  r.uMode = glGetUniformLocation(r.sceneProgram, "uMode");
  r.uTime = glGetUniformLocation(r.sceneProgram, "uTime");
  r.uPositions = glGetUniformLocation(r.sceneProgram, "uPositions");
  r.uPositionCount = glGetUniformLocation(r.sceneProgram, "uPositionCount");
  r.uEye = glGetUniformLocation(r.sceneProgram, "uEye");
  r.uSunDir = glGetUniformLocation(r.sceneProgram, "uSunDir");
  r.uFog = glGetUniformLocation(r.sceneProgram, "uFog");
  r.uSkyTop = glGetUniformLocation(r.skyProgram, "uTop");
  r.uSkyBottom = glGetUniformLocation(r.skyProgram, "uBottom");
  r.uUiScreen = glGetUniformLocation(r.uiProgram, "uScreen");
  r.uUiAtlas = glGetUniformLocation(r.uiProgram, "uAtlas");
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  r.maxSamples = static_cast<int>(maxSamples);
  r.samples = std::clamp(samples, 0, r.maxSamples);

  glGenVertexArrays(1, &r.skyVao);

  const ui::Atlas& atlas = ui::Atlas::Get();
  glGenTextures(1, &r.atlasTexture);
  glBindTexture(GL_TEXTURE_2D, r.atlasTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ui::Atlas::kSize, ui::Atlas::kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               atlas.Pixels().data());
  glGenerateMipmap(GL_TEXTURE_2D);
  // Glyphs and pictures are packed tightly: deeper levels would blend neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glGenVertexArrays(1, &r.uiVao);
  glBindVertexArray(r.uiVao);
  glGenBuffers(1, &r.uiVbo);
  glGenBuffers(1, &r.uiIbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  glBindVertexArray(0);
  if (glGetError() != GL_NO_ERROR) {
    if (error) *error = "the GL context refused the renderer's set-up";
    return false;
  }
  if (!atlas.HasFont() && error) *error = atlas.FontError();  // not fatal: text is left out
  return true;
}

void GlRenderer::SetQuality(int samples, float sceneScale) {
  Impl& r = *impl_;
  samples = std::clamp(samples, 0, r.maxSamples);
  if (samples != r.samples) {
    r.samples = samples;
    r.fbWidth = r.fbHeight = 0;  // the next frame makes its buffers anew
  }
  r.sceneScale = std::isfinite(sceneScale) ? std::clamp(sceneScale, 0.25f, 1.0f) : 1.0f;
}

void GlRenderer::Render(Engine& engine, int width, int height, bool present) {
  Impl& r = *impl_;
  r.stats = {};
  width = std::max(1, width);
  height = std::max(1, height);
  // A scaled-down scene is drawn small and stretched onto the screen; the overlay follows at
  // the screen's own size.
  const bool scaled = present && r.sceneScale < 1;
  const int sceneWidth = scaled ? std::max(1, static_cast<int>(std::lround(width * r.sceneScale))) : width;
  const int sceneHeight = scaled ? std::max(1, static_cast<int>(std::lround(height * r.sceneScale))) : height;
  r.EnsureFrame(sceneWidth, sceneHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, r.msFbo ? r.msFbo : r.fbo);
  glViewport(0, 0, sceneWidth, sceneHeight);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glClearColor(0.55f, 0.78f, 0.98f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Sky.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(r.skyProgram);
  glUniform3f(r.uSkyTop, 0.36f, 0.64f, 0.96f);
  glUniform3f(r.uSkyBottom, 0.78f, 0.9f, 1.0f);
  glBindVertexArray(r.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++r.stats.drawCalls;

  RenderModel* model = engine.Find<RenderModel>();
  ui::UiSystem* uiSystem = engine.Find<ui::UiSystem>();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const render::CameraView view = model ? model->View() : render::CameraView{};
  const render::ViewMatrices mats = render::MatricesOf(view, aspect);

  if (model) {
    for (Group& g : r.groups) g.instances.clear();
    const float time = static_cast<float>(model->Time());
    size_t hint = 0, shadowHint = 0;
    const Frustum frustum(mats.viewProj);
    WorldCache worlds;
    for (const MeshRenderer* mr : model->Renderers()) {
      if (!mr || !mr->IsLive()) continue;  // holes are renderers removed or hidden
      const host::SceneObject& o = mr->Object();
      Group& g = r.GroupFor(mr->mesh, mr->material, false, hint);
      Affine world = worlds.Of(o);
      const render::MeshData& md = *g.data;
      const host::Vec3 centre = world.Apply((md.boundsMin + md.boundsMax) * 0.5f);
      const float reach = std::sqrt(std::max({world.x.SqrMagnitude(), world.y.SqrMagnitude(), world.z.SqrMagnitude()})) *
                          (md.boundsMax - md.boundsMin).Magnitude() * 0.5f;
      if (!frustum.Sees(centre, reach + 0.5f)) continue;
      if (mr->spin != 0) {
        Affine turn;
        const host::Quat q = host::Quat::AngleAxis(std::fmod(mr->spin * time, 360.0f), host::Vec3::Up());
        turn.x = q * host::Vec3::Right();
        turn.y = q * host::Vec3::Up();
        turn.z = q * host::Vec3::Forward();
        world = world.Then(turn);
      }
      Instance inst;
      Store(inst, world);
      const host::Vec3 p = world.t;
      const host::Vec3 s{world.x.Magnitude(), world.y.Magnitude(), world.z.Magnitude()};
      inst.color[0] = mr->color.r;
      inst.color[1] = mr->color.g;
      inst.color[2] = mr->color.b;
      inst.color[3] = mr->color.a;
      inst.params[0] = g.mode == kGround ? mr->PropertyOr("_MergeY", kNoMerge) : kNoMerge;
      inst.params[1] = inst.params[2] = inst.params[3] = 0;
      g.instances.push_back(inst);
      if (mr->shadow) {
        const float extent = std::max((md.boundsMax.x - md.boundsMin.x) * std::fabs(s.x),
                                      (md.boundsMax.z - md.boundsMin.z) * std::fabs(s.z));
        const float d = std::max(0.3f, extent * 1.15f);
        Group& sg = r.GroupFor("plane", "shadow", false, shadowHint);
        Instance si{};
        Compose(si, {p.x, p.y + 0.04f, p.z}, host::Quat::Identity(), {d, 1, d});
        si.color[3] = 1;
        si.params[0] = kNoMerge;
        sg.instances.push_back(si);
      }
    }
    size_t burstHint = 0;
    for (const render::ParticleBurst* b : model->Bursts()) {
      if (!b->IsLive()) continue;
      for (int i = 0; i < b->count; ++i) {
        host::Vec3 p;
        float size = 0;
        if (!b->Particle(i, p, size)) continue;
        Group& g = r.GroupFor(b->mesh, "lit", true, burstHint);
        Instance inst;
        Compose(inst, p, host::Quat::Euler(b->age * 300.0f + static_cast<float>(i) * 40.0f, static_cast<float>(i) * 67.0f, 0),
                {size, size, size});
        inst.color[0] = b->color.r;
        inst.color[1] = b->color.g;
        inst.color[2] = b->color.b;
        inst.color[3] = b->color.a;
        inst.params[0] = kNoMerge;
        inst.params[1] = inst.params[2] = inst.params[3] = 0;
        g.instances.push_back(inst);
      }
    }

    // Global parameters the grass reads.
    int count = 0;
    if (const render::GlobalParam* pa = model->Global("_Positions"); pa && pa->kind == render::ParamKind::VectorArray) {
      count = static_cast<int>(std::min<size_t>(pa->array.size(), kMaxPositions));
      for (int i = 0; i < count; ++i) {
        r.positions[i * 4 + 0] = pa->array[static_cast<size_t>(i)].x;
        r.positions[i * 4 + 1] = pa->array[static_cast<size_t>(i)].y;
        r.positions[i * 4 + 2] = pa->array[static_cast<size_t>(i)].z;
        r.positions[i * 4 + 3] = pa->array[static_cast<size_t>(i)].w;
      }
    }
    const float used = std::clamp(model->GlobalFloat("_PositionArray", 0), 0.0f, static_cast<float>(count));

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The world's axes are mirrored against GL's (+z is forward, away from the viewer).
    glFrontFace(GL_CW);
    glUseProgram(r.sceneProgram);
    glUniformMatrix4fv(r.uViewProj, 1, GL_FALSE, mats.viewProj);
    glUniform1f(r.uTime, time);
    glUniform4fv(r.uPositions, kMaxPositions, r.positions);
    glUniform1f(r.uPositionCount, used);
    glUniform3f(r.uEye, view.position.x, view.position.y, view.position.z);
    const host::Vec3 sun = host::Vec3{-0.45f, -1.0f, 0.6f}.Normalized();
    glUniform3f(r.uSunDir, sun.x, sun.y, sun.z);
    glUniform3f(r.uFog, 0.74f, 0.87f, 1.0f);
    r.CollectTerrains(*model);
    for (Impl::TerrainDraw& t : r.terrains)
      if (t.used && t.gpu.indexCount > 0) r.DrawGroup(t.group);
    for (Group& g : r.groups) {
      if (g.mode == kShadow) continue;
      if (g.mode == kGrass) glDisable(GL_CULL_FACE);
      // Ground pieces share their top face with the grass around them until they are dug,
      // and sink into other ground: pulled a depth step toward the eye, they win those ties
      // at every distance instead of striping.
      if (g.mode == kGround) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -1);
      }
      r.DrawGroup(g);
      if (g.mode == kGround) glDisable(GL_POLYGON_OFFSET_FILL);
      if (g.mode == kGrass) glEnable(GL_CULL_FACE);
    }
    // Shadow blobs over the ground, blended, without writing depth.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    for (Group& g : r.groups)
      if (g.mode == kShadow) r.DrawGroup(g);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
  }

  if (scaled) {
    if (r.msFbo) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fbo);
      glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, sceneWidth, sceneHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
  }

  // Overlay: world labels and the screen UI in one batch.
  r.quads.clear();
  if (uiSystem) {
    MatrixProjector projector(mats, width, height);
    uiSystem->BuildQuads(width, height, model ? &projector : nullptr, r.quads);
  }
  if (const auto* notice = engine.Find<ui::StoreNotice>()) notice->AppendQuads(width, height, r.quads);
  r.stats.uiQuads = static_cast<int>(r.quads.size());
  if (!r.quads.empty()) {
    r.uiVertices.clear();
    for (const ui::UiQuad& q : r.quads) {
      const float v[4][8] = {{q.x0, q.y0, q.u0, q.v1, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x1, q.y0, q.u1, q.v1, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x1, q.y1, q.u1, q.v0, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x0, q.y1, q.u0, q.v0, q.color.r, q.color.g, q.color.b, q.color.a}};
      r.uiVertices.insert(r.uiVertices.end(), &v[0][0], &v[0][0] + 32);
    }
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
    const size_t quadCount = r.quads.size();
    if (quadCount > r.uiCapacity) {
      r.uiCapacity = std::max(quadCount, r.uiCapacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.uiCapacity * 32 * sizeof(float)), nullptr, GL_STREAM_DRAW);
      std::vector<uint32_t> idx(r.uiCapacity * 6);
      for (uint32_t i = 0; i < r.uiCapacity; ++i) {
        const uint32_t b = i * 4, k = i * 6;
        idx[k] = b; idx[k + 1] = b + 1; idx[k + 2] = b + 2; idx[k + 3] = b; idx[k + 4] = b + 2; idx[k + 5] = b + 3;
      }
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(r.uiVertices.size() * sizeof(float)), r.uiVertices.data());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(r.uiProgram);
    glUniform2f(r.uUiScreen, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.atlasTexture);
    glUniform1i(r.uUiAtlas, 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadCount * 6), GL_UNSIGNED_INT, nullptr);
    ++r.stats.drawCalls;
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);

  if (scaled) {
    // Already on the screen.
  } else if (r.msFbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  if (present && !scaled) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlRenderer::ReadPixels(std::vector<unsigned char>& rgba, int& width, int& height) {
  Impl& r = *impl_;
  if (!r.fbo) return false;
  width = r.fbWidth;
  height = r.fbHeight;
  rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows run bottom up; images run top down.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* a = &rgba[static_cast<size_t>(y) * row];
    unsigned char* b = &rgba[static_cast<size_t>(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return glGetError() == GL_NO_ERROR;
}

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height,
              std::string* error) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    if (error) *error = "no picture to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace engine::gl
