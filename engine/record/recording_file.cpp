/*
 * Turns the text of a recording into a Recording, or throws RecordingError naming the source and
 * what is wrong. The text is a JSON array laid out one step a line: the first line opens it with
 * the header, each later one starts with a comma, and "]" closes it. ReadRecording walks the lines
 * and hands the first to ReadHeader, which fills the start state and screen size; later steps are
 * checked only as JSON and copied into the script. A missing end is accepted, and the complete and
 * cutShort flags tell how the text ended.
 */
#include "engine/record/recording_file.h"

#include <cstdint>
#include <limits>

#include "engine/core/stored_value.h"
#include "engine/record/build_id.h"
#include "engine/scenefile/embedded.h"
#include "engine/scenefile/field_json.h"

namespace engine::record {

namespace {

constexpr size_t kMaxStoreEntries = 100000;
constexpr size_t kMaxKeyBytes = 1024;

// Never returns, so neither does ReadHeader's `bad`, and the lines after a check can use what it
// checked.
[[noreturn]] void Refuse(const std::string& source, const std::string& why) { throw RecordingError(source + ": " + why); }

void ReadHeader(const nlohmann::json& h, const std::string& source, Recording& r) {
  auto bad = [&](const std::string& why) { Refuse(source + ":1", "the recording's header: " + why); };
  // contains() comes first because looking up a missing key in a const object is undefined.
  if (!h.is_object() || !h.contains("do") || h["do"] != "recording")
    Refuse(source + ":1", "not a recording (its first step is not {\"do\":\"recording\", ...})");
  const auto build = h.find("build");
  if (build == h.end() || !build->is_string()) bad("no \"build\"");
  r.build = build->get<std::string>();
  // Checked before the other fields, so a recording from another build gets this message rather
  // than one about a field.
  if (r.build != BuildId())
    Refuse(source, "recorded by build " + r.build + ", this is build " + BuildId() +
                       ": replay it with the build that recorded it");
  if (const auto p = h.find("program"); p != h.end() && p->is_string()) r.start.program = p->get<std::string>();

  const auto scene = h.find("scene");
  if (scene == h.end() || !scene->is_object()) bad("no \"scene\"");
  // "embedded" wins when present; a "name" and "text" beside it aren't read.
  if (const auto e = scene->find("embedded"); e != scene->end()) {
    if (!e->is_string()) bad("\"scene\"/\"embedded\" must name a scene");
    const std::string name = e->get<std::string>();
    bool known = false;
    for (const EmbeddedScene& s : EmbeddedScenes()) known = known || name == s.name;
    if (!known) bad("the scene \"" + name + "\" is not one built into this program");
    r.start.embeddedScene = name;
  } else {
    const auto name = scene->find("name");
    const auto text = scene->find("text");
    if (name == scene->end() || !name->is_string() || text == scene->end() || !text->is_string())
      bad("\"scene\" needs \"embedded\", or a \"name\" and the scene's \"text\"");
    r.start.sceneName = name->get<std::string>();
    r.start.sceneText = text->get<std::string>();
  }

  const auto seed = h.find("seed");
  // The JSON parser keeps whole numbers from 0 up as unsigned, so -1 and 5.0 both fail.
  if (seed == h.end() || !seed->is_number_unsigned()) bad("\"seed\" must be a whole number from 0 up");
  r.start.seed = seed->get<uint64_t>();

  const auto screen = h.find("screen");
  // Looks into `screen`, so it may only be called once the check below has found an object there.
  auto side = [&](const char* key) {
    const auto v = screen->find(key);
    if (v == screen->end() || !v->is_number_integer() || v->get<int64_t>() < 1 || v->get<int64_t>() > 100000)
      bad(std::string("\"screen\"/\"") + key + "\" must be a whole number from 1 to 100000");
    return static_cast<int>(v->get<int64_t>());
  };
  if (screen == h.end() || !screen->is_object()) bad("no \"screen\"");
  r.width = side("width");
  r.height = side("height");

  // Optional: without it the default of r.start.hud stands.
  if (const auto hud = h.find("hud"); hud != h.end()) {
    if (!hud->is_boolean()) bad("\"hud\" must be true or false");
    r.start.hud = hud->get<bool>();
  }

  const auto store = h.find("store");
  if (store == h.end() || !store->is_array()) bad("\"store\" must be a list of [key, \"i\" or \"f\", value]");
  if (store->size() > kMaxStoreEntries) bad("\"store\" holds more than " + std::to_string(kMaxStoreEntries) + " entries");
  for (size_t k = 0; k < store->size(); ++k) {
    const nlohmann::json& e = (*store)[k];
    const std::string at = "\"store\"/" + std::to_string(k) + ": ";
    if (!e.is_array() || e.size() != 3 || !e[0].is_string() || !e[1].is_string() || !e[2].is_number_integer())
      bad(at + "expected [key, \"i\" or \"f\", whole number]");
    StoreEntry entry;
    entry.key = e[0].get<std::string>();
    if (entry.key.empty() || entry.key.size() > kMaxKeyBytes) bad(at + "a key is 1 to 1024 bytes");
    const std::string kind = e[1].get<std::string>();
    const int64_t v = e[2].get<int64_t>();
    if (kind == "i") {
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) bad(at + "not a 32-bit integer");
      entry.intValue = static_cast<int32_t>(v);
    } else if (kind == "f") {
      // Floats are stored as their bits, so no decimal rounding creeps in: 1.0 is 1065353216.
      if (v < 0 || v > std::numeric_limits<uint32_t>::max()) bad(at + "not a float's 32-bit pattern");
      entry.isFloat = true;
      entry.floatValue = FloatFromBits(static_cast<uint32_t>(v));
    } else {
      bad(at + "the kind is \"i\" or \"f\", got \"" + kind + "\"");
    }
    r.start.store.push_back(std::move(entry));
  }
}

}  // namespace

