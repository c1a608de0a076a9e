// The scene files' JSON document against nlohmann's parser on the texts where readers go
// wrong: each is read by both (fuzz::CompareJsonReaders aborts on any difference) and is
// refused or read as the parser has it.
#include <string>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

// One text and the verdict both readers must share on it: json is true when the text is accepted,
// which includes objects with a repeated key.
struct Case {
  const char* what;
  // Held as std::string because a plain C string would end at the first NUL byte. Rows with such
  // bytes give their length outright, such as 6 for 18, two NULs, x and ].
  std::string text;
  bool json;
};

// Short numbers are read without a test for the text's end while 64 bytes are left: the
// same numbers again, that far from it.
std::string Far(std::string text) { return text + std::string(70, ' '); }

// CompareJsonReaders only notices that the readers differ. The fixed verdict of each row adds a
// second check, which fails when both accept or both refuse a text against the table.
TEST(JsonDocument, ReadsAndRefusesTheTextsNlohmannDoes) {
  // Many rows sit on either side of a limit. 18446744073709551615 is the largest uint64_t, so one
  // more has to be read as a float, and the same goes for one below -9223372036854775808. 1e-400
  // underflows to zero and is accepted, while 1e999 overflows and is refused. The padded rows end
  // in 70 spaces, more than the 64 bytes the unchecked reading needs.
  const Case cases[] = {
      {"empty", "", false},
      {"only spaces", " \n\t\r ", false},
      {"a scalar with spaces", "  7 ", true},
      {"byte-order mark", "\xEF\xBB\xBF[]", true},
      {"half a byte-order mark", "\xEF\xBB[]", false},
      {"trailing comma in an array", "[1,]", false},
      {"trailing comma in an object", "{\"a\":1,}", false},
      {"missing colon", "{\"a\" 1}", false},
      {"text after the value", "[1] x", false},
      {"two values", "1 2", false},
      {"leading zero", "01", false},
      {"bare point", "1.", false},
      {"bare minus", "-", false},
      {"exponent without digits", "1e+", false},
      {"plus sign", "+1", false},
      {"number edges", "[0,-0,-0.0,18446744073709551615,18446744073709551616,-9223372036854775808,"
                       "-9223372036854775809,1e-400,5e-324,1.7976931348623157e308,0.1,1E2,123456789012345678901]",
       true},
      {"numbers far from the end",
       Far("[0,-0,-0.0,7,-7,1.5,-4.0,0.05,0.000000000000000000000001,0.0000000000000000000000001,"
           "1234567890123456,12345678901234567,-1234567890123456,123456789012345.6,1234567890123456.7,"
           "0.30000000000000004,2.4000000000000004,-0.7999999999999998,1.5e3,2E-2,0.5,160.0,18446744073709551616]"),
       true},
      {"a leading zero far from the end", Far("[01]"), false},
      {"a bare point far from the end", Far("[1.]"), false},
      {"a bare minus far from the end", Far("[-]"), false},
      {"a point then a letter far from the end", Far("[1.x]"), false},
      {"a number beyond a double far from the end", Far("[" + std::string(400, '9') + ".5]"), false},
      {"a number beyond a double", "[1e999]", false},
      {"a negative number beyond a double", "{\"a\":-1e999}", false},
      {"literals", "[true,false,null]", true},
      {"cut literal", "[tru]", false},
      {"capital literal", "[True]", false},
      {"escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u20ac\"]", true},
      {"escaped NUL", "\"a\\u0000b\"", true},
      {"surrogate pair", "\"\\ud83d\\ude00\"", true},
      {"lone high surrogate", "\"\\ud83d\"", false},
      {"high surrogate then a letter", "\"\\ud83dx\"", false},
      {"lone low surrogate", "\"\\ude00\"", false},
      {"bad hex", "\"\\u12G4\"", false},
      {"unknown escape", "\"\\x\"", false},
      {"control character", "\"a\x01\"", false},
      {"NUL byte in a string", std::string("\"a\0b\"", 5), false},
      {"unterminated string", "\"abc", false},
      {"UTF-8 of 2, 3 and 4 bytes", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", true},
      {"overlong UTF-8", "\"\xC0\x80\"", false},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", false},
      {"UTF-8 past U+10FFFF", "\"\xF4\x90\x80\x80\"", false},
      {"cut UTF-8", "\"\xE2\x82\"", false},
      {"keys in and out of order", "{\"b\":1,\"a\":{\"d\":[],\"c\":{}},\"\xC3\xA9\":2,\"A\":3,\"\":4}", true},
      {"a key written twice", "{\"a\":1,\"b\":2,\"a\":3}", true},
      {"a key written twice with an escape", "{\"a\":1,\"\\u0061\":2}", true},
      {"nested", "[[[[{\"a\":[[{}]]}]]]]", true},
      // nlohmann takes a NUL byte where a token starts for the end of the text.
      {"a NUL byte after the value, then anything", std::string("18\0\0x]", 6), true},
      {"a NUL byte after an object and spaces", std::string("{\"a\":1} \0{", 11), true},
      {"a NUL byte inside an array", std::string("[1\0]", 4), false},
      {"a NUL byte alone", std::string("\0", 1), false},
  };
  for (const Case& c : cases) {
    // Names the row when an expectation fails. A disagreement aborts the whole test program
    // instead, so then only the line printed by Disagree tells what differed.
    SCOPED_TRACE(c.what);
    const auto outcome = fuzz::CompareJsonReaders(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    // Played means that the text was accepted; nothing is run here.
    EXPECT_EQ(outcome == fuzz::Outcome::Played, c.json);
  }
}

}  // namespace
