#include "engine/core/id_table.h"

namespace engine {

namespace {
constexpr size_t kFirstSize = 64;
}  // namespace

size_t IdTable::SlotOf(host::ObjectId id) const {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(id);
  while (slots_[i].object && slots_[i].id != id) i = (i + 1) & mask;
  return i;
}

host::SceneObject* IdTable::Find(host::ObjectId id) const {
  if (size_ == 0) return nullptr;
  return slots_[SlotOf(id)].object;
}

bool IdTable::Insert(host::ObjectId id, host::SceneObject* object) {
  // Kept at most 7/10 full, so a miss ends within a few slots.
  if (slots_.empty() || (size_ + 1) * 10 > slots_.size() * 7) Grow();
  Slot& s = slots_[SlotOf(id)];
  if (s.object) return false;
  s.id = id;
  s.object = object;
  ++size_;
  return true;
}

void IdTable::Assign(host::ObjectId id, host::SceneObject* object) {
  if (!Insert(id, object)) slots_[SlotOf(id)].object = object;
}

void IdTable::Erase(host::ObjectId id) {
  if (size_ == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = SlotOf(id);
  if (!slots_[hole].object) return;
  --size_;
  // Entries further along the run move back into the hole unless their home lies after it
  // (cyclically), so every entry stays reachable from its home without markers.
  for (size_t j = (hole + 1) & mask; slots_[j].object; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].id);
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = Slot{};
}

void IdTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const size_t size = old.empty() ? kFirstSize : old.size() * 2;
  slots_.assign(size, Slot{});
  shift_ = 64;
  for (size_t s = size; s > 1; s >>= 1) --shift_;
  for (const Slot& s : old)
    if (s.object) slots_[SlotOf(s.id)] = s;
}

}  // namespace engine
