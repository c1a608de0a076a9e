#pragma once
// Records a session as it is played, as a digsim script that `digsim --replay` plays back to
// the same state: a header (the build, the scene, the seed, the store's content at the start,
// the screen), then every input as it came (pointer calls, axes, the screen size and the UI's
// safe area when they change, pauses), and each frame's delta time as its exact float bits.
//
//   [{"do":"recording","build":"..","program":"digger","scene":{"embedded":"default_world.json"},...}
//   ,{"do":"pointerDown","x":640.0,"y":360.0}
//   ,{"do":"frames","dtBits":1015580809}
//   ...
//   ,{"do":"checkState","state":{...}}
//   ]
//
// One step a line, written as it happens and flushed at every frame, so a game that is killed
// leaves a file that replays up to its last frame; Finish adds the state the session ended in
// (the replay checks it) and the closing bracket.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace engine::record {

// Where a recording's text goes: a file natively, the page's storage in a browser.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // False once it can take no more (a full disk or storage): the recording stops there.
  virtual bool Write(std::string_view text) = 0;
  // The end of a frame: what was written should now survive the program being killed.
  virtual void Flush() {}
};

// A new file at `path` (an existing file is never overwritten); nullptr with the reason.
std::unique_ptr<LineSink> OpenRecordingFile(const std::string& path, std::string* error);

struct StoreEntry {
  std::string key;
  bool isFloat = false;
  int32_t intValue = 0;
  float floatValue = 0;
};

struct SessionStart {
  std::string program;        // "digger", "web": who recorded
  std::string embeddedScene;  // the embedded scene played ("default_world.json"), or else
  std::string sceneName;      // a scene file's name and its whole text
  std::string sceneText;
  uint64_t seed = 0;
  std::vector<StoreEntry> store;  // the store before the scene started
  bool hud = false;               // the player's HUD ran over the scene
};

class SessionRecorder : public InputState::PointerListener {
 public:
  // Writes the header and listens to the engine's pointer. Make it after the store is open and
  // the screen size is known, before the scene loads.
  SessionRecorder(Engine& engine, std::unique_ptr<LineSink> sink, const SessionStart& start);
  ~SessionRecorder() override;

  // Call just before Engine::Frame(dt): the input changes since the last frame, then the frame.
  void BeforeFrame(float dt);
  // The front end paused the game behind "tap to continue" (the window or tab was left).
  void Pause();
  // Ends the recording with the state the session is in and the closing bracket; nothing is
  // recorded after it.
  void Finish();
  // What Finish would add, without ending anything (the page's download of a running session).
  std::string Closing();

  bool Stopped() const { return stopped_; }  // finished, or the sink took no more
  uint64_t Frames() const { return frames_; }

 private:
  void OnPointerCall(InputState::PointerCall call, host::Vec3 at) override;
  void Step(const nlohmann::ordered_json& step);
  void NoteChanges();  // steps for a screen, axis or safe-area change since the last note
  void FlushMove();

  Engine& engine_;
  std::unique_ptr<LineSink> sink_;
  bool stopped_ = false;
  uint64_t frames_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<std::pair<std::string, float>> axes_;
  std::vector<float> layout_;  // safe-area insets and the minimum touch size, as last noted
  bool moved_ = false;         // a pointer move waits to be written (later moves replace it)
  host::Vec3 moveTo_;
};

// The store's entries as a recording header keeps them: [[key, "i", int] or [key, "f", bits]].
nlohmann::json StoreEntriesJson(const std::vector<StoreEntry>& entries);

}  // namespace engine::record
