#pragma once
// Helpers that look at the raw text of a JSON document that has already parsed: where a JSON
// pointer's value starts (for line numbers in messages), and keys written twice in one object
// (which a JSON parser silently resolves to the last one).
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace engine::jsontext {

// Byte offset of the value named by an RFC 6901 pointer ("" is the whole document), or
// std::string_view::npos when the pointer names nothing.
size_t Locate(std::string_view text, std::string_view pointer);

// 1-based line of a byte offset.
int LineOf(std::string_view text, size_t offset);

// The first key that appears twice in one object, as the pointer of its second occurrence,
// with the offset of that occurrence. False when there is none.
bool FindDuplicateKey(std::string_view text, std::string& pointer, size_t& offset);

// Deepest nesting of arrays and objects, or more than `limit` when it goes deeper.
int NestingDepth(std::string_view text, int limit);

// A key as one token of a JSON pointer ("~" and "/" escaped).
std::string PointerToken(std::string_view key);

// Why and where a text failed to parse: a syntax error has its line and column; a number
// beyond the range of a double (which the parser refuses with no place) its line and the JSON
// pointer of the number. `failure` is the exception the JSON parser threw.
struct ParseFailure {
  int line = 1;
  int column = 0;       // 0 when only the line is known
  std::string pointer;  // "" when unknown or the whole document
  std::string reason;
};
ParseFailure DescribeParseFailure(std::string_view text, const std::exception& failure);

// The first number in the text beyond the range of a double (1e999, -1e999), as its pointer,
// offset and literal. False when there is none.
bool FindOverflowingNumber(std::string_view text, std::string& pointer, size_t& offset, std::string& literal);

// The reason in a JSON parse error's message, without the parser's prefix and place:
// "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..." gives
// "syntax error ..."; a message without a column is given whole.
std::string ParseErrorReason(std::string_view message);

}  // namespace engine::jsontext
