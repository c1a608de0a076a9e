#pragma once
// Stand-ins for the engine components the digger talks to, which write down what they are
// asked: an animation controller keeping its parameters, a navigation agent that moves its
// object by the offset it is given, overlay elements and labels, a rigid body keeping the
// forces and torques added to it, and a marker for dig effects.
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace digtest {

class FakeAnimator : public host::Animator {
 public:
  void SetBool(std::string_view name, bool value) override { bools[std::string(name)] = value; }
  bool GetBool(std::string_view name) const override {
    auto it = bools.find(std::string(name));
    return it != bools.end() && it->second;
  }
  void SetFloat(std::string_view name, float value) override { floats[std::string(name)] = value; }
  float GetFloat(std::string_view name) const override {
    auto it = floats.find(std::string(name));
    return it == floats.end() ? 0.0f : it->second;
  }
  void Play(std::string_view, int, float) override {}
  void ResetToInitial() override {}
  const std::string& CurrentState(int) const override { return state_; }
  static void Reflect(host::TypeBuilder<FakeAnimator>&) {}

  std::map<std::string, bool> bools;
  std::map<std::string, float> floats;

 private:
  std::string state_;
};

class FakeAgent : public host::NavAgent {
 public:
  float Speed() const override { return speed; }
  void SetSpeed(float unitsPerSecond) override { speed = unitsPerSecond; }
  void Move(host::Vec3 offset) override {
    lastOffset = offset;
    ++moves;
    Object().SetPosition(Object().Position() + offset);
  }
  static void Reflect(host::TypeBuilder<FakeAgent>&) {}

  float speed = 0;
  host::Vec3 lastOffset;
  int moves = 0;
};

class FakeElement : public host::ScreenElement {
 public:
  host::Vec3 ScreenPosition() const override { return position; }
  void SetScreenPosition(host::Vec3 pixels) override { position = pixels; }
  static void Reflect(host::TypeBuilder<FakeElement>&) {}

  host::Vec3 position;
};

class FakeLabel : public host::TextLabel {
 public:
  void SetText(std::string_view text) override { text_ = std::string(text); }
  const std::string& Text() const override { return text_; }
  static void Reflect(host::TypeBuilder<FakeLabel>&) {}

 private:
  std::string text_;
};

class FakeBody : public host::RigidBody {
 public:
  float Mass() const override { return 1; }
  bool IsKinematic() const override { return false; }
  void SetKinematic(bool) override {}
  void SetSolid(bool) override {}
  void AddForce(host::Vec3 force) override { forces.push_back(force); }
  void AddTorque(host::Vec3 torque) override { torques.push_back(torque); }
  host::Vec3 Velocity() const override { return {}; }
  void SetVelocity(host::Vec3) override {}
  host::Vec3 AngularVelocity() const override { return {}; }
  void SetAngularVelocity(host::Vec3) override {}
  static void Reflect(host::TypeBuilder<FakeBody>&) {}

  std::vector<host::Vec3> forces;
  std::vector<host::Vec3> torques;
};

// Carried by the dig effect template, so its copies can be found.
class EffectMarker : public host::Component {
 public:
  static void Reflect(host::TypeBuilder<EffectMarker>&) {}
};

}  // namespace digtest
