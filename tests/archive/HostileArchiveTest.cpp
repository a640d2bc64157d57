// Damaged and hostile archives end in the component's errors, never in a crash, a hang or a
// huge allocation.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

class ZlbHostile : public ZlbTest {
 protected:
  RawArchive Sample() const {
    RawArchive raw;
    raw.Add("one.txt", "\\d\\", TextBytes(3000), true);
    raw.Add("two.bin", "", RandomBytes(200, 9), false);
    return raw;
  }

  std::string OpenMessage(const std::string& Bytes) {
    WriteFile(At("h.zlb"), Bytes);
    TZLBArchive zlb;
    try {
      zlb.OpenArchive(At("h.zlb"));
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(zlb.ArchiveName(), "");
      EXPECT_EQ(zlb.Trailer().EntryCount, 0);
      return e.what();
    }
    return "";
  }

  std::string ExtractMessage(const RawArchive& Raw) {
    WriteFile(At("h.zlb"), Raw.Bytes());
    TZLBArchive zlb;
    zlb.OpenArchive(At("h.zlb"));
    try {
      zlb.ExtractFiles(At("out"));
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ZlbHostile, EveryTruncationIsCorrupted) {
  const std::string whole = Sample().Bytes();
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(OpenMessage(whole.substr(0, length)), "The archive file appears to be corrupted");
  }
}

TEST_F(ZlbHostile, EveryFlippedByteBeforeTheTrailerIsCorrupted) {
  const std::string whole = Sample().Bytes();
  for (size_t at = 0; at < whole.size() - kZLBTrailerSize + 4; at += 3) {
    SCOPED_TRACE(at);
    std::string bytes = whole;
    bytes[at] ^= 0x01;
    EXPECT_EQ(OpenMessage(bytes), "The archive file appears to be corrupted");
  }
}

TEST_F(ZlbHostile, ImpossibleRegistriesCannotBeRead) {
  using Tweak = void (*)(TZLBTrailer&);
  const std::vector<std::pair<const char*, Tweak>> tweaks = {
      {"negative count", [](TZLBTrailer& t) { t.EntryCount = -1; }},
      {"more entries than the stream holds", [](TZLBTrailer& t) { t.EntryCount = 3; }},
      {"count beyond any stream", [](TZLBTrailer& t) { t.EntryCount = INT_MAX; }},
      {"negative offset", [](TZLBTrailer& t) { t.RegistryOffset = -5; }},
      {"offset past the end", [](TZLBTrailer& t) { t.RegistryOffset = 1 << 30; }},
      {"offset into the data area", [](TZLBTrailer& t) { t.RegistryOffset = 100; }},
      {"raw flag on a stream", [](TZLBTrailer& t) { t.RegistryCompressed = 0; }},
  };
  for (const auto& [what, tweak] : tweaks) {
    SCOPED_TRACE(what);
    EXPECT_EQ(OpenMessage(Sample().Bytes(tweak)), "Unable to read archive file list");
  }
  RawArchive raw = Sample();
  raw.compress_registry = false;
  EXPECT_EQ(OpenMessage(raw.Bytes([](TZLBTrailer& t) { t.EntryCount = 3; })),
            "Unable to read archive file list");
  EXPECT_EQ(OpenMessage(raw.Bytes([](TZLBTrailer& t) { t.RegistryCompressed = 1; })),
            "Unable to read archive file list");
}

TEST_F(ZlbHostile, DamagedEntriesAreCorrupt) {
  using Change = void (*)(TZLBFileEntry&);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"offset past the end", [](TZLBFileEntry& e) { e.DataOffset = 1 << 30; }},
      {"negative offset", [](TZLBFileEntry& e) { e.DataOffset = -1; }},
      {"size beyond the stream", [](TZLBFileEntry& e) { e.UnpackedSize += 1; }},
      {"negative size", [](TZLBFileEntry& e) { e.UnpackedSize = -1; }},
      {"huge size", [](TZLBFileEntry& e) { e.UnpackedSize = INT_MAX; }},
      {"stream read as stored", [](TZLBFileEntry& e) { e.Stored = 1, e.UnpackedSize = 1 << 20; }},
      {"stored bytes read as a stream", [](TZLBFileEntry& e) { e.DataOffset += 3; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    RawArchive raw = Sample();
    change(raw.entries[0]);
    EXPECT_EQ(ExtractMessage(raw), "File (0) is corrupt");
  }
  RawArchive stored = Sample();
  stored.entries[1].UnpackedSize = INT_MAX;
  EXPECT_EQ(ExtractMessage(stored), "File (1) is corrupt");
}

TEST_F(ZlbHostile, StoredSizeIsNotConsulted) {
  RawArchive raw = Sample();
  raw.entries[0].StoredSize = -7;
  raw.entries[1].StoredSize = INT_MAX;
  EXPECT_EQ(ExtractMessage(raw), "");
  EXPECT_EQ(ReadFile(At("out/one.txt")), TextBytes(3000));
  EXPECT_EQ(ReadFile(At("out/two.bin")), RandomBytes(200, 9));
}

TEST_F(ZlbHostile, AStreamRunningIntoTheRegistryStopsAtItsSize) {
  RawArchive raw = Sample();
  raw.entries[0].UnpackedSize = 10;  // the stream holds more; only the size is written
  EXPECT_EQ(ExtractMessage(raw), "");
  EXPECT_EQ(ReadFile(At("out/one.txt")), TextBytes(10));
}

}  // namespace
}  // namespace zlbtest
