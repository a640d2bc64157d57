// The on-disk records of a ZLB archive and their byte encoding.
//
// A ZLB file has no header. From the start of the file:
//   1. the data area: one data block per entry, back to back, the first at offset 0;
//   2. the registry: the entries of 532 bytes each, either as one zlib stream or raw;
//   3. the trailer: the last 36 bytes.
// All integers are little-endian.
//
// Trailer (36 bytes)
//   offset size field               meaning
//   0      4    ArchiveCRC          CRC-32 of every byte before the trailer
//   4      4    EntryCount          number of registry entries (signed)
//   8      4    FormatVersion       always 1 when written; ignored when read
//   12     4    RegistryPackedSize  length of the compressed registry, 0 when raw
//   16     4    RegistryOffset      file offset of the registry = length of the data area
//   20     1    RegistryCompressed  1 = registry is a zlib stream, 0 = raw entries
//   21     15   reserved            zero
//
// Registry entry (532 bytes; every byte not covered by a value is zero)
//   offset size field         meaning
//   0      256  Name          length byte + up to 255 bytes of the file name
//   256    256  Path          same form: the folder in Windows form ("\data\sub\"), or all zero
//   512    4    UnpackedSize  size of the file (signed)
//   516    4    StoredSize    bytes the entry occupies in the data area
//   520    4    DataOffset    file offset of the entry's data block
//   524    4    FileCRC       CRC-32 of the file's bytes
//   528    1    Stored        1 = block holds the bytes unchanged, 0 = block is a zlib stream
//   529    1    Level         TFileCompressionLevel used; 0 when stored
//   530    2    reserved      zero
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Compression level of data blocks and of the registry.
enum TFileCompressionLevel : uint8_t { fcNone, fcFastest, fcDefault, fcMaximum };

// The zlib level for a compression level: 0, 1, Z_DEFAULT_COMPRESSION (-1) and 9.
int ZlibLevel(TFileCompressionLevel level);

// The lower-case name of a level ("none", "fastest", "default", "maximum"); "level N" for an
// ordinal outside the enumeration, as a damaged registry may hold.
std::string LevelName(uint8_t level);

constexpr size_t kZLBEntrySize = 532;
constexpr size_t kZLBTrailerSize = 36;
constexpr size_t kZLBShortStringMax = 255;

// A length byte followed by up to 255 bytes, zero-padded to 256 bytes.
using TZLBShortString = std::array<uint8_t, 256>;

// The text of a short string: its first (length byte) bytes.
std::string ShortStringText(const TZLBShortString& value);
// Sets a short string to Text cut to 255 bytes; the rest of the 256 bytes becomes zero.
void SetShortString(TZLBShortString& value, std::string_view text);

// One registry entry. Name, Path and the reserved bytes keep the bytes they were read with, so
// that an archive rewritten from its registry keeps its entries byte for byte.
struct TZLBFileEntry {
  TZLBShortString Name{};    // file name without folder
  TZLBShortString Path{};    // folder in Windows form, or all zero
  int32_t UnpackedSize = 0;  // size of the file
  int32_t StoredSize = 0;    // bytes in the data area
  int32_t DataOffset = 0;    // file offset of the data block
  uint32_t FileCRC = 0;      // CRC-32 of the file's bytes
  uint8_t Stored = 0;        // 1 = unchanged bytes, 0 = zlib stream
  uint8_t Level = 0;         // TFileCompressionLevel ordinal, 0 when stored
  std::array<uint8_t, 2> Reserved{};

  std::string NameText() const { return ShortStringText(Name); }
  std::string PathText() const { return ShortStringText(Path); }
};

// The trailer at the end of the archive.
struct TZLBTrailer {
  uint32_t ArchiveCRC = 0;         // CRC-32 of every byte before the trailer
  int32_t EntryCount = 0;          // number of registry entries
  int32_t FormatVersion = 0;       // 1 when written
  int32_t RegistryPackedSize = 0;  // compressed registry length, 0 when raw
  int32_t RegistryOffset = 0;      // file offset of the registry
  uint8_t RegistryCompressed = 0;  // 1 = zlib stream, 0 = raw entries
  std::array<uint8_t, 15> Reserved{};
};

void EncodeEntry(const TZLBFileEntry& entry, uint8_t* out);    // writes kZLBEntrySize bytes
TZLBFileEntry DecodeEntry(const uint8_t* in);                  // reads kZLBEntrySize bytes
void EncodeTrailer(const TZLBTrailer& trailer, uint8_t* out);  // writes kZLBTrailerSize bytes
TZLBTrailer DecodeTrailer(const uint8_t* in);                  // reads kZLBTrailerSize bytes
