#include "engine/web/local_storage_store.h"

#include <emscripten.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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

namespace {

uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float FloatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

}  // namespace

std::string LocalStorageStore::Encode(const Entry& e) {
  char text[24];
  if (e.isFloat) std::snprintf(text, sizeof text, "f:%08" PRIx32, BitsOf(e.floatValue));
  else std::snprintf(text, sizeof text, "i:%" PRId32, e.intValue);
  return text;
}

std::optional<LocalStorageStore::Entry> LocalStorageStore::Decode(std::string_view text) {
  if (text.size() < 3 || text[1] != ':') return std::nullopt;
  const std::string digits(text.substr(2));
  char* end = nullptr;
  errno = 0;
  Entry e;
  if (text[0] == 'i') {
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno || *end || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    e.intValue = static_cast<int32_t>(v);
  } else if (text[0] == 'f') {
    if (digits.size() != 8) return std::nullopt;
    const unsigned long v = std::strtoul(digits.c_str(), &end, 16);
    if (errno || *end) return std::nullopt;
    e.isFloat = true;
    e.floatValue = FloatOf(static_cast<uint32_t>(v));
  } else {
    return std::nullopt;
  }
  return e;
}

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
    std::optional<Entry> e = it.value().is_string() ? Decode(it.value().get<std::string>()) : std::nullopt;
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
  if (!digger_local_storage_set(item.c_str(), Encode(e).c_str()))
    errorSink_("store: could not save \"" + std::string(key) + "\" (the browser's storage is full or turned off)");
}

}  // namespace engine::web
