#pragma once
// What the renderer draws from, kept headless so tests and digsim can read it: cameras (one
// main view, blended briefly when the active camera changes), mesh renderers with their
// per-renderer material values, the global shader parameters, render-target handles,
// terrains with height sampling, and short particle bursts.
//
// Procedural meshes (MeshRenderer.mesh): "box", "cylinder", "sphere", "capsule", "plane",
// "cone", "coin", "stone", "digger", "shovel", "tree", "grass", "market", "shop", "stall_roof".
// Materials (MeshRenderer.material): "lit" (soft lit colour), "ground" (lit, hides what lies
// below its "_MergeY" and shades the seam), "grass" (blades bend away from the positions in
// "_Positions" / "_PositionArray"), "coin" (gold with a sheen), "water" (moving ripples),
// "unlit" (flat colour).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/shown_renderers.h"
#include "host/host.h"

namespace engine::render {

class Camera : public host::Camera {
 public:
  bool Orthographic() const override { return orthographic; }
  float OrthographicSize() const override { return orthographicSize; }
  void SetOrthographicSize(float size) override { orthographicSize = size; }
  float FieldOfView() const override { return fieldOfView; }
  static void Reflect(host::TypeBuilder<Camera>& t);

  bool orthographic = false;
  float orthographicSize = 5;  // half the view height, world units
  float fieldOfView = 60;      // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  // A main camera draws the player's view; a camera with a target texture draws into that
  // render target instead and is never the player's view.
  bool main = true;
  host::RenderTexture targetTexture;
};

// A per-renderer material value, as shown to tools.
struct MaterialValue {
  std::string name;
  float value = 0;
  static void Reflect(host::TypeBuilder<MaterialValue>& t);
};

class MeshRenderer : public host::Renderer {
 public:
  void GetPropertyBlock(host::MaterialPropertyBlock& block) const override;
  void SetPropertyBlock(const host::MaterialPropertyBlock& block) override;
  // A per-renderer value, or fallback when it was never set.
  float PropertyOr(std::string_view name, float fallback) const;
  static void Reflect(host::TypeBuilder<MeshRenderer>& t);

  std::string mesh = "box";
  std::string material = "lit";
  host::Color color{1, 1, 1, 1};
  bool shadow = false;  // a soft blob on the ground under the object
  float spin = 0;       // degrees per second about the object's up axis, drawn only
  std::vector<MaterialValue> properties;

 private:
  friend class ShownRenderers;
  uint64_t addOrder_ = 0;
  int64_t shownSlot_ = -1;  // place in the shown list, -1 when not in it
  bool shownWaiting_ = false;
};

// A height grid laid over the x-z plane from the object's position: heights[z * resolution + x]
// are 0..1 of size.y; the grid spans size.x by size.z world units. The renderer draws it as a
// smooth grid in its material and colour.
class Terrain : public host::Component {
 public:
  // Height above the terrain's base at a world point (clamped to the grid's edge).
  float SampleHeight(host::Vec3 world) const;
  static void Reflect(host::TypeBuilder<Terrain>& t);

  host::Vec3 size{100, 10, 100};
  int resolution = 0;
  std::vector<float> heights;
  std::string material = "ground";
  host::Color color{0.45f, 0.75f, 0.35f, 1};
};

// A short burst of small pieces flying out of the object and falling (the dig effect). It
// plays once from the moment its object becomes active.
class ParticleBurst : public host::Component {
 public:
  static void Reflect(host::TypeBuilder<ParticleBurst>& t);
  // Position and size of particle i at the burst's current age; false once it has faded.
  bool Particle(int i, host::Vec3& position, float& size) const;

