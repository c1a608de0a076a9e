// "hud": what the player's HUD shows, for tools and the web page's state hook: the hints,
// the goal, the settings and the pause, the feedback, price labels at the screen's edge, and
// the screen rectangles of the anchored screen elements and of the buttons' touch areas.
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"
#include "engine/ui/player_hud.h"

namespace engine {

namespace {

nlohmann::json RectJson(const std::string& name, const ui::Rect& r) {
  return {{"name", name}, {"x0", FloatJson(r.x0)}, {"y0", FloatJson(r.y0)}, {"x1", FloatJson(r.x1)}, {"y1", FloatJson(r.y1)}};
}

nlohmann::json Hud(Engine& engine) {
  const ui::PlayerHud* hud = engine.Find<ui::PlayerHud>();
  if (!hud) return nlohmann::json();
  const ui::PlayerHud::Shown& s = hud->Showing();
  nlohmann::json out = {
      {"paused", hud->Paused()},         {"settingsOpen", hud->SettingsOpen()}, {"confirmOpen", hud->ConfirmOpen()},
      {"sound", hud->Settings().sound},  {"vibration", hud->Settings().vibration},
      {"dragHint", s.dragHint},          {"marketMarker", s.marketMarker},     {"islandMarker", s.islandMarker},
      {"goal", s.goal},                  {"plus", s.plus},                     {"fps", s.fps},
      {"upgradeGreyed", s.upgradeGreyed}, {"shaking", s.shaking},              {"celebration", s.celebration},
      {"upgradeNote", s.upgradeNote}};
  out["edgeLabels"] = nlohmann::json::array();
  for (const auto& e : s.edgeLabels)
    out["edgeLabels"].push_back({{"text", e.text}, {"x", FloatJson(e.x)}, {"y", FloatJson(e.y)}});
  // The elements placed by anchor (the HUD's layout; code-placed ones follow the finger or
  // the world) and the buttons' touch areas, in screen pixels with y up.
  out["elements"] = nlohmann::json::array();
  out["buttons"] = nlohmann::json::array();
  if (const ui::UiSystem* ui = engine.Find<ui::UiSystem>()) {
    const ui::SafeInsets& in = ui->Insets();
    out["insets"] = {{"left", FloatJson(in.left)}, {"top", FloatJson(in.top)}, {"right", FloatJson(in.right)},
                     {"bottom", FloatJson(in.bottom)}};
    for (const ui::ScreenImage* i : ui->Images())
      if (i->IsLive() && !i->pixelPlaced && i->size.x < 4000)  // not a full-screen dimmer
        out["elements"].push_back(RectJson(i->Object().Path(), ui->RectOf(*i)));
    for (const ui::ScreenText* t : ui->Texts())
      if (t->IsLive() && !t->pixelPlaced && !t->text.empty())
        out["elements"].push_back(RectJson(t->Object().Path(), ui->RectOf(*t)));
    for (const ui::Button* b : ui->Buttons())
      if (b->IsLive() && b->size.x < 4000) out["buttons"].push_back(RectJson(b->Object().Path(), ui->RectOf(*b)));
  }
  return out;
}

}  // namespace

ENGINE_REGISTER_INSPECTOR(hud, Hud)

}  // namespace engine
