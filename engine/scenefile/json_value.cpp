// A document's values once read: members found by key, numbers as nlohmann prints them, and
// a value's place spelt out as a JSON pointer (for messages). The reading is json_doc.cpp.
#include "engine/scenefile/json_doc.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scenefile/json_text.h"

namespace engine {

namespace {

uint64_t Bits(const JsonNode& n) { return static_cast<uint64_t>(n.a) | (static_cast<uint64_t>(n.b) << 32); }

}  // namespace

JsonValue JsonValue::find(std::string_view key) const {
  if (!is_object()) return {};
  const JsonNode* first = &doc_->nodes_[node_->a];
  const JsonNode* last = first + node_->b;
  if (node_->b <= 8) {
    // Keys are short: lengths and bytes compared here, without a call per member.
    if (key.empty()) {
      for (const JsonNode* n = first; n != last; ++n)
        if ((n->KeyLength() & ~JsonNode::kDecoded) == 0) return JsonValue(doc_, n);
      return {};
    }
    for (const JsonNode* n = first; n != last; ++n) {
      if ((n->KeyLength() & ~JsonNode::kDecoded) != key.size()) continue;
      const char* k = doc_->Span(n->keyAt, n->KeyLength()).data();
      if (k[0] != key[0]) continue;
      size_t i = 1;
      while (i < key.size() && k[i] == key[i]) ++i;
      if (i == key.size()) return JsonValue(doc_, n);
    }
    return {};
  }
  const JsonNode* at = std::lower_bound(first, last, key, [this](const JsonNode& n, std::string_view k) {
    return doc_->Span(n.keyAt, n.KeyLength()) < k;
  });
  return at != last && doc_->Span(at->keyAt, at->KeyLength()) == key ? JsonValue(doc_, at) : JsonValue();
}




int64_t JsonValue::integer() const { return static_cast<int64_t>(Bits(*node_)); }

uint64_t JsonValue::unsigned_integer() const { return Bits(*node_); }

std::string JsonValue::dump() const {
  switch (kind()) {
    case JsonKind::Float: return nlohmann::json(number()).dump();
    case JsonKind::Unsigned: return nlohmann::json(unsigned_integer()).dump();
    case JsonKind::Integer: return nlohmann::json(integer()).dump();
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return boolean() ? "true" : "false";
    default: return nlohmann::json(std::string(str())).dump();  // containers are not dumped for messages
  }
}

std::string JsonValue::pointer() const { return doc_->PointerOf(*this); }



std::string JsonDoc::PointerOf(JsonValue v) const {
  // Depth first from the root, keeping the way down; containers' entries sit side by side,
  // so a value is found by the container whose entries hold its address.
  struct Step {
    const JsonNode* container;
    size_t next;
  };
  const JsonNode* target = v.node();
  std::vector<Step> way{{&nodes_.back(), 0}};
  if (target == &nodes_.back()) return "";
  while (!way.empty()) {
    Step& top = way.back();
    const JsonNode* c = top.container;
    const JsonNode* first = nodes_.data() + c->a;
    if (target >= first && target < first + c->b) {
      top.next = static_cast<size_t>(target - first) + 1;
      std::string out;
      for (const Step& step : way) {
        const JsonNode& entry = nodes_[step.container->a + step.next - 1];
        out += '/';
        out += step.container->Kind() == JsonKind::Object ? jsontext::PointerToken(Span(entry.keyAt, entry.KeyLength()))
                                                        : std::to_string(step.next - 1);
      }
      return out;
    }
    bool descended = false;
    while (top.next < c->b) {
      const JsonNode* entry = first + top.next++;
      if ((entry->Kind() == JsonKind::Array || entry->Kind() == JsonKind::Object) && entry->b > 0) {
        way.push_back(Step{entry, 0});
        descended = true;
        break;
      }
    }
    if (!descended) way.pop_back();
  }
  return "";
}

}  // namespace engine
