#pragma once
// A navigation agent that walks the scene's walkable areas: moved by an offset, it slides
// along blocked edges and stays at the walkable height. No paths are planned.
#include "host/component.h"
#include "host/math.h"

namespace host {

class NavAgent : public Component {
 public:
  virtual float Speed() const = 0;
  virtual void SetSpeed(float unitsPerSecond) = 0;
  // Moves the agent's object by the offset, kept on the walkable areas.
  virtual void Move(Vec3 offset) = 0;
};

}  // namespace host
