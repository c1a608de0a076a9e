/*
 * Keeps the state a renderer draws from and works out the view for each frame. Component and scene
 * callbacks fill the lists of cameras, terrains, bursts and shown renderers, and the lookups take
 * the first fitting live entry, so the order of adding matters. At the end of a frame the bursts
 * age and the view follows, or eases towards, the main camera; MatricesOf turns such a view into
 * matrices. The free functions at the end forward to the current engine's model and do nothing, or
 * give null, false or zero, when there is none.
 */
#include "engine/render/render_model.h"

#include "engine/core/component_cast.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace engine::render {

namespace {

bool Live(const host::Component* c) { return c && c->IsLive(); }

// Searched from the back: what goes soonest (pickups, effects) came last.
template <class T>
void Erase(std::vector<T*>& v, host::Component& c) {
  // std::next(it).base() is the forward iterator to the element the reverse iterator names;
  // it.base() alone would point one past it. Erasing keeps the order of the rest, which MainCamera
  // and ActiveTerrain rely on. A component that is not in the list is ignored.
  auto it = std::find(v.rbegin(), v.rend(), &c);
  if (it != v.rend()) v.erase(std::next(it).base());
}

CameraView ViewOf(const Camera& c) {
  CameraView v;
  v.position = c.Object().Position();
  v.rotation = c.Object().Rotation();
  v.orthographic = c.orthographic;
  v.orthographicSize = c.orthographicSize;
  v.fieldOfView = c.fieldOfView;
  v.nearClip = c.nearClip;
  v.farClip = c.farClip;
  return v;
}

// Blends along the shorter arc between two unit quaternions, for t from 0 to 1.
host::Quat Slerp(host::Quat a, host::Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // b and -b are the same rotation; flipping the sign keeps the turn under half a circle instead
  // of going the long way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(th) goes to 0 and the division below breaks down, and rounding
  // could push d above 1, where acos gives NaN. A straight mix, normalised again, is close enough
  // here.
  if (d > 0.9995f) {
    return host::Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
  }
  const float th = std::acos(d);
  const float sa = std::sin((1 - t) * th) / std::sin(th), sb = std::sin(t * th) / std::sin(th);
  return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb};
}

// Mixes the bits so that neighbouring inputs give unrelated outputs. The same input gives the same
// output, and the unsigned products wrap by design.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
// Uses the low 24 bits, which a float holds exactly, so the result runs from 0 to 1 with both ends
// included.
float Unit(uint32_t h) { return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff); }

}  // namespace

// --- components ---

void Camera::Reflect(host::TypeBuilder<Camera>& t) {
  t.Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("near", &Camera::nearClip)
      .Field("far", &Camera::farClip)
      .Field("main", &Camera::main)
      .Field("targetTexture", &Camera::targetTexture);
}

void MaterialValue::Reflect(host::TypeBuilder<MaterialValue>& t) {
  t.Field("name", &MaterialValue::name).Field("value", &MaterialValue::value);
}

void MeshRenderer::GetPropertyBlock(host::MaterialPropertyBlock& block) const {
  block.Clear();
  for (const MaterialValue& p : properties) block.SetFloat(p.name, p.value);
}

// The first kept entries are the ones already matched, in the block's order. With properties A, B,
// C and a block of C, D: C is swapped to the front (C, B, A), D is inserted behind it (C, D, B,
// A), and the final resize to 2 drops B and A.
void MeshRenderer::SetPropertyBlock(const host::MaterialPropertyBlock& block) {
  // Values already known are overwritten in place, so a block set every frame allocates
  // nothing once its names are known; names the block no longer has are dropped.
  const auto& floats = block.Floats();
  size_t kept = 0;
  for (const auto& entry : floats) {
    const auto& name = entry.first;  // a plain name: lambdas cannot capture structured bindings everywhere
    const auto& value = entry.second;
    // The search starts past the matched entries. Once the order agrees with the block's, each
    // name is found at the first try.
    auto it = std::find_if(properties.begin() + static_cast<long>(kept), properties.end(),
                           [&](const MaterialValue& p) { return p.name == name; });
    if (it == properties.end()) {
      properties.insert(properties.begin() + static_cast<long>(kept), MaterialValue{name, value});
    } else {
      it->value = value;
      if (it != properties.begin() + static_cast<long>(kept)) std::iter_swap(it, properties.begin() + static_cast<long>(kept));
    }
    ++kept;
  }
  // Whatever was pushed past kept is a name the block did not hold.
  properties.resize(kept);
}

