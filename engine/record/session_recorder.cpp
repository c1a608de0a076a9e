/*
 * Turns a running session into lines of JSON handed to a LineSink. The constructor writes the
 * header and takes the engine's pointer listener slot; pointer calls then arrive by themselves,
 * while the caller announces pauses and frames. Ahead of a press, release, pause or frame, a
 * waiting pointer move and then changed screen, axis or layout values are written, so a replay can
 * apply the steps in file order. A refused write or Finish sets stopped_, which is not cleared
 * again.
 */
#include "engine/record/session_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/stored_value.h"
#include "engine/record/build_id.h"
#include "engine/record/session_state.h"
#include "engine/ui/ui.h"

namespace engine::record {

namespace {

// Each frame's lines are handed to the system at its end, so a killed game loses nothing it
// recorded.
class FileSink : public LineSink {
 public:
  explicit FileSink(std::FILE* f) : file_(f) {}
  ~FileSink() override { std::fclose(file_); }
  bool Write(std::string_view text) override {
    // A failure sticks: a short write leaves a cut line, and later text would be glued to its
    // broken end.
    if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    return !failed_;
  }
  void Flush() override {
    // There is no result to return here, so a failed flush shows as false from the next Write.
    if (!failed_ && std::fflush(file_) != 0) failed_ = true;
  }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

// Floats as JSON numbers that read back as the same float: the double of the float, whose
// shortest text is exact.
nlohmann::json Exact(float f) { return static_cast<double>(f); }

}  // namespace

std::unique_ptr<LineSink> OpenRecordingFile(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wbx");  // "x": never over an existing file
  if (!f) {
    if (error)
      *error = "cannot record into " + path + ": " +
               (errno == EEXIST ? std::string("the file exists (name a new one)") : std::string(std::strerror(errno)));
    return nullptr;
  }
  return std::make_unique<FileSink>(f);
}

// Floats go in as their bits, so 1.5 becomes [key, "f", 1069547520]; no entries give an empty
// array.
nlohmann::json StoreEntriesJson(const std::vector<StoreEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const StoreEntry& e : entries)
    out.push_back(e.isFloat ? nlohmann::json{e.key, "f", FloatBits(e.floatValue)} : nlohmann::json{e.key, "i", e.intValue});
  return out;
}

SessionRecorder::SessionRecorder(Engine& engine, std::unique_ptr<LineSink> sink, const SessionStart& start)
    : engine_(engine), sink_(std::move(sink)) {
  const InputState& in = engine_.Input();
  width_ = in.screenWidth;
  height_ = in.screenHeight;
  nlohmann::ordered_json header;
  header["do"] = "recording";
  header["build"] = BuildId();
  header["program"] = start.program;
  if (!start.embeddedScene.empty()) header["scene"] = {{"embedded", start.embeddedScene}};
  else header["scene"] = {{"name", start.sceneName}, {"text", start.sceneText}};
  header["seed"] = start.seed;
  header["screen"] = {{"width", width_}, {"height", height_}};
  header["hud"] = start.hud;
  header["store"] = StoreEntriesJson(start.store);
  // The header opens the array and each later step brings its own leading comma, so no line
  // depends on another one following it.
  if (!sink_->Write("[" + header.dump() + "\n")) stopped_ = true;
  sink_->Flush();
  engine_.Input().pointerListener = this;
}

SessionRecorder::~SessionRecorder() {
  // Cleared only while the slot still holds this recorder; a listener set since then stays.
  if (engine_.Input().pointerListener == this) engine_.Input().pointerListener = nullptr;
}

void SessionRecorder::Step(const nlohmann::ordered_json& step) {
  if (stopped_) return;
  if (!sink_->Write("," + step.dump() + "\n")) stopped_ = true;
}

void SessionRecorder::FlushMove() {
  if (!moved_) return;
  // Three moves between two frames leave one pointerMove line, with the last position.
  moved_ = false;
  Step({{"do", "pointerMove"}, {"x", Exact(moveTo_.x)}, {"y", Exact(moveTo_.y)}});
}

void SessionRecorder::NoteChanges() {
  const InputState& in = engine_.Input();
  if (in.screenWidth != width_ || in.screenHeight != height_) {
    width_ = in.screenWidth;
    height_ = in.screenHeight;
    Step({{"do", "screen"}, {"width", width_}, {"height", height_}});
  }
  // Axes are few; a changed or new one is written, in the map's order.
  bool same = axes_.size() == in.axes.size();
  // The sizes must match before axes_[k] is read by the map's position. Comparing bits tells -0
  // from 0 and lets a NaN equal itself.
  if (same) {
    size_t k = 0;
    for (const auto& [name, value] : in.axes) {
      same = same && axes_[k].first == name && FloatBits(axes_[k].second) == FloatBits(value);
      ++k;
    }
  }
  if (!same) {
    for (const auto& [name, value] : in.axes) {
      bool known = false;
      for (const auto& [n, v] : axes_) known = known || (n == name && FloatBits(v) == FloatBits(value));
      if (!known) Step({{"do", "axis"}, {"name", name}, {"value", Exact(value)}});
    }
    axes_.assign(in.axes.begin(), in.axes.end());
  }
  // The safe area and the touch size decide which taps the screen's buttons take.
  if (const auto* ui = engine_.Find<ui::UiSystem>()) {
    const ui::SafeInsets& s = ui->Insets();
    const std::vector<float> layout{s.left, s.top, s.right, s.bottom, ui->MinTouchPixels()};
    // layout_ starts empty, so the first note with a UI present writes the layout even if it never
    // changes afterwards.
    bool changed = layout_.size() != layout.size();
    for (size_t k = 0; !changed && k < layout.size(); ++k) changed = FloatBits(layout[k]) != FloatBits(layout_[k]);
    if (changed) {
      layout_ = layout;
      Step({{"do", "uiLayout"},
            {"insets", {Exact(s.left), Exact(s.top), Exact(s.right), Exact(s.bottom)}},
            {"minTouch", Exact(layout[4])}});
    }
  }
}

void SessionRecorder::OnPointerCall(InputState::PointerCall call, host::Vec3 at) {
  if (stopped_) return;
  if (call == InputState::PointerCall::Move) {
    moved_ = true;  // only where it ends before the next call or frame matters
    moveTo_ = at;
    return;
  }
  // The last move and the current screen and layout must stand before the press or release that a
  // replay applies under them.
  FlushMove();
  NoteChanges();
  Step({{"do", call == InputState::PointerCall::Press ? "pointerDown" : "pointerUp"}, {"x", Exact(at.x)}, {"y", Exact(at.y)}});
}

void SessionRecorder::Pause() {
  if (stopped_) return;
  FlushMove();
  NoteChanges();
  Step({{"do", "pause"}});
}

void SessionRecorder::BeforeFrame(float dt) {
  if (stopped_) return;
  FlushMove();
  NoteChanges();
  Step({{"do", "frames"}, {"dtBits", FloatBits(dt)}});
  ++frames_;
  sink_->Flush();
}

// Changes nothing in the recorder, so it can be called again and again while recording goes on.
std::string SessionRecorder::Closing() {
  nlohmann::ordered_json check;
  check["do"] = "checkState";
  check["frames"] = frames_;
  check["state"] = SessionState(engine_);
  return "," + check.dump() + "\n]\n";
}

void SessionRecorder::Finish() {
  // A recording stopped by its sink gets no closing bracket, and a second call adds nothing.
  if (stopped_) return;
  sink_->Write(Closing());
  sink_->Flush();
  stopped_ = true;
  if (engine_.Input().pointerListener == this) engine_.Input().pointerListener = nullptr;
}

}  // namespace engine::record
