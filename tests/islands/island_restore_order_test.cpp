// Restoring bought islands in any scene order: on a 3 x 3 grid around an active start island,
// every set of bought islands, created in several orders, comes back with its ground joined
// as one purchase after another would have joined it: every bought island that active islands
// link to the start is joined towards it through open borders, one border per join, each
// opened on both sides; nothing else is opened, and no piece is counted twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "flow/saved_keys.h"
#include "tests/islands/island_fixture.h"

namespace {

using isltest::IslandWorld;
using isltest::Side;
using isltest::TestIsland;

constexpr int kStart = 4;  // the middle of the grid, active from the scene
int Gx(int cell) { return cell % 3; }
int Gz(int cell) { return cell / 3; }

// The cell beside `cell` on side s, or -1.
int Beside(int cell, Side s) {
  int x = Gx(cell), z = Gz(cell);
  if (s == isltest::kLeft) --x;
  if (s == isltest::kRight) ++x;
  if (s == isltest::kTop) ++z;
  if (s == isltest::kBottom) --z;
  return x < 0 || x > 2 || z < 0 || z > 2 ? -1 : z * 3 + x;
}

constexpr std::array<Side, 4> kSides = {isltest::kLeft, isltest::kRight, isltest::kTop, isltest::kBottom};

// What a restore of `bought` (a bit per cell) gives, checked against the rules above;
// `order` is the order the islands are created in. Returns the faults found, one line each.
std::vector<std::string> Restore(unsigned bought, const std::vector<int>& order, bool startKeyStored) {
  IslandWorld iw;
  std::map<int, TestIsland*> at;
  for (int cell : order)
    at[cell] = &iw.Add("I" + std::to_string(cell), Gx(cell), Gz(cell), cell == kStart ? 0 : 30, cell == kStart);
  for (int cell = 0; cell < 9; ++cell)
    for (Side s : {isltest::kRight, isltest::kTop})
      if (int other = Beside(cell, s); other >= 0) iw.Link(*at[cell], s, *at[other]);
  for (int cell = 0; cell < 9; ++cell)
    if ((bought >> cell & 1u) || (cell == kStart && startKeyStored))
      iw.w.Store().WriteInt(game::saved_keys::IslandKey(at[cell]->root->Id()), 1);
  iw.StartWithMoney(0);

  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) { faults.push_back(what); };
  auto active = [&](int cell) { return cell == kStart || (bought >> cell & 1u); };

  // The islands that active islands link to the start.
  std::set<int> reachable{kStart};
  std::queue<int> todo;
  todo.push(kStart);
  while (!todo.empty()) {
    const int c = todo.front();
    todo.pop();
    for (Side s : kSides)
      if (int n = Beside(c, s); n >= 0 && active(n) && reachable.insert(n).second) todo.push(n);
  }

  int openBorders = 0;
  std::set<int> throughOpen{kStart};
  std::queue<int> walk;
  walk.push(kStart);
  for (int cell = 0; cell < 9; ++cell) {
    TestIsland& t = *at[cell];
    if (t.island->Activated() != active(cell)) fault("I" + std::to_string(cell) + " activation");
    for (Side s : kSides) {
      const bool open = !t.sides[s].border->ActiveSelf();
      if (!open) continue;
      const int n = Beside(cell, s);
      if (n < 0 || !active(cell) || !active(n)) {
        fault("I" + std::to_string(cell) + " opened a side with no active neighbour");
        continue;
      }
      if (at[n]->sides[isltest::Opposite(s)].border->ActiveSelf())
        fault("I" + std::to_string(cell) + " opened a border its neighbour kept closed");
      if (cell < n) ++openBorders;
    }
  }
  while (!walk.empty()) {
    const int c = walk.front();
    walk.pop();
    for (Side s : kSides)
      if (int n = Beside(c, s); n >= 0 && !at[c]->sides[s].border->ActiveSelf() && throughOpen.insert(n).second)
        walk.push(n);
  }
  if (throughOpen != reachable) fault("the open borders do not link exactly the reachable islands to the start");
  if (openBorders != static_cast<int>(reachable.size()) - 1)
    fault(std::to_string(openBorders) + " open borders for " + std::to_string(reachable.size()) + " joined islands");
  for (int cell : reachable) {
    if (cell != kStart && at[cell]->zone->OwnerZone() != at[kStart]->zone)
      fault("I" + std::to_string(cell) + " is not joined to the start's ground");
    // Waiting islands are not joined to: one that is linked to the start must not wait, or
    // the next purchase beside it would be fenced off.
    if (iw.w.Field<bool>(*at[cell]->island, "_awaitingJoin")) fault("I" + std::to_string(cell) + " waits");
  }
  // Each island's two pieces and the line piece of both sides of every open border.
  const size_t pieces = 2 * reachable.size() + 2 * static_cast<size_t>(openBorders);
  const auto& list = at[kStart]->zone->PiecesList();
  if (list.size() != pieces)
    fault("the start's ground has " + std::to_string(list.size()) + " pieces, not " + std::to_string(pieces));
  std::set<const game::Piece*> distinct;
  for (const auto& p : list) distinct.insert(p.Get());
  if (distinct.size() != list.size()) fault("a piece is listed twice");
  return faults;
}

struct OrderCase {
  const char* name;
  std::vector<int> order;
  bool startKeyStored;
};

class RestoreInAnyOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RestoreInAnyOrder, JoinsEveryReachableBoughtIslandOnceAndOpensNothingElse) {
  const OrderCase& k = GetParam();
  int failed = 0;
  for (unsigned bought = 0; bought < 512 && failed < 5; ++bought) {
    if (bought >> kStart & 1u) continue;
    const std::vector<std::string> faults = Restore(bought, k.order, k.startKeyStored);
    if (faults.empty()) continue;
    ++failed;
    std::string cells;
    for (int c = 0; c < 9; ++c)
      if (bought >> c & 1u) cells += " I" + std::to_string(c);
    ADD_FAILURE() << "bought:" << cells << ": " << ::testing::PrintToString(faults);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RestoreInAnyOrder,
    ::testing::Values(OrderCase{"RowByRow", {0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
                      OrderCase{"Backwards", {8, 7, 6, 5, 4, 3, 2, 1, 0}, false},
                      OrderCase{"StartLast", {0, 8, 2, 6, 1, 7, 3, 5, 4}, false},
                      OrderCase{"StartFirstThenOutward", {4, 1, 3, 5, 7, 0, 2, 6, 8}, false},
                      // A store that also holds the start island's key (bought in a world of
                      // an earlier version, active from the start in this one).
                      OrderCase{"StartKeyStoredStartLast", {0, 8, 2, 6, 1, 7, 3, 5, 4}, true},
                      OrderCase{"StartKeyStoredRowByRow", {0, 1, 2, 3, 4, 5, 6, 7, 8}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
