/*
 * Turns a JSON script into a list of steps and runs them against an engine. The constructor checks
 * what can be known without a scene, such as step names, keys, number ranges and registered types,
 * so a misspelt last step is refused before the first one runs. RunStep does the rest when a
 * step's turn comes: it looks up objects by path and converts values that may refer to them.
 * Problems in a step go through Fail, which finds the line in the kept script text and throws
 * ScriptError. Results leave through PrintLine as one JSON object per line, stamped with the frame
 * count.
 */
#include "script.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/core/scene.h"
#include "engine/core/stored_value.h"
#include "engine/scenefile/asset_names.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"
#include "engine/scenefile/json_text.h"
#include "engine/scenefile/scene_paths.h"
#include "host/services.h"

namespace digsim {

using nlohmann::json;

namespace {

// The keys a step must have and those it may have. Only the names are checked against these sets;
// the types and ranges of the values are checked in the constructor's switch.
struct OpInfo {
  Step::Op op;
  std::set<std::string> required;
  std::set<std::string> optional;
};

// The table is built on the first call and shared afterwards. Being a sorted map, it also gives
// the alphabetical order in which the error for an unknown step lists the names: axis, call,
// checkState and so on.
const std::map<std::string, OpInfo>& Ops() {
  using O = Step::Op;
  static const std::map<std::string, OpInfo> ops = {
      {"frames", {O::Frames, {}, {"count", "dt", "dtBits"}}},
      {"pointerDown", {O::PointerDown, {"x", "y"}, {}}},
      {"pointerMove", {O::PointerMove, {"x", "y"}, {}}},
      {"pointerUp", {O::PointerUp, {}, {"x", "y"}}},
      {"axis", {O::Axis, {"name", "value"}, {}}},
      {"screen", {O::Screen, {"width", "height"}, {}}},
      {"call", {O::Call, {"object", "component", "method"}, {"args"}}},
      {"set", {O::Set, {"object", "field", "value"}, {"component"}}},
      {"print", {O::Print, {"object"}, {"component", "fields"}}},
      {"printStore", {O::PrintStore, {}, {}}},
      {"inspect", {O::Inspect, {"name"}, {}}},
      {"reload", {O::Reload, {}, {}}},
      {"seed", {O::Seed, {"value"}, {}}},
      {"timeScale", {O::TimeScale, {"value"}, {}}},
      {"recording", {O::Recording, {"build"}, {"program", "scene", "seed", "screen", "hud", "store"}}},
      {"pause", {O::Pause, {}, {}}},
      {"uiLayout", {O::UiLayout, {"insets", "minTouch"}, {}}},
      {"checkState", {O::CheckState, {"state"}, {"frames"}}},
  };
  return ops;
}

// Keys of the object itself that print and set understand.
const std::vector<std::string>& ObjectReadKeys() {
  // The order matters: a print of an object without "fields" writes its values in this order.
  static const std::vector<std::string> keys = {"name", "id", "tag", "layer", "active", "activeInScene", "position",
                                                "localPosition", "rotation", "localRotation", "localScale", "parent",
                                                "childCount", "components"};
  return keys;
}
bool IsObjectReadKey(const std::string& key) {
  for (const auto& k : ObjectReadKeys())
    if (k == key) return true;
  return false;
}
// The readable keys without name, id, activeInScene, parent, childCount and components. A key
// added here also needs its own branch under Set in RunStep, where whatever is not active, tag or
// layer is read as a vector.
const std::set<std::string>& ObjectWriteKeys() {
  static const std::set<std::string> keys = {"active", "position", "localPosition", "rotation", "localRotation",
                                             "localScale", "tag", "layer"};
  return keys;
}

// Works for both key lists: the set comes out alphabetically, the vector in its own order. An
// empty list gives an empty string.
template <class Names>
std::string Join(const Names& s) {
  std::string out;
  for (const auto& k : s) out += (out.empty() ? "" : ", ") + k;
  return out;
}

// Reads one of the ObjectReadKeys. Rotations are given as Euler angles, the same form that a set
// step takes, so a printed value can be fed back. A top-level object has a null parent. The null
// at the end is for a key outside the list, which the constructor refuses before a step gets this
// far.
json ObjectValue(const engine::Scene& scene, host::SceneObject& o, const std::string& key) {
  using engine::Vec3Json;
  if (key == "name") return o.Name();
  if (key == "id") return o.Id();
  if (key == "tag") return o.Tag();
  if (key == "layer") return o.Layer();
  if (key == "active") return o.ActiveSelf();
  if (key == "activeInScene") return o.ActiveInScene();
  if (key == "position") return Vec3Json(o.Position());
  if (key == "localPosition") return Vec3Json(o.LocalPosition());
  if (key == "rotation") return Vec3Json(o.Rotation().EulerAngles());
  if (key == "localRotation") return Vec3Json(o.LocalRotation().EulerAngles());
  if (key == "localScale") return Vec3Json(o.LocalScale());
  if (key == "parent") return o.Parent() ? json(engine::ObjectPath(scene, *o.Parent())) : json(nullptr);
  if (key == "childCount") return o.ChildCount();
  if (key == "components") {
    json a = json::array();
    for (host::Component* c : o.Components()) a.push_back(std::string(c->TypeName()));
    return a;
  }
  return nullptr;
}

}  // namespace

// This text is not generated from Ops(), so a step or key added to the table has to be described
// here by hand.
const char* ScriptHelp() {
  return R"(A script is a JSON array of steps, run in order. Each step is an object with "do":
  {"do":"frames", "count":N, "dt":SECONDS}       N frames (default 1) of dt (default 1/60)
  {"do":"pointerDown", "x":PX, "y":PY}           press the pointer at screen pixels (y up)
  {"do":"pointerMove", "x":PX, "y":PY}           move the held pointer
  {"do":"pointerUp", "x":PX, "y":PY}             release it (x, y optional)
  {"do":"axis", "name":"Horizontal", "value":V}  set a named input axis
  {"do":"screen", "width":W, "height":H}         set the screen size in pixels
  {"do":"call", "object":PATH, "component":TYPE, "method":NAME, "args":[...]}
                                                 call a registered public operation
  {"do":"set", "object":PATH, "component":TYPE, "field":NAME, "value":V}
                                                 set a registered field (scene-file syntax)
  {"do":"set", "object":PATH, "field":KEY, "value":V}
                                                 set the object's own active, position,
                                                 localPosition, rotation, localRotation,
                                                 localScale, tag or layer
  {"do":"print", "object":PATH, "component":TYPE, "fields":[NAMES]}
                                                 print fields and properties (all when no
                                                 "fields"): {"frame":F,"object":..,"component":..,"values":{..}}
  {"do":"print", "object":PATH, "fields":[KEYS]} print the object's own name, id, tag, layer,
                                                 active, activeInScene, position, localPosition,
                                                 rotation, localRotation, localScale, parent,
                                                 childCount, components
  {"do":"printStore"}                            print every store entry: {"frame":F,"store":{..}}
  {"do":"inspect", "name":NAME}                  print a registered engine view (see below)
  {"do":"reload"}                                reload the current scene at once
  {"do":"seed", "value":N}                       reseed the random numbers
  {"do":"timeScale", "value":S}                  set the time scale
Recordings (digger --record, the page's ?record; played by digsim --replay) also hold:
  {"do":"frames", "dtBits":B}                    a frame whose time is the float of bit pattern B
  {"do":"pause"}                                 the HUD's "tap to continue" pause
  {"do":"uiLayout", "insets":[L,T,R,B], "minTouch":PX}
                                                 the screen's safe area and the buttons' touch size
  {"do":"checkState", "state":{..}}              the state the session ended in: compared, and
                                                 printed as {"frame":F,"check":{"matches":..}}
Paths are object names from the top joined by "/" ("World/Island_2_3/DigZone"); the second
and later of same-named siblings are "Name[1]", "Name[2]". Component arguments are "PATH" or
"PATH#Type". Keys starting with "//" are notes.)";
}

// The text is kept in text_ because Fail searches it for line numbers, also while the script runs.
// The first bad step throws out of the constructor, so a Script that exists has had all its steps
// accepted. The recording flag only decides whether a "recording" header may appear.
Script::Script(const std::string& text, std::string source, bool recording) : text_(text), source_(std::move(source)) {
  json doc;
  try {
    doc = json::parse(text_);
  } catch (const json::exception& e) {
    // Fail cannot be used here: it locates a pointer in well-formed text, and this text did not
    // parse. The line comes from the parse failure instead.
    engine::jsontext::ParseFailure f = engine::jsontext::DescribeParseFailure(text_, e);
    throw ScriptError(source_ + ":" + std::to_string(f.line) + ": " + (f.pointer.empty() ? "" : f.pointer + ": ") +
                      f.reason);
  }
  if (!doc.is_array()) Fail("", "a script must be a JSON array of steps, got " + engine::DescribeJson(doc));
  for (size_t k = 0; k < doc.size(); ++k) {
    const json& j = doc[k];
    Step s;
    // A JSON pointer to the step, counted from 0, so the fourth step is "/3". Checks on its values
    // append to it, as in "/3/args/0".
    s.pointer = "/" + std::to_string(k);
    if (!j.is_object()) Fail(s.pointer, "a step must be a JSON object, got " + engine::DescribeJson(j));
    auto doIt = j.find("do");
    if (doIt == j.end() || !doIt->is_string()) Fail(s.pointer, "a step needs \"do\" naming what to do");
    auto opIt = Ops().find(doIt->get<std::string>());
    if (opIt == Ops().end()) {
      std::string names;
      for (const auto& [n, info] : Ops()) names += (names.empty() ? "" : ", ") + n;
      Fail(s.pointer + "/do", "unknown step \"" + doIt->get<std::string>() + "\" (one of " + names + ")");
    }
    const OpInfo& info = opIt->second;
    s.op = info.op;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      // The rfind call with position 0 is a prefix test, so a note key such as "//why" is skipped
      // whatever its value is.
      if (key == "do" || key.rfind("//", 0) == 0) continue;
      if (!info.required.count(key) && !info.optional.count(key))
        Fail(s.pointer + "/" + engine::jsontext::PointerToken(key),
             "unknown key \"" + key + "\" for \"" + opIt->first + "\"");
    }
    // This pass has to come before the values are read. The helpers below use j[key] on a const
    // object, which is undefined for a missing key, so they may be called only for required keys
    // or after contains has found an optional one.
    for (const auto& key : info.required)
      if (!j.contains(key)) Fail(s.pointer, "\"" + opIt->first + "\" needs \"" + key + "\"");

    auto at = [&](const char* key) { return s.pointer + "/" + key; };
    auto number = [&](const char* key) {
      const json& v = j[key];
      if (!v.is_number() || !std::isfinite(v.get<double>()))
        Fail(at(key), "expected a number, got " + engine::DescribeJson(v));
      return v.get<double>();
    };
    // Takes only JSON integers within lo and hi, so 5.0 is refused. A number above INT64_MAX turns
    // negative when read as int64_t: 9223372036854775808 becomes the lowest int64_t. As each lower
    // bound used below is 0 or 1, such a number still fails the check.
    auto integer = [&](const char* key, int64_t lo, int64_t hi) {
      const json& v = j[key];
      if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi)
        Fail(at(key), "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                          engine::DescribeJson(v));
      return v.get<int64_t>();
    };
    auto stringAt = [&](const char* key) {
      const json& v = j[key];
      if (!v.is_string() || v.get<std::string>().empty())
        Fail(at(key), "expected a non-empty string, got " + engine::DescribeJson(v));
      return v.get<std::string>();
    };
    // The returned pointer is the registry's own type object. The step keeps it, and RunStep later
    // finds the component by comparing addresses with it, not names.
    auto componentType = [&]() {
      std::string name = stringAt("component");
      const host::ComponentType* t = host::Registry().Find(name);
      if (!t) Fail(at("component"), "unknown component type \"" + name + "\"");
      return t;
    };

    using O = Step::Op;
    switch (s.op) {
      case O::Frames:
        // A count of 0 is accepted and runs no frame.
        if (j.contains("count")) s.count = integer("count", 0, 100000000);
        if (j.contains("dt") && j.contains("dtBits")) Fail(s.pointer, "give \"dt\" or \"dtBits\", not both");
        if (j.contains("dtBits")) {
          // A bit pattern carries the frame time exactly, with no rounding through decimal text.
          // For example 1015580809 is 0x3C888889, the float nearest to 1/60.
          s.dt = engine::FloatFromBits(static_cast<uint32_t>(integer("dtBits", 0, UINT32_MAX)));
          // Written as a negated range so that a pattern that is not a number is refused too: both
          // comparisons are false for NaN, and the negation makes the test true.
          if (!(s.dt > 0 && s.dt <= 10)) Fail(at("dtBits"), "expected a frame time above 0 and at most 10 seconds");
        }
        if (j.contains("dt")) {
          double dt = number("dt");
          if (dt <= 0 || dt > 10) Fail(at("dt"), "expected a frame time above 0 and at most 10 seconds");
          s.dt = static_cast<float>(dt);
        }
        break;
      case O::PointerDown:
      case O::PointerMove:
      case O::PointerUp:
        // Pointer down and move already require both keys, so this matters for pointerUp, where
        // both are optional. Without them hasPosition is not set and RunStep releases the pointer
        // where it is.
        if (j.contains("x") != j.contains("y")) Fail(s.pointer, "give both \"x\" and \"y\", or neither");
        if (j.contains("x")) {
          s.hasPosition = true;
          s.x = static_cast<float>(number("x"));
          s.y = static_cast<float>(number("y"));
        }
        break;
      case O::Axis:
        s.name = stringAt("name");
        s.value = static_cast<float>(number("value"));
        break;
      case O::Screen:
        s.width = static_cast<int>(integer("width", 1, 100000));
        s.height = static_cast<int>(integer("height", 1, 100000));
        break;
      case O::Call: {
        s.object = stringAt("object");
        s.component = componentType();
        std::string name = stringAt("method");
        s.method = s.component->FindMethod(name);
        if (!s.method) Fail(at("method"), s.component->name + " has no public operation \"" + name + "\"");
        // A missing "args" counts as an empty list, so an operation without parameters needs none.
        // Only the number of arguments is checked here; converting them can need the scene and
        // waits for RunStep.
        s.args = j.contains("args") ? j["args"] : json::array();
        if (!s.args.is_array()) Fail(at("args"), "expected an array of arguments, got " + engine::DescribeJson(s.args));
        if (s.args.size() != s.method->params.size())
          Fail(at("args"), name + " takes " + std::to_string(s.method->params.size()) + " argument(s), got " +
                               std::to_string(s.args.size()));
        break;
      }
      case O::Set:
        s.object = stringAt("object");
        s.member = stringAt("field");
        // The value is kept as raw JSON. Its type is checked when the step runs, since a reference
        // can only be resolved in the scene of that moment.
        s.args = j["value"];
        if (j.contains("component")) {
          s.component = componentType();
          if (!s.component->FindField(s.member))
            Fail(at("field"), s.component->name + " has no field \"" + s.member + "\"");
        } else if (!ObjectWriteKeys().count(s.member)) {
          Fail(at("field"), "an object's own \"" + s.member + "\" cannot be set (one of " + Join(ObjectWriteKeys()) + ")");
        }
        break;
      case O::Print:
        s.object = stringAt("object");
        if (j.contains("component")) s.component = componentType();
        if (j.contains("fields")) {
          // The names are checked one by one, so the error points at the bad entry, as in
          // "/2/fields/1". An empty list leaves s.fields empty, which RunStep treats like a
          // missing "fields": it prints everything.
          const json& f = j["fields"];
          if (!f.is_array()) Fail(at("fields"), "expected an array of names, got " + engine::DescribeJson(f));
          for (size_t n = 0; n < f.size(); ++n) {
            std::string fat = at("fields") + "/" + std::to_string(n);
            if (!f[n].is_string()) Fail(fat, "expected a name, got " + engine::DescribeJson(f[n]));
            std::string name = f[n].get<std::string>();
            if (s.component && !s.component->FindField(name) && !s.component->FindProperty(name))
              Fail(fat, s.component->name + " has no field or property \"" + name + "\"");
            if (!s.component && !IsObjectReadKey(name))
              Fail(fat, "an object has no \"" + name + "\" (one of " + Join(ObjectReadKeys()) + ")");
            s.fields.push_back(name);
          }
        }
        break;
      case O::Inspect:
        s.name = stringAt("name");
        // This check lets RunStep call the result of FindInspector without testing it again.
        if (!engine::FindInspector(s.name)) {
          std::string names;
          for (const auto& n : engine::InspectorNames()) names += (names.empty() ? "" : ", ") + n;
          Fail(at("name"), "no engine view \"" + s.name + "\"" + (names.empty() ? "" : " (one of " + names + ")"));
        }
        break;
      case O::Seed:
        s.seed = static_cast<uint64_t>(integer("value", 0, INT64_MAX));
        break;
      case O::TimeScale: {
        double v = number("value");
        if (v < 0 || v > 100) Fail(at("value"), "expected a time scale from 0 to 100");
        s.value = static_cast<float>(v);
        break;
      }
      case O::PrintStore:
      case O::Reload:
        break;
      case O::Recording:
        // The header is accepted only as the first step and only when the caller asked for a
        // recording, as RunReplay does. An ordinary script that holds one is refused with a hint
        // at --replay.
        if (!recording || k != 0) Fail(s.pointer, "a recording's header: play a recording with digsim --replay FILE");
        break;
      case O::Pause:
      case O::UiLayout:
      case O::CheckState:
        ParseRecordedStep(j, s);
        break;
    }
    steps_.push_back(std::move(s));
  }
}

