#pragma once
// The entries of the persisted store and their keys.
#include <string>

#include "host/scene_object.h"

namespace game::saved_keys {

inline constexpr const char* kShovelLevel = "CurrentShovelLevel";
inline constexpr const char* kShovelPower = "CurrentShovelPower";
inline constexpr const char* kMoney = "CurrentMoney";
inline constexpr const char* kStones = "CurrentStones";

// A bought island is stored under the decimal text of its object's id ("-" when negative).
inline std::string IslandKey(host::ObjectId id) { return std::to_string(id); }

// What a partly paid island still asks: its island key with ".remaining" after it. The dot
// keeps it apart from every island key (digits only) and from the word keys above, and the
// shared beginning keeps an island's two entries side by side in a listing of the store.
inline std::string RemainingCostKey(host::ObjectId id) { return IslandKey(id) + ".remaining"; }

}  // namespace game::saved_keys