float MeshRenderer::PropertyOr(std::string_view name, float fallback) const {
  for (const MaterialValue& p : properties)
    if (p.name == name) return p.value;
  return fallback;
}

void MeshRenderer::Reflect(host::TypeBuilder<MeshRenderer>& t) {
  t.Field("mesh", &MeshRenderer::mesh)
      .Names(host::AssetKind::Mesh)
      .Field("material", &MeshRenderer::material)
      .Names(host::AssetKind::Material)
      .Field("color", &MeshRenderer::color)
      .Field("shadow", &MeshRenderer::shadow)
      .Field("spin", &MeshRenderer::spin)
      .Field("properties", &MeshRenderer::properties);
}

// Bilinear sample of the grid. The result is relative to the object's position, so a caller
// wanting a world height must add the object's y; the object's rotation plays no part.
float Terrain::SampleHeight(host::Vec3 world) const {
  const int n = resolution;
  // A cell needs two samples each way, and a grid with too few heights would be read past its end.
  // Such a terrain counts as flat, at height 0.
  if (n < 2 || heights.size() < static_cast<size_t>(n) * static_cast<size_t>(n) || size.x <= 0 || size.z <= 0) return 0;
  const host::Vec3 base = Object().Position();
  const float fx = std::clamp((world.x - base.x) / size.x, 0.0f, 1.0f) * static_cast<float>(n - 1);
  const float fz = std::clamp((world.z - base.z) / size.z, 0.0f, 1.0f) * static_cast<float>(n - 1);
  // Stopping at n - 2 keeps x0 + 1 and z0 + 1 inside the grid. With resolution 5 and size.x 100,
  // an offset of 30 gives fx 1.2, so cell 1 and tx 0.2; the far edge at 100 gives fx 4, so cell 3
  // and tx 1, which reads sample 4.
  const int x0 = std::min(static_cast<int>(fx), n - 2), z0 = std::min(static_cast<int>(fz), n - 2);
  const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
  auto h = [&](int x, int z) { return heights[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)]; };
  // Blends along x on the two z rows of the cell, then between the rows along z.
  const float a = h(x0, z0) + (h(x0 + 1, z0) - h(x0, z0)) * tx;
  const float b = h(x0, z0 + 1) + (h(x0 + 1, z0 + 1) - h(x0, z0 + 1)) * tx;
  return (a + (b - a) * tz) * size.y;
}

void Terrain::Reflect(host::TypeBuilder<Terrain>& t) {
  t.Field("size", &Terrain::size)
      .Field("resolution", &Terrain::resolution)
      .Field("heights", &Terrain::heights)
      .Field("material", &Terrain::material)
      .Names(host::AssetKind::Material)
      .Field("color", &Terrain::color);
}

