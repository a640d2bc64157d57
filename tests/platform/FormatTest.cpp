/*
 * Checks Format, which fills printf-like specifiers from a list of variants: an optional argument
 * index with a colon, a left-justify flag, width and precision from the text or from a * argument,
 * and the conversions d, u, x, s, f, e, g, n, m and p, with S, D and X showing that upper case
 * works too. Any mismatch raises EFormatError with one fixed message.
 */
#include "platform/Format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(FormatTest, Conversions) {
  struct Case {
    const char* format;
    std::vector<TVariant> args;
    const char* expected;
  };
  // Worked cases: %u of -1 shows the 32-bit pattern 4294967295; %m takes a currency scaled by
  // 10000, so 12345678 is 1234.5678, shown as 1,234.57; in "%1:s %0:s %s" the plain %s carries on
  // from the last index, 0, and so takes argument 1, "b"; a negative * width left-justifies.
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"100%%", {}, "100%"},
      {"%d items", {3}, "3 items"},
      {"%d", {int64_t{-9000000000}}, "-9000000000"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.4d", {-7}, "-0007"},
      {"%05d", {-42}, "-0042"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%.4x", {10}, "000A"},
      {"%s and %s", {"this", 2}, "this and 2"},
      {"%s", {TVariant()}, ""},
      {"[%.3s]", {"abcdef"}, "[abc]"},
      {"[%-6s]", {"ab"}, "[ab    ]"},
      {"%f", {1.0 / 3}, "0.33"},
      {"%.3f", {2}, "2.000"},
      {"%.0f", {2.5}, "2"},
      {"%.1f", {-0.04}, "0.0"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.000123}, "-1.23E-004"},
      {"%g", {0.5}, "0.5"},
      {"%g", {1e20}, "1E20"},
      {"%.3g", {1234.5}, "1.23E3"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999}, "-999"},
      {"%m", {TVariant::FromCurrency(12345678)}, "1,234.57"},
      {"%p", {0x1f}, "000000000000001F"},
      {"%*d|", {4, 7}, "   7|"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%*d|", {-4, 7}, "7   |"},
      {"%.*f", {1, 2.25}, "2.2"},
      {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
      {"[%s%2x] [%0:s%2:2x]", {"$", 0x21, 5}, "[$21] [$ 5]"},
      {"%S %D %X", {"s", 1, 171}, "s 1 AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
  }
}

TEST(FormatTest, InitializerListOverload) {
  EXPECT_EQ(Format("%s=%d", {"x", 5}), "x=5");
  EXPECT_EQ(Format("none", {}), "none");
}

TEST(FormatTest, BadSpecifiersAndArgumentsRaise) {
  struct Case {
    const char* format;
    std::vector<TVariant> args;
  };
  // Each case mismatches: a string or a fraction for %d, a boolean for %x, text for %f, too few
  // arguments, an index past the end, an unknown letter, a lone trailing %, an array, a non-number
  // width and a precision with no conversion.
  const Case cases[] = {
      {"%d", {"abc"}},           {"%d", {1.5}},     {"%x", {true}}, {"%f", {"1.5"}},
      {"%s %s", {"one"}},        {"%3:s", {"a"}},   {"%k", {1}},    {"trailing %", {}},
      {"%s", {VarArrayOf({1})}}, {"%*d", {"4", 1}}, {"%.", {1}},
  };
  for (const Case& c : cases) {
    try {
      Format(c.format, c.args);
      ADD_FAILURE() << "no error for " << c.format;
    } catch (const EFormatError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Format '") + c.format + "' invalid or incompatible with argument");
    }
  }
}
