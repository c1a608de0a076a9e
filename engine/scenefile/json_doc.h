#pragma once
// A read-only JSON document for scene files: one array of small nodes whose strings point into
// the text, so a 16 MB world costs a fraction of a general JSON tree and no allocation per
// value. It reads exactly the texts nlohmann's parser reads, to the same values (numbers of
// the same kind, objects in the order of their keys); a text it does not take is left to that
// parser, whose message names the fault. Keys written twice are noted, not resolved.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class JsonDoc;

enum class JsonKind : uint8_t { Null, Boolean, String, Integer, Unsigned, Float, Array, Object };

// One value; an object member also holds its key. Strings and keys are spans of the text
// or, when written with escapes, of the document's decoded characters. 16 bytes: the kind
// shares a word with the key's length.
struct JsonNode {
  static constexpr uint32_t kDecoded = 0x80000000u;  // in a span's length: the span is decoded text
  static constexpr uint32_t kMaxKey = (1u << 27) - 1;  // bytes of a key
  static constexpr uint32_t kKindBits = 7u << 27;
  uint32_t keyAt = 0;
  uint32_t keyWord = 0;  // the key's length and decoded flag, and the kind
  uint32_t a = 0, b = 0;  // a string's span; a container's first node and count; a number's bits

  JsonKind Kind() const { return static_cast<JsonKind>((keyWord & kKindBits) >> 27); }
  uint32_t KeyLength() const { return keyWord & ~kKindBits; }
  void SetKind(JsonKind k) { keyWord = (keyWord & ~kKindBits) | (static_cast<uint32_t>(k) << 27); }
  void SetKey(uint32_t at, uint32_t length) {
    keyAt = at;
    keyWord = (keyWord & kKindBits) | length;
  }
};

// A value of a document, cheap to copy. An empty handle (from find) names nothing.
class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(const JsonDoc* doc, const JsonNode* node) : doc_(doc), node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const JsonValue& o) const { return node_ == o.node_; }
  bool operator!=(const JsonValue& o) const { return node_ != o.node_; }

  JsonKind kind() const { return node_->Kind(); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_boolean() const { return kind() == JsonKind::Boolean; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_number() const { return kind() >= JsonKind::Integer && kind() <= JsonKind::Float; }
  bool is_number_integer() const { return kind() == JsonKind::Integer || kind() == JsonKind::Unsigned; }
  bool is_number_unsigned() const { return kind() == JsonKind::Unsigned; }
  bool is_number_float() const { return kind() == JsonKind::Float; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // Elements or members; 0 for null and 1 for any other scalar, as nlohmann counts.
  size_t size() const;
  JsonValue operator[](size_t k) const;  // an element, or a member in key order
  JsonValue find(std::string_view key) const;  // a member, or an empty handle
  bool contains(std::string_view key) const { return static_cast<bool>(find(key)); }
  std::string_view key() const;  // of a member

  bool boolean() const { return node_->a != 0; }
  std::string_view str() const;
  double number() const;  // any number, as a double
  int64_t integer() const;  // a whole number (an unsigned one cast, as nlohmann does)
  uint64_t unsigned_integer() const;
  // The number as nlohmann writes it (for messages).
  std::string dump() const;
  // The value's JSON pointer in its document (a walk: for messages only).
  std::string pointer() const;

  template <class T>
  T get() const {
    if constexpr (std::is_same_v<T, bool>) return boolean();
    else if constexpr (std::is_same_v<T, std::string>) return std::string(str());
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(number());
    else if (kind() == JsonKind::Float) return static_cast<T>(number());
    else if (kind() == JsonKind::Unsigned) return static_cast<T>(unsigned_integer());
    else return static_cast<T>(integer());
  }

  // Members of an object (or elements of an array) in order, each with key().
  class Iterator;
  Iterator begin() const;
  Iterator end() const;

  const JsonNode* node() const { return node_; }

 private:
  friend class JsonDoc;
  const JsonDoc* doc_ = nullptr;
  const JsonNode* node_ = nullptr;
};

class JsonValue::Iterator {
 public:
  Iterator(const JsonDoc* doc, const JsonNode* node) : v_(doc, node) {}
  JsonValue operator*() const { return v_; }
  const JsonValue* operator->() const { return &v_; }
  Iterator& operator++() {
    v_ = JsonValue(v_.doc_, v_.node_ + 1);
    return *this;
  }
  bool operator!=(const Iterator& o) const { return v_.node_ != o.v_.node_; }
  bool operator==(const Iterator& o) const { return v_.node_ == o.v_.node_; }
  std::string_view key() const { return v_.key(); }
  JsonValue value() const { return v_; }

 private:
  JsonValue v_;
};

class JsonDoc {
 public:
  // Reads `text` (which must outlive the document). False when the text is not JSON as
  // nlohmann reads it, a number in it overflows a double, it is too large to index (2 GB)
  // or nested deeper than `maxDepth`; the parser (or a count of the nesting) then names the
  // fault.
  bool Parse(std::string_view text, int maxDepth = std::numeric_limits<int>::max());
  JsonValue Root() const { return JsonValue(this, &nodes_.back()); }
  // The deepest nesting of arrays and objects (as jsontext::NestingDepth counts it).
  int Depth() const { return depth_; }
  // Where the reading stopped: the text's end, or a NUL byte after the value.
  size_t End() const { return end_; }
  // Some object holds a key twice (jsontext::FindDuplicateKey names the first).
  bool HasDuplicateKey() const { return duplicateKey_; }
  // The JSON pointer of a value of this document (found by a walk: for messages only).
  std::string PointerOf(JsonValue v) const;

 private:
  friend class JsonValue;
  class Reader;
  std::string_view Span(uint32_t at, uint32_t length) const {
    return (length & JsonNode::kDecoded) ? std::string_view(decoded_).substr(at, length & ~JsonNode::kDecoded)
                                         : text_.substr(at, length);
  }
  std::string_view text_;
  std::string decoded_;  // strings and keys written with escapes, undone
  std::vector<JsonNode> nodes_;  // every container's entries side by side; the root last
  bool duplicateKey_ = false;
  int depth_ = 0;
  size_t end_ = 0;
};

// Kept here, for they are called for nearly every value a load reads.
inline size_t JsonValue::size() const {
  if (is_array() || is_object()) return node_->b;
  return is_null() ? 0 : 1;
}
inline JsonValue JsonValue::operator[](size_t k) const { return JsonValue(doc_, &doc_->nodes_[node_->a + k]); }
inline std::string_view JsonValue::key() const { return doc_->Span(node_->keyAt, node_->KeyLength()); }
inline std::string_view JsonValue::str() const { return doc_->Span(node_->a, node_->b); }
inline double JsonValue::number() const {
  const uint64_t bits = static_cast<uint64_t>(node_->a) | (static_cast<uint64_t>(node_->b) << 32);
  switch (kind()) {
    case JsonKind::Float: {
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case JsonKind::Unsigned: return static_cast<double>(bits);
    case JsonKind::Integer: return static_cast<double>(static_cast<int64_t>(bits));
    default: return 0;
  }
}
inline JsonValue::Iterator JsonValue::begin() const {
  if (!is_array() && !is_object()) return end();
  return Iterator(doc_, doc_->nodes_.data() + node_->a);
}
inline JsonValue::Iterator JsonValue::end() const {
  if (!is_array() && !is_object()) return Iterator(doc_, node_);
  return Iterator(doc_, doc_->nodes_.data() + node_->a + node_->b);
}

}  // namespace engine
