#pragma once
// Paths of scene objects: names from the top joined by "/" ("World/Island_2_3/DigZone").
// When siblings share a name, the second and later are told apart by an index:
// "Zone/Piece", "Zone/Piece[1]", "Zone/Piece[2]". Objects in the scene are found before
// templates of the same name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/scene_object.h"

namespace engine {

class Scene;

// The object at `path`, or nullptr.
host::SceneObject* FindObjectByPath(const Scene& scene, std::string_view path);
// The object at `path` below `root` (names of its descendants; root itself for ""), or nullptr.
host::SceneObject* FindBelow(host::SceneObject& root, std::string_view path);

// Finds objects by path as FindObjectByPath and FindBelow do, many times over a scene whose
// objects do not change meanwhile (the loader resolving every reference): the children of an
// object with many are indexed by name at their first look-up, so a path costs its length
// rather than the number of siblings along it.
class PathFinder {
 public:
  explicit PathFinder(const Scene& scene) : scene_(scene) {}
  host::SceneObject* Find(std::string_view path);
  host::SceneObject* FindBelow(host::SceneObject& root, std::string_view path);

 private:
  // The children of an object with many, by name (the first of a name): an open table of a
  // power of two, at most two thirds full.
  struct NameSlot {
    std::string_view name;
    host::SceneObject* object = nullptr;  // null: an empty slot
  };
  struct NameIndex {
    std::unique_ptr<NameSlot[]> slots;
    size_t mask = 0;
  };
  host::SceneObject* Child(const host::SceneObject& parent, std::string_view segment);
  host::SceneObject* Walk(host::SceneObject* at, std::string_view rest);
  const NameIndex& IndexOf(const host::SceneObject& parent);
  const Scene& scene_;
  std::unordered_map<const host::SceneObject*, NameIndex> index_;
  const host::SceneObject* lastIndexed_ = nullptr;  // paths come in runs under one parent
  const NameIndex* lastIndex_ = nullptr;
  // The way down to the last path found among the scene's objects: each name's place in
  // lastPath_ and the object it led to.
  struct Step {
    size_t at, length;
    host::SceneObject* object;
  };
  std::string lastPath_;
  std::vector<Step> trail_;
};

// The path that FindObjectByPath finds this object by.
std::string ObjectPath(const Scene& scene, const host::SceneObject& object);

// "path" takes the first component that `accepts`; "path#Type" the first of the registered
// type Type (which must also pass `accepts`, when given). nullptr with a reason in *why.
host::Component* FindComponentByRef(const Scene& scene, std::string_view ref,
                                    const std::function<bool(const host::Component*)>& accepts, std::string* why);

}  // namespace engine
