/*
 * Both helpers load before they call SetScene, so a file that throws leaves the world's scene in
 * place.
 */
#include "tests/support/scene_loading.h"

#include "engine/scenefile/scene_loader.h"

void LoadJson(TestWorld& world, std::string_view text, const std::string& sourceName) {
  world.engine().SetScene(engine::LoadSceneText(text, sourceName));
}

void LoadFile(TestWorld& world, const std::string& path) { world.engine().SetScene(engine::LoadSceneFile(path)); }
