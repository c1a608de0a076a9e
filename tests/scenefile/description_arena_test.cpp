#include "engine/scenefile/description_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using engine::scenefile::DescriptionArena;

// Pieces go in about the order they came: a block is given back once all its pieces have
// gone, whatever the order within it, and a large piece never holds a block.
TEST(DescriptionArena, GivesABlockBackWhenItsLastPieceGoes) {
  DescriptionArena arena;
  std::vector<void*> pieces;
  for (int k = 0; k < 3000; ++k) {  // about 3 blocks of 48-byte pieces
    void* p = arena.Allocate(48, 8);
    std::memset(p, k & 0xff, 48);
    pieces.push_back(p);
  }
  ASSERT_GE(arena.BlocksHeld(), 3u);
  for (size_t k = 0; k < pieces.size(); ++k)
    EXPECT_EQ(*static_cast<unsigned char*>(pieces[k]), k & 0xff) << "pieces do not overlap";
  void* large = arena.Allocate(100 * 1024, 8);
  const size_t held = arena.BlocksHeld();
  // The first block's pieces, last first: the block goes with the last of them.
  size_t firstBlock = 0;
  while (firstBlock < pieces.size() &&
         reinterpret_cast<uintptr_t>(pieces[firstBlock]) / (64 * 1024) == reinterpret_cast<uintptr_t>(pieces[0]) / (64 * 1024))
    ++firstBlock;
  for (size_t k = firstBlock; k-- > 1;) arena.Deallocate(pieces[k], 48, 8);
  EXPECT_EQ(arena.BlocksHeld(), held);
  arena.Deallocate(pieces[0], 48, 8);
  EXPECT_EQ(arena.BlocksHeld(), held - 1);
  for (size_t k = firstBlock; k < pieces.size(); ++k) arena.Deallocate(pieces[k], 48, 8);
  EXPECT_EQ(arena.BlocksHeld(), 1u) << "the block pieces are being cut from stays, empty";
  arena.Deallocate(large, 100 * 1024, 8);
  EXPECT_EQ(arena.BlocksHeld(), 1u);
  void* again = arena.Allocate(48, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % 16, 0u);
  arena.Deallocate(again, 48, 16);
}

}  // namespace
