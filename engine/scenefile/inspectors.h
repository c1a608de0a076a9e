#pragma once
// Named views of engine state that are not component fields (the global shader parameters,
// a physics summary, ...), for tools: digsim's "inspect" step prints the JSON an inspector
// returns. A subsystem registers its views from its own .cpp, so adding one needs no edit of
// the tools:
//
//   nlohmann::json ShaderGlobalsJson(engine::Engine& e) { ... }
//   ENGINE_REGISTER_INSPECTOR(shaderGlobals, ShaderGlobalsJson)
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Engine;

using InspectorFn = nlohmann::json (*)(Engine& engine);

bool RegisterInspector(const char* name, InspectorFn fn);
// nullptr when no inspector has that name.
InspectorFn FindInspector(std::string_view name);
std::vector<std::string> InspectorNames();

}  // namespace engine

#define ENGINE_REGISTER_INSPECTOR(name, fn) \
  [[maybe_unused]] static const bool engine_registered_inspector_##name = ::engine::RegisterInspector(#name, fn);
