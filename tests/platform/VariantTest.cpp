/*
 * Checks TVariant through its public calls: the kind each constructor or factory gives, ChangeType
 * conversions that succeed (with the text of the result) and that fail (with the exact
 * EVariantError message), comparisons across kinds, arrays, and string, date and currency round
 * trips. Table-driven tests stream the input value into the failure output, so a failing row names
 * itself. ErrorOf turns a thrown EVariantError into its message, so an expected failure is checked
 * by comparing strings.
 */
#include "platform/Variant.h"

#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Gives the what() of the EVariantError that the action throws, or "no error" when it throws
// nothing; any other exception type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVariantError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(VariantTest, KindsOfConstructedValues) {
  EXPECT_EQ(TVariant().VarType(), vtNull);
  EXPECT_EQ(TVariant(true).VarType(), vtBoolean);
  EXPECT_EQ(TVariant(5).VarType(), vtInteger);
  EXPECT_EQ(TVariant(int64_t{5}).VarType(), vtInt64);
  EXPECT_EQ(TVariant(int16_t{5}).VarType(), vtSmallint);
  EXPECT_EQ(TVariant(uint16_t{5}).VarType(), vtWord);
  // A size_t is expected to become vtInt64, not an unsigned kind.
  EXPECT_EQ(TVariant(size_t{5}).VarType(), vtInt64);
  EXPECT_EQ(TVariant(1.5).VarType(), vtDouble);
  EXPECT_EQ(TVariant("abc").VarType(), vtString);
  EXPECT_EQ(TVariant(std::string_view("abc")).VarType(), vtString);
  EXPECT_EQ(TVariant::FromCurrency(125000).VarType(), vtCurrency);
  EXPECT_EQ(TVariant::FromDateTime(1.5).VarType(), vtDate);
  EXPECT_TRUE(TVariant::Empty().IsEmpty());
}

TEST(VariantTest, NullIsNotTheEmptyString) {
  TVariant null;
  TVariant empty_text("");
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty_text.IsNull());
  EXPECT_TRUE(null.IsBlank());
  EXPECT_TRUE(empty_text.IsBlank());
  // Null reads as an empty string, yet the VarCompare below still tells it apart from "".
  EXPECT_EQ(null.AsString(), "");
  EXPECT_NE(VarCompare(null, empty_text), 0);
}

TEST(VariantTest, ConversionsThatSucceed) {
  struct Case {
    TVariant value;
    TVarType type;
    std::string text;  // AsString of the converted value
  };
  // Currency is scaled by 10000: FromCurrency(125000) is 12.5, and FromCurrency(25000) is 2.5,
  // which becomes 2 as an Integer. "12.34567" keeps four decimals, so it rounds to 12.3457. 1e20
  // prints with an upper-case exponent, "1E20".
  const Case cases[] = {
      {TVariant("42"), vtInteger, "42"},
      {TVariant(" -7 "), vtSmallint, "-7"},
      {TVariant("$FF"), vtInteger, "255"},
      {TVariant("2.5"), vtInteger, "2"},  // half to even
      {TVariant("3.5"), vtInteger, "4"},
      {TVariant(2.5), vtDouble, "2.5"},
      {TVariant("1.5"), vtDouble, "1.5"},
      {TVariant(3.0), vtString, "3"},
      {TVariant(0.1), vtString, "0.1"},
      {TVariant(1e20), vtString, "1E20"},
      {TVariant(-0.00012), vtString, "-0.00012"},
      {TVariant(true), vtString, "True"},
      {TVariant(false), vtInteger, "0"},
      {TVariant("true"), vtBoolean, "True"},
      {TVariant("0"), vtBoolean, "False"},
      {TVariant(7), vtBoolean, "True"},
      {TVariant("12.34567"), vtCurrency, "12.3457"},
      {TVariant("-0.5"), vtCurrency, "-0.5"},
      {TVariant(3), vtCurrency, "3"},
      {TVariant::FromCurrency(125000), vtDouble, "12.5"},
      {TVariant::FromCurrency(25000), vtInteger, "2"},
      {TVariant("2024-05-17 13:04:05"), vtDate, "2024-05-17 13:04:05"},
      {TVariant::FromDateTime(EncodeDate(2024, 5, 17)), vtString, "2024-05-17"},
      {TVariant::FromDateTime(0.5), vtDouble, "0.5"},
      {TVariant(), vtString, ""},
      {TVariant::Empty(), vtInteger, "0"},
      {TVariant(70000), vtLongWord, "70000"},
      {TVariant("abc"), vtOleStr, "abc"},
  };
  for (const Case& c : cases) {
    TVariant converted = c.value.ChangeType(c.type);
    EXPECT_EQ(converted.VarType(), c.type) << c.value;
    EXPECT_EQ(converted.AsString(), c.text) << c.value << " to " << VarTypeAsText(c.type);
  }
}

