#pragma once
// Publishes where the grass's interacting objects are: a 100-entry global vector array of
// their world positions and their count.
#include <vector>

#include "host/host.h"

namespace game {

class ShaderInteractor : public host::Component {
 public:
  static constexpr int kMaxObjects = 100;

  ShaderInteractor();
  void OnCreate() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<ShaderInteractor>& t);

  std::vector<host::Ref<host::SceneObject>> objects;
  // Allocated once, here, and reused every frame; entries past the count stay zero.
  std::vector<host::Vec4> positions;
};

}  // namespace game
