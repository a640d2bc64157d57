/*
 * Turns registry entries and the trailer into their fixed little-endian byte layout and back. The
 * work is done byte by byte, so the result does not depend on the host's byte order or struct
 * padding. It also maps compression levels to zlib levels and to names. Encode and Decode use the
 * same offsets, so decoding an encoded record gives back every field, reserved bytes included.
 */
#include "archive/ZLBFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Least significant byte first; e.g. 0x12345678 is written as 78 56 34 12.
void PutU32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Signed values go through their unsigned bit pattern, so -1 is stored as FF FF FF FF and read
// back as -1.
void PutI32(uint8_t* out, int32_t value) {
  PutU32(out, static_cast<uint32_t>(value));
}
int32_t GetI32(const uint8_t* in) {
  return static_cast<int32_t>(GetU32(in));
}

}  // namespace

int ZlibLevel(TFileCompressionLevel level) {
  switch (level) {
    case fcNone:
      return Z_NO_COMPRESSION;
    case fcFastest:
      return Z_BEST_SPEED;
    case fcDefault:
      return Z_DEFAULT_COMPRESSION;
    case fcMaximum:
      return Z_BEST_COMPRESSION;
  }
  // Reached only for a value outside the enumeration, which then gets zlib's default level.
  return Z_DEFAULT_COMPRESSION;
}

// Takes a raw byte so that a level from a damaged registry can still be named; e.g. 7 gives "level
// 7".
std::string LevelName(uint8_t level) {
  switch (level) {
    case fcNone:
      return "none";
    case fcFastest:
      return "fastest";
    case fcDefault:
      return "default";
    case fcMaximum:
      return "maximum";
  }
  return "level " + std::to_string(level);
}

std::string ShortStringText(const TZLBShortString& value) {
  // The length byte is at most 255, so the text never reads past the 256-byte array.
  return std::string(reinterpret_cast<const char*>(value.data()) + 1, value[0]);
}

void SetShortString(TZLBShortString& value, std::string_view text) {
  const size_t length = std::min(text.size(), kZLBShortStringMax);
  // Zeroing first keeps the padding bytes zero, as the format requires.
  value.fill(0);
  value[0] = static_cast<uint8_t>(length);
  std::memcpy(value.data() + 1, text.data(), length);
}

void EncodeEntry(const TZLBFileEntry& entry, uint8_t* out) {
  // Name and Path are copied whole, padding included, so entries read from an archive are written
  // back unchanged.
  std::memcpy(out, entry.Name.data(), 256);
  std::memcpy(out + 256, entry.Path.data(), 256);
  PutI32(out + 512, entry.UnpackedSize);
  PutI32(out + 516, entry.StoredSize);
  PutI32(out + 520, entry.DataOffset);
  PutU32(out + 524, entry.FileCRC);
  out[528] = entry.Stored;
  out[529] = entry.Level;
  out[530] = entry.Reserved[0];
  out[531] = entry.Reserved[1];
}

TZLBFileEntry DecodeEntry(const uint8_t* in) {
  TZLBFileEntry entry;
  std::memcpy(entry.Name.data(), in, 256);
  std::memcpy(entry.Path.data(), in + 256, 256);
  entry.UnpackedSize = GetI32(in + 512);
  entry.StoredSize = GetI32(in + 516);
  entry.DataOffset = GetI32(in + 520);
  entry.FileCRC = GetU32(in + 524);
  entry.Stored = in[528];
  entry.Level = in[529];
  entry.Reserved = {in[530], in[531]};
  return entry;
}

void EncodeTrailer(const TZLBTrailer& trailer, uint8_t* out) {
  PutU32(out, trailer.ArchiveCRC);
  PutI32(out + 4, trailer.EntryCount);
  PutI32(out + 8, trailer.FormatVersion);
  PutI32(out + 12, trailer.RegistryPackedSize);
  PutI32(out + 16, trailer.RegistryOffset);
  out[20] = trailer.RegistryCompressed;
  // The 15 reserved bytes fill offsets 21 to 35, ending the 36-byte trailer.
  std::memcpy(out + 21, trailer.Reserved.data(), trailer.Reserved.size());
}

TZLBTrailer DecodeTrailer(const uint8_t* in) {
  TZLBTrailer trailer;
  trailer.ArchiveCRC = GetU32(in);
  trailer.EntryCount = GetI32(in + 4);
  trailer.FormatVersion = GetI32(in + 8);
  trailer.RegistryPackedSize = GetI32(in + 12);
  trailer.RegistryOffset = GetI32(in + 16);
  trailer.RegistryCompressed = in[20];
  std::memcpy(trailer.Reserved.data(), in + 21, trailer.Reserved.size());
  return trailer;
}
