#pragma once
// Where a session stands, as recordings and replays compare it: money, stones, the shovel's
// level, every island's bought flag and remaining cost, and the digger's position.
//
//   {"money":12.5,"stones":3.0,"level":2,"digger":[x,y,z],
//    "islands":{"World/Island_2_1":{"bought":true,"cost":0}, ...}}
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace engine::record {

nlohmann::json SessionState(Engine& engine);

// Each way in which `actual` is not `expected`, one line each ("money: 12.5 recorded,
// 12 replayed"); positions and money may differ by `tolerance`. Empty when they match.
std::vector<std::string> StateDifferences(const nlohmann::json& expected, const nlohmann::json& actual,
                                          double tolerance = 1e-4);

}  // namespace engine::record
