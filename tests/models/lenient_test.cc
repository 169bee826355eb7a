// The lenient reader: each type read from each other type, null and absence.
#include "shared/models/lenient.h"

#include <gtest/gtest.h>

namespace {

using lenient::Json;

TEST(Lenient, AWrongTypeReadsAsAbsent) {
  // big is 2^64 - 1, too large for int64_t, so it reads as a number but not as an integer. 3.0
  // reads as both, 2.5 only as a number.
  const Json obj = Json::parse(R"({"s": "三", "i": 3, "f": 3.0, "h": 2.5, "b": true, "n": null,
                                   "l": [1], "m": {"k": 1}, "big": 18446744073709551615})");
  // An empty optional means the reader must report the key as absent; list and map mean a
  // non-empty container came back.
  struct Case {
    const char* key;
    std::optional<std::string> text;
    std::optional<int64_t> integer;
    std::optional<double> number;
    std::optional<bool> boolean;
    bool list, map;
  } cases[] = {
      {"s", "三", {}, {}, {}, false, false},
      {"i", {}, 3, 3.0, {}, false, false},
      {"f", {}, 3, 3.0, {}, false, false},
      {"h", {}, {}, 2.5, {}, false, false},
      {"b", {}, {}, {}, true, false, false},
      {"n", {}, {}, {}, {}, false, false},
      {"l", {}, {}, {}, {}, true, false},
      {"m", {}, {}, {}, {}, false, true},
      {"big", {}, {}, 18446744073709551615.0, {}, false, false},
      {"absent", {}, {}, {}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(lenient::text(obj, c.key), c.text);
    EXPECT_EQ(lenient::integer(obj, c.key), c.integer);
    EXPECT_EQ(lenient::number(obj, c.key), c.number);
    EXPECT_EQ(lenient::boolean(obj, c.key), c.boolean);
    // A key of another type yields an empty array, so is_array() alone could not tell a real list
    // from the fallback.
    EXPECT_EQ(lenient::list(obj, c.key).is_array() && !lenient::list(obj, c.key).empty(), c.list);
    EXPECT_EQ(lenient::map(obj, c.key).is_object() && !lenient::map(obj, c.key).empty(), c.map);
  }
  // Not an object at all: everything absent, nothing thrown.
  for (const Json& odd : {Json(), Json(5), Json::array({1}), Json("x")}) {
    EXPECT_FALSE(lenient::text(odd, "s"));
    EXPECT_EQ(lenient::integerOr(odd, "i", 7), 7);
    EXPECT_TRUE(lenient::list(odd, "l").is_array());
    EXPECT_TRUE(lenient::map(odd, "m").is_object());
  }
  // i holds the number 3, which is not turned into text, so the fallback comes back.
  EXPECT_EQ(lenient::textOr(obj, "i", "无"), "无");
  EXPECT_TRUE(lenient::flag(obj, "s", true));
}

}  // namespace
