// The scrambled form of update scripts and of the stored server address.
//
// A scrambled script is "X", two more bytes, and a payload of n bytes. The first three payload
// bytes are plain; every later byte c at 0-based position j that is below 128 stands for
// v = c + j - n, raised by 127 until it is no longer negative; bytes of 128 and above are plain.
// The stored server address has four leading characters in place of "X" and the two bytes, and
// its first three payload characters are dropped instead of kept. Plain bytes below 128 must be
// below 127 to have a scrambled form.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exception.h"

// Raised by the scramblers for a byte (127) that has no scrambled form.
KVL_EXCEPTION(EScrambleError, Exception);

// True when `file` (its bytes) is scrambled: it begins with "X".
bool IsScrambled(std::string_view file);
// The plain bytes of a scrambled file (the payload after "X" and two bytes, descrambled).
std::string DescrambleScript(std::string_view file);
// The scrambled file of `plain`: "X", two filler bytes and the scrambled payload.
std::string ScrambleScript(std::string_view plain);
// The server address of its stored form.
std::string DescrambleAddress(std::string_view stored);
// The stored form of a server address.
std::string ScrambleAddress(std::string_view address);
