#pragma once
// One registry of component types: a factory per type name, its fields under their scene
// names, and its public operations and read-only properties by name. The scene loader,
// animation events, UI buttons and digsim all go through it.
//
//   class Dig : public host::Component {
//     ...
//     static void Reflect(host::TypeBuilder<Dig>& t);   // friend of its own privates
//   };
//   void Dig::Reflect(host::TypeBuilder<Dig>& t) {
//     t.Field("_digDelay", &Dig::_digDelay).Method("SingleDig", &Dig::SingleDig);
//   }
//   HOST_REGISTER_COMPONENT(Dig)
//
// Nested records (Island::SideData) give themselves a static Reflect(TypeBuilder<R>&) too.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "host/component.h"
#include "host/math.h"
#include "host/ref.h"

namespace host {

class SceneObject;

// A named asset of the scene's content: a picture, a render target, a mesh.
struct AssetRef {
  std::string name;
  bool Empty() const { return name.empty(); }
  bool operator==(const AssetRef& o) const { return name == o.name; }
};

enum class FieldKind {
  Bool, Int, Float, String, Vec2, Vec3, Vec4, Color, Quat, Enum,
  ObjectRef, ComponentRef, Asset, List, Record
};

struct TypeDesc;

// What a text or asset field (or each entry of a list of them) names among the content's
// assets, so a scene that names one that does not exist is refused at load.
enum class AssetKind : uint8_t { None, Mesh, Material, Sprite };

struct FieldDesc {
  std::string name;
  const TypeDesc* type = nullptr;
  // Address of the field inside an owner (a component or a record).
  std::function<void*(void*)> address;
  AssetKind names = AssetKind::None;
};

struct TypeDesc {
  FieldKind kind = FieldKind::Int;
  std::string name;  // record or referenced component type, for messages
  // Enum: the named values.
  std::vector<std::pair<std::string, int>> enumerators;
  std::function<int(const void*)> enumGet;
  std::function<void(void*, int)> enumSet;
  // ComponentRef: whether a component is of the referenced kind, and access to the Ref.
  std::function<bool(const Component*)> accepts;
  std::function<void(void*, Component*)> refSet;
  std::function<Component*(const void*)> refGet;
  // List: the element type and access to the vector.
  const TypeDesc* element = nullptr;
  std::function<size_t(const void*)> listSize;
  std::function<void(void*, size_t)> listResize;
  std::function<void*(void*, size_t)> listAt;
  // Record: its fields, in declaration order.
  std::vector<FieldDesc> fields;
};

// A value passed to or returned from an operation by name.
using Value =
    std::variant<std::monostate, bool, int, float, std::string, Vec3, SceneObject*, Component*, std::vector<SceneObject*>>;

struct MethodDesc {
  std::string name;
  // Bool, Int, Float, String, Vec3, ObjectRef, ComponentRef, or List (a list of objects)
  std::vector<FieldKind> params;
  std::function<void(Component*, const std::vector<Value>&)> invoke;
};

struct PropertyDesc {
  std::string name;
  FieldKind kind = FieldKind::Int;
  std::function<Value(const Component*)> get;
};

struct ComponentType {
  std::string name;
  const std::type_info* cppType = nullptr;
  uint32_t hookMask = 0;
  std::function<std::unique_ptr<Component>()> factory;
  // Building a fresh T in storage the engine kept from a removed one (as `new T()` would,
  // storage from Component's operator new of `size` bytes), and that storage from a T.
  // Null for a type that brings its own operator new or asks for a wider alignment.
  size_t size = 0;
  Component* (*construct)(void* storage) = nullptr;
  void* (*storageOf)(Component* c) = nullptr;
  TypeDesc record;  // kind Record: the stored fields
  std::vector<MethodDesc> methods;
  std::vector<PropertyDesc> properties;

  const FieldDesc* FindField(std::string_view n) const;
  const MethodDesc* FindMethod(std::string_view n) const;
  const PropertyDesc* FindProperty(std::string_view n) const;
};

class ComponentRegistry {
 public:
  void Add(std::unique_ptr<ComponentType> type);
  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(const std::type_info& cppType) const;
  const std::vector<std::unique_ptr<ComponentType>>& All() const { return types_; }