// Works out a piece from seed, i and age alone, so nothing is stored per piece and they can be
// asked for in any order. On the early false the outputs are left untouched.
bool ParticleBurst::Particle(int i, host::Vec3& position, float& outSize) const {
  if (i < 0 || i >= count || duration <= 0 || age >= duration) return false;
  const uint32_t h = Hash(static_cast<uint32_t>(seed) * 7919u + static_cast<uint32_t>(i) * 104729u);
  const float yaw = Unit(h) * 6.2831853f;
  // up lies between 0.45 and 1, so each piece starts upwards; side is then chosen to make dir a
  // unit vector, and v alone sets the speed.
  const float up = 0.45f + 0.55f * Unit(Hash(h + 1));
  const float v = speed * (0.6f + 0.4f * Unit(Hash(h + 2)));
  const float side = std::sqrt(std::max(0.0f, 1 - up * up));
  const host::Vec3 dir{std::cos(yaw) * side, up, std::sin(yaw) * side};
  const float t = age;
  // Straight flight plus the fall of constant gravity: with gravity 12, a piece has dropped 1.5
  // units after 0.5 seconds.
  position = Object().Position() + dir * (v * t) + host::Vec3{0, -0.5f * gravity * t * t, 0};
  const float life = t / duration;
  // Shrinks slowly at first and fast at the end: at half the duration a piece still has 0.75 of
  // its size. The last factor varies the pieces between 0.7 and 1.3 times size.
  outSize = size * (1.0f - life * life) * (0.7f + 0.6f * Unit(Hash(h + 3)));
  return outSize > 0;
}

void ParticleBurst::Reflect(host::TypeBuilder<ParticleBurst>& t) {
  t.Field("count", &ParticleBurst::count)
      .Field("duration", &ParticleBurst::duration)
      .Field("speed", &ParticleBurst::speed)
      .Field("size", &ParticleBurst::size)
      .Field("gravity", &ParticleBurst::gravity)
      .Field("color", &ParticleBurst::color)
      .Field("mesh", &ParticleBurst::mesh)
      .Names(host::AssetKind::Mesh)
      .Field("seed", &ParticleBurst::seed)
      .Field("age", &ParticleBurst::age);
}

const std::vector<std::string_view>& MaterialNames() {
  // Built on the first call and kept for the rest of the program; the views point at string
  // literals, so they stay valid too.
  static const std::vector<std::string_view> names = {"lit", "ground", "grass", "coin", "water", "unlit"};
  return names;
}

HOST_REGISTER_COMPONENT(Camera)
HOST_REGISTER_COMPONENT(MeshRenderer)
HOST_REGISTER_COMPONENT(Terrain)
HOST_REGISTER_COMPONENT(ParticleBurst)

// --- matrices ---

ViewMatrices MatricesOf(const CameraView& v, float aspect) {
  // Written as a negated test so that NaN is caught along with zero and negative aspects.
  if (!(aspect > 0)) aspect = 1;
  const host::Vec3 r = v.rotation * host::Vec3::Right();
  const host::Vec3 u = v.rotation * host::Vec3::Up();
  const host::Vec3 f = v.rotation * host::Vec3::Forward();
  // Rows: right, up and backward, so the camera looks down GL's -z with +x on the right.
  glm::mat4 view(1.0f);
  // glm indexes by column first, so view[0][0], view[1][0], view[2][0] is one row.
  view[0][0] = r.x; view[1][0] = r.y; view[2][0] = r.z;
  view[0][1] = u.x; view[1][1] = u.y; view[2][1] = u.z;
  view[0][2] = -f.x; view[1][2] = -f.y; view[2][2] = -f.z;
  // Moves the camera to the origin, measured along its own axes. The third sign is flipped because
  // that row holds -f: a point 5 units ahead of the camera ends up at z = -5.
  view[3][0] = -host::Dot(r, v.position);
  view[3][1] = -host::Dot(u, v.position);
  view[3][2] = host::Dot(f, v.position);
  // The projections divide by the distance between the clip planes and, in perspective, need a
  // near plane above 0, so far is kept at least 0.01 beyond near.
  const float nearClip = std::max(0.01f, v.nearClip);
  const float farClip = std::max(nearClip + 0.01f, v.farClip);
  glm::mat4 proj;
  if (v.orthographic) {
    const float s = std::max(0.001f, v.orthographicSize);
    proj = glm::ortho(-s * aspect, s * aspect, -s, s, nearClip, farClip);
  } else {
    float fov = std::clamp(v.fieldOfView, 1.0f, 179.0f);
    // A phone held upright would otherwise see a narrow slice of the world: keep at least the
    // width a square screen shows, widening the vertical angle (up to 100 degrees).
    if (aspect < 1.0f) {
      // With 60 degrees and aspect 0.5 this gives about 98 degrees; at 0.45 it would be about 104
      // and is cut to 100. The outer max keeps a camera already set wider than 100 from being
      // narrowed.
      const float widened = glm::degrees(2.0f * std::atan(std::tan(glm::radians(fov) * 0.5f) / aspect));
      fov = std::max(fov, std::min(widened, 100.0f));
    }
    proj = glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
  }
  const glm::mat4 vp = proj * view;
  ViewMatrices m;
  std::memcpy(m.view, glm::value_ptr(view), sizeof m.view);
  std::memcpy(m.proj, glm::value_ptr(proj), sizeof m.proj);
  std::memcpy(m.viewProj, glm::value_ptr(vp), sizeof m.viewProj);
  return m;
}

