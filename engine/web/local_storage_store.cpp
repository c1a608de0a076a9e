/*
 * Serves the game's values from memory and mirrors them to localStorage. Load fills entries_ from
 * the stored items and lays the journal's values over them; Put then updates entries_ first and
 * storage second. A value that storage does not take goes into unsaved_, and later writes join it
 * there until Retry has Commit write the whole set. The flags available_ and writable_ decide
 * whether a write may reach storage, and problem_ holds the text for the current trouble.
 */
#include "engine/web/local_storage_store.h"

#include <emscripten.h>

#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/stored_value.h"

// localStorage calls. Each answers with a status instead of throwing into C++: storage can be
// turned off (access throws) or full (setItem throws).
// clang-format off
EM_JS(char*, digger_local_storage_items, (const char* prefix), {
  var p = UTF8ToString(prefix);
  var items = {};
  try {
    for (var i = 0; i < localStorage.length; i++) {
      var k = localStorage.key(i);
      // The prefix is cut off, so "digger/.unsaved" comes back as ".unsaved". Its slash keeps out
      // items such as "digger-settings/sound".
      if (k !== null && k.indexOf(p) === 0) items[k.substring(p.length)] = localStorage.getItem(k);
    }
  } catch (e) {
    // Arrives in C++ as a null pointer, which tells unusable storage from storage without items of
    // ours: that gives the text "{}".
    return 0;
  }
  var text = JSON.stringify(items);
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

EM_JS(int, digger_local_storage_set, (const char* key, const char* value), {
  try {
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, digger_local_storage_remove, (const char* key), {
  try {
    localStorage.removeItem(UTF8ToString(key));
  } catch (e) {
  }
});
// clang-format on

namespace engine::web {

namespace {
constexpr const char* kFull = "the browser's storage for this game is full";
constexpr const char* kTurnedOff = "the browser's storage is turned off; progress lasts for this visit";
constexpr const char* kOtherTab = "the game is open in another tab; close it to save here";
constexpr const char* kAppeared = "a saved game has appeared in the browser's storage; reload the page to play it";
// Items of the store itself, beside the values (game keys never start with a dot).
constexpr std::string_view kJournal = ".unsaved";
constexpr std::string_view kReserve = ".reserve";
constexpr size_t kReserveSize = 4096;  // room for a hundred new keys

std::string ItemName(std::string_view key) { return std::string(LocalStorageStore::kPrefix) + std::string(key); }

// Our items ("digger/..."), or nullopt when storage cannot be used.
std::optional<nlohmann::json> ReadItems() {
  const std::string prefix(LocalStorageStore::kPrefix);
  char* items = digger_local_storage_items(prefix.c_str());
  if (!items) return std::nullopt;
  nlohmann::json all = nlohmann::json::parse(items, nullptr, /*allow_exceptions=*/false);
  // The JavaScript side allocated this text with _malloc, so it is freed here, once parsing has
  // made its own copy.
  std::free(items);
  if (!all.is_object()) all = nlohmann::json::object();
  return all;
}
}  // namespace

std::unique_ptr<LocalStorageStore> LocalStorageStore::Open(std::function<void(std::string_view)> errorSink, bool writable) {
  std::unique_ptr<LocalStorageStore> store(new LocalStorageStore(std::move(errorSink)));
  // Must be set before Load, which goes by it when deciding whether to write the journal's values
  // out and make a reserve.
  store->writable_ = writable;
  store->Load();
  return store;
}

void LocalStorageStore::Load() {
  entries_.clear();
  unsaved_.clear();
  problem_.clear();
  reserveHeld_ = false;
  std::optional<nlohmann::json> all = ReadItems();
  available_ = all.has_value();
  if (!available_) {
    problem_ = kTurnedOff;
    errorSink_("store: this browser's storage is turned off; progress is kept for this visit only");
    return;
  }
  nlohmann::json journal;
  for (auto it = all->begin(); it != all->end(); ++it) {
    const std::string text = it.value().is_string() ? it.value().get<std::string>() : std::string();
    if (it.key() == kReserve) {
      reserveHeld_ = true;
    } else if (it.key() == kJournal) {
      // Only parsed here and applied after the loop, so that no plain item read later can replace
      // a newer value from the journal.
      journal = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    } else if (std::optional<Entry> e = StoredValueFromText(text)) {
      entries_.insert_or_assign(it.key(), *e);
    } else {
      errorSink_("store: the saved item \"" + ItemName(it.key()) + "\" is not a value of ours; left alone");
    }
  }
  // A journal left by a retry that was cut short holds the newer values: they win, and are
  // written out again.
  if (journal.is_object()) {
    for (auto it = journal.begin(); it != journal.end(); ++it) {
      std::optional<Entry> e = it.value().is_string() ? StoredValueFromText(it.value().get<std::string>()) : std::nullopt;
      if (!e) continue;
      // The value goes into both maps: entries_ lets the game see it, and unsaved_ makes Retry
      // write it to its own item.
      entries_.insert_or_assign(it.key(), *e);
      unsaved_.insert_or_assign(it.key(), *e);
    }
  }
  if (!writable_) {
    // This tab may show the journal's values but must not write them, so nothing is left queued.
    unsaved_.clear();
    problem_ = kOtherTab;
    return;
  }
  // Retry returns at once when no journal was found, hence the separate call to KeepReserve. If
  // Retry has already made the reserve, that second call does nothing.
  Retry();
  KeepReserve();
}

void LocalStorageStore::TakeOver() {
  writable_ = true;
  Load();
}

bool LocalStorageStore::Contains(std::string_view key) { return entries_.find(key) != entries_.end(); }

// An absent key reads as 0, the same as a stored 0; Contains tells the two apart.
int32_t LocalStorageStore::ReadInt(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  if (!it->second.isFloat) return it->second.intValue;
  return StoredFloatToInt(it->second.floatValue);
}

float LocalStorageStore::ReadFloat(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  // A float has 24 bits of precision, so large ints are rounded: 16777217 reads as 16777216.
  return it->second.isFloat ? it->second.floatValue : static_cast<float>(it->second.intValue);
}

void LocalStorageStore::WriteInt(std::string_view key, int32_t value) { Put(key, Entry{false, value, 0}); }
void LocalStorageStore::WriteFloat(std::string_view key, float value) { Put(key, Entry{true, 0, value}); }

void LocalStorageStore::Put(std::string_view key, Entry e) {
  auto it = entries_.find(key);
  if (it == entries_.end()) entries_.emplace(std::string(key), e);
  else it->second = e;
  if (!writable_) return;  // the other tab owns the storage
  // Behind a write that failed, a write waits its turn: storage must not hold a later value
  // without the earlier one.
  if (available_ && unsaved_.empty() && SetItem(ItemName(key), StoredValueText(e))) return;
  // Counts writes that had to wait as well as those refused. One refusal followed by two more
  // writes to the same key makes 3 here, but a single entry in unsaved_, which keeps the latest
  // value.
  ++failedWrites_;
  auto u = unsaved_.find(key);
  if (u == unsaved_.end()) unsaved_.emplace(std::string(key), e);
  else u->second = e;
  // Only the first failure is reported. When storage is turned off, Load has already set problem_,
  // and that text stays.
  if (problem_.empty()) {
    problem_ = kFull;
    errorSink_("store: could not save \"" + std::string(key) + "\": the browser's storage is full; the game keeps its values and tries again");
  }
}

bool LocalStorageStore::SetItem(const std::string& name, const std::string& text) {
  if (digger_local_storage_set(name.c_str(), text.c_str())) return true;
  if (!reserveHeld_) return false;
  // The reserve has to go before the second attempt, because its room is what that attempt uses.
  // It is not made again until KeepReserve next succeeds.
  digger_local_storage_remove(ItemName(kReserve).c_str());
  reserveHeld_ = false;
  errorSink_("store: the browser's storage is full; the game gave up its reserve to go on saving");
  return digger_local_storage_set(name.c_str(), text.c_str()) != 0;
}

bool LocalStorageStore::Commit() {
  nlohmann::json journal = nlohmann::json::object();
  for (const auto& [key, e] : unsaved_) journal[key] = StoredValueText(e);
  // Once the journal is stored the values are safe: the next open reads them from it.
  if (!SetItem(ItemName(kJournal), journal.dump())) return false;
  // A refusal partway leaves the journal in storage and unsaved_ as it was, so the next Retry goes
  // through the whole set again; rewriting an item with the same value changes nothing.
  for (const auto& [key, e] : unsaved_)
    if (!digger_local_storage_set(ItemName(key).c_str(), StoredValueText(e).c_str())) return false;
  // Removed last: without the journal, a tab closed midway would leave some items new and others
  // old, with nothing to complete them from.
  digger_local_storage_remove(ItemName(kJournal).c_str());
  return true;
}

void LocalStorageStore::Retry() {
  if (!writable_ || unsaved_.empty()) return;
  // Storage that could not be used at Load is tried again here. This visit's values are written
  // only if no items of ours are found. Otherwise the queue is dropped, while entries_ goes on
  // serving the game.
  if (!available_) {
    std::optional<nlohmann::json> all = ReadItems();
    if (!all) return;
    if (!all->empty()) {
      // Not this visit's to overwrite.
      unsaved_.clear();
      problem_ = kAppeared;
      return;
    }
    available_ = true;
  }
  if (!Commit()) return;
  unsaved_.clear();
  problem_.clear();
  errorSink_("store: saving works again; what was kept meanwhile is saved");
  KeepReserve();
}

// A refusal here is silent: reserveHeld_ stays false, and the next Load or successful Retry tries
// again.
void LocalStorageStore::KeepReserve() {
  if (reserveHeld_ || !available_ || !writable_) return;
  reserveHeld_ = digger_local_storage_set(ItemName(kReserve).c_str(), std::string(kReserveSize, '-').c_str()) != 0;
}

}  // namespace engine::web
