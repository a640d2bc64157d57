// Date-time values: TDateTime (days since 1899-12-30, the fraction being the time of day), their
// encoding from and decoding into calendar parts, and their text form.
#pragma once

#include "platform/Exception.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using TDateTime = double;

// Raised when a text or a set of parts is not a valid value.
KVL_EXCEPTION(EConvertError, Exception);

// Day 0 of a TDateTime; negative values count days before it, their fraction still being the time
// of day (-1.25 is 1899-12-29 06:00).
TDateTime EncodeDate(int year, int month, int day);
// A time of day as a fraction of a day; hour 0..23, minute and second 0..59, msec 0..999.
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
// Date plus time, with the time added away from zero for dates before day 0.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The time of day, rounded to the nearest millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", or "HH:MM:SS" for a time on day 0.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);  // "YYYY-MM-DD"
std::string TimeToStr(TDateTime value);  // "HH:MM:SS"
// Reads the forms that DateTimeToStr writes (seconds optional, ".mmm" milliseconds and a "T"
// between date and time accepted); EConvertError "'%s' is not a valid date and time" otherwise.
TDateTime StrToDateTime(std::string_view text);
std::optional<TDateTime> TryStrToDateTime(std::string_view text);

// The local date and time now.
TDateTime Now();
