/*
 * Builds pieces and dig zones in a TestWorld directly from code. The constructor makes a pickup
 * template and an effect template; MakePiece then hands them to a new Piece and writes the numbers
 * of a PieceSetup into its fields by name. Pickups and Effects later find the copies by the
 * component the template carries, FakeBody or EffectMarker. Pieces must exist before MakeZone,
 * which takes pointers to them.
 */
#pragma once
// A small world of pieces and dig zones built in code: a stone pickup template carrying a
// recording body, a dig effect template with a marker, and helpers to make pieces and zones
// and to find the copies the pieces have made.
#include <stdexcept>
#include <string>
#include <vector>

#include "dig_fakes.h"
#include "engine/core/scene.h"
#include "tests/support/test_world.h"
#include "world/dig_zone.h"
#include "world/piece.h"

namespace digtest {

struct PieceSetup {
  int shiftCount = 4;
  float maxShiftDistance = 1.0f;
  float spawnPercent = 12.5f;
  float shiftSpeed = 1.0f;
  float verticalForce = 0.0f;
  float horizontalForce = 0.0f;
  bool withEffect = true;
};

class PieceWorld {
 public:
  PieceWorld() {
    pickupTemplate = &w.Create("StonePickup", nullptr, /*isTemplate=*/true);
    pickupTemplate->SetTag("Collectable");
    w.Add<FakeBody>(*pickupTemplate);
    effectTemplate = &w.Create("DigEffect", nullptr, /*isTemplate=*/true);
    w.Add<EffectMarker>(*effectTemplate);
  }

  game::Piece& MakePiece(const std::string& name, host::Vec3 at, const PieceSetup& setup = {},
                         host::SceneObject* parent = nullptr) {
    host::SceneObject& o = w.Create(name, parent);
    o.SetTag("Piece");
    o.SetPosition(at);
    game::Piece& piece = w.Add<game::Piece>(o);
    // Fields are reached by their registered names, so renaming one in Piece means changing the
    // string here and in the readers at the end of the class.
    w.Field<int>(piece, "_shiftCount") = setup.shiftCount;
    w.Field<float>(piece, "_maxShiftDistance") = setup.maxShiftDistance;
    w.Field<float>(piece, "_collectableSpawnShiftPercent") = setup.spawnPercent;
    w.Field<float>(piece, "_shiftSpeed") = setup.shiftSpeed;
    w.Field<float>(piece, "_collectableVerticalForce") = setup.verticalForce;
    w.Field<float>(piece, "_collectableHorizontalForce") = setup.horizontalForce;
    w.Field<host::Ref<host::SceneObject>>(piece, "_collectablePrefab") = pickupTemplate;
    // Without the effect, the field keeps whatever value a new Piece gives it.
    if (setup.withEffect) w.Field<host::Ref<host::SceneObject>>(piece, "_digParticlesPrefab") = effectTemplate;
    return piece;
  }

  game::DigZone& MakeZone(const std::string& name, const std::vector<game::Piece*>& pieces, float restoreDelay) {
    game::DigZone& zone = w.Add<game::DigZone>(w.Create(name));
    // This must stay a reference: the loop below appends to the zone's own list, in the order
    // given.
    auto& list = w.Field<std::vector<host::Ref<game::Piece>>>(zone, "_piecesList");
    for (game::Piece* p : pieces) list.emplace_back(p);
    zone._restoreDelay = restoreDelay;
    return zone;
  }

  // Live copies of the pickup template, in scene order.
  std::vector<host::SceneObject*> Pickups() {
    std::vector<host::SceneObject*> out;
    w.scene().ForEach([&](host::SceneObject& o) {
      // The template carries a FakeBody too, so without the IsTemplate test the count would be one
      // too high before any dig.
      if (!o.IsTemplate() && o.GetComponent<FakeBody>()) out.push_back(&o);
    });
    return out;
  }
  int PickupCount() { return static_cast<int>(Pickups().size()); }

  std::vector<host::SceneObject*> Effects() {
    std::vector<host::SceneObject*> out;
    w.scene().ForEach([&](host::SceneObject& o) {
      if (!o.IsTemplate() && o.GetComponent<EffectMarker>()) out.push_back(&o);
    });
    return out;
  }

  // A box collider of the engine, added by its type name like a scene file does.
  host::Collider& AddBox(host::SceneObject& o, host::Vec3 size = host::Vec3::One(), bool trigger = false) {
    const host::ComponentType* type = host::Registry().Find("BoxCollider");
    // A missing registration ends the test with a clear message instead of a null dereference
    // below.
    if (!type) throw std::logic_error("no BoxCollider type registered");
    host::Component& c = w.scene().AddComponent(o, *type);
    w.Field<host::Vec3>(c, "size") = size;
    w.Field<bool>(c, "isTrigger") = trigger;
    // Casting to a reference throws std::bad_cast if the component is no Collider, so the caller
    // never receives a null.
    return dynamic_cast<host::Collider&>(c);
  }

  std::vector<std::string> Pieces(const game::DigZone& zone) {
    std::vector<std::string> names;
    for (const auto& p : zone.PiecesList()) names.push_back(p ? p->Object().Name() : "<none>");
    return names;
  }

  float TargetY(game::Piece& p) { return w.Field<host::Vec3>(p, "_newShiftPosition").y; }
  int StepsLeft(game::Piece& p) { return w.Field<int>(p, "_currentShiftCount"); }
  float Accumulator(game::Piece& p) { return w.Field<float>(p, "_currentCollectableSpawnDistance"); }

  // The template pointers below refer to objects created through this world and do not own them.
  TestWorld w;
  host::SceneObject* pickupTemplate = nullptr;
  host::SceneObject* effectTemplate = nullptr;
};

}  // namespace digtest