// Throws ScriptError with the source, the line, the pointer and the message. The pointer may name
// something the text lacks, such as "/3/component" in a step without that key, so the search drops
// the last part until a place is found, here "/3". The message still shows the full pointer.
void Script::Fail(const std::string& pointer, const std::string& message) const {
  std::string where = pointer;
  size_t at = std::string_view::npos;
  // Each round cuts at the last "/", so a pointer passed in must be empty or begin with "/". The
  // empty pointer stands for the whole document and ends the loop even when it is not located.
  while (true) {
    at = engine::jsontext::Locate(text_, where);
    if (at != std::string_view::npos || where.empty()) break;
    where = where.substr(0, where.rfind('/'));
  }
  std::string line = source_;
  if (at != std::string_view::npos) line += ":" + std::to_string(engine::jsontext::LineOf(text_, at));
  line += ": ";
  if (!pointer.empty()) line += pointer + ": ";
  throw ScriptError(line + message);
}

// Writes the braces and commas by hand so that "frame" comes first, followed by the keys in the
// order given. At frame 12 a line with an empty store reads {"frame":12,"store":{}}. Line breaks
// inside strings are escaped by dump, so a record stays on one line.
void PrintLine(std::ostream& out, engine::Engine& engine, const nlohmann::ordered_json& line) {
  out << "{\"frame\":" << engine.FrameCount();
  // Text that is not valid UTF-8 (a label set by code) is printed with replacement characters.
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  for (auto it = line.begin(); it != line.end(); ++it)
    out << ',' << json(it.key()).dump(-1, ' ', false, kReplace) << ':' << it.value().dump(-1, ' ', false, kReplace);
  out << "}\n";
}