 private:
  std::vector<std::unique_ptr<ComponentType>> types_;
};

ComponentRegistry& Registry();

// Enumerator names of an enum type, for scene files and printing; specialise per enum.
template <class E>
struct EnumNames {
  static std::vector<std::pair<std::string, int>> Get() { return {}; }
};

template <class T>
const TypeDesc& TypeOf();

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using Elem = T; };
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };

template <class T>
FieldKind ParamKind() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) return FieldKind::Bool;
  else if constexpr (std::is_same_v<U, int>) return FieldKind::Int;
  else if constexpr (std::is_same_v<U, float>) return FieldKind::Float;
  else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) return FieldKind::String;
  else if constexpr (std::is_same_v<U, Vec3>) return FieldKind::Vec3;
  else if constexpr (std::is_same_v<U, SceneObject*>) return FieldKind::ObjectRef;
  else if constexpr (std::is_same_v<U, std::vector<SceneObject*>>) return FieldKind::List;
  else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<Component, std::remove_pointer_t<U>>) return FieldKind::ComponentRef;
  else static_assert(sizeof(U) == 0, "unsupported parameter type for a registered operation");
}

template <class T>
T FromValue(const Value& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string_view>) return std::get<std::string>(v);
  else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<Component, std::remove_pointer_t<U>>)
    return dynamic_cast<U>(std::get<Component*>(v));
  else return std::get<U>(v);
}

template <class R>
Value ToValue(const R& r) {
  if constexpr (std::is_enum_v<R>) return static_cast<int>(r);
  else if constexpr (std::is_same_v<R, double>) return static_cast<float>(r);
  else return Value(r);
}

template <class R>
FieldKind ResultKind() {
  if constexpr (std::is_enum_v<R>) return FieldKind::Enum;
  else if constexpr (std::is_same_v<R, double>) return FieldKind::Float;
  else return ParamKind<R>();
}
}  // namespace detail

template <class Owner>
class TypeBuilder {
 public:
  TypeBuilder(TypeDesc& record, ComponentType* component) : record_(record), component_(component) {}

  template <class F>
  TypeBuilder& Field(std::string name, F Owner::*member) {
    record_.fields.push_back(
        FieldDesc{std::move(name), &TypeOf<F>(), [member](void* o) -> void* { return &(static_cast<Owner*>(o)->*member); }});
    return *this;
  }

  // The field added last names an asset of this kind: .Field("mesh", &MeshRenderer::mesh).Names(AssetKind::Mesh)
  TypeBuilder& Names(AssetKind kind) {
    record_.fields.back().names = kind;
    return *this;
  }

  template <class R, class... Args>
  TypeBuilder& Method(std::string name, R (Owner::*fn)(Args...)) {
    static_assert(std::is_base_of_v<Component, Owner>, "operations belong to components");
    MethodDesc m;
    m.name = std::move(name);
    m.params = {detail::ParamKind<Args>()...};
    m.invoke = [fn](Component* c, const std::vector<Value>& args) {
      Invoke(static_cast<Owner*>(c), fn, args, std::index_sequence_for<Args...>{});
    };
    component_->methods.push_back(std::move(m));
    return *this;
  }

  template <class R>
  TypeBuilder& Property(std::string name, R (Owner::*getter)() const) {
    static_assert(std::is_base_of_v<Component, Owner>, "properties belong to components");
    PropertyDesc p;
    p.name = std::move(name);
    p.kind = detail::ResultKind<std::remove_cvref_t<R>>();
    p.get = [getter](const Component* c) { return detail::ToValue((static_cast<const Owner*>(c)->*getter)()); };
    component_->properties.push_back(std::move(p));
    return *this;
  }

 private:
  template <class R, class... Args, size_t... I>
  static void Invoke(Owner* o, R (Owner::*fn)(Args...), const std::vector<Value>& args, std::index_sequence<I...>) {
    (o->*fn)(detail::FromValue<Args>(args[I])...);
  }

