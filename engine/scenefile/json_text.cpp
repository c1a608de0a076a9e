/*
 * Reads raw JSON text by hand to answer what a parsed tree cannot: where a value starts, which key
 * is repeated, which number is too large. A small cursor steps over strings, scalars and whole
 * values; one function follows a JSON pointer with it, and a recursive scan walks the document,
 * keeping the path to the current value. The cursor checks no syntax, so the pointer lookup and
 * the key scan need text that has already parsed. Offsets are bytes into the caller's text,
 * counting a leading byte order mark.
 */
#include "engine/scenefile/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::jsontext {

namespace {

// A cursor over well-formed JSON text.
struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool AtEnd() const { return i >= s.size(); }
  char Peek() const { return AtEnd() ? '\0' : s[i]; }
  void Ws() {
    while (!AtEnd() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  void SkipBom() {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  }
  // At a '"': the string as written between its quotes (escapes not undone), cursor after
  // the closing quote; `escaped` tells whether it holds any escape.
  std::string_view RawString(bool& escaped) {
    // For "ab" at offset 0, i ends at 4, so the view starts at 1 and has 4 - 0 - 2 = 2 bytes. It
    // points into s and lives only as long as that text.
    size_t start = i;
    ++i;
    escaped = false;
    while (!AtEnd() && s[i] != '"') {
      if (s[i] == '\\') {
        escaped = true;
        ++i;
      }
      ++i;
    }
    ++i;
    return s.substr(start + 1, std::min(i, s.size()) - start - 2);
  }
  // At a '"': the decoded string, cursor after the closing quote.
  std::string String() {
    const size_t start = i;
    bool escaped = false;
    std::string_view raw = RawString(escaped);
    if (!escaped) return std::string(raw);
    try {
      // The slice keeps both quotes, which makes it a complete JSON document for the parser to
      // decode. Strings without escapes never get here and cost only a copy.
      return nlohmann::json::parse(s.substr(start, i - start)).get<std::string>();
    } catch (const std::exception&) {
      return std::string(raw);
    }
  }
  void SkipString() {
    bool escaped = false;
    RawString(escaped);
  }
  void SkipScalar() {
    // Stops on the delimiter without consuming it, since callers look at it next to tell a comma
    // from a closing bracket.
    while (!AtEnd() && s[i] != ',' && s[i] != ']' && s[i] != '}' && s[i] != ' ' && s[i] != '\t' &&
           s[i] != '\n' && s[i] != '\r')
      ++i;
  }
  // Skips one value of any kind, iteratively so deep nesting is harmless.
  void SkipValue() {
    Ws();
    char c = Peek();
    if (c == '"') {
      SkipString();
      return;
    }
    if (c != '{' && c != '[') {
      SkipScalar();
      return;
    }
    // Braces and brackets share one count, which is enough when the text is well formed: [{"a":1}]
    // goes 1, 2, 1, 0.
    int depth = 0;
    do {
      char d = Peek();
      if (d == '"') {
        // Strings are jumped whole so that brackets inside them are not counted.
        SkipString();
        continue;
      }
      if (d == '{' || d == '[') ++depth;
      else if (d == '}' || d == ']') --depth;
      ++i;
    } while (depth > 0 && !AtEnd());
  }
};

// Undoes a JSON pointer into its keys and indices: "/a~1b/0" gives "a/b" and "0", "/" gives one
// empty token, and "" gives none. The first character is taken to be the leading slash and is not
// looked at.
std::vector<std::string> SplitPointer(std::string_view pointer) {
  std::vector<std::string> tokens;
  if (pointer.empty()) return tokens;
  size_t pos = 1;
  while (true) {
    size_t next = pointer.find('/', pos);
    std::string_view raw = pointer.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    std::string tok;
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '~' && k + 1 < raw.size()) {
        // Each escape is consumed in a single pass, so "~01" becomes "~1" and is not decoded again
        // into a slash.
        tok += raw[k + 1] == '1' ? '/' : '~';
        ++k;
      } else {
        tok += raw[k];
      }
    }
    tokens.push_back(std::move(tok));
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return tokens;
}

// A number literal whose value overflows a double.
bool Overflows(std::string_view literal) {
  // Strings, true, false and null start with neither a minus nor a digit, so they leave before any
  // conversion.
  if (literal.empty() || (literal[0] != '-' && (literal[0] < '0' || literal[0] > '9'))) return false;
  // strtod reads up to a terminating NUL, which a view into the text does not have, hence the
  // copy. 1e999 comes back infinite; 1e-999 does not.
  std::string text(literal);
  return std::isinf(std::strtod(text.c_str(), nullptr));
}

// Walks a document looking for the first key written twice in one object or, with
// `numbers`, the first number beyond the range of a double. The place of the value being
// walked is kept as a stack of keys and indices, and spelt out as a pointer only for the
// fault found.
struct DupScan {
  struct Step {
    std::string_view key;  // as written; empty with an index for an array entry
    bool escaped = false;
    size_t index = 0;
    bool isIndex = false;
  };