// --- the subsystem ---

void RenderModel::Attach(Scene& scene) {
  // The scene is built before the subsystem watches it: take in what it already holds.
  scene.ForEachComponent(
      [](host::Component& c) {
        return ExactCast<MeshRenderer>(&c) || ExactCast<Camera>(&c) || ExactCast<Terrain>(&c) ||
               ExactCast<ParticleBurst>(&c);
      },
      [this](host::Component& c) { OnComponentAdded(c); });
  // Makes the next UpdateView jump straight to this scene's camera instead of blending from the
  // view of the scene before.
  haveView_ = false;
  blendLeft_ = 0;
  lastCamera_.Reset();
}

void RenderModel::Detach(Scene& /*scene*/) {
  // The lists hold plain pointers to the scene's components, so none may stay behind once the
  // scene is let go.
  shown_.Clear();
  cameras_.clear();
  terrains_.clear();
  bursts_.clear();
  lastCamera_.Reset();
  // Global shader parameters and render targets outlive a scene, as a GPU's would.
}

void RenderModel::OnComponentAdded(host::Component& c) {
  // Objects that are templates are never listed, so they are not drawn, looked through or sampled.
  if (c.Object().IsTemplate()) return;
  if (auto* r = ExactCast<MeshRenderer>(&c)) shown_.Added(*r);
  else if (auto* cam = ExactCast<Camera>(&c)) cameras_.push_back(cam);
  else if (auto* t = ExactCast<Terrain>(&c)) terrains_.push_back(t);
  else if (auto* b = ExactCast<ParticleBurst>(&c)) bursts_.push_back(b);
}

void RenderModel::OnComponentRemoved(host::Component& c) {
  if (auto* r = ExactCast<MeshRenderer>(&c)) shown_.Removed(*r);
  else if (ExactCast<Camera>(&c)) Erase(cameras_, c);
  else if (ExactCast<Terrain>(&c)) Erase(terrains_, c);
  else if (ExactCast<ParticleBurst>(&c)) Erase(bursts_, c);
}

void RenderModel::OnActiveInSceneChanged(host::SceneObject& o) {
  for (host::Component* c : o.Components()) {
    // Cameras and terrains need no handling here, since MainCamera and ActiveTerrain test Live at
    // each lookup.
    if (auto* r = ExactCast<MeshRenderer>(c)) shown_.ActiveChanged(*r);
    else if (auto* b = ExactCast<ParticleBurst>(c); b && o.ActiveInScene()) b->age = 0;  // plays again when shown again
  }
}

// What moves carries everything below it along.
void RenderModel::OnTransformChanged(host::SceneObject& o) {
  // Hidden renderers get fresh boxes when shown again.
  if (!o.ActiveInScene() || !shown_.KeepsBoxes()) return;
  for (host::Component* c : o.Components())
    if (auto* r = ExactCast<MeshRenderer>(c)) shown_.Moved(*r);
  // Each child tests its own active state again, so the walk stops at hidden branches.
  for (int i = 0; i < o.ChildCount(); ++i) OnTransformChanged(*o.Child(i));
}

