// The GL renderer's set-up, quality settings and read-back; drawing a frame is in gl_frame.cpp.
#include "engine/gl/gl_renderer.h"
#include "engine/gl/gl_renderer_internal.h"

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

// The constructor and destructor stand here, where Impl is a complete type: unique_ptr cannot
// delete a type it only knows by declaration.
GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() = default;  // GL objects go with the context

const FrameStats& GlRenderer::Stats() const { return impl_->stats; }

// Needs the GL context current. The programs are linked first, so a shader failure returns before
// any texture or buffer is made; error may be null throughout.
bool GlRenderer::Init(int samples, std::string* error) {
  Impl& r = *impl_;
  if (!r.scene.Make(shaders::kSceneVS, shaders::kSceneFS, error)) return false;
  // Same sources as the scene program plus one define, which WithDefine puts after the first line
  // because GLSL wants #version before all else. The temporary string lives until Make returns.
  if (!r.grass.Make(WithDefine(shaders::kSceneVS, "BENDS").c_str(), shaders::kSceneFS, error)) return false;
  r.skyProgram = Link(shaders::kSkyVS, shaders::kSkyFS, error);
  if (!r.skyProgram) return false;
  r.uiProgram = Link(shaders::kUiVS, shaders::kUiFS, error);
  if (!r.uiProgram) return false;
  r.uSkyTop = glGetUniformLocation(r.skyProgram, "uTop");
  r.uSkyBottom = glGetUniformLocation(r.skyProgram, "uBottom");
  r.uUiScreen = glGetUniformLocation(r.uiProgram, "uScreen");
  r.uUiAtlas = glGetUniformLocation(r.uiProgram, "uAtlas");
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  r.maxSamples = static_cast<int>(maxSamples);
  // Asking for 8 on a GPU that offers 4 gives 4; a negative count gives 0, and EnsureFrame then
  // makes no multisampled target.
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
  // A vertex is 8 floats, 32 bytes: two floats at byte 0, two at 8 and four at 16. Each pointer
  // call records the buffer bound at that moment, so uiVbo has to be bound before them. uiIbo is
  // only named here, not yet tied to the array.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  glBindVertexArray(0);
  // GL keeps an error until it is read, so this one test covers all the calls above.
  if (glGetError() != GL_NO_ERROR) {
    if (error) *error = "the GL context refused the renderer's set-up";
    return false;
  }
  // Callers must go by the return value, since error can hold text even when Init succeeds.
  if (!atlas.HasFont() && error) *error = atlas.FontError();  // not fatal: text is left out
  return true;
}

// Comes after Init: until then maxSamples is 0 and any count is clamped to none.
void GlRenderer::SetQuality(int samples, float sceneScale) {
  Impl& r = *impl_;
  samples = std::clamp(samples, 0, r.maxSamples);
  if (samples != r.samples) {
    r.samples = samples;
    // A size of 0 by 0 matches no real frame, so EnsureFrame deletes the old buffers and makes new
    // ones with the new count.
    r.fbWidth = r.fbHeight = 0;  // the next frame makes its buffers anew
  }
  // NaN would pass through clamp unchanged, so anything not finite means full resolution; 0.1
  // becomes 0.25.
  r.sceneScale = std::isfinite(sceneScale) ? std::clamp(sceneScale, 0.25f, 1.0f) : 1.0f;
}

// Reads the plain framebuffer, as glReadPixels cannot read a multisampled one. Before the first
// frame there is none, and the outputs are left untouched.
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
  // Swaps rows from both ends towards the middle: with 5 rows, 0 trades with 4 and 1 with 3, while
  // row 2 stays.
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
  // The signs are tested first, so the casts to size_t only see positive numbers. A 2 by 2 picture
  // needs 16 bytes; a longer buffer is accepted and its tail ignored.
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