  // Shared by every level of the recursion: a call to Value that succeeds leaves it just past its
  // value.
  Cursor c;
  // Picks the one fault looked for: when true, keys are not compared at all.
  bool numbers = false;
  std::string found;
  size_t foundAt = 0;
  int depth = 0;
  std::vector<Step> path;
  std::deque<std::string> decoded;  // keys with escapes, undone (rare); stays put as it grows

  std::string Pointer() const {
    std::string out;
    for (const Step& st : path) {
      out += '/';
      if (st.isIndex) out += std::to_string(st.index);
      else out += PointerToken(st.escaped ? Decode(st.key) : std::string(st.key));
    }
    return out;
  }
  // The raw key has lost its quotes, so they are put back to make it a document the parser
  // accepts.
  static std::string Decode(std::string_view raw) {
    try {
      return nlohmann::json::parse("\"" + std::string(raw) + "\"").get<std::string>();
    } catch (const std::exception&) {
      return std::string(raw);
    }
  }

  // Walks one value; false once a fault is found (or nesting is absurd).
  bool Value() {
    c.Ws();
    char ch = c.Peek();
    if (ch == '{') {
      // Each level is a recursive call, so the limit bounds stack use. Giving up here leaves found
      // empty, which is how callers tell it from a real fault.
      if (++depth > 2000) return false;
      ++c.i;
      c.Ws();
      if (c.Peek() == '}') {
        ++c.i;
        --depth;
        return true;
      }
      // The keys so far, compared as written unless a key holds an escape (then undone).
      std::vector<std::string_view> keys;
      std::unordered_set<std::string_view> table;
      // Nested objects put their decoded keys after this mark and remove them before returning, so
      // cutting back to it drops just this object's keys. The path holds keys as written, not
      // these strings, so it stays valid.
      const size_t decodedBefore = decoded.size();
      while (true) {
        c.Ws();
        size_t keyAt = c.i;
        bool escaped = false;
        std::string_view key = c.RawString(escaped);
        if (!numbers) {
          std::string_view plain = key;
          if (escaped) {
            decoded.push_back(Decode(key));
            plain = decoded.back();
          }
          // A scan among the few keys of an object, a table among many.
          constexpr size_t kTableFrom = 32;
          bool twice = false;
          if (keys.size() < kTableFrom) {
            for (std::string_view k : keys) twice = twice || k == plain;
            keys.push_back(plain);
            // The 32nd key moves the whole list into the table; from the 33rd on only the table is
            // consulted and extended.
            if (keys.size() == kTableFrom) table.insert(keys.begin(), keys.end());
          } else {
            twice = !table.insert(plain).second;
          }
          if (twice) {
            // The repeated key joins the path so that the pointer ends in it. The pointer is spelt
            // out now, and the offset is that of the key's opening quote, not of its value.
            path.push_back(Step{key, escaped});
            found = Pointer();
            foundAt = keyAt;
            return false;
          }
        }
        c.Ws();
        ++c.i;  // ':'
        path.push_back(Step{key, escaped});
        // A fault unwinds through every level without popping the path, as the scan is not used
        // again.
        if (!Value()) return false;
        path.pop_back();
        c.Ws();
        if (c.Peek() == ',') {
          ++c.i;
          continue;
        }
        ++c.i;  // '}'
        break;
      }
      decoded.resize(decodedBefore);
      --depth;
      return true;
    }
    if (ch == '[') {
      if (++depth > 2000) return false;
      ++c.i;
      c.Ws();
      if (c.Peek() == ']') {
        ++c.i;
        --depth;
        return true;
      }
      for (size_t index = 0;; ++index) {
        path.push_back(Step{{}, false, index, true});
        if (!Value()) return false;
        path.pop_back();
        c.Ws();
        if (c.Peek() == ',') {
          ++c.i;
          continue;
        }
        ++c.i;  // ']'
        break;
      }
      --depth;
      return true;
    }
    const size_t start = c.i;
    c.SkipValue();
    if (numbers && Overflows(c.s.substr(start, c.i - start))) {
      found = Pointer();
      foundAt = start;
      return false;
    }
    return true;
  }
};

}  // namespace

// Works from the input alone, so a tilde it writes is not escaped a second time: "a/b~c" becomes
// "a~1b~0c".
std::string PointerToken(std::string_view key) {
  std::string out;
  for (char ch : key) {
    if (ch == '~') out += "~0";
    else if (ch == '/') out += "~1";
    else out += ch;
  }
  return out;
}