namespace {
// Floats print as floats even when whole ("1.0"), so the two kinds stay apart.
json EntryJson(bool isFloat, int32_t intValue, float floatValue) {
  return isFloat ? engine::FloatJson(floatValue) : json(intValue);
}
}  // namespace

#ifdef DIGGER_WITH_SQLITE
// The result is a plain json object, which sorts its keys, so the output does not depend on the
// order in which the store lists its entries. An integer 1 prints as 1 and a float 1 as 1.0.
json StoreJson(engine::SqliteStore& store) {
  json entries = json::object();
  for (const auto& e : store.Entries()) entries[e.key] = EntryJson(e.isFloat, e.intValue, e.floatValue);
  return entries;
}
#endif

// Gives the same form as the SQLite version, so output from the two kinds of store can be compared
// directly.
json StoreJson(const engine::MemoryStore& store) {
  json entries = json::object();
  for (const auto& [key, e] : store.Entries()) entries[key] = EntryJson(e.isFloat, e.intValue, e.floatValue);
  return entries;
}

// The stop is tested before each step, so once a frames step has set stopped_, the steps after it
// are skipped, including prints and state checks. Run does not clear the flag.
void Script::Run(engine::Engine& engine, const StoreDump& store, std::ostream& out) {
  for (const Step& s : steps_) {
    if (stopped_) break;
    RunStep(s, engine, store, out);
  }
}

