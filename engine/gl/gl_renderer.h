#pragma once
// Draws the engine's render and UI models with OpenGL ES 3.0 (the same code runs on WebGL 2):
// a sky, the scene's procedural meshes drawn instanced (one draw call per mesh and material
// in view), soft blob shadows, particle bursts, world labels and the screen overlay in one
// batch. Needs a current GL context.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace engine::gl {

struct FrameStats {
  int drawCalls = 0;
  int instances = 0;
  long long triangles = 0;
  int uiQuads = 0;
  // CPU time of this thread spent building the instance lists of the frame's mesh renderers
  // and particles (walk, culling, instance data), before any of it goes to GL: the renderer's
  // own share of a frame, apart from the driver's.
  double buildSeconds = 0;
};

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Compiles the shaders and uploads the shared textures; false with a reason on failure.
  // samples: multisampling of the frame (0 for none).
  bool Init(int samples, std::string* error);
  // Draws one frame of the engine's current scene into an offscreen frame of the given
  // size, then shows it on the default framebuffer (when present).
  void Render(Engine& engine, int width, int height, bool present = true);
  // Trades picture quality for speed on a slow device: the multisampling (clamped to what
  // the GPU has) and the share of the screen's resolution the 3D scene is drawn at (0.25 to
  // 1). Below 1 the scene is stretched to the screen and the overlay is drawn over it at full
  // resolution, so text and buttons stay sharp; that needs present, and ReadPixels then
  // holds the scene alone.
  void SetQuality(int samples, float sceneScale);
  // The last frame's pixels, RGBA, top row first.
  bool ReadPixels(std::vector<unsigned char>& rgba, int& width, int& height);
  const FrameStats& Stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes RGBA pixels (top row first) as a PNG; false with a reason on failure.
bool WritePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height,
              std::string* error);

}  // namespace engine::gl
