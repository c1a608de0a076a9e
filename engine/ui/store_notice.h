#pragma once
// Tells the player when progress is not being saved, whatever the scene shows: while the
// engine's store reports a problem (a full disk, a folder it cannot write, the browser's
// storage full or turned off, the game open in another tab) a notice stands at the top of
// the screen saying so and why; it goes once writes succeed again. It also retries the
// store's unsaved writes about once a second. Not part of any scene: the renderer draws it
// over the screen UI, and tools and tests read Text().
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine {
class StoreStatus;
}

namespace engine::ui {

class StoreNotice : public Subsystem {
 public:
  static constexpr float kRetrySeconds = 1.0f;

  void Attach(Scene& scene) override;
  void AfterFrameHooks(Scene& scene, float dt) override;

  // What the notice says ("" while everything is saved): a heading line and the reason.
  const std::string& Text() const { return text_; }
  // Appends the notice's quads (a dark band and its text, top centre) for this screen.
  void AppendQuads(int screenWidth, int screenHeight, std::vector<UiQuad>& out) const;

 private:
  void Follow();  // picks up the engine's current store and its problem

  Engine* engine_ = nullptr;
  const host::KeyValueStore* store_ = nullptr;
  StoreStatus* status_ = nullptr;
  std::string problem_;  // the store's problem that text_ was made from
  bool retrying_ = false;
  std::string text_;
  float sinceRetry_ = 0;
};

}  // namespace engine::ui