// Each token goes one container deeper and leaves the cursor before the chosen value. In
// {"a":[5,6]}, "/a/1" enters the object, passes the key, skips 5 and returns 8.
size_t Locate(std::string_view text, std::string_view pointer) {
  Cursor c{text};
  c.SkipBom();
  for (const std::string& tok : SplitPointer(pointer)) {
    c.Ws();
    if (c.Peek() == '{') {
      ++c.i;
      bool matched = false;
      while (true) {
        c.Ws();
        if (c.Peek() != '"') return std::string_view::npos;
        std::string key = c.String();
        c.Ws();
        ++c.i;  // ':'
        if (key == tok) {
          matched = true;
          break;
        }
        c.SkipValue();
        c.Ws();
        if (c.Peek() != ',') return std::string_view::npos;
        ++c.i;
      }
      if (!matched) return std::string_view::npos;
    } else if (c.Peek() == '[') {
      ++c.i;
      size_t index = 0;
      auto res = std::from_chars(tok.data(), tok.data() + tok.size(), index);
      // The whole token must be digits: "1x", "-1" and an empty token name no array entry.
      if (res.ec != std::errc() || res.ptr != tok.data() + tok.size()) return std::string_view::npos;
      for (size_t k = 0; k < index; ++k) {
        c.Ws();
        if (c.Peek() == ']') return std::string_view::npos;
        c.SkipValue();
        c.Ws();
        if (c.Peek() != ',') return std::string_view::npos;
        ++c.i;
      }
      c.Ws();
      // Catches index 0 of an empty array, for which the loop above does not run.
      if (c.Peek() == ']') return std::string_view::npos;
    } else {
      return std::string_view::npos;
    }
  }
  c.Ws();
  return c.AtEnd() ? std::string_view::npos : c.i;
}

std::string ParseErrorReason(std::string_view message) {
  const size_t column = message.find(", column ");
  const size_t colon = column == std::string_view::npos ? std::string_view::npos : message.find(": ", column);
  return std::string(colon == std::string_view::npos ? message : message.substr(colon + 2));
}

int LineOf(std::string_view text, size_t offset) {
  int line = 1;
  for (size_t k = 0; k < offset && k < text.size(); ++k)
    if (text[k] == '\n') ++line;
  return line;
}

bool FindDuplicateKey(std::string_view text, std::string& pointer, size_t& offset) {
  DupScan scan;
  scan.c.s = text;
  scan.c.SkipBom();
  if (scan.Value() || scan.found.empty()) return false;
  pointer = scan.found;
  offset = scan.foundAt;
  return true;
}

bool FindOverflowingNumber(std::string_view text, std::string& pointer, size_t& offset, std::string& literal) {
  DupScan scan;
  scan.c.s = text;
  scan.numbers = true;
  scan.c.SkipBom();
  if (scan.Value()) return false;
  // The walk stops right after the number (or at absurd nesting, with nothing found).
  Cursor at{text, scan.foundAt};
  at.SkipScalar();
  // After a walk stopped by nesting, foundAt is still 0, where the text holds no number, so this
  // test turns that case into false.
  if (!Overflows(text.substr(scan.foundAt, at.i - scan.foundAt))) return false;
  pointer = scan.found;
  offset = scan.foundAt;
  literal = std::string(text.substr(scan.foundAt, at.i - scan.foundAt));
  return true;
}

ParseFailure DescribeParseFailure(std::string_view text, const std::exception& failure) {
  ParseFailure f;
  if (const auto* e = dynamic_cast<const nlohmann::json::parse_error*>(&failure)) {
    // The parser counts bytes from 1, while offsets here start at 0.
    const size_t byte = e->byte > 0 ? e->byte - 1 : 0;
    // Looks for a newline strictly before the failing byte; at byte 0 the subtraction would wrap
    // and search the whole text. With a newline at 1 and the fault at 4, the column is 4 - 1 = 3,
    // counted in bytes.
    const size_t lineStart = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
    f.line = LineOf(text, byte);
    f.column = static_cast<int>(lineStart == std::string_view::npos ? byte + 1 : byte - lineStart);
    f.reason = text.empty() ? "the file is empty" : ParseErrorReason(e->what());
    return f;
  }
  size_t offset = 0;
  std::string literal;
  if (FindOverflowingNumber(text, f.pointer, offset, literal)) {
    f.line = LineOf(text, offset);
    f.reason = "number " + literal + " is beyond the range of a double";
    return f;
  }
  f.reason = ParseErrorReason(failure.what());
  return f;
}

// Counts brackets in a flat loop, so deep input costs no stack. Depth grows by one at a time, so
// with a limit of 0 or more, going over it returns limit + 1.
int NestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  Cursor c{text};
  while (!c.AtEnd()) {
    char ch = c.Peek();
    if (ch == '"') {
      c.SkipString();
      continue;
    }
    if (ch == '{' || ch == '[') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (ch == '}' || ch == ']') {
      --depth;
    }
    ++c.i;
  }
  return deepest;
}

}  // namespace engine::jsontext
