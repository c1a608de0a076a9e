#pragma once
// Small island worlds built in code: a wallet, the player controller with its far-islands
// switch, and islands with their buy presentation, content, dig zone, pieces and the four
// border sides, laid out on a grid of 10 units.
#include <array>
#include <string>
#include <vector>

#include "digger/player_controller.h"
#include "economy/currency_manager.h"
#include "host/host.h"
#include "tests/support/test_world.h"
#include "world/dig_zone.h"
#include "world/island.h"
#include "world/piece.h"

namespace isltest {

// A text label that keeps what it was last told to show.
class FakeLabel : public host::TextLabel {
 public:
  void SetText(std::string_view text) override {
    text_ = std::string(text);
    ++sets;
  }
  const std::string& Text() const override { return text_; }
  static void Reflect(host::TypeBuilder<FakeLabel>&) {}
  int sets = 0;

 private:
  std::string text_;
};

// A trigger volume stand-in for calling zone hooks directly.
class FakeTrigger : public host::Collider {
 public:
  bool IsTrigger() const override { return true; }
  host::RigidBody* AttachedBody() const override { return nullptr; }
  static void Reflect(host::TypeBuilder<FakeTrigger>&) {}
};

enum Side { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
inline const char* SideField(Side s) {
  static const char* names[] = {"_leftNeighbor", "_rightNeighbor", "_topNeighbor", "_bottomNeighbor"};
  return names[s];
}
inline Side Opposite(Side s) {
  static const Side o[] = {kRight, kLeft, kBottom, kTop};
  return o[s];
}

struct SideObjects {
  host::SceneObject* border = nullptr;
  host::SceneObject* line = nullptr;  // starts inactive; one piece below it
  host::SceneObject* extra = nullptr;
  game::Piece* linePiece = nullptr;
};

struct TestIsland {
  host::SceneObject* root = nullptr;
  game::Island* island = nullptr;
  host::SceneObject* buy = nullptr;      // buy presentation, with the "BuyIsland" zone below
  host::SceneObject* buyZone = nullptr;
  host::SceneObject* content = nullptr;  // active-state content, with the dig zone below
  host::SceneObject* zoneObject = nullptr;
  game::DigZone* zone = nullptr;
  FakeLabel* label = nullptr;
  std::vector<game::Piece*> pieces;
  std::array<SideObjects, 4> sides;

  game::Island::SideData& SideRecord(TestWorld& w, Side s) const {
    return w.Field<game::Island::SideData>(*island, SideField(s));
  }
};

class IslandWorld {
 public:
  IslandWorld() {
    islands.reserve(32);  // references handed out by Add stay valid
    host::SceneObject& wallet = w.Create("Wallet");
    this->wallet = &w.Add<game::CurrencyManager>(wallet);
    host::SceneObject& player = w.Create("Player");
    this->player = &w.Add<game::PlayerController>(player);
  }

  void SetFarIslandsInvisible(bool value) { w.Field<bool>(*player, "_farIslandsInvisible") = value; }

  // An island at grid place (gx, gz): world (10 gx, 0, 10 gz). Active islands start with
  // their buy presentation off and content on; locked ones the other way round.
  TestIsland& Add(const std::string& name, int gx, int gz, int cost, bool active, int pieces = 2) {
    TestIsland t;
    t.root = &w.Create(name);
    t.root->SetPosition(host::Vec3(10.0f * static_cast<float>(gx), 0, 10.0f * static_cast<float>(gz)));
    t.island = &w.Add<game::Island>(*t.root);
    w.Field<int>(*t.island, "_cost") = cost;

    t.buy = &w.Create("Buy", t.root);
    t.buy->SetActive(!active);
    t.label = &w.Add<FakeLabel>(*t.buy);
    t.buyZone = &w.Create("BuyZone", t.buy);
    t.buyZone->SetTag("BuyIsland");
    t.content = &w.Create("Content", t.root);
    t.content->SetActive(active);
    t.zoneObject = &w.Create("Zone", t.content);
    t.zone = &w.Add<game::DigZone>(*t.zoneObject);
    std::vector<host::Ref<game::Piece>> list;
    for (int i = 0; i < pieces; ++i) {
      host::SceneObject& p = w.Create("Piece" + std::to_string(i), t.zoneObject);
      p.SetTag("Piece");
      t.pieces.push_back(&w.Add<game::Piece>(p));
      list.emplace_back(t.pieces.back());
    }
    w.Field<std::vector<host::Ref<game::Piece>>>(*t.zone, "_piecesList") = list;

    static const char* sideNames[] = {"Left", "Right", "Top", "Bottom"};
    for (int s = 0; s < 4; ++s) {
      SideObjects& so = t.sides[static_cast<size_t>(s)];
      so.border = &w.Create(std::string(sideNames[s]) + "Border", t.content);
      so.line = &w.Create(std::string(sideNames[s]) + "Line", t.content);
      so.line->SetActive(false);
      host::SceneObject& piece = w.Create("LinePiece", so.line);
      piece.SetTag("Piece");
      so.linePiece = &w.Add<game::Piece>(piece);
      so.extra = &w.Create(std::string(sideNames[s]) + "Extra", t.content);
      game::Island::SideData& rec = w.Field<game::Island::SideData>(*t.island, SideField(static_cast<Side>(s)));
      rec.BorderObject = so.border;
      rec.LineWrapper = so.line;
      rec.ExtraSideBorder = so.extra;
    }

    w.Field<host::Ref<host::TextLabel>>(*t.island, "_costText") = host::Ref<host::TextLabel>(t.label);
    w.Field<host::Ref<host::SceneObject>>(*t.island, "_buyWrapper") = t.buy;
    w.Field<host::Ref<host::SceneObject>>(*t.island, "_islandWrapper") = t.content;
    w.Field<host::Ref<game::DigZone>>(*t.island, "_digZone") = t.zone;
    islands.push_back(t);
    return islands.back();
  }

  // Links two islands as the scene would when no collider finds them (both directions).
  void Link(TestIsland& a, Side sideOfA, TestIsland& b) {
    a.SideRecord(w, sideOfA).NeighborIsland = b.island;
    b.SideRecord(w, Opposite(sideOfA)).NeighborIsland = a.island;
  }

  // Starts the scene and runs its first frame; then gives the wallet the money.
  void StartWithMoney(float money, float dt = 1.0f / 60.0f) {
    w.Start();
    w.Step(dt);
    wallet->SetCurrentMoney(money);
  }

  TestWorld w;
  game::CurrencyManager* wallet = nullptr;
  game::PlayerController* player = nullptr;
  std::vector<TestIsland> islands;
  IslandWorld(const IslandWorld&) = delete;
};

}  // namespace isltest
