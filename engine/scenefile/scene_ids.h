#pragma once
// Ids of a scene file's objects: an object's own "id", or one derived from its path (see
// DerivedObjectId), the same on every load; two objects with one id are refused.
#include <memory>
#include <vector>

#include "engine/scenefile/object_spec.h"
#include "engine/scenefile/scene_limits.h"

namespace engine::scenefile {

// Sets the id of every ObjectSpec below the roots (the scene's objects) and the templates, in that
// order; `fail` gets the place and reason of each id written twice (it may throw, or note the
// fault and let the rest be given).
void GiveIds(Specs& roots, Specs& templates,
             const LimitFault& fail);

}  // namespace engine::scenefile
