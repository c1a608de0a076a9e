#pragma once
// References of a scene file, read while its objects are built and resolved once every
// object exists: a path to an object, "path#Type" or a path to a component, or none. A
// reference written in a template that starts with the template's name points into the copy
// being built. Internal to engine/scenefile.
#include <deque>
#include <string>

#include "engine/core/scene.h"
#include "engine/scenefile/json_doc.h"
#include "host/host.h"

namespace engine::scenefile {

class PendingReferences {
 public:
  // The reference field at `address`, of `type`, whose value is `at` (null or "" for none;
  // the text lives in the parsed document). `rebaseRoot`: the copy of the template named
  // `rebaseName` the reference was written in, or null outside templates.
  void Add(void* address, const host::TypeDesc& type, JsonValue at, const std::string* rebaseName,
           host::SceneObject* rebaseRoot);
  // Sets every reference added, in order. Throws JsonFault at the first that finds nothing
  // of its kind.
  void Resolve(const JsonDoc& doc, const Scene& scene);

 private:
  // Many (one or more a piece): kept small, in blocks, so a large list never doubles.
  struct Pending {
    void* address;
    const host::TypeDesc* type;
    const JsonNode* at;  // the reference's value in the parsed document; null for none
    const std::string* rebaseName;
    host::SceneObject* rebaseRoot;
  };
  std::deque<Pending> pending_;
};

}  // namespace engine::scenefile
