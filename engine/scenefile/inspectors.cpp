/*
 * Keeps one process-wide table of inspector functions by name, filled during static initialization
 * and searched at run time.
 */
#include "engine/scenefile/inspectors.h"

#include <map>

namespace engine {

namespace {
std::map<std::string, InspectorFn, std::less<>>& Table() {
  // Built on first use, because registrations in other .cpp files may run before this file's own
  // statics.
  static std::map<std::string, InspectorFn, std::less<>> table;
  return table;
}
}  // namespace

bool RegisterInspector(const char* name, InspectorFn fn) {
  // A name registered again replaces the earlier function.
  Table()[name] = fn;
  return true;
}

InspectorFn FindInspector(std::string_view name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second;
}

std::vector<std::string> InspectorNames() {
  std::vector<std::string> names;
  // The map's order makes the list sorted by name.
  for (const auto& [n, fn] : Table()) names.push_back(n);
  return names;
}

}  // namespace engine
