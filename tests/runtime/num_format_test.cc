/*
 * Checks the text that num_format makes from numbers: the shortest form of a double, a form with a
 * fixed number of decimals, and counts shortened in units of 万 and 亿. Each test runs a table of
 * inputs through one function and compares whole strings, so signs, trailing zeros and separators
 * count too.
 */
#include "runtime/num_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumFormat, ShortestRoundTrips) {
  const struct {
    double v;
    const char* want;
  } cases[] = {
      {30, "30.0"},        {0, "0.0"},          {-0.0, "-0.0"},         {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},       {-2.5, "-2.5"},         {1e6, "1000000.0"},
      {123456789012.0, "123456789012.0"},       {1e21, "1e+21"},        {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "NaN"}, {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(num_format::shortest(c.v), c.want) << c.want;
  // Everything printed reads back as the same value.
  for (double v : {0.1, 1.0 / 3, 2.675, 1e-5, 9007199254740993.0, 123.456e200}) {
    // 9007199254740993.0 has no double of its own and is already rounded when compiled, so this
    // compares doubles, not the digits in the source.
    EXPECT_EQ(std::stod(num_format::shortest(v)), v);
  }
}

// The shortest text is rounded, not the binary value: 2.675 is stored slightly below itself, yet
// its text ends in 5 and gives 2.68. Halves go away from zero, so -1.25 becomes -1.3, and a result
// of zero loses its minus sign.
TEST(NumFormat, FixedRoundsHalvesUpOnTheDecimalText) {
  const struct {
    double v;
    int d;
    const char* want;
  } cases[] = {
      {0.125, 2, "0.13"},  {1.25, 1, "1.3"},   {1250 / 1000.0, 1, "1.3"}, {2.675, 2, "2.68"},
      {1.005, 2, "1.01"},  {0.5, 0, "1"},      {2.5, 0, "3"},             {9.995, 2, "10.00"},
      {99.96, 1, "100.0"}, {3, 2, "3.00"},     {0.124, 2, "0.12"},        {-1.25, 1, "-1.3"},
      {-0.001, 2, "0.00"}, {1e-7, 2, "0.00"},  {0.0005, 3, "0.001"},      {1e21, 1, "1000000000000000000000.0"},
      {123.456, 0, "123"}, {0.06, 1, "0.1"},   {std::nan(""), 2, "NaN"},  {1.0 / 3, 4, "0.3333"},
  };
  for (const auto& c : cases) EXPECT_EQ(num_format::fixed(c.v, c.d), c.want) << c.v << " at " << c.d;
}

// One decimal is kept below 1000000 and none from there on, so 999999 rounds to 100.0万 while
// 1000000 gives 100万. The 亿 unit needs the yi option and starts at 100000000.
TEST(NumFormat, CompactCounts) {
  const struct {
    int64_t n;
    const char* plain;
    const char* spaced;
    const char* withYi;
  } cases[] = {
      {0, "0", "0", "0"},
      {9999, "9999", "9999", "9999"},
      {10000, "1.0万", "1.0 万", "1.0万"},
      {12345, "1.2万", "1.2 万", "1.2万"},
      {15000, "1.5万", "1.5 万", "1.5万"},
      {123456, "12.3万", "12.3 万", "12.3万"},
      {999999, "100.0万", "100.0 万", "100.0万"},
      {1000000, "100万", "100 万", "100万"},
      {3560000, "356万", "356 万", "356万"},
      {99999999, "10000万", "10000 万", "10000万"},
      {100000000, "10000万", "10000 万", "1.0亿"},
      {123456789, "12346万", "12346 万", "1.2亿"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(num_format::compactCount(c.n), c.plain);
    EXPECT_EQ(num_format::compactCount(c.n, {.sep = " "}), c.spaced);
    EXPECT_EQ(num_format::compactCount(c.n, {.yi = true}), c.withYi);
  }
}

TEST(NumFormat, WanLabels) {
  // Unlike compactCount, a whole result drops its decimal: 20000 gives 2万, not 2.0万.
  EXPECT_EQ(num_format::wanLabel(20000), "2万");
  EXPECT_EQ(num_format::wanLabel(15000), "1.5万");
  EXPECT_EQ(num_format::wanLabel(500), "500");
  EXPECT_EQ(num_format::wanLabel(7.5), "7.5");
  EXPECT_EQ(num_format::wanLabel(10), "10");
}

}  // namespace
