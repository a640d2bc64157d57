/*
 * Checks the date-time serial numbers, whose whole part counts days from 1899-12-30 and whose
 * fraction is the share of a day, and their text form of year-month-day and 24-hour time. Parts
 * are encoded and decoded back, bad parts and bad text raise EConvertError, and serials outside
 * the years 1 to 9999 or not finite refuse to decode.
 */
#include "platform/DateTime.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(DateTimeTest, DayZeroAndKnownDates) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // 1899-12-31 is day 1, so 1900-01-01 is day 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 3, 1), 36586);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  // Six hours is a quarter of 24, so the fraction is 0.25.
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0), 0.25);
}

TEST(DateTimeTest, EncodeDecodeRoundTrips) {
  const int dates[][3] = {{1, 1, 1}, {1600, 2, 29}, {1899, 12, 31}, {2024, 2, 29}, {9999, 12, 31}};
  for (const auto& d : dates) {
    int y, m, day;
    DecodeDate(EncodeDate(d[0], d[1], d[2]), y, m, day);
    EXPECT_EQ(y, d[0]);
    EXPECT_EQ(m, d[1]);
    EXPECT_EQ(day, d[2]);
  }
  int h, n, s, ms;
  // The date lies before day zero, so the serial is negative, yet the time still has to decode as
  // entered.
  DecodeTime(EncodeDateTime(1850, 6, 1, 23, 59, 58, 999), h, n, s, ms);
  // Packs the four parts into one number: 23*10000000 + 59*100000 + 58*1000 + 999 = 235958999.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958999);
}

TEST(DateTimeTest, BadPartsAreRejected) {
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
}

TEST(DateTimeTest, TextForms) {
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 5, 17)), "2024-05-17");
  EXPECT_EQ(DateTimeToStr(EncodeTime(13, 4, 5)), "13:04:05");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 5, 17, 13, 4, 5)), "2024-05-17 13:04:05");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(1899, 12, 1, 18, 0, 0)), "1899-12-01 18:00:00");
  for (const char* text :
       {"2024-05-17", "13:04:05", "2024-05-17 13:04:05", "1800-01-01 00:00:01"}) {
    EXPECT_EQ(DateTimeToStr(StrToDateTime(text)), text);
  }
  // A T between date and time and a time without seconds are also accepted.
  EXPECT_EQ(StrToDateTime("2024-05-17T13:04"), EncodeDateTime(2024, 5, 17, 13, 4, 0));
}

TEST(DateTimeTest, BadTextRaises) {
  // Month and day need two digits each, and 2024-02-30 names no real day.
  for (const char* text : {"", "2024-02-30", "2024-5-17", "25:00:00", "2024-05-17 x", "today"}) {
    EXPECT_FALSE(TryStrToDateTime(text).has_value()) << text;
  }
  try {
    StrToDateTime("today");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'today' is not a valid date and time");
  }
}

TEST(DateTimeTest, ValuesOutsideTheYearsOneToNineThousandNineHundredNinetyNineDoNotDecode) {
  EXPECT_EQ(DateToStr(EncodeDate(1, 1, 1)), "0001-01-01");
  // Noon on the last day still decodes, while one whole day later does not.
  EXPECT_EQ(DateToStr(EncodeDate(9999, 12, 31) + 0.5), "9999-12-31");
  int y, m, d;
  for (double bad : {1e12, -1e12, EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1.0,
                     std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(DateTimeToStr(bad), EConvertError) << bad;
    EXPECT_THROW(DecodeDate(bad, y, m, d), EConvertError) << bad;
  }
}
