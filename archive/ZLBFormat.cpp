#include "archive/ZLBFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

void PutU32(uint8_t* Out, uint32_t Value) {
  Out[0] = static_cast<uint8_t>(Value);
  Out[1] = static_cast<uint8_t>(Value >> 8);
  Out[2] = static_cast<uint8_t>(Value >> 16);
  Out[3] = static_cast<uint8_t>(Value >> 24);
}

uint32_t GetU32(const uint8_t* In) {
  return static_cast<uint32_t>(In[0]) | static_cast<uint32_t>(In[1]) << 8 |
         static_cast<uint32_t>(In[2]) << 16 | static_cast<uint32_t>(In[3]) << 24;
}

void PutI32(uint8_t* Out, int32_t Value) {
  PutU32(Out, static_cast<uint32_t>(Value));
}
int32_t GetI32(const uint8_t* In) {
  return static_cast<int32_t>(GetU32(In));
}

}  // namespace

int ZlibLevel(TFileCompressionLevel Level) {
  switch (Level) {
    case fcNone:
      return Z_NO_COMPRESSION;
    case fcFastest:
      return Z_BEST_SPEED;
    case fcDefault:
      return Z_DEFAULT_COMPRESSION;
    case fcMaximum:
      return Z_BEST_COMPRESSION;
  }
  return Z_DEFAULT_COMPRESSION;
}

std::string LevelName(uint8_t Level) {
  switch (Level) {
    case fcNone:
      return "none";
    case fcFastest:
      return "fastest";
    case fcDefault:
      return "default";
    case fcMaximum:
      return "maximum";
  }
  return "level " + std::to_string(Level);
}

std::string ShortStringText(const TZLBShortString& Value) {
  return std::string(reinterpret_cast<const char*>(Value.data()) + 1, Value[0]);
}

void SetShortString(TZLBShortString& Value, std::string_view Text) {
  const size_t length = std::min(Text.size(), kZLBShortStringMax);
  Value.fill(0);
  Value[0] = static_cast<uint8_t>(length);
  std::memcpy(Value.data() + 1, Text.data(), length);
}

void EncodeEntry(const TZLBFileEntry& Entry, uint8_t* Out) {
  std::memcpy(Out, Entry.Name.data(), 256);
  std::memcpy(Out + 256, Entry.Path.data(), 256);
  PutI32(Out + 512, Entry.UnpackedSize);
  PutI32(Out + 516, Entry.StoredSize);
  PutI32(Out + 520, Entry.DataOffset);
  PutU32(Out + 524, Entry.FileCRC);
  Out[528] = Entry.Stored;
  Out[529] = Entry.Level;
  Out[530] = Entry.Reserved[0];
  Out[531] = Entry.Reserved[1];
}

TZLBFileEntry DecodeEntry(const uint8_t* In) {
  TZLBFileEntry entry;
  std::memcpy(entry.Name.data(), In, 256);
  std::memcpy(entry.Path.data(), In + 256, 256);
  entry.UnpackedSize = GetI32(In + 512);
  entry.StoredSize = GetI32(In + 516);
  entry.DataOffset = GetI32(In + 520);
  entry.FileCRC = GetU32(In + 524);
  entry.Stored = In[528];
  entry.Level = In[529];
  entry.Reserved = {In[530], In[531]};
  return entry;
}

void EncodeTrailer(const TZLBTrailer& Trailer, uint8_t* Out) {
  PutU32(Out, Trailer.ArchiveCRC);
  PutI32(Out + 4, Trailer.EntryCount);
  PutI32(Out + 8, Trailer.FormatVersion);
  PutI32(Out + 12, Trailer.RegistryPackedSize);
  PutI32(Out + 16, Trailer.RegistryOffset);
  Out[20] = Trailer.RegistryCompressed;
  std::memcpy(Out + 21, Trailer.Reserved.data(), Trailer.Reserved.size());
}

TZLBTrailer DecodeTrailer(const uint8_t* In) {
  TZLBTrailer trailer;
  trailer.ArchiveCRC = GetU32(In);
  trailer.EntryCount = GetI32(In + 4);
  trailer.FormatVersion = GetI32(In + 8);
  trailer.RegistryPackedSize = GetI32(In + 12);
  trailer.RegistryOffset = GetI32(In + 16);
  trailer.RegistryCompressed = In[20];
  std::memcpy(trailer.Reserved.data(), In + 21, trailer.Reserved.size());
  return trailer;
}
