// The script steps that only recordings hold: the HUD's pause, the UI's safe area and touch
// size, and the check of the state the recorded session ended in.
#include <cmath>

#include "engine/record/session_state.h"
#include "engine/scenefile/field_json.h"
#include "engine/ui/player_hud.h"
#include "engine/ui/ui.h"
#include "script.h"

namespace digsim {

using nlohmann::json;

// Fills in what the constructor leaves to it. The constructor has already checked the required
// keys, so the reads of insets, minTouch and state find their values. A pause carries no data and
// passes both branches untouched.
void Script::ParseRecordedStep(const json& j, Step& s) const {
  using O = Step::Op;
  auto finite = [&](const json& v, const std::string& at) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) Fail(at, "expected a number, got " + engine::DescribeJson(v));
    return static_cast<float>(v.get<double>());
  };
  if (s.op == O::UiLayout) {
    const json& insets = j["insets"];
    if (!insets.is_array() || insets.size() != 4)
      Fail(s.pointer + "/insets", "expected [left, top, right, bottom], got " + engine::DescribeJson(insets));
    // The numbers are stored as left, top, right, bottom, then minTouch, and RunRecordedStep reads
    // them back by index. Insets [0, 40, 0, 20] with minTouch 44 become 0, 40, 0, 20, 44.
    for (size_t k = 0; k < 4; ++k) s.numbers.push_back(finite(insets[k], s.pointer + "/insets/" + std::to_string(k)));
    s.numbers.push_back(finite(j["minTouch"], s.pointer + "/minTouch"));
  } else if (s.op == O::CheckState) {
    if (!j["state"].is_object()) Fail(s.pointer + "/state", "expected the recorded state, got " + engine::DescribeJson(j["state"]));
    s.args = j["state"];
  }
}

void Script::RunRecordedStep(const Step& s, engine::Engine& engine, std::ostream& out) {
  using O = Step::Op;
  switch (s.op) {
    case O::Pause:
      if (auto* hud = engine.Find<engine::ui::PlayerHud>()) hud->Pause();
      else Fail(s.pointer, "a pause of the player's HUD, which this scene runs without");
      break;
    case O::UiLayout:
      // A missing UI system is no error here, unlike a missing HUD for a pause: the step then does
      // nothing.
      if (auto* ui = engine.Find<engine::ui::UiSystem>()) {
        ui->SetSafeInsets({s.numbers[0], s.numbers[1], s.numbers[2], s.numbers[3]});
        ui->SetMinTouchPixels(s.numbers[4]);
      }
      break;
    case O::CheckState: {
      const json state = engine::record::SessionState(engine);
      const std::vector<std::string> differences = engine::record::StateDifferences(s.args, state);
      // A difference is printed and counted, not thrown, so later steps still run. RunReplay reads
      // the count after the run and turns it into exit status 1.
      nlohmann::ordered_json check = {{"matches", differences.empty()}};
      if (!differences.empty()) {
        check["differences"] = differences;
        ++mismatches_;
      }
      PrintLine(out, engine, {{"check", check}});
      break;
    }
    default:
      break;
  }
}

}  // namespace digsim
