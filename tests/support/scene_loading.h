#pragma once
// Scenes for TestWorld from scene-file JSON (text or a file), through the real loader.
// The loaded scene replaces the world's scene and is not started yet: set up the store or
// anything else first, then call world.Start(). A bad scene throws engine::SceneFileError.
//
//   TestWorld w;
//   LoadJson(w, R"({"objects": [{"name": "Wallet", "components": [{"type": "CurrencyManager"}]}]})");
//   w.Start();
#include <string>
#include <string_view>

#include "tests/support/test_world.h"

void LoadJson(TestWorld& world, std::string_view text, const std::string& sourceName = "test.json");
// A path relative to the source folder (tests run there), or absolute.
void LoadFile(TestWorld& world, const std::string& path);
