// The input format of the desktop table fuzz target, shared with its seed writer: one byte that
// chooses the table kind and its companion file, two bytes (little-endian) with the size of the
// table file, the table file, and the rest as the companion file.
#pragma once

#include <cstdint>
#include <string>

// The kinds of input, by the first byte modulo 8.
enum TFuzzKind : std::uint8_t {
  kDbfWithDbt3,     // a .dbf file with a dBASE III .dbt memo file
  kDbfWithDbt4,     // a .dbf file with a dBASE IV .dbt memo file
  kDbfWithFpt,      // a .dbf file with a FoxPro .fpt memo file
  kDbfWithMdx,      // a .dbf file with an .mdx index file
  kParadoxWithMb,   // a .db file with an .mb blob file
  kDbfWithNdx,      // a .dbf file with an .ndx index file opened with it
  kParadoxWithVal,  // a .db file with a .val file of validity checks
  kParadoxWithXg0   // a .db file with the .XG0 file of a secondary index
};

inline std::string FuzzInput(TFuzzKind kind, const std::string& table, const std::string& other) {
  std::string out(1, static_cast<char>(kind));
  out += static_cast<char>(table.size() & 0xFF);
  out += static_cast<char>(table.size() >> 8 & 0xFF);
  return out + table + other;
}
