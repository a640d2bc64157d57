// The text and number routines of the updater.
#include <gtest/gtest.h>

#include "tests/support/RaisedError.h"
#include "updater/Textnum.h"

// A count longer than the text gives the whole text, and zero gives an empty string.
TEST(Textnum, RightStrGivesTheTailOrTheWholeText) {
  EXPECT_EQ(RightStr("abc", 10), "abc");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("abc", 0), "");
}

TEST(Textnum, PosOfOccurrenceCountsFromOneAndZeroMeansLast) {
  EXPECT_EQ(PosOfOccurrence(".", "5.12.3.456", 1), 2);
  EXPECT_EQ(PosOfOccurrence(".", "5.12.3.456", 3), 7);
  EXPECT_EQ(PosOfOccurrence(".", "5.12.3.456", 0), 7);
  EXPECT_EQ(PosOfOccurrence(".", "5.12.3.456", 4), 0);
  EXPECT_EQ(PosOfOccurrence("x", "abc", 0), 0);
}

TEST(Textnum, VersionNumberJoinsTheFirstThreeParts) {
  struct {
    const char* version;
    int64_t number;
  } cases[] = {{"5.12.3.456", 5123}, {"1.10.0.0", 1100}, {"2.0.0.0", 200}, {"7", 7}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(VersionNumber(c.version), c.number) << c.version;
  // Because the parts are joined as text, 1.10 gives 1100, which is larger than 200 for 2.0, so
  // the joined number cannot be used to order versions.
  EXPECT_GT(VersionNumber("1.10.0.0"), VersionNumber("2.0.0.0"));
}

TEST(Textnum, VersionBuildIsTheLastPart) {
  EXPECT_EQ(VersionBuild("5.12.3.456"), 456);
  // A last part that is not a number gives 0.
  EXPECT_EQ(VersionBuild("5.12.3.x"), 0);
}

TEST(Textnum, VersionPartsCompareAsNumbers) {
  // The parts are compared one by one as numbers, and parts that are left out count as 0.
  EXPECT_LT(VersionParts("1.10.0.0"), VersionParts("2.0.0.0"));
  EXPECT_LT(VersionParts("1.2.10"), VersionParts("1.21.0"));
  EXPECT_LT(VersionParts("0.0.0.0"), VersionParts("0.0.0.1"));
  EXPECT_EQ(VersionParts("1.2"), (std::array<int64_t, 4>{1, 2, 0, 0}));
}

TEST(Textnum, ParseDecimalAcceptsEitherSeparatorAndStopsAtTheSecond) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"-12,50", -12.5}, {"1.2.3", 1.2}, {"abc", 0}, {"", 0}, {"+3", 3}, {"7x9", 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(Textnum, NextSysKeyCountsInBase36OverEightCharacters) {
  struct {
    const char* key;
    const char* next;
  } cases[] = {{"0000000Z", "00000010"},
               {"000000ZZ", "00000100"},
               {"00000009", "0000000A"},
               {"0000000Yabc", "0000000Zabc"}};
  for (const auto& c : cases) EXPECT_EQ(NextSysKey(c.key), c.next) << c.key;
}

TEST(Textnum, NextSysKeyRefusesKeysItCannotIncrease) {
  // "ZZZZZZZZ" has no next value, a lowercase letter is not a digit, and "1234" is shorter than
  // eight characters.
  for (const char* key : {"ZZZZZZZZ", "0000000a", "1234"})
    EXPECT_EQ(RaisedClass([&] { NextSysKey(key); }), "ESysKeyError") << key;
}
