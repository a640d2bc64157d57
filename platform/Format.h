// printf-style formatting of variant arguments: "%[index:][-][width][.precision]type".
//
// Types: d (decimal), u (unsigned decimal), x (hexadecimal, upper-case digits), p (an address as
// 16 hexadecimal digits) take integer arguments; for them the precision is the minimum number of
// digits. e (scientific, precision = significant digits, default 15), f (fixed, precision =
// decimals, default 2), g (general, shortest of fixed and scientific, precision = significant
// digits, default 15), n (fixed with thousands separators, default 2 decimals), m (money: as n,
// without a currency sign) take numbers, integers included. s takes any value but an array, as its
// text (null is empty); the precision is the maximum length. "%%" is a percent sign.
// The width pads with spaces on the left, or on the right after "-"; a width written with a
// leading 0 pads numbers with zeros. "*" for the width or precision takes it from the next
// argument. "index:" makes the argument at that 0-based index the next one; the arguments after it
// follow on. Numbers are written in the C locale whatever the process's locale is.
#pragma once

#include "platform/Exception.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"

// Raised for an unknown type, a missing argument or an argument of the wrong kind:
// "Format '%s' invalid or incompatible with argument" with the format text.
KVL_EXCEPTION(EFormatError, Exception);

std::string Format(std::string_view format, std::initializer_list<TVariant> args);
std::string Format(std::string_view format, const std::vector<TVariant>& args);
