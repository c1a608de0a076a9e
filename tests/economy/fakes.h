/*
 * Implements the engine's interfaces with just enough behaviour for game code to run without
 * drawing, animation or physics. Calls that tests check are kept in public members, and the rest
 * do nothing or return fixed values. A text, sprite or velocity that was set can be read back, so
 * game code sees its own changes. The Reflect bodies are empty, so the fakes offer no fields of
 * their own by name.
 */
#pragma once
// Small stand-ins for engine components that write down what the game asks of them: a text
// label keeping every text it showed, an animation controller counting resets and plays, a
// rigid body keeping the forces added to it, a picture, and a trigger volume.
#include <string>
#include <vector>

#include "host/host.h"

namespace econtest {

class TestLabel : public host::TextLabel {
 public:
  void SetText(std::string_view text) override {
    text_ = std::string(text);
    // Added even when the text is the same as before or empty, so the history counts calls and not
    // visible changes.
    history.push_back(text_);
  }
  const std::string& Text() const override { return text_; }
  static void Reflect(host::TypeBuilder<TestLabel>&) {}

  std::vector<std::string> history;

 private:
  std::string text_;
};

// Bools and floats are dropped: whatever was set, they read back as false and 0.
class TestAnimator : public host::Animator {
 public:
  void SetBool(std::string_view, bool) override {}
  bool GetBool(std::string_view) const override { return false; }
  void SetFloat(std::string_view, float) override {}
  float GetFloat(std::string_view) const override { return 0; }
  // One state is kept for all layers, so CurrentState gives the last one played whichever layer is
  // asked for.
  void Play(std::string_view state, int layer, float normalizedTime) override {
    state_ = std::string(state);
    plays.push_back({state_, layer, normalizedTime});
  }
  // Only counts. The current state and the recorded plays stay as they were.
  void ResetToInitial() override { ++resets; }
  const std::string& CurrentState(int) const override { return state_; }
  static void Reflect(host::TypeBuilder<TestAnimator>&) {}

  struct PlayCall {
    std::string state;
    int layer;
    float time;
  };
  std::vector<PlayCall> plays;
  int resets = 0;

 private:
  std::string state_;
};

// Forces do not change the velocity, and the velocity does not move the object.
class FakeBody : public host::RigidBody {
 public:
  float Mass() const override { return 1; }
  bool IsKinematic() const override { return kinematic; }
  void SetKinematic(bool k) override { kinematic = k; }
  void SetSolid(bool s) override { solid = s; }
  void AddForce(host::Vec3 force) override { forces.push_back(force); }
  void AddTorque(host::Vec3) override {}
  host::Vec3 Velocity() const override { return velocity_; }
  void SetVelocity(host::Vec3 v) override { velocity_ = v; }
  host::Vec3 AngularVelocity() const override { return {}; }
  void SetAngularVelocity(host::Vec3) override {}
  static void Reflect(host::TypeBuilder<FakeBody>&) {}

  std::vector<host::Vec3> forces;
  bool kinematic = false;
  bool solid = true;

 private:
  host::Vec3 velocity_;
};

class TestImage : public host::ScreenImage {
 public:
  host::Vec3 ScreenPosition() const override { return {}; }
  void SetScreenPosition(host::Vec3) override {}
  void SetSprite(const host::Sprite& sprite) override {
    sprite_ = sprite;
    // Counts every call, including one that sets the same sprite again.
    ++sets;
  }
  const host::Sprite& CurrentSprite() const override { return sprite_; }
  static void Reflect(host::TypeBuilder<TestImage>&) {}

  int sets = 0;

 private:
  host::Sprite sprite_;
};

// A volume that is always a trigger and belongs to no body, so code that asks for the attached
// body gets null.
class TestTrigger : public host::Collider {
 public:
  bool IsTrigger() const override { return true; }
  host::RigidBody* AttachedBody() const override { return nullptr; }
  static void Reflect(host::TypeBuilder<TestTrigger>&) {}
};

}  // namespace econtest
