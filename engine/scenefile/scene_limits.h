#pragma once
// How far a scene file may go, and the check that holds it to that before anything is built.
// Templates make a world short to write, and for the same reason a few kilobytes can ask for
// a hundred million objects or a chain of thousands of templates: the check sizes the whole
// expansion from the text alone (each template sized once), so such a file is refused at
// once, with the place where it crosses the limit, and never half built.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/core/scene.h"
#include "engine/scenefile/json_doc.h"

namespace engine {

namespace scene_limits {
// No world of ours comes near these: the 32 x 32-island world has about 110,000 objects,
// nested 6 deep, with templates inside templates 2 deep.
constexpr int kMaxInstancingDepth = 64;      // templates instancing templates, one inside the next
constexpr int kMaxNestingDepth = 128;        // objects inside objects, copies of templates included
constexpr uint64_t kMaxObjects = Scene::kMaxObjects;  // objects of a scene, template objects included
}  // namespace scene_limits

using LimitFault = std::function<void(const std::string& pointer, const std::string& message)>;

// Sizes the objects and templates of a scene file. `templates` is the file's template array
// (or an empty handle), `templateIndex` its templates by name. `fail` is called (and must throw) at
// the first limit crossed or template that instances itself. Entries the loader will refuse
// for other reasons (a missing name, an unknown template) are skipped here.
void CheckSceneLimits(JsonValue objects, JsonValue templates,
                      const std::map<std::string, size_t, std::less<>>& templateIndex, const LimitFault& fail);

}  // namespace engine
