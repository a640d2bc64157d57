/*
 * Converts update scripts and the stored server address to and from a scrambled form by shifting
 * each payload byte below 128 by its position minus the payload length, modulo 127. The wrappers
 * strip or add the fixed prefixes before shifting, so both directions see the same payload length.
 */
#include "updater/Scramble.h"

namespace {

constexpr size_t kPlainHead = 3;  // payload bytes that are never scrambled

// Descrambles payload bytes from position kPlainHead on, in place.
void Descramble(std::string& payload) {
  // Example: payload length 5, byte 10 at position 3 gives 10 + 3 - 5 = 8; Scramble maps 8 back to
  // (8 - 3 + 5) % 127 = 10.
  const long n = static_cast<long>(payload.size());
  for (size_t j = kPlainHead; j < payload.size(); ++j) {
    unsigned char c = static_cast<unsigned char>(payload[j]);
    if (c >= 128) continue;
    long v = static_cast<long>(c) + static_cast<long>(j) - n;
    while (v < 0) v += 127;
    payload[j] = static_cast<char>(v);
  }
}

void Scramble(std::string& payload) {
  const long n = static_cast<long>(payload.size());
  for (size_t j = kPlainHead; j < payload.size(); ++j) {
    unsigned char v = static_cast<unsigned char>(payload[j]);
    if (v >= 128) continue;
    // Descrambling only yields values 0 to 126, so a 127 would not come back.
    if (v == 127) throw EScrambleError("Het teken 127 kan niet worden versleuteld");
    long c = (static_cast<long>(v) - static_cast<long>(j) + n) % 127;
    if (c < 0) c += 127;
    payload[j] = static_cast<char>(c);
  }
}

}  // namespace

bool IsScrambled(std::string_view file) {
  return !file.empty() && file[0] == 'X';
}

std::string DescrambleScript(std::string_view file) {
  // Drops "X" and the two bytes; a file of three bytes or fewer gives an empty payload.
  std::string payload(file.size() > 3 ? file.substr(3) : std::string_view());
  Descramble(payload);
  return payload;
}

std::string ScrambleScript(std::string_view plain) {
  std::string payload(plain);
  Scramble(payload);
  return "X00" + payload;
}

std::string DescrambleAddress(std::string_view stored) {
  std::string payload(stored.size() > 4 ? stored.substr(4) : std::string_view());
  Descramble(payload);
  // After descrambling, the three payload characters that match the "KVL" ScrambleAddress puts in
  // front are dropped.
  return payload.size() > kPlainHead ? payload.substr(kPlainHead) : std::string();
}

std::string ScrambleAddress(std::string_view address) {
  std::string payload = "KVL" + std::string(address);
  Scramble(payload);
  return "XKVL" + payload;
}
