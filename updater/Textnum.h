// Text and number routines of the updater: right-hand parts of texts, nth occurrences, version
// numbers as the instruction files write them, decimal numbers with either separator, and the
// base-36 system keys of the application database.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

// Raised by NextSysKey for a key it cannot increase.
KVL_EXCEPTION(ESysKeyError, Exception);

// The last `n` characters of `s`; all of `s` when it is shorter.
std::string RightStr(std::string_view s, int n);
// 1-based position of the n-th occurrence of `sub` in `s`; the last one for n = 0; 0 for none.
int PosOfOccurrence(std::string_view sub, std::string_view s, int n);
// For a.b.c.d the digits of a, b and c written one after another, read as one integer
// (5.12.3.456 gives 5123). Only the parts that are present count; no digits give 0.
int64_t VersionNumber(std::string_view v);
// The part after the last "." read as an integer; 0 when it is not one.
int64_t VersionBuild(std::string_view v);
// The four parts of a version text as integers (missing or non-numeric parts are 0), for
// comparing versions part by part: 2.0.0.0 is above 1.10.0.0.
std::array<int64_t, 4> VersionParts(std::string_view v);
// `s` read as a decimal number with "," or "." as separator; 0 for a text without digits.
double ParseDecimal(std::string_view s);
// `key` increased by one in base 36 (0-9, A-Z) over its first eight characters; the rest stays.
// ESysKeyError for a key shorter than eight characters, a character that is not a base-36 digit
// in the counter, or a counter at its end (ZZZZZZZZ): a key is never handed out twice.
std::string NextSysKey(std::string_view key);
// `s` read as a whole decimal number with optional sign (spaces around it allowed); nullopt when
// it is not one or does not fit 64 bits.
std::optional<int64_t> DecimalInt(std::string_view s);
// DecimalInt of `s`, or `fallback` when it is none or does not fit an int.
int IntOrDefault(std::string_view s, int fallback);