Camera* RenderModel::MainCamera() const {
  Camera* first = nullptr;
  for (Camera* c : cameras_) {
    if (!Live(c) || !c->targetTexture.Empty()) continue;
    // The first live camera marked main wins. As main is true by default, a camera added later
    // takes over only once the earlier ones are not live, lose the mark or get a target texture.
    if (c->main) return c;
    if (!first) first = c;
  }
  return first;
}

void RenderModel::UpdateView(float dt) {
  const Camera* cam = MainCamera();
  if (!cam) return;  // nothing to look through: keep the last view
  const CameraView target = ViewOf(*cam);
  if (!haveView_) {
    view_ = target;
    haveView_ = true;
    lastCamera_ = host::Ref<Camera>(const_cast<Camera*>(cam));
    return;
  }
  // A blend starts from the view last shown, not from the old camera, so a switch in the middle of
  // a blend carries on without a jump.
  if (lastCamera_.Get() != cam) {
    blendFrom_ = view_;
    blendLeft_ = kBlendSeconds;
    lastCamera_ = host::Ref<Camera>(const_cast<Camera*>(cam));
  }
  if (blendLeft_ > 0) {
    // A negative dt counts as 0, so it cannot lengthen the blend.
    blendLeft_ = std::max(0.0f, blendLeft_ - std::max(0.0f, dt));
    const float t = 1.0f - blendLeft_ / kBlendSeconds;
    // Eases in and out: a quarter of the way through, t = 0.25 gives s of about 0.16. In the step
    // where blendLeft_ reaches 0, s is 1 and the view meets the target.
    const float s = t * t * (3 - 2 * t);
    // The target is read afresh each frame, so a moving camera is still met. The projection kind
    // and clip planes switch at once; only the four values below are eased.
    view_ = target;
    view_.position = blendFrom_.position + (target.position - blendFrom_.position) * s;
    view_.rotation = Slerp(blendFrom_.rotation, target.rotation, s);
    view_.fieldOfView = blendFrom_.fieldOfView + (target.fieldOfView - blendFrom_.fieldOfView) * s;
    view_.orthographicSize =
        blendFrom_.orthographicSize + (target.orthographicSize - blendFrom_.orthographicSize) * s;
  } else {
    view_ = target;
  }
}

void RenderModel::AfterFrameHooks(Scene& /*scene*/, float dt) {
  time_ += dt;
  // Age stops growing once it reaches or passes duration. The burst stays listed, and
  // OnActiveInSceneChanged can set it back to 0.
  for (ParticleBurst* b : bursts_)
    if (Live(b) && b->age < b->duration) b->age += dt;
  // The blend runs on the engine's unscaled delta, unlike time_ and the bursts, which use dt.
  UpdateView(Engine::HasCurrent() ? Engine::Current().UnscaledDelta() : dt);
}

void RenderModel::SetFloat(std::string_view name, float value) {
  // The map compares string_views directly, so a std::string is made only the first time a name is
  // set.
  auto it = globals_.find(name);
  if (it == globals_.end()) it = globals_.emplace(std::string(name), GlobalParam{}).first;
  // Setting a name again with another type changes its kind but leaves the old type's value in
  // place, so readers must check kind first, as GlobalFloat does.
  it->second.kind = ParamKind::Float;
  it->second.f = value;
}

void RenderModel::SetVector(std::string_view name, host::Vec4 value) {
  auto it = globals_.find(name);
  if (it == globals_.end()) it = globals_.emplace(std::string(name), GlobalParam{}).first;
  it->second.kind = ParamKind::Vector;
  it->second.v = value;
}

