#pragma once
// Telling a component's kind by its registered type instead of RTTI. The subsystems ask
// "is this a rigid body, a collider, a renderer?" for every object that moves or is shown;
// comparing the component's type record with the one registered for the class answers that
// with a pointer comparison, where dynamic_cast walks the class hierarchy.
//
// Only for classes whose instances are all of the registered class itself (the engine's own
// final components); a base class is answered by a KindSet of its registered kinds.
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "engine/core/access.h"
#include "host/reflect.h"

namespace engine {

// The registered type of T (registration runs before main, so the first call finds it).
template <class T>
const host::ComponentType* RegisteredType() {
  static const host::ComponentType* const type = host::Registry().Find(typeid(T));
  return type;
}

// The component as a T when it is exactly of T's registered type, else nullptr.
template <class T>
T* ExactCast(host::Component* c) {
  if (!c) return nullptr;
  const host::ComponentType* type = host::EngineAccess::Type(*c);
  return type && type == RegisteredType<T>() ? static_cast<T*>(c) : nullptr;
}

// Answers of one kind test per component type, in a small open-addressed table of their own:
// the test runs for every component a subsystem takes in, so it must cost a few
// instructions, not a hash map's look-up. Trivial, so a thread_local one needs no set-up.
struct KindMemo {
  static constexpr size_t kSlots = 256;
  static constexpr size_t kMostKept = kSlots / 2;  // beyond this, asked again every time
  const host::ComponentType* types[kSlots];
  bool answers[kSlots];
  size_t kept;

  // The answer for the type if known, else asks `ask` (true when it is a T) and keeps it.
  template <class Ask>
  bool Answer(const host::ComponentType* type, Ask&& ask) {
    size_t i = (reinterpret_cast<uintptr_t>(type) * 0x9e3779b97f4a7c15ull) >> 56;
    while (types[i]) {
      if (types[i] == type) return answers[i];
      i = (i + 1) & (kSlots - 1);
    }
    const bool yes = ask();
    if (kept < kMostKept) {
      types[i] = type;
      answers[i] = yes;
      ++kept;
    }
    return yes;
  }
};

// The component as a T, for any T (a base class too), as dynamic_cast answers it: the answer
// depends only on the component's registered type, so RTTI is asked once per type and the
// answer kept. For subsystems that sort every component of a scene as it is attached.
template <class T>
T* KindCast(host::Component* c) {
  if (!c) return nullptr;
  const host::ComponentType* type = host::EngineAccess::Type(*c);
  if (!type) return dynamic_cast<T*>(c);
  thread_local KindMemo memo;
  return memo.Answer(type, [c] { return dynamic_cast<T*>(c) != nullptr; }) ? static_cast<T*>(c) : nullptr;
}

// The registered types of a set of kinds, looked up once, for tests on a hot path.
template <class Base, class... Kinds>
class KindSet {
 public:
  KindSet() : types_{RegisteredType<Kinds>()...} {}
  Base* Cast(host::Component* c) const {
    if (!c) return nullptr;
    const host::ComponentType* type = host::EngineAccess::Type(*c);
    if (!type) return nullptr;
    for (const host::ComponentType* t : types_)
      if (type == t) return static_cast<Base*>(c);
    return nullptr;
  }

 private:
  const host::ComponentType* types_[sizeof...(Kinds)];
};

}  // namespace engine