// vtVariant keeps the value and its own kind, while vtNull and vtEmpty drop the value whatever it
// was.
TEST(VariantTest, ChangeTypeToVariantOrNullKeepsOrDropsTheValue) {
  EXPECT_EQ(TVariant(5).ChangeType(vtVariant).VarType(), vtInteger);
  EXPECT_TRUE(TVariant().ChangeType(vtVariant).IsNull());
  EXPECT_TRUE(TVariant("x").ChangeType(vtNull).IsNull());
  EXPECT_TRUE(TVariant("x").ChangeType(vtEmpty).IsEmpty());
}

TEST(VariantTest, ConversionsThatFail) {
  struct Case {
    TVariant value;
    TVarType type;
    std::string message;
  };
  // "Overflow" is kept for values that parse but do not fit: 70000 is above int16_t's 32767, -1 is
  // below a Word's 0, and 1e300 is far beyond int64_t. Text that does not parse, and kinds with no
  // conversion, give "Could not convert".
  const Case cases[] = {
      {TVariant("abc"), vtDouble, "Could not convert variant of type (String) into type (Double)"},
      {TVariant("abc"), vtInteger,
       "Could not convert variant of type (String) into type (Integer)"},
      {TVariant("1x"), vtCurrency,
       "Could not convert variant of type (String) into type (Currency)"},
      {TVariant("maybe"), vtBoolean,
       "Could not convert variant of type (String) into type (Boolean)"},
      {TVariant("2024-13-01"), vtDate,
       "Could not convert variant of type (String) into type (Date)"},
      {TVariant(), vtInteger, "Could not convert variant of type (Null) into type (Integer)"},
      {TVariant(), vtDate, "Could not convert variant of type (Null) into type (Date)"},
      {TVariant(70000), vtSmallint,
       "Overflow while converting variant of type (Integer) into type (Smallint)"},
      {TVariant(-1), vtWord,
       "Overflow while converting variant of type (Integer) into type (Word)"},
      {TVariant(1e300), vtInt64,
       "Overflow while converting variant of type (Double) into type (Int64)"},
      {VarArrayOf({1, 2}), vtString,
       "Could not convert variant of type (Array) into type (String)"},
      {TVariant(true), vtDate, "Could not convert variant of type (Boolean) into type (Date)"},
      {TVariant(1), vtDispatch, "Could not convert variant of type (Integer) into type (Dispatch)"},
      {TVariant::FromDateTime(1e12), vtString,
       "Could not convert variant of type (Date) into type (String)"},
  };
  for (const Case& c : cases) {
    // The result of ChangeType is thrown away; only the message it raises is checked.
    EXPECT_EQ(ErrorOf([&] { c.value.ChangeType(c.type); }), c.message) << c.value;
  }
  // The As accessors raise the same messages that ChangeType raises.
  EXPECT_EQ(ErrorOf([] { TVariant("x").AsDouble(); }),
            "Could not convert variant of type (String) into type (Double)");
  EXPECT_EQ(ErrorOf([] { TVariant().AsBoolean(); }),
            "Could not convert variant of type (Null) into type (Boolean)");
}

TEST(VariantTest, AccessorsGiveNativeValues) {
  EXPECT_EQ(TVariant("123456789012").AsInt64(), 123456789012);
  EXPECT_EQ(TVariant(" 17 ").AsInteger(), 17);
  EXPECT_DOUBLE_EQ(TVariant("-2e3").AsDouble(), -2000);
  // 1.23456 scaled by 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(TVariant(1.23456).AsCurrency(), 12346);
  EXPECT_EQ(TVariant::FromCurrency(-15000).AsString(), "-1.5");
  // Time-only text becomes a fraction of a day: noon is 0.5.
  EXPECT_DOUBLE_EQ(TVariant("12:00:00").AsDateTime(), 0.5);
  EXPECT_TRUE(TVariant("TRUE").AsBoolean());
}

TEST(VariantTest, StringsKeepEveryByte) {
  // The length argument is needed; without it the constructor would stop at the NUL and keep only
  // "a".
  std::string bytes("a\0b\xff\x01\n", 6);
  TVariant value(bytes);
  EXPECT_EQ(value.AsString(), bytes);
  // The trip through vtOleStr must keep the NUL, 0xff and control bytes.
  TVariant copy = value.ChangeType(vtOleStr).ChangeType(vtString);
  EXPECT_EQ(copy.AsString(), bytes);
}

