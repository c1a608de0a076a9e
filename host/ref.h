#pragma once
// Non-owning references to scene objects and components that can tell when their object
// has been destroyed. The scene owns every object; game code only ever holds Refs or
// short-lived raw pointers (valid until the end of the current hook).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class SceneObject;
class Component;

namespace detail {
// Generation counter of every object slot. The engine bumps a slot's generation when the
// object in it is removed, so Refs taken earlier stop resolving.
inline std::vector<uint32_t>& SlotGenerations() {
  static std::vector<uint32_t> generations;
  return generations;
}
struct SlotStamp {
  uint32_t slot = 0;
  uint32_t generation = 0;
};
SlotStamp StampOf(const SceneObject* object);
SlotStamp StampOf(const Component* component);
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) stamp_ = detail::StampOf(p);
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  // The referenced object, or nullptr when none was set or it has been destroyed.
  T* Get() const { return Alive() ? ptr_ : nullptr; }
  // True while a reference is set and its object has not been destroyed.
  bool Alive() const {
    if (!ptr_) return false;
    const auto& gens = detail::SlotGenerations();
    return stamp_.slot < gens.size() && gens[stamp_.slot] == stamp_.generation;
  }
  // True when a reference was set, even if its object has since been destroyed.
  bool IsSet() const { return ptr_ != nullptr; }
  explicit operator bool() const { return Alive(); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  void Reset() { *this = Ref(); }

  // Identity comparison of what was referenced (destroyed or not).
  bool operator==(const Ref& o) const { return ptr_ == o.ptr_ && stamp_.generation == o.stamp_.generation; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  T* ptr_ = nullptr;
  detail::SlotStamp stamp_;
};

}  // namespace host
