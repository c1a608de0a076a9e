#pragma once
// An unordered pair of pointers mapped to the index of its first entry in a list, so the
// physics world matches one list of pairs against another in linear time instead of
// comparing every pair with every other. Open addressing in a table that only grows: once
// warmed up, filling and querying it allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class PairIndex {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  // Empties the index and makes room for `count` pairs.
  void Reset(size_t count) {
    size_t want = 16;
    while (want < count * 2) want *= 2;
    if (slots_.size() < want) slots_.assign(want, Slot{});
    // A new generation empties every slot at once.
    if (++generation_ == 0) {
      for (Slot& s : slots_) s.generation = 0;
      generation_ = 1;
    }
    mask_ = slots_.size() - 1;
  }

  // Remembers `index` for the pair unless the pair is already there (the first one stays).
  // Returns false when it was already there.
  bool Add(const void* a, const void* b, size_t index) {
    const Key k = KeyOf(a, b);
    for (size_t i = Hash(k) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.generation != generation_) {
        s = Slot{k.lo, k.hi, index, generation_};
        return true;
      }
      if (s.lo == k.lo && s.hi == k.hi) return false;
    }
  }

  // The index remembered for the pair, in either order, or kNone.
  size_t Find(const void* a, const void* b) const {
    if (slots_.empty()) return kNone;
    const Key k = KeyOf(a, b);
    for (size_t i = Hash(k) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.generation != generation_) return kNone;
      if (s.lo == k.lo && s.hi == k.hi) return s.index;
    }
  }

 private:
  struct Key {
    uintptr_t lo, hi;
  };
  struct Slot {
    uintptr_t lo = 0, hi = 0;
    size_t index = 0;
    uint32_t generation = 0;
  };
  static Key KeyOf(const void* a, const void* b) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? Key{x, y} : Key{y, x};
  }
  static size_t Hash(const Key& k) {
    uint64_t h = static_cast<uint64_t>(k.lo) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.hi) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace engine