TEST(VariantTest, ComparisonAcrossKinds) {
  EXPECT_EQ(TVariant(1), TVariant(1.0));
  EXPECT_EQ(TVariant(2), TVariant("2"));
  EXPECT_EQ(TVariant::FromCurrency(15000), TVariant(1.5));
  // 0.1 has no exact binary form, yet it must still equal the currency amount 1000/10000.
  EXPECT_EQ(TVariant::FromCurrency(1000), TVariant(0.1));
  // 2^62 is exact as a double, so the two must be equal.
  EXPECT_EQ(TVariant(int64_t{1} << 62), TVariant(4611686018427387904.0));
  EXPECT_LT(TVariant(int64_t{9007199254740993}), TVariant(9007199254740994.0));
  EXPECT_LT(TVariant(5), TVariant(10));
  EXPECT_LT(TVariant("10"), TVariant(11));
  EXPECT_LT(TVariant("abc"), TVariant("abd"));
  // Strings compare by byte, not by letter: 'B' (66) sorts before 'a' (97).
  EXPECT_LT(TVariant("B"), TVariant("a"));
  EXPECT_EQ(TVariant(true), TVariant(1));
  EXPECT_EQ(TVariant("True"), TVariant(true));
  EXPECT_EQ(TVariant::FromDateTime(EncodeDate(2024, 1, 2)), TVariant("2024-01-02"));
  // 9007199254740993 is 2^53+1, which a double cannot hold. Two Int64 values that differ by one
  // must stay unequal, so they cannot be compared as doubles, where both would round to 2^53.
  EXPECT_EQ(TVariant(int64_t{9007199254740993}), TVariant(int64_t{9007199254740993}));
  EXPECT_NE(VarCompare(TVariant(int64_t{9007199254740993}), TVariant(int64_t{9007199254740992})),
            0);
  // Null sorts below every number and equals only Null, while Empty equals both 0 and "".
  EXPECT_LT(TVariant(), TVariant(0));
  EXPECT_EQ(TVariant(), TVariant());
  EXPECT_EQ(TVariant::Empty(), TVariant(0));
  EXPECT_EQ(TVariant::Empty(), TVariant(""));
}

TEST(VariantTest, ComparisonThatFails) {
  // A string compared with a number is converted to Double, and with a date to Date, so the
  // failure messages name those kinds.
  EXPECT_EQ(ErrorOf([] { VarCompare(TVariant("abc"), TVariant(1)); }),
            "Could not convert variant of type (String) into type (Double)");
  EXPECT_EQ(ErrorOf([] { (void)(TVariant(1.5) < TVariant("x")); }),
            "Could not convert variant of type (String) into type (Double)");
  EXPECT_EQ(ErrorOf([] { VarCompare(TVariant("soon"), TVariant::FromDateTime(1)); }),
            "Could not convert variant of type (String) into type (Date)");
  EXPECT_EQ(ErrorOf([] { VarCompare(VarArrayOf({1}), TVariant(1)); }),
            "Could not compare variants of type (Array) and type (Integer)");
}

TEST(VariantTest, ArraysGrowAndCopyByValue) {
  // VarArrayCreate takes inclusive low and high bounds, so 1..2 holds two elements, each starting
  // Empty.
  TVariant array = VarArrayCreate(1, 2);
  EXPECT_TRUE(array.IsArray());
  EXPECT_EQ(array.VarType(), vtArray);
  EXPECT_EQ(array.ArrayLowBound(), 1);
  EXPECT_EQ(array.ArrayHighBound(), 2);
  EXPECT_TRUE(array[1].IsEmpty());
  array[2] = "two";
  // ArrayRedim takes the new high bound, so this grows the array from 1..2 to 1..3.
  array.ArrayRedim(array.ArrayHighBound() + 1);
  array[3] = 3;
  EXPECT_EQ(array.ArrayCount(), 3);
  // The copy holds its own elements, so changing copy[3] leaves array[3] at 3.
  TVariant copy = array;
  copy[3] = "changed";
  EXPECT_EQ(array[3].AsInteger(), 3);
  std::ostringstream text;
  text << copy;
  // The stream form is bracketed and comma separated, and an Empty element shows as "Empty".
  EXPECT_EQ(text.str(), "[Empty, two, changed]");
  // With bounds 1..3, both index 4 and index 0 are out of range.
  EXPECT_EQ(ErrorOf([&] { array[4]; }), "Variant array index out of bounds");
  EXPECT_EQ(ErrorOf([&] { array[0]; }), "Variant array index out of bounds");
  EXPECT_EQ(ErrorOf([] { TVariant(1).ArrayHighBound(); }), "Variant is not an array");
  // A high bound one below the low bound gives an empty array.
  TVariant empty = VarArrayCreate(0, -1);
  EXPECT_EQ(empty.ArrayCount(), 0);
  // VarArrayOf starts at 0, so three elements give a high bound of 2.
  TVariant list = VarArrayOf({"a", 2, TVariant()});
  EXPECT_EQ(list.ArrayHighBound(), 2);
  EXPECT_TRUE(list[2].IsNull());
}

TEST(VariantTest, DateTimeAndCurrencyRoundTrip) {
  TDateTime moment = EncodeDateTime(1999, 12, 31, 23, 59, 59);
  TVariant text = TVariant::FromDateTime(moment).ChangeType(vtString);
  EXPECT_EQ(text.AsString(), "1999-12-31 23:59:59");
  // The parsed date must be bit-equal to the encoded one, not just close to it.
  EXPECT_EQ(text.ChangeType(vtDate).AsDateTime(), moment);
  // INT64_MAX must survive the trip through text, which a conversion through double could not do.
  for (int64_t scaled : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{123456789}, INT64_MAX}) {
    TVariant amount = TVariant::FromCurrency(scaled);
    EXPECT_EQ(amount.ChangeType(vtString).ChangeType(vtCurrency).AsCurrency(), scaled);
  }
}