void RenderModel::SetVectorArray(std::string_view name, const host::Vec4* values, int count) {
  auto it = globals_.find(name);
  if (it == globals_.end()) it = globals_.emplace(std::string(name), GlobalParam{}).first;
  GlobalParam& p = it->second;
  p.kind = ParamKind::VectorArray;
  // A null pointer or a count below 1 gives 0: nothing is copied, and an array still empty takes
  // its length from a later call.
  const size_t n = values && count > 0 ? static_cast<size_t>(count) : 0;
  // An array keeps the length it was first given, as a shader's array does; later, longer
  // arrays are cut to it and shorter ones leave the rest as it was.
  if (p.array.empty()) p.array.resize(n);
  // If the first call gave 4 values, a call with 6 stores the first 4, and a call with 2 replaces
  // the first 2 and leaves the others.
  const size_t copy = std::min(n, p.array.size());
  std::copy(values, values + copy, p.array.begin());
}

void RenderModel::SetTexture(std::string_view name, const host::RenderTexture& texture) {
  auto it = globals_.find(name);
  if (it == globals_.end()) it = globals_.emplace(std::string(name), GlobalParam{}).first;
  it->second.kind = ParamKind::Texture;
  if (!(it->second.texture == texture)) it->second.texture = texture;
  // Makes sure the target is listed in Targets() as soon as a shader parameter names it.
  if (!texture.Empty()) Target(texture.name);
}

// The pointer survives later Set calls, because a std::map does not move its entries when it
// grows, but the value behind it may change.
const GlobalParam* RenderModel::Global(std::string_view name) const {
  auto it = globals_.find(name);
  return it == globals_.end() ? nullptr : &it->second;
}

float RenderModel::GlobalFloat(std::string_view name, float fallback) const {
  const GlobalParam* p = Global(name);
  return p && p->kind == ParamKind::Float ? p->f : fallback;
}

RenderTarget& RenderModel::Target(std::string_view name) {
  for (RenderTarget& t : targets_)
    if (t.name == name) return t;
  // Adding may move the whole vector, so a reference from an earlier call must not be kept across
  // a Target or SetTexture call that brings a new name.
  targets_.push_back(RenderTarget{std::string(name)});
  return targets_.back();
}

Terrain* RenderModel::ActiveTerrain() const {
  for (Terrain* t : terrains_)
    if (Live(t)) return t;
  return nullptr;
}

RenderModel* CurrentModel() {
  return Engine::HasCurrent() ? Engine::Current().Find<RenderModel>() : nullptr;
}

ENGINE_REGISTER_SUBSYSTEM(50, RenderModel)

}  // namespace engine::render

// --- what game code reaches ---

namespace host {
namespace render {
Camera* MainCamera() {
  auto* m = engine::render::CurrentModel();
  return m ? m->MainCamera() : nullptr;
}
}  // namespace render
namespace shader {
void SetGlobalFloat(std::string_view name, float value) {
  // A value set while there is no current model is dropped, not kept for later.
  if (auto* m = engine::render::CurrentModel()) m->SetFloat(name, value);
}
void SetGlobalVector(std::string_view name, Vec4 value) {
  if (auto* m = engine::render::CurrentModel()) m->SetVector(name, value);
}
void SetGlobalVectorArray(std::string_view name, const Vec4* values, int count) {
  if (auto* m = engine::render::CurrentModel()) m->SetVectorArray(name, values, count);
}
void SetGlobalTexture(std::string_view name, const RenderTexture& texture) {
  if (auto* m = engine::render::CurrentModel()) m->SetTexture(name, texture);
}
}  // namespace shader
namespace terrain {
// Tells a missing terrain apart from ground at height 0, since SampleHeight gives 0 for both.
bool HasActive() {
  auto* m = engine::render::CurrentModel();
  return m && m->ActiveTerrain() != nullptr;
}
float SampleHeight(Vec3 world) {
  auto* m = engine::render::CurrentModel();
  engine::render::Terrain* t = m ? m->ActiveTerrain() : nullptr;
  return t ? t->SampleHeight(world) : 0.0f;
}
}  // namespace terrain
}  // namespace host
