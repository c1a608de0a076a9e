#pragma once
// Animation controllers: parameters, named states with clips, transitions and events that
// call registered operations of components on the controller's object.
#include <string>
#include <string_view>

#include "host/component.h"

namespace host {

class Animator : public Component {
 public:
  virtual void SetBool(std::string_view name, bool value) = 0;
  virtual bool GetBool(std::string_view name) const = 0;
  virtual void SetFloat(std::string_view name, float value) = 0;
  virtual float GetFloat(std::string_view name) const = 0;
  // Plays a named state on a layer from a normalised time in [0, 1].
  virtual void Play(std::string_view state, int layer, float normalizedTime) = 0;
  // Back to the initial state and parameter values, playing from the start.
  virtual void ResetToInitial() = 0;
  virtual const std::string& CurrentState(int layer = 0) const = 0;
};

}  // namespace host
