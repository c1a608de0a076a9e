#pragma once
// World points onto the screen through the render model's current view, the same
// projection the renderer draws with, so the HUD can place things by world objects headless.
#include "engine/render/render_model.h"
#include "engine/ui/ui.h"

namespace engine::ui {

class ViewProjector : public WorldProjector {
 public:
  ViewProjector(const render::CameraView& view, int width, int height)
      : m_(render::MatricesOf(view, static_cast<float>(width) / static_cast<float>(height > 0 ? height : 1))),
        w_(width),
        h_(height) {}
  bool Project(host::Vec3 p, float& x, float& y, float& pixelsPerUnit) const override {
    const float* a = m_.viewProj;
    const float cx = a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12];
    const float cy = a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13];
    const float cw = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
    // Behind the camera the point is still given, mirrored, so the HUD can point the way.
    const float w = std::fabs(cw) < 1e-4f ? 1e-4f : cw;
    x = (cx / w * 0.5f + 0.5f) * static_cast<float>(w_);
    y = (cy / w * 0.5f + 0.5f) * static_cast<float>(h_);
    pixelsPerUnit = m_.proj[5] * 0.5f * static_cast<float>(h_) / std::fabs(w);
    return cw > 1e-4f;
  }

 private:
  render::ViewMatrices m_;
  int w_, h_;
};

}  // namespace engine::ui
