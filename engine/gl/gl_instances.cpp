// The instances of the scene's mesh renderers for a frame: the shown renderers in the order
// they were added, block by block, skipping blocks wholly out of view, each renderer tested
// against the view on its own and drawn with its shadow blob. A block where nothing moved
// since it was last walked draws from the instances kept then: each is made by the same code
// from the same values, so the frame is the same to the bit, in the same order.
#include "engine/gl/gl_renderer_internal.h"

#include <limits>

namespace engine::gl {

namespace {

using Box = render::ShownRenderers::Box;

// The sphere a renderer is tested against the view with.
struct Reach {
  host::Vec3 centre;
  float radius = 0;
};

Reach ReachOf(const Affine& world, const render::MeshData& md) {
  Reach r;
  r.centre = world.Apply((md.boundsMin + md.boundsMax) * 0.5f);
  // Half a unit to spare: what a vertex shader moves (grass blades) stays inside.
  r.radius = std::sqrt(std::max({world.x.SqrMagnitude(), world.y.SqrMagnitude(), world.z.SqrMagnitude()})) *
                 (md.boundsMax - md.boundsMin).Magnitude() * 0.5f +
             0.5f;
  return r;
}

void Widen(Box& box, const Reach& r) {
  // A little more than the sphere, so rounding never puts a box behind a plane that one of
  // its spheres is not wholly behind.
  const float out = r.radius * 1.001f + 0.01f + 1e-5f * r.centre.Magnitude();
  const host::Vec3 c = r.centre;
  box.min = {std::min(box.min.x, c.x - out), std::min(box.min.y, c.y - out), std::min(box.min.z, c.z - out)};
  box.max = {std::max(box.max.x, c.x + out), std::max(box.max.y, c.y + out), std::max(box.max.z, c.z + out)};
}

}  // namespace

void GlRenderer::Impl::CollectRenderers(RenderModel& model, const Frustum& frustum, float time) {
  size_t hint = 0, shadowHint = 0;
  WorldCache worlds;
  const std::vector<MeshRenderer*>& shown = model.Renderers();
  std::vector<Box>& boxes = model.RendererBoxes();
  constexpr size_t kBlock = render::ShownRenderers::kBlock;
  constexpr float kFar = std::numeric_limits<float>::max();
  kept.resize(boxes.size());  // a shorter list gives back what its lost blocks kept
  for (size_t b = 0; b < boxes.size(); ++b) {
    Box& box = boxes[b];
    // A block wholly out of view holds nothing the test of each renderer would let through.
    if (!box.stale && !frustum.SeesBox(box.min, box.max)) continue;
    const bool refresh = box.stale;
    KeptBlock& block = kept[b];
    const bool reuse = !refresh && block.stamp == box.stamp;
    if (!reuse) {
      block.stamp = box.stamp;
      block.entries.assign(kBlock, KeptInstance{});
      block.shadows.clear();
    }
    Box fresh{{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}, false, box.stamp};
    const size_t end = std::min(shown.size(), (b + 1) * kBlock);
    for (size_t i = b * kBlock; i < end; ++i) {
      const MeshRenderer* mr = shown[i];
      if (!mr) continue;  // holes are renderers removed or hidden
      const bool live = mr->IsLive();
      if (!live && !refresh) continue;
      KeptInstance& k = block.entries[i - b * kBlock];
      if (live && reuse && k.from.renderer == mr) {
        const Group& kg = groups[k.group];
        const float merge = kg.mode == kGround ? mr->PropertyOr("_MergeY", kNoMerge) : kNoMerge;
        if (k.from.StillFor(*mr, kg.mesh, kg.material, merge)) {
          if (frustum.Sees(k.centre, k.radius)) {
            groups[k.group].instances.push_back(k.instance);
            if (k.shadow >= 0) {
              shadowHint = ShadowGroup(shadowHint);
              groups[shadowHint].instances.push_back(block.shadows[static_cast<size_t>(k.shadow)]);
            }
          }
          continue;
        }
      }
      // One not live yet still counts in its block's box, for when it is.
      Group* g = live ? &GroupFor(mr->mesh, mr->material, false, hint) : nullptr;
      const render::MeshData& md = g ? *g->data : render::ProceduralMesh(mr->mesh);
      const Affine world = worlds.Of(mr->Object());
      const Reach reach = ReachOf(world, md);
      // A kept box only grows: a renderer whose mesh changed stays inside it.
      Widen(refresh ? fresh : box, reach);
      if (!g) continue;
      const Affine turned = Turned(*mr, world, time);
      const float merge = g->mode == kGround ? mr->PropertyOr("_MergeY", kNoMerge) : kNoMerge;
      const Instance inst = MakeInstance(*mr, turned, merge);
      const bool seen = frustum.Sees(reach.centre, reach.radius);
      if (seen) g->instances.push_back(inst);
      const int32_t oldShadow = k.from.renderer == mr ? k.shadow : -1;
      k = KeptInstance{};
      if (render::KeptFrom::Keepable(*mr)) {
        k.from = render::KeptFrom::Of(*mr, merge);
        k.group = static_cast<uint32_t>(hint);
        k.centre = reach.centre;
        k.radius = reach.radius;
        k.instance = inst;
      }
      if (!mr->shadow) continue;
      const Instance shadow = MakeShadow(md, turned);
      // The blobs' group is made when the first one is seen: groups are drawn in the order made.
      if (seen) {
        shadowHint = ShadowGroup(shadowHint);
        groups[shadowHint].instances.push_back(shadow);
      }
      if (!k.from.renderer) continue;
      if (oldShadow >= 0) {
        k.shadow = oldShadow;
        block.shadows[static_cast<size_t>(oldShadow)] = shadow;
      } else {
        k.shadow = static_cast<int32_t>(block.shadows.size());
        block.shadows.push_back(shadow);
      }
    }
    if (refresh) box = fresh;
  }
}

size_t GlRenderer::Impl::ShadowGroup(size_t hint) {
  GroupFor("plane", "shadow", false, hint);
  return hint;
}

Affine GlRenderer::Impl::Turned(const MeshRenderer& mr, Affine world, float time) {
  if (mr.spin == 0) return world;
  Affine turn;
  const host::Quat q = host::Quat::AngleAxis(std::fmod(mr.spin * time, 360.0f), host::Vec3::Up());
  turn.x = q * host::Vec3::Right();
  turn.y = q * host::Vec3::Up();
  turn.z = q * host::Vec3::Forward();
  return world.Then(turn);
}

Instance GlRenderer::Impl::MakeInstance(const MeshRenderer& mr, const Affine& turned, float mergeY) {
  Instance inst;
  Store(inst, turned);
  Paint(inst, mr.color, mergeY);
  return inst;
}

Instance GlRenderer::Impl::MakeShadow(const render::MeshData& md, const Affine& turned) {
  const host::Vec3 p = turned.t;
  const host::Vec3 s{turned.x.Magnitude(), turned.y.Magnitude(), turned.z.Magnitude()};
  const float extent = std::max((md.boundsMax.x - md.boundsMin.x) * std::fabs(s.x),
                                (md.boundsMax.z - md.boundsMin.z) * std::fabs(s.z));
  const float d = std::max(0.3f, extent * 1.15f);
  Instance si{};
  Compose(si, {p.x, p.y + 0.04f, p.z}, host::Quat::Identity(), {d, 1, d});
  si.color[3] = kNoMerge;
  return si;
}

}  // namespace engine::gl
