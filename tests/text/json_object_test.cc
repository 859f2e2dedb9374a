/*
 * Checks JsonObject's compact writer: members come out in the order added with nested objects
 * written in place and no whitespace, the whole unsigned 64-bit range is written as plain digits,
 * only the escapes JSON requires are applied, and a key or value that is not UTF-8 gives
 * std::invalid_argument.
 */
#include "suite/text/json_object.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace autopick {
namespace {

TEST(JsonObject, WritesMembersInInsertionOrderWithoutWhitespace) {
  JsonObject inner;
  inner.add("z", "last").add("a", 0);
  JsonObject object;
  // 18446744073709551615 is the largest unsigned 64-bit value, which must be written out in full.
  object.add("b", "text").add("a", 18446744073709551615ull).add("nested", std::move(inner));
  EXPECT_EQ(object.to_compact(),
            R"({"b":"text","a":18446744073709551615,"nested":{"z":"last","a":0}})");
  EXPECT_EQ(JsonObject().to_compact(), "{}");
}

TEST(JsonObject, EscapesWhatJsonRequiresAndNothingElse) {
  struct Row {
    std::string text;
    std::string written;
  };
  const Row rows[] = {
      {"quote\"", R"("quote\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/<tag>", "\"\x7f/<tag>\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const Row& row : rows) {
    JsonObject object;
    object.add(row.text, row.text);
    EXPECT_EQ(object.to_compact(), "{" + row.written + ":" + row.written + "}");
  }
}

TEST(JsonObject, RefusesTextThatIsNotUtf8) {
  JsonObject bad_value;
  bad_value.add("key", "\xC0\x80");
  // The error must come from to_compact, since add is called outside EXPECT_THROW.
  EXPECT_THROW(bad_value.to_compact(), std::invalid_argument);
  JsonObject bad_key;
  bad_key.add("\xFF", "value");
  EXPECT_THROW(bad_key.to_compact(), std::invalid_argument);
}

}  // namespace
}  // namespace autopick
