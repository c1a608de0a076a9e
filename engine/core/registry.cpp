// The component registry: every registered type by name and by C++ type.
#include <cstdio>
#include <typeindex>
#include <unordered_map>

#include "host/reflect.h"

namespace host {

const FieldDesc* ComponentType::FindField(std::string_view n) const {
  for (const FieldDesc& f : record.fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodDesc* ComponentType::FindMethod(std::string_view n) const {
  for (const MethodDesc& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

const PropertyDesc* ComponentType::FindProperty(std::string_view n) const {
  for (const PropertyDesc& p : properties)
    if (p.name == n) return &p;
  return nullptr;
}

namespace {
// Indexes beside the registry's list, so a scene of many components looks types up in
// constant time. Kept outside the class so its layout stays as declared.
struct RegistryIndex {
  std::unordered_map<std::string_view, const ComponentType*> byName;
  std::unordered_map<std::type_index, const ComponentType*> byType;
};
RegistryIndex& IndexOf(const ComponentRegistry* registry) {
  static std::unordered_map<const ComponentRegistry*, RegistryIndex> indexes;
  return indexes[registry];
}
}  // namespace

void ComponentRegistry::Add(std::unique_ptr<ComponentType> type) {
  if (!type) return;
  RegistryIndex& index = IndexOf(this);
  const ComponentType* t = type.get();
  // A second type under a name already taken is kept (it can still be added by C++ type)
  // but the name keeps finding the first: two types under one name is a build mistake, said
  // once on stderr rather than stopping every program at start-up.
  if (!index.byName.emplace(std::string_view(t->name), t).second)
    std::fprintf(stderr, "component type name '%s' is registered twice; the first one keeps the name\n",
                 t->name.c_str());
  if (t->cppType) index.byType.emplace(std::type_index(*t->cppType), t);
  types_.push_back(std::move(type));
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  const RegistryIndex& index = IndexOf(this);
  auto it = index.byName.find(name);
  return it == index.byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(const std::type_info& cppType) const {
  const RegistryIndex& index = IndexOf(this);
  auto it = index.byType.find(std::type_index(cppType));
  return it == index.byType.end() ? nullptr : it->second;
}

ComponentRegistry& Registry() {
  static ComponentRegistry registry;
  return registry;
}

}  // namespace host
