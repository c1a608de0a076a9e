#pragma once
// Tells its object's material how high the ground lies beneath it, as the per-renderer
// float "_MergeY".
#include "host/host.h"

namespace game {

class Merge : public host::Component {
 public:
  void OnCreate() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<Merge>& t);

  float Length() const { return length; }

 private:
  host::Ref<host::Renderer> _renderer;
  host::MaterialPropertyBlock _propBlock;
  float length = 0;
};

}  // namespace game
