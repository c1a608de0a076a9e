/*
 * Turns slash-joined names into scene objects and components, and an object back into its path.
 * The free functions scan the siblings afresh at each call. PathFinder gives the same answers but
 * remembers tables of children and the steps of its last walk from the scene's roots, so names and
 * parentage must stay as they are while one is in use. Both try a segment as an exact name first
 * and as "Name[k]" second, and both turn to the templates when the scene's own objects do not hold
 * the whole path.
 */
#include "engine/scenefile/scene_paths.h"

#include <charconv>
#include <vector>

#include "engine/core/scene.h"

namespace engine {

namespace {

// "Piece[2]" -> ("Piece", 2); a segment without a trailing index is index 0.
void SplitIndex(std::string_view segment, std::string_view& name, size_t& index) {
  name = segment;
  index = 0;
  if (segment.size() < 3 || segment.back() != ']') return;
  size_t open = segment.rfind('[');
  // "[2]" has no name in front of its bracket, so it stays a plain name.
  if (open == std::string_view::npos || open == 0) return;
  std::string_view digits = segment.substr(open + 1, segment.size() - open - 2);
  if (digits.empty()) return;
  size_t value = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The digits must fill the brackets and fit a size_t: "Piece[2x]", "Piece[-1]" and an
  // overflowing number all leave the segment whole. Callers see name == segment and take it that
  // there is no index.
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return;
  name = segment.substr(0, open);
  index = value;
}

// FNV-1a of a name, for the children's tables.
size_t NameHash(std::string_view name) {
  // The hash only chooses the slot where probing starts. Names are compared afterwards, so two
  // names with one hash cost time but cannot be confused.
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

template <class Range>
host::SceneObject* Pick(const Range& candidates, std::string_view segment) {
  // An exact name wins, so names that happen to end in "[n]" still work.
  for (host::SceneObject* o : candidates)
    if (o->Name() == segment) return o;
  std::string_view name;
  size_t index;
  SplitIndex(segment, name, index);
  // No index was split off, and the exact name has already failed above.
  if (name == segment) return nullptr;
  size_t seen = 0;
  // `seen` moves on only at a sibling of that name. For "Piece[2]" among Piece, Dust, Piece, Piece
  // it reads 0, 1, 2 at the three pieces and the last is returned. "Piece[0]" is the first, just
  // as "Piece" is.
  for (host::SceneObject* o : candidates)
    if (o->Name() == name && seen++ == index) return o;
  return nullptr;
}

std::vector<host::SceneObject*> ChildrenOf(const host::SceneObject& o) {
  std::vector<host::SceneObject*> out;
  out.reserve(static_cast<size_t>(o.ChildCount()));
  for (int k = 0; k < o.ChildCount(); ++k) out.push_back(o.Child(k));
  return out;
}

const std::vector<host::SceneObject*>& Roots(const Scene& scene, bool templates) {
  return templates ? scene.Templates() : scene.Roots();
}

// An empty `rest` gives `at` itself, and a name not found makes `at` null, which ends the loop. A
// trailing "/" leaves nothing to look up, so "A/B/" finds what "A/B" finds.
host::SceneObject* Walk(host::SceneObject* at, std::string_view rest) {
  while (at && !rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    at = Pick(ChildrenOf(*at), segment);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return at;
}

// The inverse of Pick: counts the same-named siblings in front of `o`, so the third "Piece"
// becomes "Piece[2]" and the first stays bare. `siblings` must be in the order Pick scans.
std::string Segment(const host::SceneObject& o, const std::vector<host::SceneObject*>& siblings) {
  size_t index = 0;
  for (host::SceneObject* s : siblings) {
    if (s == &o) break;
    if (s->Name() == o.Name()) ++index;
  }
  if (index == 0) return o.Name();
  return o.Name() + "[" + std::to_string(index) + "]";
}

}  // namespace

host::SceneObject* FindBelow(host::SceneObject& root, std::string_view path) { return Walk(&root, path); }

// The reference returned, and lastIndex_ with it, survives later insertions because unordered_map
// does not move its elements when it rehashes.
const PathFinder::NameIndex& PathFinder::IndexOf(const host::SceneObject& parent) {
  if (lastIndexed_ == &parent) return *lastIndex_;
  auto [it, fresh] = index_.try_emplace(&parent);
  NameIndex& index = it->second;
  if (fresh) {
    const int n = parent.ChildCount();
    // Ten children fit 16 slots (32 is not below 30); eleven need 32 (32 is below 33). Some slots
    // therefore stay empty, and the probing loops, which have no other bound, rely on meeting one.
    // A power of two lets `mask` stand in for a modulo.
    size_t size = 16;
    while (2 * size < 3 * static_cast<size_t>(n)) size *= 2;
    index.slots = std::make_unique<NameSlot[]>(size);
    index.mask = size - 1;
    for (int c = 0; c < n; ++c) {
      host::SceneObject* child = parent.Child(c);
      // The slots hold views of the names, not copies, so a child renamed or destroyed later would
      // spoil the table.
      const std::string_view name = child->Name();
      for (size_t k = NameHash(name);; ++k) {
        NameSlot& slot = index.slots[k & index.mask];
        if (!slot.object) {
          slot = NameSlot{name, child};
          break;
        }
        if (slot.name == name) break;  // the first of a name is the one found
      }
    }
  }
  lastIndexed_ = &parent;
  lastIndex_ = &index;
  return index;
}

// Must agree with Pick over the same children: exact name first, then the indexed form. Only the
// way to the exact name differs with the number of children.
host::SceneObject* PathFinder::Child(const host::SceneObject& parent, std::string_view segment) {
  constexpr int kIndexFrom = 8;  // fewer children are quicker to scan than to index
  const int n = parent.ChildCount();
  if (n < kIndexFrom) {
    for (int k = 0; k < n; ++k)
      if (parent.Child(k)->Name() == segment) return parent.Child(k);
  } else {
    const NameIndex& index = IndexOf(parent);
    for (size_t k = NameHash(segment);; ++k) {
      const NameSlot& slot = index.slots[k & index.mask];
      // An empty slot proves that no child has this exact name, since insertion would have filled
      // it. The indexed form is still to be tried.
      if (!slot.object) break;
      if (slot.name == segment) return slot.object;
    }
  }
  // "Name[k]": the k-th of the same-named siblings.
  std::string_view name;
  size_t index;
  SplitIndex(segment, name, index);
  if (name == segment) return nullptr;
  size_t seen = 0;
  // The table keeps just the first child of each name, so counting duplicates needs a scan of them
  // all.
  for (int k = 0; k < n; ++k)
    if (parent.Child(k)->Name() == name && seen++ == index) return parent.Child(k);
  return nullptr;
}

host::SceneObject* PathFinder::Walk(host::SceneObject* at, std::string_view rest) {
  while (at && !rest.empty()) {
    size_t slash = rest.find('/');
    at = Child(*at, rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return at;
}

// Starts at `root` rather than at the scene's roots, so it leaves trail_ and lastPath_ alone.
host::SceneObject* PathFinder::FindBelow(host::SceneObject& root, std::string_view path) { return Walk(&root, path); }

namespace {

// A path's names in the order a walk takes them: the first up to a "/", then each after
// one while any text is left (so a trailing "/" adds none).
struct Segments {
  std::string_view rest;
  bool first = true;
  bool Next(std::string_view& segment) {
    // The first segment is handed out even when empty, so "/A" begins with an empty name, as it
    // does in FindObjectByPath.
    if (!first && rest.empty()) return false;
    first = false;
    const size_t slash = rest.find('/');
    segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    return true;
  }
};

}  // namespace

host::SceneObject* PathFinder::Find(std::string_view path) {
  if (path.empty()) return nullptr;
  // References come in runs under one object ("World/Island_2_3/..."): the way down to the
  // names this path shares with the last one found in the scene is walked once.
  Segments segments{path};
  std::string_view segment;
  size_t k = 0;
  host::SceneObject* at = nullptr;
  while (segments.Next(segment)) {
    // After "World/Zone/A", the path "World/Zone/B" takes two steps from the trail and walks only
    // "B". A path that ends inside the trail, such as "World", is answered from it without
    // shortening it.
    if (k < trail_.size() && segment == std::string_view(lastPath_).substr(trail_[k].at, trail_[k].length)) {
      at = trail_[k++].object;
      continue;
    }
    // The rest is new: walked here, the way kept for the next path (as far as it led).
    trail_.resize(k);
    // Cuts the text back to the end of the last shared name, so that it keeps matching the offsets
    // in trail_.
    lastPath_.resize(k ? trail_[k - 1].at + trail_[k - 1].length : 0);
    while (true) {
      at = k == 0 ? Pick(Roots(scene_, false), segment) : Child(*at, segment);
      if (!at) break;
      // The offset is taken before the "/" is appended, hence the extra 1: with lastPath_ at
      // "World/Zone" (10 characters), "B" is recorded at 11.
      trail_.push_back(Step{lastPath_.size() + (k ? 1 : 0), segment.size(), at});
      if (k) lastPath_ += '/';
      lastPath_ += segment;
      ++k;
      if (!segments.Next(segment)) break;
    }
    break;
  }
  if (at) return at;
  // Not among the scene's objects: a template, maybe.
  const size_t slash = path.find('/');
  // Reached also when a root in the scene matched but a name further down did not. The trail is
  // not used here, since it describes the scene's objects alone.
  if (host::SceneObject* root = Pick(Roots(scene_, true), path.substr(0, slash)))
    return Walk(root, slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1));
  return nullptr;
}

host::SceneObject* FindObjectByPath(const Scene& scene, std::string_view path) {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // A root that matches but lacks the rest of the path does not end the search: a template of the
  // same name may still hold it.
  for (bool templates : {false, true}) {
    if (host::SceneObject* root = Pick(Roots(scene, templates), first)) {
      if (host::SceneObject* found = Walk(root, rest)) return found;
    }
  }
  return nullptr;
}

std::string ObjectPath(const Scene& scene, const host::SceneObject& object) {
  std::vector<const host::SceneObject*> chain;
  for (const host::SceneObject* o = &object; o; o = o->Parent()) chain.push_back(o);
  std::string path;
  for (size_t k = chain.size(); k-- > 0;) {
    const host::SceneObject* o = chain[k];
    // A top-level object is numbered within its own list, templates or scene roots, because Pick
    // searches the two separately.
    std::string seg = o->Parent() ? Segment(*o, ChildrenOf(*o->Parent())) : Segment(*o, Roots(scene, o->IsTemplate()));
    if (!path.empty()) path += '/';
    path += seg;
  }
  return path;
}

host::Component* FindComponentByRef(const Scene& scene, std::string_view ref,
                                    const std::function<bool(const host::Component*)>& accepts, std::string* why) {
  // The last "#" divides the two, so "A#B#Dig" means type "Dig" on object "A#B". With nothing
  // after the "#" the reference counts as a bare path.
  size_t hash = ref.rfind('#');
  std::string_view path = ref.substr(0, hash);
  std::string_view typeName = hash == std::string_view::npos ? std::string_view() : ref.substr(hash + 1);
  host::SceneObject* object = FindObjectByPath(scene, path);
  if (!object) {
    if (why) *why = "no object \"" + std::string(path) + "\"";
    return nullptr;
  }
  if (!typeName.empty()) {
    const host::ComponentType* type = host::Registry().Find(typeName);
    if (!type) {
      if (why) *why = "no component type \"" + std::string(typeName) + "\"";
      return nullptr;
    }
    for (host::Component* c : object->Components()) {
      if (&c->Type() != type) continue;
      // The first component of the named type decides: if it is refused, later ones of that type
      // are not tried.
      if (accepts && !accepts(c)) {
        if (why) *why = std::string(typeName) + " is not of the kind this reference needs";
        return nullptr;
      }
      return c;
    }
    // Appended, not `"\"" + std::string`: GCC 12 at -O3 reports a false -Wrestrict there.
    if (why) *why = std::string("\"").append(path).append("\" has no ").append(typeName);
    return nullptr;
  }
  for (host::Component* c : object->Components())
    if (!accepts || accepts(c)) return c;
  if (why) *why = std::string("\"").append(path).append("\" has no component of the kind this reference needs");
  return nullptr;
}

}  // namespace engine
