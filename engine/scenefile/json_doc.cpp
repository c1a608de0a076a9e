#include "engine/scenefile/json_doc.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine {

namespace {

uint64_t BitsOf(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

void SetBits(JsonNode& n, uint64_t u) {
  n.a = static_cast<uint32_t>(u);
  n.b = static_cast<uint32_t>(u >> 32);
}

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainBytes kPlain;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// A single pass over the text. Entries of open containers wait on a stack; when a container
// closes they move into the document side by side (an object's sorted by key), so the
// document holds each value once.
class JsonDoc::Reader {
 public:
  Reader(JsonDoc& doc, std::string_view text, int maxDepth) : doc_(doc), s_(text), maxDepth_(maxDepth) {}

  bool Run() {
    if (s_.size() >= JsonNode::kDecoded) return false;
    // About one value in a dozen bytes in our worlds; past that the nodes grow (and move) as
    // any vector, before any value is handed out.
    doc_.nodes_.reserve(s_.size() / 12 + 16);
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    struct Open {
      size_t first;  // on the stack
      bool object;
      uint32_t keyAt, keyLength;  // the container's own key, when it is a member
    };
    std::vector<Open> open;
    uint32_t keyAt = 0, keyLength = 0;
    while (true) {
      Ws();
      if (!open.empty() && open.back().object) {
        // A member: its key, then its value.
        if (Peek() != '"' || !String(keyAt, keyLength)) return false;
        if ((keyLength & ~JsonNode::kDecoded) > JsonNode::kMaxKey) return false;
        Ws();
        if (Peek() != ':') return false;
        ++i_;
        Ws();
      }
      JsonNode n;
      n.SetKey(keyAt, keyLength);
      keyAt = keyLength = 0;
      const char c = Peek();
      if (c == '{' || c == '[') {
        ++i_;
        doc_.depth_ = std::max(doc_.depth_, static_cast<int>(open.size()) + 1);
        if (doc_.depth_ > maxDepth_) return false;
        Ws();
        const char close = c == '{' ? '}' : ']';
        if (Peek() != close) {
          open.push_back(Open{stack_.size(), c == '{', n.keyAt, n.KeyLength()});
          continue;
        }
        ++i_;
        n.SetKind(c == '{' ? JsonKind::Object : JsonKind::Array);
        n.a = static_cast<uint32_t>(doc_.nodes_.size());
      } else if (c == '"') {
        n.SetKind(JsonKind::String);
        if (!String(n.a, n.b)) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        n.SetKind(c == 'n' ? JsonKind::Null : JsonKind::Boolean);
        n.a = c == 't';
      } else if (!ReadNumber(n)) {
        return false;
      }
      stack_.push_back(n);
      // Closes every container this value ends.
      while (true) {
        Ws();
        if (open.empty()) return Finish();
        const char d = Peek();
        if (d == ',') {
          ++i_;
          break;
        }
        if (d != (open.back().object ? '}' : ']')) return false;
        ++i_;
        const Open o = open.back();
        open.pop_back();
        JsonNode container;
        container.SetKey(o.keyAt, o.keyLength);
        container.SetKind(o.object ? JsonKind::Object : JsonKind::Array);
        container.a = static_cast<uint32_t>(doc_.nodes_.size());
        container.b = static_cast<uint32_t>(stack_.size() - o.first);
        doc_.nodes_.insert(doc_.nodes_.end(), stack_.begin() + static_cast<std::ptrdiff_t>(o.first), stack_.end());
        stack_.resize(o.first);
        if (o.object) SortMembers(container);
        stack_.push_back(container);
      }
    }
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool AtEnd() const { return i_ >= s_.size(); }
  // Written files are mostly without white space: one test passes a byte that is none.
  void Ws() {
    if (i_ >= s_.size() || static_cast<unsigned char>(s_[i_]) > ' ') return;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  bool Finish() {
    // nlohmann takes a NUL byte where a token would start for the end of the text.
    if (!AtEnd() && s_[i_] != '\0') return false;
    doc_.end_ = i_;
    doc_.nodes_.push_back(stack_.back());
    return true;
  }

  // nlohmann's order of keys (std::map of std::string: bytes compared unsigned, a prefix
  // first); keys written twice are noted.
  struct Key {
    const unsigned char* p;
    uint32_t n;
  };
  Key KeyOf(const JsonNode& node) const {
    const std::string_view k = doc_.Span(node.keyAt, node.KeyLength());
    return Key{reinterpret_cast<const unsigned char*>(k.data()), static_cast<uint32_t>(k.size())};
  }
  // <0, 0 or >0, as std::string::compare.
  static int Compare(Key x, Key y) {
    const uint32_t n = std::min(x.n, y.n);
    for (uint32_t k = 0; k < n; ++k)
      if (x.p[k] != y.p[k]) return x.p[k] < y.p[k] ? -1 : 1;
    return x.n == y.n ? 0 : x.n < y.n ? -1 : 1;
  }
  void SortMembers(const JsonNode& container) {
    JsonNode* first = doc_.nodes_.data() + container.a;
    JsonNode* last = first + container.b;
    if (container.b > 32) {
      // Large objects are rare in scene files; their sort may allocate.
      auto less = [this](const JsonNode& x, const JsonNode& y) { return Compare(KeyOf(x), KeyOf(y)) < 0; };
      std::stable_sort(first, last, less);
      for (JsonNode* n = first; n + 1 < last; ++n)
        if (Compare(KeyOf(*n), KeyOf(n[1])) == 0) doc_.duplicateKey_ = true;
      return;
    }
    // An insertion sort: stable, no allocation, and a single pass over keys already in order.
    for (JsonNode* n = first + 1; n < last; ++n) {
      const Key k = KeyOf(*n);
      int c = Compare(KeyOf(n[-1]), k);
      if (c == 0) doc_.duplicateKey_ = true;
      if (c <= 0) continue;
      const JsonNode moving = *n;
      JsonNode* at = n;
      do {
        *at = at[-1];
        --at;
      } while (at > first && (c = Compare(KeyOf(at[-1]), k)) > 0);
      if (at > first && c == 0) doc_.duplicateKey_ = true;
      *at = moving;
    }
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(uint32_t& out) {
    if (i_ + 4 > s_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = Hex(s_[i_ + static_cast<size_t>(k)]);
      if (h < 0) return false;
      out = out * 16 + static_cast<uint32_t>(h);
    }
    i_ += 4;
    return true;
  }

  // One UTF-8 sequence starting at a byte of 0x80 or above, by RFC 3629 (as nlohmann checks).
  bool Utf8() {
    const auto at = [&](size_t k) { return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0u; };
    const unsigned c = at(0);
    auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    size_t n = 0;
    if (in(c, 0xC2, 0xDF)) n = in(at(1), 0x80, 0xBF) ? 2 : 0;
    else if (c == 0xE0) n = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xED) n = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xF0) n = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    else if (in(c, 0xF1, 0xF3)) n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    else if (c == 0xF4) n = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    i_ += n;
    return n > 0;
  }

  static void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Past the plain bytes at i_, eight at a time: the lowest flagged byte of a word is the
  // first quote, backslash, control byte or byte of UTF-8 (a false flag only ever sits above
  // a true one). Words are read little-endian, as on every target.
  void SkipPlain() {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    while (i_ + 8 <= s_.size()) {
      uint64_t w;
      std::memcpy(&w, s_.data() + i_, sizeof w);
      const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
      const uint64_t stop = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (w - kOnes * 0x20) | w;
      if (stop & kHigh) {
        i_ += static_cast<size_t>(__builtin_ctzll(stop & kHigh)) / 8;
        return;
      }
      i_ += 8;
    }
    while (i_ < s_.size() && kPlain.plain[static_cast<unsigned char>(s_[i_])]) ++i_;
  }

  // At a '"': the string's span (in the text, or decoded when it holds escapes). Most are
  // plain bytes to the closing quote, read here; the rest apart.
  [[gnu::always_inline]] bool String(uint32_t& at, uint32_t& length) {
    ++i_;
    const size_t start = i_;
    SkipPlain();
    if (i_ < s_.size() && s_[i_] == '"') {
      at = static_cast<uint32_t>(start);
      length = static_cast<uint32_t>(i_ - start);
      ++i_;
      return true;
    }
    return StringOn(start, at, length);
  }

  // The string that began at `start` past its first byte that is not plain.
  [[gnu::noinline]] bool StringOn(size_t start, uint32_t& at, uint32_t& length) {
    while (true) {
      SkipPlain();
      if (AtEnd()) return false;
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        at = static_cast<uint32_t>(start);
        length = static_cast<uint32_t>(i_ - start);
        ++i_;
        return true;
      }
      if (c == '\\') break;
      if (c < 0x20) return false;
      if (c < 0x80) ++i_;
      else if (!Utf8()) return false;
    }
    // Escapes: the string is spelt out in the document's decoded characters.
    std::string& out = doc_.decoded_;
    const size_t begin = out.size();
    out.append(s_.substr(start, i_ - start));
    while (true) {
      if (AtEnd()) return false;
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        break;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t from = i_;
        if (!Utf8()) return false;
        out.append(s_.substr(from, i_ - from));
        continue;
      }
      ++i_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = Peek();
      ++i_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (Peek() != '\\' || i_ + 1 >= s_.size() || s_[i_ + 1] != 'u') return false;
            i_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    if (out.size() - begin >= JsonNode::kDecoded || out.size() >= std::numeric_limits<uint32_t>::max()) return false;
    at = static_cast<uint32_t>(begin);
    length = static_cast<uint32_t>(out.size() - begin) | JsonNode::kDecoded;
    return true;
  }

  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  // A number by JSON's grammar, of the kind nlohmann gives it: a whole number without a
  // fraction or exponent is Unsigned (Integer when negative) while it fits, else a Float.
  [[gnu::noinline]] bool Number(JsonNode& n) {
    const char* const begin = s_.data() + i_;
    const char* const end = s_.data() + s_.size();
    const char* p = begin;
    auto digit = [&] { return p < end && static_cast<unsigned>(*p - '0') < 10u; };
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // The significant digits as a whole number while they fit in 19 digits.
    uint64_t m = 0;
    int digits = 0, fracDigits = 0;
    bool many = false;  // more digits than m holds
    // Digits from p on, all significant (the first is not a leading zero).
    auto take = [&](int& count) {
      for (; digit(); ++p, ++count, ++digits) {
        if (digits < 19) m = m * 10 + static_cast<uint64_t>(*p - '0');
        else many = true;
      }
    };
    int intDigits = 0;
    if (p < end && *p == '0') ++p;
    else if (digit()) take(intDigits);
    else return false;
    const bool whole = p == end || (*p != '.' && *p != 'e' && *p != 'E');
    if (whole && !many) {
      if (!negative) {
        n.SetKind(JsonKind::Unsigned);
        SetBits(n, m);
        i_ = static_cast<size_t>(p - s_.data());
        return true;
      }
      if (m <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
        n.SetKind(JsonKind::Integer);
        SetBits(n, m == 0 ? 0 : ~(m - 1));  // -m in two's complement
        i_ = static_cast<size_t>(p - s_.data());
        return true;
      }
    }
    if (p < end && *p == '.') {
      ++p;
      if (!digit()) return false;
      if (m == 0)  // leading zeros of the fraction are not significant
        for (; p < end && *p == '0'; ++p) ++fracDigits;
      take(fracDigits);
    }
    int64_t exponent = 0;
    bool hugeExponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      bool minus = false;
      if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
      if (!digit()) return false;
      while (digit()) {
        if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        else hugeExponent = true;
        ++p;
      }
      if (minus) exponent = -exponent;
    }
    i_ = static_cast<size_t>(p - s_.data());
    if (whole) {
      // A whole number of 20 digits or more may still fit in 64 bits unsigned.
      uint64_t u = 0;
      bool fits = true;
      for (const char* d = begin + (negative ? 1 : 0); d < p; ++d) {
        const uint64_t v = static_cast<uint64_t>(*d - '0');
        if (u > (std::numeric_limits<uint64_t>::max() - v) / 10) fits = false;
        u = u * 10 + v;
      }
      if (fits && !negative) {
        n.SetKind(JsonKind::Unsigned);
        SetBits(n, u);
        return true;
      }
    }
    // Floats, and whole numbers too big for 64 bits, as the nearest double. Up to 15
    // significant digits with a small power of ten are exact in a double and need one
    // rounding; the rest are read by the library, correctly rounded as strtod does.
    double value = 0;
    const int64_t e = exponent - fracDigits;
    if (!many && !hugeExponent && digits <= 15 && e >= -22 && e <= 22) {
      value = e >= 0 ? static_cast<double>(m) * kPowersOfTen[e] : static_cast<double>(m) / kPowersOfTen[-e];
      if (negative) value = -value;
    } else {
      value = ReadDouble(begin, p);
    }
    if (!std::isfinite(value)) return false;  // the parser's "number overflow"
    n.SetKind(JsonKind::Float);
    SetBits(n, BitsOf(value));
    return true;
  }

  // Most numbers are short: a whole number of up to 16 digits, or a number with a point and
  // no exponent, read here with no test for the text's end while 64 bytes are left; any
  // other goes the long way.
  [[gnu::always_inline]] bool ReadNumber(JsonNode& n) {
    const char* const begin = s_.data() + i_;
    if (s_.size() - i_ < 64) return Number(n);
    auto digit = [](const char* q) { return static_cast<unsigned>(*q - '0') < 10u; };
    const char* q = begin;
    const bool negative = *q == '-';
    q += negative ? 1 : 0;
    uint64_t m = 0;
    int significant = 0;
    if (*q == '0') {
      ++q;
    } else if (digit(q)) {
      do {
        m = m * 10 + static_cast<uint64_t>(*q++ - '0');
        ++significant;
      } while (digit(q) && significant < 16);
      if (digit(q)) return Number(n);
    } else {
      return false;
    }
    if (*q == 'e' || *q == 'E') return Number(n);
    if (*q != '.') {
      if (negative) {
        n.SetKind(JsonKind::Integer);
        SetBits(n, m == 0 ? 0 : ~(m - 1));  // -m in two's complement
      } else {
        n.SetKind(JsonKind::Unsigned);
        SetBits(n, m);
      }
      i_ = static_cast<size_t>(q - s_.data());
      return true;
    }
    ++q;
    if (!digit(q)) return false;
    int fraction = 0;
    if (m == 0)  // leading zeros of the fraction are not significant
      for (; *q == '0' && fraction <= 22; ++q) ++fraction;
    for (; digit(q) && significant < 15; ++q, ++fraction, ++significant) m = m * 10 + static_cast<uint64_t>(*q - '0');
    if (digit(q)) {
      // More digits than are exact in a double (0.30000000000000004): the library rounds
      // them, as the long way does.
      const char* const end = s_.data() + s_.size();
      while (q < end && digit(q)) ++q;
      if (q < end && (*q == 'e' || *q == 'E')) return Number(n);
      const double read = ReadDouble(begin, q);
      if (!std::isfinite(read)) return false;  // the parser's "number overflow"
      n.SetKind(JsonKind::Float);
      SetBits(n, BitsOf(read));
      i_ = static_cast<size_t>(q - s_.data());
      return true;
    }
    if (*q == 'e' || *q == 'E' || fraction > 22) return Number(n);
    double value = static_cast<double>(m) / kPowersOfTen[fraction];
    if (negative) value = -value;
    n.SetKind(JsonKind::Float);
    SetBits(n, BitsOf(value));
    i_ = static_cast<size_t>(q - s_.data());
    return true;
  }

  static double ReadDouble(const char* begin, const char* end) {
#if defined(__GLIBCXX__) && defined(__cpp_lib_to_chars)
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc() && ptr == end) return value;
#endif
    const std::string literal(begin, end);
    return std::strtod(literal.c_str(), nullptr);  // out of range too: inf or 0, as the parser has it
  }

  JsonDoc& doc_;
  std::string_view s_;
  int maxDepth_;
  size_t i_ = 0;
  std::vector<JsonNode> stack_;
};

bool JsonDoc::Parse(std::string_view text, int maxDepth) {
  text_ = text;
  decoded_.clear();
  nodes_.clear();
  duplicateKey_ = false;
  depth_ = 0;
  end_ = 0;
  if (Reader(*this, text, maxDepth).Run()) return true;
  nodes_.clear();
  nodes_.push_back(JsonNode{});
  return false;
}



}  // namespace engine