Recording ReadRecording(std::string_view text, const std::string& source) {
  Recording r;
  size_t lineStart = 0;
  int lineNumber = 0;
  bool headerRead = false;
  std::string& script = r.script;
  while (lineStart < text.size()) {
    const size_t end = text.find('\n', lineStart);
    // Trailing blanks and empty lines don't count as more text, so a broken step before them is
    // still the last line.
    const bool lastLine = end == std::string_view::npos || text.find_first_not_of(" \t\r\n", end) == std::string_view::npos;
    std::string_view line = text.substr(lineStart, end == std::string_view::npos ? std::string_view::npos : end - lineStart);
    lineStart = end == std::string_view::npos ? text.size() : end + 1;
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!headerRead) {
      if (line.empty() || line[0] != '[') Refuse(source + ":1", "not a recording (it does not start with \"[\")");
      const nlohmann::json header = nlohmann::json::parse(line.substr(1), nullptr, false);
      if (header.is_discarded()) Refuse(source + ":1", "not a recording (its first line is not a whole header step)");
      ReadHeader(header, source, r);
      // Line n of the script is line n of the recording, since each accepted line is copied with
      // one newline.
      script = "[" + std::string(line.substr(1)) + "\n";
      headerRead = true;
      continue;
    }
    if (line == "]") {
      r.complete = true;
      break;
    }
    const bool parses = !line.empty() && line[0] == ',' && !nlohmann::json::parse(line.substr(1), nullptr, false).is_discarded();
    if (!parses) {
      if (lastLine) {  // written halfway when the game was killed
        // A text ending in `,{"do":` keeps the steps before it and sets cutShort; an empty last
        // line leaves it false.
        r.cutShort = !line.empty();
        break;
      }
      Refuse(source + ":" + std::to_string(lineNumber), "not a step of a recording (each line after the first is \",{...}\")");
    }
    script.append(line);
    script.push_back('\n');
  }
  // Only an empty text gets here without a header, as a first line that is no header has thrown by
  // then.
  if (!headerRead) Refuse(source, "empty: not a recording");
  // Added whether or not the closing bracket was found, so the script is a whole array even after
  // a cut.
  script += "]\n";
  return r;
}

}  // namespace engine::record