void Script::RunStep(const Step& s, engine::Engine& engine, const StoreDump& store, std::ostream& out) {
  using O = Step::Op;
  // Fetched anew for each step because a frame or a reload may replace the scene. Within a step
  // the reference must not be used after such a change.
  engine::Scene& scene = engine.CurrentScene();
  // Paths are resolved when the step runs, not when the script is read, so a step can name an
  // object that an earlier step brought into being.
  auto object = [&]() -> host::SceneObject& {
    host::SceneObject* o = engine::FindObjectByPath(scene, s.object);
    if (!o) Fail(s.pointer + "/object", "no object \"" + s.object + "\"");
    return *o;
  };
  // Finds the first component whose type is the very object the step holds; with two of the same
  // type on one object, the second is out of reach. No return follows Fail because it ends by
  // throwing.
  auto component = [&](host::SceneObject& o) -> host::Component& {
    for (host::Component* c : o.Components())
      if (&c->Type() == s.component) return *c;
    Fail(s.pointer + "/component", "\"" + s.object + "\" has no " + s.component->name);
  };
  // The conversion helpers throw JsonFault, which knows a pointer and a message but neither source
  // nor line. Passing it to Fail adds those, which is why the helpers are given pointers that
  // start at the script's root.
  auto guard = [&](auto&& fn) {
    try {
      fn();
    } catch (const engine::JsonFault& f) {
      Fail(f.pointer, f.message);
    }
  };

  switch (s.op) {
    case O::Frames:
      for (int64_t k = 0; k < s.count; ++k) {
        // Tested before each frame, so a limit of 100 reached from frame 98 with a count of 5 runs
        // two frames and stops. If a step's last frame lands exactly on the limit, the flag is not
        // set yet: the following steps still run until one asks for another frame.
        if (engine.FrameCount() >= stopAtFrame_) {
          stopped_ = true;
          break;
        }
        engine.Frame(s.dt);
      }
      break;
    case O::PointerDown:
      engine.Input().PressPointer({s.x, s.y, 0});
      break;
    case O::PointerMove:
      engine.Input().MovePointer({s.x, s.y, 0});
      break;
    case O::PointerUp:
      engine.Input().ReleasePointer(s.hasPosition ? host::Vec3{s.x, s.y, 0} : engine.Input().pointerPosition);
      break;
    case O::Axis:
      engine.Input().axes[s.name] = s.value;
      break;
    case O::Screen:
      engine.Input().screenWidth = s.width;
      engine.Input().screenHeight = s.height;
      break;
    case O::Call: {
      host::Component& c = component(object());
      std::vector<host::Value> args;
      // All arguments are converted before the call, so a bad one ends the script without the
      // method having run.
      guard([&] {
        for (size_t k = 0; k < s.args.size(); ++k)
          args.push_back(engine::ArgumentFromJson(s.method->params[k], s.args[k], scene,
                                                  s.pointer + "/args/" + std::to_string(k)));
      });
      s.method->invoke(&c, args);
      break;
    }
    case O::Set: {
      host::SceneObject& o = object();
      std::string at = s.pointer + "/value";
      if (s.component) {
        host::Component& c = component(o);
        const host::FieldDesc* f = s.component->FindField(s.member);
        guard([&] {
          engine::ReadFieldValue(
              *f->type, f->address(&c), s.args, at,
              [&](void* address, const host::TypeDesc& type, std::string_view text, const std::string& p) {
                if (text.empty()) {
                  engine::AssignReference(address, type, nullptr, nullptr);
                } else if (type.kind == host::FieldKind::ObjectRef) {
                  host::SceneObject* target = engine::FindObjectByPath(scene, text);
                  if (!target) throw engine::JsonFault{p, "no object \"" + std::string(text) + "\""};
                  engine::AssignReference(address, type, target, nullptr);
                } else {
                  std::string why;
                  host::Component* target = engine::FindComponentByRef(scene, text, type.accepts, &why);
                  if (!target) throw engine::JsonFault{p, why};
                  engine::AssignReference(address, type, nullptr, target);
                }
              });
          // Works on the field's address, so it has to follow the read that stores the value
          // there. If a name is refused, the field has already been written, but the error ends
          // the script.
          engine::CheckAssetNames(*f, f->address(&c), at);
        });
        // A frame hook paused while it had nothing to do looks at its fields again.
        if (c.FrameHookPaused()) c.ResumeFrameHook();
        break;
      }
      guard([&] {
        const json& v = s.args;
        // Only true and false are taken; 0 and 1 are refused.
        if (s.member == "active") {
          if (!v.is_boolean()) throw engine::JsonFault{at, "expected true or false, got " + engine::DescribeJson(v)};
          o.SetActive(v.get<bool>());
        } else if (s.member == "tag") {
          if (!v.is_string()) throw engine::JsonFault{at, "expected a string, got " + engine::DescribeJson(v)};
          o.SetTag(v.get<std::string>());
        } else if (s.member == "layer") {
          if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
            throw engine::JsonFault{at, "expected a layer from 0 to 31, got " + engine::DescribeJson(v)};
          o.SetLayer(v.get<int>());
        } else {
          // The constructor let through only ObjectWriteKeys, so what remains here is the five
          // vector keys. Both rotations are read as Euler angles and turned into quaternions.
          host::Vec3 p = engine::Vec3FromJson(v, at);
          if (s.member == "position") o.SetPosition(p);
          else if (s.member == "localPosition") o.SetLocalPosition(p);
          else if (s.member == "rotation") o.SetRotation(host::Quat::Euler(p));
          else if (s.member == "localRotation") o.SetLocalRotation(host::Quat::Euler(p));
          else if (s.member == "localScale") o.SetLocalScale(p);
        }
      });
      break;
    }
    case O::Print: {
      host::SceneObject& o = object();
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      nlohmann::ordered_json line = nlohmann::ordered_json::object();
      // Prints the path worked out from the object found, not the text the script used to find it.
      line["object"] = engine::ObjectPath(scene, o);
      if (s.component) {
        host::Component& c = component(o);
        line["component"] = s.component->name;
        // Looks among the fields first, so a name that is both a field and a property shows the
        // field. Reading a property calls its getter on the component. Values are stored by name,
        // so a name listed twice in "fields" is printed once.
        auto add = [&](const std::string& name) {
          if (const host::FieldDesc* f = s.component->FindField(name)) {
            values[name] = engine::FieldValueToJson(*f->type, f->address(&c), scene);
          } else if (const host::PropertyDesc* p = s.component->FindProperty(name)) {
            host::Value v = p->get(&c);
            values[name] = engine::ValueToJson(v, scene);
          }
        };
        // Without a list the fields come first in registered order, then the properties, leaving
        // out those whose name a field has already filled.
        if (s.fields.empty()) {
          for (const auto& f : s.component->record.fields) add(f.name);
          for (const auto& p : s.component->properties)
            if (!values.contains(p.name)) add(p.name);
        } else {
          for (const auto& n : s.fields) add(n);
        }
      } else if (s.fields.empty()) {
        for (const auto& k : ObjectReadKeys()) values[k] = ObjectValue(scene, o, k);
      } else {
        for (const auto& k : s.fields) values[k] = ObjectValue(scene, o, k);
      }
      line["values"] = values;
      PrintLine(out, engine, line);
      break;
    }
    case O::PrintStore:
      // The caller may pass an empty dump function; the step then prints nothing.
      if (store) PrintLine(out, engine, {{"store", store()}});
      break;
    case O::Inspect:
      PrintLine(out, engine, {{"inspect", s.name}, {"value", engine::FindInspector(s.name)(engine)}});
      break;
    case O::Reload:
      // Loads the current index again, after which the scene reference taken above is out of date.
      engine.LoadScene(engine.CurrentSceneIndex());
      break;
    case O::Seed:
      host::random::Seed(s.seed);
      break;
    case O::TimeScale:
      engine.SetTimeScale(s.value);
      break;
    // Nothing is left to do: RunReplay has applied the recorded store, seed, screen size and scene
    // before the script runs.
    case O::Recording:
      break;
    case O::Pause:
    case O::UiLayout:
    case O::CheckState:
      RunRecordedStep(s, engine, out);
      break;
  }
}

}  // namespace digsim
