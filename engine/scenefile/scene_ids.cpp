#include "engine/scenefile/scene_ids.h"

#include <charconv>
#include <vector>

#include "engine/scenefile/scene_limits.h"
#include "engine/scenefile/scene_loader.h"

namespace engine::scenefile {

namespace {

// An id from the FNV-1a hash of an object's path: kept positive and within 32 bits.
host::ObjectId IdFromHash(uint32_t h) {
  h &= 0x7fffffffu;
  return h == 0 ? 1 : static_cast<host::ObjectId>(h);
}

// The ids taken so far, each with the description that holds it: an open table, for a
// world's hundreds of thousands of objects cost a node allocation each in a std map.
class IdTable {
 public:
  explicit IdTable(size_t count) {
    size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.resize(size);
  }
  // The description already holding `id`, or null.
  const ObjectSpec* Find(host::ObjectId id) const {
    for (size_t k = Home(id);; k = (k + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[k];
      if (!s.desc) return nullptr;
      if (s.id == id) return s.desc;
    }
  }
  // Takes `id` for `desc` unless it is taken; the holder otherwise.
  const ObjectSpec* Take(host::ObjectId id, const ObjectSpec* desc) {
    if (count_ * 2 >= slots_.size()) Grow();
    for (size_t k = Home(id);; k = (k + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[k];
      if (!s.desc) {
        s = Slot{id, desc};
        ++count_;
        return nullptr;
      }
      if (s.id == id) return s.desc;
    }
  }

 private:
  struct Slot {
    host::ObjectId id = 0;
    const ObjectSpec* desc = nullptr;
  };
  size_t Home(host::ObjectId id) const {
    return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& s : old)
      if (s.desc) Take(s.id, s.desc);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

class IdGiver {
 public:
  explicit IdGiver(const LimitFault& fail) : fail_(fail) {}

  // Every object in the order ids are given out (the scene's objects, then the templates,
  // each depth first), with the FNV-1a state of its path: its parent's path, "/", its
  // segment. Paths are spelt out only when two of them hash alike.
  struct IdEntry {
    ObjectSpec* desc;
    uint32_t hash;
    int parent;  // index in the list, -1 at the top
    int index;   // among same-named siblings
    bool isTemplate;
  };

  static uint32_t Fnv(uint32_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 16777619u;
    }
    return h;
  }

  static uint32_t FnvSegment(uint32_t h, std::string_view name, int index) {
    h = Fnv(h, name);
    if (index == 0) return h;
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    return Fnv(Fnv(Fnv(h, "["), std::string_view(digits, static_cast<size_t>(end - digits))), "]");
  }

  static std::string SegmentOf(const IdEntry& e) {
    return e.index == 0 ? std::string(e.desc->name) : std::string(e.desc->name) + "[" + std::to_string(e.index) + "]";
  }

  static std::string PathKey(const std::vector<IdEntry>& all, int at) {
    std::vector<int> chain;
    for (int k = at; k >= 0; k = all[static_cast<size_t>(k)].parent) chain.push_back(k);
    std::string key = all[static_cast<size_t>(at)].isTemplate ? "template:" : "";
    for (size_t k = chain.size(); k-- > 0;) key += SegmentOf(all[static_cast<size_t>(chain[k])]) + (k ? "/" : "");
    return key;
  }

  void CollectIds(Specs& siblings, int parent, uint32_t prefix, bool isTemplate,
                  size_t depth, std::vector<IdEntry>& out) {
    // Same-named siblings are told apart by their count so far: counted by a scan among a
    // few, by a table among many (a world's islands).
    constexpr size_t kTableFrom = 16;
    auto& seen = seenAt_[depth];  // sized for every level beforehand, so it stays put
    size_t mask = 0;
    if (siblings.size() >= kTableFrom) {
      size_t size = 32;
      while (size < 2 * siblings.size()) size *= 2;
      seen.assign(size, Seen{});
      mask = size - 1;
    }
    for (size_t k = 0; k < siblings.size(); ++k) {
      ObjectSpec& s = *siblings[k];
      int index = 0;
      if (mask) {
        for (size_t at = Fnv(2166136261u, s.name);; ++at) {
          Seen& slot = seen[at & mask];
          if (slot.count == 0) slot.name = s.name;
          else if (slot.name != s.name) continue;
          index = slot.count++;
          break;
        }
      } else {
        for (size_t j = 0; j < k; ++j) index += siblings[j]->name == s.name ? 1 : 0;
      }
      const uint32_t h = FnvSegment(prefix, s.name, index);
      out.push_back(IdEntry{&s, h, parent, index, isTemplate});
      if (!s.children.empty())
        CollectIds(s.children, static_cast<int>(out.size() - 1), Fnv(h, "/"), isTemplate, depth + 1, out);
    }
  }

  void AssignIds(Specs& roots, Specs& templates) {
    std::vector<IdEntry> all;
    seenAt_.resize(scene_limits::kMaxNestingDepth + 1);
    constexpr uint32_t kFnvOffset = 2166136261u;
    CollectIds(roots, -1, kFnvOffset, false, 0, all);
    CollectIds(templates, -1, Fnv(kFnvOffset, "template:"), true, 0, all);
    IdTable used(all.size());
    for (const IdEntry& e : all) {
      if (!e.desc->hasId) continue;
      if (const ObjectSpec* holder = used.Take(e.desc->id, e.desc))
        Fail(e.desc->idAt.pointer(), "id " + std::to_string(e.desc->id) + " is already the id of the object at " +
                                         holder->at.pointer());
    }
    for (size_t k = 0; k < all.size(); ++k) {
      ObjectSpec& desc = *all[k].desc;
      if (desc.hasId) continue;
      host::ObjectId id = IdFromHash(all[k].hash);
      // Two paths may hash alike: the later one (in file order) takes the next free variant.
      if (used.Find(id)) {
        const std::string key = PathKey(all, static_cast<int>(k));
        for (int salt = 1; used.Find(id); ++salt) id = DerivedObjectId(key + "#" + std::to_string(salt));
      }
      desc.id = id;
      used.Take(id, &desc);
    }
  }


 private:
  void Fail(const std::string& pointer, const std::string& message) { fail_(pointer, message); }
  const LimitFault& fail_;
  // Names met among many siblings, with how many so far: an open table per depth.
  struct Seen {
    std::string_view name;
    int count = 0;  // 0: an empty slot
  };
  std::vector<std::vector<Seen>> seenAt_;
};

}  // namespace

void GiveIds(Specs& roots, Specs& templates,
             const LimitFault& fail) {
  IdGiver(fail).AssignIds(roots, templates);
}

}  // namespace engine::scenefile

namespace engine {

host::ObjectId DerivedObjectId(std::string_view key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return scenefile::IdFromHash(h);
}

}  // namespace engine
