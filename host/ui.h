#pragma once
// Labels and images of the user interface. Screen-space elements are placed in screen
// pixels (x right, y up); world-space labels sit on their scene object.
#include <string>
#include <string_view>

#include "host/component.h"
#include "host/math.h"
#include "host/reflect.h"

namespace host {

using Sprite = AssetRef;

// A text label, on the screen overlay or in the world.
class TextLabel : public Component {
 public:
  virtual void SetText(std::string_view text) = 0;
  virtual const std::string& Text() const = 0;
};

// An element of the screen overlay, positioned in screen pixels.
class ScreenElement : public Component {
 public:
  virtual Vec3 ScreenPosition() const = 0;
  virtual void SetScreenPosition(Vec3 pixels) = 0;
};

// A picture on the screen overlay.
class ScreenImage : public ScreenElement {
 public:
  virtual void SetSprite(const Sprite& sprite) = 0;
  virtual const Sprite& CurrentSprite() const = 0;
};

}  // namespace host