  TypeDesc& record_;
  ComponentType* component_;
};

template <class T>
const TypeDesc& TypeOf() {
  static const TypeDesc desc = [] {
    TypeDesc d;
    if constexpr (std::is_same_v<T, bool>) d.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<T, int32_t>) d.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<T, float>) d.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<T, std::string>) d.kind = FieldKind::String;
    else if constexpr (std::is_same_v<T, Vec2>) d.kind = FieldKind::Vec2;
    else if constexpr (std::is_same_v<T, Vec3>) d.kind = FieldKind::Vec3;
    else if constexpr (std::is_same_v<T, Vec4>) d.kind = FieldKind::Vec4;
    else if constexpr (std::is_same_v<T, Color>) d.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<T, Quat>) d.kind = FieldKind::Quat;
    else if constexpr (std::is_same_v<T, AssetRef>) d.kind = FieldKind::Asset;
    else if constexpr (std::is_enum_v<T>) {
      d.kind = FieldKind::Enum;
      d.enumerators = EnumNames<T>::Get();
      d.enumGet = [](const void* p) { return static_cast<int>(*static_cast<const T*>(p)); };
      d.enumSet = [](void* p, int v) { *static_cast<T*>(p) = static_cast<T>(v); };
    } else if constexpr (detail::IsRef<T>::value) {
      using Target = typename detail::IsRef<T>::Target;
      if constexpr (std::is_same_v<Target, SceneObject>) {
        d.kind = FieldKind::ObjectRef;
      } else {
        d.kind = FieldKind::ComponentRef;
        d.accepts = [](const Component* c) { return dynamic_cast<const Target*>(c) != nullptr; };
        d.refSet = [](void* p, Component* c) { *static_cast<T*>(p) = T(dynamic_cast<Target*>(c)); };
        d.refGet = [](const void* p) -> Component* { return static_cast<const T*>(p)->Get(); };
      }
    } else if constexpr (detail::IsVector<T>::value) {
      using Elem = typename detail::IsVector<T>::Elem;
      d.kind = FieldKind::List;
      d.element = &TypeOf<Elem>();
      d.listSize = [](const void* p) { return static_cast<const T*>(p)->size(); };
      d.listResize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
      d.listAt = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    } else {
      static_assert(std::is_class_v<T>, "unsupported field type");
      d.kind = FieldKind::Record;
      TypeBuilder<T> b(d, nullptr);
      T::Reflect(b);
    }
    return d;
  }();
  return desc;
}

template <class T>
bool RegisterComponent(std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  auto type = std::make_unique<ComponentType>();
  type->name = name;
  type->cppType = &typeid(T);
  type->hookMask = HookMaskOf<T>();
  type->factory = [] { return std::unique_ptr<Component>(new T()); };
  using PlainNew = void* (*)(std::size_t);
  if constexpr (static_cast<PlainNew>(&T::operator new) == static_cast<PlainNew>(&Component::operator new) &&
                alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    type->size = sizeof(T);
    type->construct = [](void* storage) -> Component* { return new (storage) T(); };
    type->storageOf = [](Component* c) -> void* { return static_cast<T*>(c); };
  }
  type->record.kind = FieldKind::Record;
  type->record.name = name;
  TypeBuilder<T> b(type->record, type.get());
  T::Reflect(b);
  Registry().Add(std::move(type));
  return true;
}

}  // namespace host

// Registers a component type under its class name. Put it in the type's .cpp file, inside
// the type's namespace.
#define HOST_REGISTER_COMPONENT(T) \
  [[maybe_unused]] static const bool host_registered_component_##T = ::host::RegisterComponent<T>(#T);

namespace host {
// Address of a registered field of a component by its scene name, or nullptr when the type
// has no such field or it is not of type T. For tools and tests that look inside components.
template <class T>
T* FieldPtr(Component& c, std::string_view name) {
  const FieldDesc* f = c.Type().FindField(name);
  if (!f || f->type != &TypeOf<T>()) return nullptr;
  return static_cast<T*>(f->address(&c));
}
}  // namespace host
