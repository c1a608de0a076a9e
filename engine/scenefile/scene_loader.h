#pragma once
// Scene files: JSON text into an engine::Scene, through the component registry.
//
//   { "objects": [ OBJECT... ], "templates": [ OBJECT... ] }
//   OBJECT = { "name": "Digger", "id": 123, "tag": "Piece", "layer": 0, "active": true,
//              "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees), "scale": [x,y,z],
//              "components": [ { "type": "Dig", "enabled": true, "_digDelay": 0.5, ... } ],
//              "children": [ OBJECT... ],
//              "instance": "TemplateName" }
//
// Keys starting with "//" are notes and are skipped. A file that cannot be loaded is refused
// whole: LoadScene* throws SceneFileError with one line naming the file, the line, the JSON
// pointer of the fault and what is wrong, and no scene is built.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

class SceneFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `sourceName` names the text in messages and becomes the scene's name.
std::unique_ptr<Scene> LoadSceneText(std::string_view text, const std::string& sourceName);
std::unique_ptr<Scene> LoadSceneFile(const std::string& path);
// A scene compiled in from content/embedded ("default_world.json").
std::unique_ptr<Scene> LoadEmbeddedScene(std::string_view fileName);

// Scene-list entries that build their scene afresh on every load (and reload).
SceneFactory SceneFileSource(std::string path);
SceneFactory EmbeddedSceneSource(std::string fileName);

// The ObjectId a scene file gives an object at `key` (its path, with "template:" in front for
// template objects) when the file sets none: FNV-1a of the key, kept positive and within the
// 32-bit range.
host::ObjectId DerivedObjectId(std::string_view key);

}  // namespace engine
