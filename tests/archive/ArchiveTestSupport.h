// Shared pieces of the archive tests: a fixture whose temporary folder also holds TMPDIR, file
// helpers, test data and a builder for archives written byte by byte without the component.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ZLBFormat.h"
#include "tests/support/TempFolder.h"

namespace zlbtest {

std::string ReadFile(const std::string& Name);
void WriteFile(const std::string& Name, const std::string& Content);
std::vector<std::string> ListFolder(const std::string& Folder);  // sorted names
std::string RandomBytes(size_t Count, uint32_t Seed);
std::string TextBytes(size_t Count);
uint32_t Crc(const std::string& Data);
std::string Deflate(const std::string& Data, int Level);
std::string Inflate(const std::string& Data, size_t Size);
uint32_t U32At(const std::string& Data, size_t Offset);

// Recomputes the ArchiveCRC of a complete archive after a test changed its bytes.
void FixArchiveCRC(std::string& Archive);

// An archive assembled from its parts, the way another program writing the format would.
struct RawArchive {
  std::string data;                    // data area
  std::vector<TZLBFileEntry> entries;  // registry
  bool compress_registry = true;

  // Appends a block with Content (stored, or a zlib stream at ZlibLevel) and its entry.
  TZLBFileEntry& Add(const std::string& Name, const std::string& Path, const std::string& Content,
                     bool Compressed, int ZlibLevel = 9);
  // The complete file; Tweak may change the trailer before its CRC is computed.
  std::string Bytes(void (*Tweak)(TZLBTrailer&) = nullptr) const;
};

// A temporary folder per test with a subfolder "tmp" as TMPDIR, so that the component's
// temporary files can be watched.
class ZlbTest : public TempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Files left in the temporary folder of the test.
  std::vector<std::string> TempLeftovers() const { return ListFolder(temp_); }

  std::string temp_;  // TMPDIR during the test
};

}  // namespace zlbtest
