#pragma once
// Fields written in a template are the same in every copy (a world's tens of thousands of
// pieces): the first copy reads each the long way, through its type's description, and later
// copies take the value as it came out. Internal to engine/scenefile.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/scenefile/object_spec.h"
#include "engine/scenefile/scene_refs.h"

namespace engine::scenefile {

// The copy of the template a field was written in: the object `rebaseUp` levels above the
// one holding it (null for a field written outside templates).
host::SceneObject* CopyRootOf(host::SceneObject& holder, const FieldSpec& f);

class TemplateFields {
 public:
  // Keeps field `f` of a template as just read into the component at `base`, the field at
  // `address`.
  void Remember(const FieldSpec& f, void* base, void* address);
  // Writes a field kept, as the first copy read it, into the component at `base` of `holder`:
  // a value of plain bytes (a number, a vector, a colour...) is copied as it is; a text or
  // asset name is assigned (its names known to be good); a reference is added to `refs` for
  // the copy at hand. False when the field was not kept or must be read again.
  bool Write(const FieldSpec& f, void* base, host::SceneObject& holder, PendingReferences& refs) const {
    if (f.read < 0) return false;
    const Kept& r = kept_[static_cast<size_t>(f.read)];
    void* const address = static_cast<char*>(base) + r.offset;
    switch (r.how) {
      case Kept::kAgain: return false;
      case Kept::kBytes: std::memcpy(address, r.bytes, r.size); return true;
      case Kept::kText: static_cast<std::string*>(address)->assign(f.value.str()); return true;
      case Kept::kAsset: static_cast<host::AssetRef*>(address)->name.assign(f.value.str()); return true;
      case Kept::kRef: refs.Add(address, *f.desc->type, f.value, f.rebaseName, CopyRootOf(holder, f)); return true;
    }
    return false;
  }

 private:
  struct Kept {
    enum How : uint8_t { kAgain, kBytes, kText, kAsset, kRef };
    How how = kAgain;
    uint8_t size = 0;  // of the bytes kept
    uint32_t offset = 0;  // from the component's base
    alignas(8) unsigned char bytes[16];
  };
  std::vector<Kept> kept_;  // by FieldSpec::read
};

}  // namespace engine::scenefile