  int count = 14;
  float duration = 0.7f;
  float speed = 4;
  float size = 0.18f;
  float gravity = 12;
  host::Color color{0.62f, 0.5f, 0.38f, 1};
  std::string mesh = "stone";
  int seed = 1;
  float age = 0;  // seconds played
};

enum class ParamKind { Float, Vector, VectorArray, Texture };

struct GlobalParam {
  ParamKind kind = ParamKind::Float;
  float f = 0;
  host::Vec4 v;
  std::vector<host::Vec4> array;
  host::RenderTexture texture;
};

struct RenderTarget {
  std::string name;
  int width = 256;
  int height = 256;
};

// The pose and lens the frame is drawn with.
struct CameraView {
  host::Vec3 position{0, 10, -10};
  host::Quat rotation = host::Quat::Euler(45, 0, 0);
  bool orthographic = false;
  float orthographicSize = 5;
  float fieldOfView = 60;
  float nearClip = 0.3f;
  float farClip = 1000;
};

// Column-major 4x4 matrices of a view for a screen aspect (GL clip space).
struct ViewMatrices {
  float view[16];
  float proj[16];
  float viewProj[16];
};
ViewMatrices MatricesOf(const CameraView& view, float aspect);

class RenderModel : public Subsystem {
 public:
  static constexpr float kBlendSeconds = 0.45f;

  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void AfterFrameHooks(Scene& scene, float dt) override;
  void OnComponentAdded(host::Component& c) override;
  void OnComponentRemoved(host::Component& c) override;
  void OnActiveInSceneChanged(host::SceneObject& o) override;
  void OnTransformChanged(host::SceneObject& o) override;

  // The active main camera, or else the first active camera; cameras that draw into a
  // render target are skipped.
  Camera* MainCamera() const;
  // The view this frame is drawn with: the main camera's, or a blend from the previous
  // camera's while one is running.
  const CameraView& View() const { return view_; }
  bool Blending() const { return blendLeft_ > 0; }
  // Recomputes View() for a frame of dt seconds (done at the end of every frame).
  void UpdateView(float dt);

  // Global shader parameters.
  void SetFloat(std::string_view name, float value);
  void SetVector(std::string_view name, host::Vec4 value);
  void SetVectorArray(std::string_view name, const host::Vec4* values, int count);
  void SetTexture(std::string_view name, const host::RenderTexture& texture);
  const GlobalParam* Global(std::string_view name) const;
  float GlobalFloat(std::string_view name, float fallback = 0) const;
  const std::map<std::string, GlobalParam, std::less<>>& Globals() const { return globals_; }

  // Render targets by name; a handle is made on first use.
  RenderTarget& Target(std::string_view name);
  const std::vector<RenderTarget>& Targets() const { return targets_; }

  // The renderers whose objects are active in the scene, in the order they were added;
  // removed and hidden ones leave holes (nullptr).
  const std::vector<MeshRenderer*>& Renderers() { return shown_.List(); }
  // A box for each block of Renderers(), valid until Renderers() is asked for again.
  std::vector<ShownRenderers::Box>& RendererBoxes() { return shown_.Boxes(); }
  const std::vector<Camera*>& Cameras() const { return cameras_; }
  const std::vector<Terrain*>& Terrains() const { return terrains_; }
  const std::vector<ParticleBurst*>& Bursts() const { return bursts_; }
  Terrain* ActiveTerrain() const;
  double Time() const { return time_; }

 private:
  ShownRenderers shown_;
  std::vector<Camera*> cameras_;
  std::vector<Terrain*> terrains_;
  std::vector<ParticleBurst*> bursts_;
  std::map<std::string, GlobalParam, std::less<>> globals_;
  std::vector<RenderTarget> targets_;

  CameraView view_;
  CameraView blendFrom_;
  host::Ref<Camera> lastCamera_;
  bool haveView_ = false;
  float blendLeft_ = 0;
  double time_ = 0;
};

// The material names listed above, in that order.
const std::vector<std::string_view>& MaterialNames();

// The render model of the current engine, or nullptr.
RenderModel* CurrentModel();

}  // namespace engine::render
