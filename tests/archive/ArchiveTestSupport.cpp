/*
 * Provides the shared helpers for the archive tests. Whole-file reads and writes throw on failure,
 * folder listings come back sorted, test data is repeatable, and thin zlib wrappers compute CRCs,
 * compress and uncompress. RawArchive builds an archive by hand: Add appends each block to a data
 * area and records its entry, and Bytes then lays out the data area, the registry (deflated or
 * not) and a trailer whose CRC covers both. The ZlbTest fixture points TMPDIR at a "tmp" subfolder
 * for each test and restores the folder's permissions before removal.
 */
#include "tests/archive/ArchiveTestSupport.h"

#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zlbtest {

// Reads in binary so the bytes come back unchanged, and throws when the file cannot be opened.
std::string ReadFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Name);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& Name, const std::string& Content) {
  const fs::path parent = fs::path(Name).parent_path();
  // Creates missing folders so nested names such as "src/sub/hello.txt" can be written; a bare
  // file name has an empty parent and skips this.
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(Name, std::ios::binary | std::ios::trunc);
  out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
  // The stream is checked only after writing, so a failed open and a failed write both end up in
  // this throw.
  if (!out) throw std::runtime_error("cannot write " + Name);
}

std::vector<std::string> ListFolder(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload turns a missing folder into an empty list instead of an exception.
  for (const auto& item : fs::directory_iterator(Folder, error)) {
    names.push_back(item.path().filename().string());
  }
  // Sorted so comparisons do not depend on the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

std::string RandomBytes(size_t Count, uint32_t Seed) {
  // A fixed seed gives the same bytes on every run; each byte is the low byte of one generator
  // output.
  std::mt19937 random(Seed);
  std::string out(Count, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

std::string TextBytes(size_t Count) {
  static const std::string words[] = {"archive ", "packer ", "update ", "database ", "kavelon ",
                                      "table\n",  "index ",  "value=",  "42 ",       "record "};
  std::string out;
  size_t i = 0;
  while (out.size() < Count) out += words[(i++ * 7) % 10];
  out.resize(Count);
  return out;
}

uint32_t Crc(const std::string& Data) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(Data.data()), Data.size()));
}

std::string Deflate(const std::string& Data, int Level) {
  // compressBound is the worst case, so compress2 cannot run out of room; the string is then
  // shrunk to the size actually written.
  uLongf size = compressBound(static_cast<uLong>(Data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(Data.data()), static_cast<uLong>(Data.size()),
                Level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// Size must be the exact unpacked size: a larger stream fails inside uncompress, and a shorter one
// fails the size check.
std::string Inflate(const std::string& Data, size_t Size) {
  std::string out(Size, '\0');
  uLongf size = static_cast<uLongf>(Size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(Data.data()),
                 static_cast<uLong>(Data.size())) != Z_OK ||
      size != Size) {
    throw std::runtime_error("uncompress failed");
  }
  return out;
}

// Reads four bytes little-endian without a bounds check, so Offset + 4 must not exceed
// Data.size().
uint32_t U32At(const std::string& Data, size_t Offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(Data.data()) + Offset;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void FixArchiveCRC(std::string& Archive) {
  // The CRC covers everything before the trailer and goes little-endian into the trailer's first
  // four bytes; Archive must be at least one trailer long.
  const uint32_t crc = Crc(Archive.substr(0, Archive.size() - kZLBTrailerSize));
  for (int i = 0; i < 4; ++i) {
    Archive[Archive.size() - kZLBTrailerSize + i] = static_cast<char>(crc >> (8 * i));
  }
}

TZLBFileEntry& RawArchive::Add(const std::string& Name, const std::string& Path,
                               const std::string& Content, bool Compressed, int ZlibLevel) {
  TZLBFileEntry entry;
  SetShortString(entry.Name, Name);
  if (!Path.empty()) SetShortString(entry.Path, Path);
  const std::string block = Compressed ? Deflate(Content, ZlibLevel) : Content;
  entry.UnpackedSize = static_cast<int32_t>(Content.size());
  entry.StoredSize = static_cast<int32_t>(block.size());
  // The offset is the data area's size before this block is appended, so blocks lie back to back
  // in the order they were added.
  entry.DataOffset = static_cast<int32_t>(data.size());
  entry.FileCRC = Crc(Content);
  entry.Stored = Compressed ? 0 : 1;
  entry.Level = Compressed ? fcMaximum : fcNone;
  data += block;
  entries.push_back(entry);
  // The reference lets a test corrupt the entry, but it is valid only until the next Add, because
  // push_back may reallocate.
  return entries.back();
}

std::string RawArchive::Bytes(void (*Tweak)(TZLBTrailer&)) const {
  std::string registry(entries.size() * kZLBEntrySize, '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    EncodeEntry(entries[i], reinterpret_cast<uint8_t*>(registry.data()) + i * kZLBEntrySize);
  }
  TZLBTrailer trailer;
  trailer.EntryCount = static_cast<int32_t>(entries.size());
  trailer.FormatVersion = 1;
  // The registry always follows the data area directly.
  trailer.RegistryOffset = static_cast<int32_t>(data.size());
  if (compress_registry) {
    registry = Deflate(registry, 9);
    trailer.RegistryPackedSize = static_cast<int32_t>(registry.size());
    trailer.RegistryCompressed = 1;
  }
  // Tweak runs before the CRC is computed, but ArchiveCRC is set afterwards, so a Tweak cannot
  // choose the CRC.
  if (Tweak != nullptr) Tweak(trailer);
  std::string out = data + registry;
  trailer.ArchiveCRC = Crc(out);
  std::string raw(kZLBTrailerSize, '\0');
  EncodeTrailer(trailer, reinterpret_cast<uint8_t*>(raw.data()));
  return out + raw;
}

void ZlbTest::SetUp() {
  TempFolderTest::SetUp();
  temp_ = PathOf("tmp");
  fs::create_directories(temp_);
  // Each temporary file the component creates lands in temp_, where TempLeftovers can see it.
  setenv("TMPDIR", temp_.c_str(), 1);
}

void ZlbTest::TearDown() {
  unsetenv("TMPDIR");
  std::error_code error;
  // Gives the owner full rights again in case a test removed them, so the base TearDown can delete
  // the folder; any error is ignored.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, error);
  TempFolderTest::TearDown();
}

}  // namespace zlbtest
