/*
 * Converts between TDateTime doubles and calendar dates, times of day and text. Whole days go
 * through DaysFromCivil and CivilFromDays, shifted by kEpochOffset so that day 0 is 1899-12-30.
 * SplitDateTime is the one place that range-checks a value and separates whole days from rounded
 * milliseconds, and every decode and format passes through it. Parsing reads fixed-width digit
 * groups with ReadDate and ReadTime, which move the caller's position only when the whole part
 * reads.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kMsecPerDay = 24 * 60 * 60 * 1000;
// Days from 0000-03-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr long kEpochOffset = 693899;

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1..12; every caller checks it first.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1899-12-30 of a civil date (years counted from March, so that leap days come last).
long DaysFromCivil(int year, int month, int day) {
  // The year starts in March, so January and February count in the previous year: 2000-02-29 uses
  // y=1999.
  long y = year - (month <= 2 ? 1 : 0);
  // Floors the division for negative years so that each era spans 400 whole years.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Zero-based day of the March-based year: March 1 gives (0+2)/5=0, and January 1 gives
  // (153*10+2)/5=306.
  long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check for day 0: 1899-12-30 gives era 4, yoe 299, doy 304, doe 109511; 4*146097+109511 =
  // 693899, and subtracting kEpochOffset leaves 0.
  return era * 146097 + doe - kEpochOffset;
}

void CivilFromDays(long days, int& year, int& month, int& day) {
  long z = days + kEpochOffset;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // Year of the era, 0..399, with the 4-, 100- and 400-year leap days removed before dividing by
  // 365.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year, which undoes the shift in DaysFromCivil.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Days since 1899-12-30 of 0001-01-01 and of the day after 9999-12-31: the range of dates.
constexpr double kMinDays = -693593;
constexpr double kEndDays = 2958466;

// Splits a value into whole days and milliseconds of the day, rounding to the millisecond.
// Raises EConvertError for values outside the years 1 to 9999 (and for NaN and infinities).
void SplitDateTime(TDateTime value, long& days, long& msec) {
  // The comparison is negated so that NaN, which fails every comparison, is rejected too. The
  // lower bound is one day below kMinDays, so negative fractions on 0001-01-01 still pass.
  if (!(value > kMinDays - 1 && value < kEndDays)) {
    throw EConvertError("Invalid date-time value");
  }
  double whole = std::trunc(value);
  // A negative value holds its time as a positive fraction away from zero, so the magnitude is
  // used: -1.25 gives 6 hours = 21600000 ms.
  long ms = std::lround(std::fabs(value - whole) * kMsecPerDay);
  days = static_cast<long>(whole);
  // Rounding can reach a whole day, e.g. a fraction of 0.9999999999 gives 86400000 ms; that rolls
  // over into the next day, away from zero.
  if (ms >= kMsecPerDay) {
    ms -= kMsecPerDay;
    days += value < 0 ? -1 : 1;
  }
  msec = ms;
}

// Reads exactly `count` digits at `pos`.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& out) {
  // On failure pos is left unchanged.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool ReadDate(std::string_view text, size_t& pos, int& y, int& m, int& d) {
  size_t p = pos;
  // Works on a copy of pos so that a half-read date leaves the caller's position where it was.
  if (!ReadDigits(text, p, 4, y) || p >= text.size() || text[p++] != '-') return false;
  if (!ReadDigits(text, p, 2, m) || p >= text.size() || text[p++] != '-') return false;
  if (!ReadDigits(text, p, 2, d)) return false;
  // Checks the calendar as well as the digits: 2023-02-29 is refused because 2023 is not a leap
  // year.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  pos = p;
  return true;
}

bool ReadTime(std::string_view text, size_t& pos, int& h, int& n, int& s, int& ms) {
  size_t p = pos;
  s = 0;
  ms = 0;
  // Seconds and milliseconds default to 0 when absent; milliseconds must be exactly three digits.
  if (!ReadDigits(text, p, 2, h) || p >= text.size() || text[p++] != ':') return false;
  if (!ReadDigits(text, p, 2, n)) return false;
  if (p < text.size() && text[p] == ':') {
    ++p;
    if (!ReadDigits(text, p, 2, s)) return false;
    if (p < text.size() && text[p] == '.') {
      ++p;
      if (!ReadDigits(text, p, 3, ms)) return false;
    }
  }
  if (h > 23 || n > 59 || s > 59) return false;
  pos = p;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return static_cast<TDateTime>(DaysFromCivil(year, month, day));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    throw EConvertError("Invalid argument to time encode");
  }
  // Fraction of a day: 12:00:00 gives 43200000 / 86400000 = 0.5.
  return (((hour * 60 + minute) * 60 + second) * 1000 + msec) / static_cast<double>(kMsecPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime date = EncodeDate(year, month, day);
  TDateTime time = EncodeTime(hour, minute, second, msec);
  // Before day 0 the time is subtracted so that its fraction still grows away from zero:
  // 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
  return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  long days, msec;
  SplitDateTime(value, days, msec);
  CivilFromDays(days, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  long days, ms;
  SplitDateTime(value, days, ms);
  // ms is the rounded milliseconds of the day, below 86400000, so hour stays within 0..23.
  msec = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  hour = static_cast<int>(ms / 3600000);
}

std::string DateToStr(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

std::string TimeToStr(TDateTime value) {
  int h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, n, s);
  return buffer;
}

std::string DateTimeToStr(TDateTime value) {
  long days, msec;
  SplitDateTime(value, days, msec);
  // The midnight test comes first, so midnight of day 0 prints as "1899-12-30" and not as a time.
  if (msec == 0) return DateToStr(value);
  if (days == 0) return TimeToStr(value);
  return DateToStr(value) + " " + TimeToStr(value);
}

std::optional<TDateTime> TryStrToDateTime(std::string_view text) {
  text = Trim(text);
  size_t pos = 0;
  int y, m, d, h, n, s, ms;
  if (ReadDate(text, pos, y, m, d)) {
    TDateTime date = static_cast<TDateTime>(DaysFromCivil(y, m, d));
    if (pos == text.size()) return date;
    // The date may be followed only by a single space or "T" and then a time.
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    ++pos;
    if (!ReadTime(text, pos, h, n, s, ms) || pos != text.size()) return std::nullopt;
    TDateTime time = EncodeTime(h, n, s, ms);
    return date < 0 ? date - time : date + time;
  }
  pos = 0;
  // Time-only text gives a value on day 0, from 0 up to but not including 1.
  if (ReadTime(text, pos, h, n, s, ms) && pos == text.size()) return EncodeTime(h, n, s, ms);
  return std::nullopt;
}

TDateTime StrToDateTime(std::string_view text) {
  if (auto value = TryStrToDateTime(text)) return *value;
  // The message quotes the text as given, before trimming.
  throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
}

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (60) is clamped to 59 because EncodeTime refuses 60; nanoseconds are cut down to
  // whole milliseconds.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59,
                        static_cast<int>(now.tv_nsec / 1000000));
}
