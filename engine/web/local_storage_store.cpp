#include "engine/web/local_storage_store.h"

#include <emscripten.h>

#include <cstdlib>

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
      if (k !== null && k.indexOf(p) === 0) items[k.substring(p.length)] = localStorage.getItem(k);
    }
  } catch (e) {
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
// clang-format on

namespace engine::web {

std::unique_ptr<LocalStorageStore> LocalStorageStore::Open(std::function<void(std::string_view)> errorSink) {
  std::unique_ptr<LocalStorageStore> store(new LocalStorageStore(std::move(errorSink)));
  const std::string prefix(kPrefix);
  char* items = digger_local_storage_items(prefix.c_str());
  if (!items) {
    store->persistent_ = false;
    store->errorSink_("store: this browser's storage is turned off; progress is kept for this visit only");
    return store;
  }
  const nlohmann::json all = nlohmann::json::parse(items, nullptr, /*allow_exceptions=*/false);
  std::free(items);
  if (!all.is_object()) return store;
  for (auto it = all.begin(); it != all.end(); ++it) {
    std::optional<Entry> e = it.value().is_string() ? StoredValueFromText(it.value().get<std::string>()) : std::nullopt;
    if (e) store->entries_.emplace(it.key(), *e);
    else store->errorSink_("store: the saved item \"" + prefix + it.key() + "\" is not a value of ours; left alone");
  }
  return store;
}

bool LocalStorageStore::Contains(std::string_view key) { return entries_.find(key) != entries_.end(); }

int32_t LocalStorageStore::ReadInt(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  if (!it->second.isFloat) return it->second.intValue;
  return StoredFloatToInt(it->second.floatValue);
}

float LocalStorageStore::ReadFloat(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return it->second.isFloat ? it->second.floatValue : static_cast<float>(it->second.intValue);
}

void LocalStorageStore::WriteInt(std::string_view key, int32_t value) { Put(key, Entry{false, value, 0}); }
void LocalStorageStore::WriteFloat(std::string_view key, float value) { Put(key, Entry{true, 0, value}); }

void LocalStorageStore::Put(std::string_view key, Entry e) {
  auto it = entries_.find(key);
  if (it == entries_.end()) entries_.emplace(std::string(key), e);
  else it->second = e;
  if (!persistent_) return;
  const std::string item = std::string(kPrefix) + std::string(key);
  if (!digger_local_storage_set(item.c_str(), StoredValueText(e).c_str()))
    errorSink_("store: could not save \"" + std::string(key) + "\" (the browser's storage is full or turned off)");
}

}  // namespace engine::web
