// Damaged and hostile archives end in the component's errors, never in a crash, a hang, a huge
// allocation or more bytes written than the archive legitimately holds.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/RaisedError.h"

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

  // The message of opening an archive of these bytes, which must fail and leave no archive open.
  std::string OpenMessage(const std::string& Bytes) {
    WriteFile(PathOf("h.zlb"), Bytes);
    TZLBArchive zlb;
    const std::string message = RaisedMessage<EZLBError>([&] { zlb.OpenArchive(PathOf("h.zlb")); });
    EXPECT_EQ(zlb.ArchiveName(), "");
    EXPECT_EQ(zlb.Trailer().EntryCount, 0);
    return message;
  }

  // Opens the archive and extracts it into "out".
  void Extract(const RawArchive& Raw) {
    WriteFile(PathOf("h.zlb"), Raw.Bytes());
    TZLBArchive zlb;
    zlb.OpenArchive(PathOf("h.zlb"));
    zlb.ExtractFiles(PathOf("out"));
  }
  std::string ExtractMessage(const RawArchive& Raw) {
    return RaisedMessage<EZLBError>([&] { Extract(Raw); });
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

// A registry of empty entries deflates to almost nothing: a small archive could claim millions
// of them. Up to the limit they are read; one more and the archive is refused.
TEST_F(ZlbHostile, TheNumberOfEntriesIsBounded) {
  RawArchive raw;
  raw.Add("empty", "", "", false);
  raw.entries.resize(TZLBArchive::kMaxEntries, raw.entries[0]);
  WriteFile(PathOf("most.zlb"), raw.Bytes());
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("most.zlb"));
  EXPECT_EQ(zlb.FileCount(), TZLBArchive::kMaxEntries);
  // Nor does the component write an archive it would refuse to read.
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  WriteFile(PathOf("one.txt"), "one");
  zlb.AddFile(PathOf("one.txt"));
  EXPECT_EQ(log, std::vector<std::string>{"The archive cannot hold more than 65536 files (" +
                                          PathOf("one.txt") + ")"});
  EXPECT_EQ(zlb.FileCount(), TZLBArchive::kMaxEntries);
  zlb.CloseArchive();

  raw.entries.push_back(raw.entries[0]);
  const std::string bytes = raw.Bytes();
  EXPECT_LT(bytes.size(), 128u * 1024);  // 35 MB of registry
  EXPECT_EQ(OpenMessage(bytes), "Unable to read archive file list");
}

// Blocks that overlap would let a few bytes of the data area be extracted again and again; blocks
// outside the data area read the registry or nothing. Both are refused when the archive opens.
TEST_F(ZlbHostile, BlocksMustLieApartInTheDataArea) {
  using Change = void (*)(RawArchive&);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"two entries share a block",
       [](RawArchive& r) {
         r.entries[1] = r.entries[0];
         SetShortString(r.entries[1].Name, "copy.txt");
       }},
      {"a block runs into the next", [](RawArchive& r) { r.entries[0].StoredSize += 1; }},
      {"a block starts inside another", [](RawArchive& r) { r.entries[1].DataOffset -= 1; }},
      {"a block runs into the registry", [](RawArchive& r) { r.entries[1].StoredSize += 1; }},
      {"a block starts past the data area",
       [](RawArchive& r) { r.entries[1].DataOffset = static_cast<int32_t>(r.data.size()) + 1; }},
      {"offset far past the end", [](RawArchive& r) { r.entries[0].DataOffset = 1 << 30; }},
      {"negative offset", [](RawArchive& r) { r.entries[0].DataOffset = -1; }},
      {"negative stored size", [](RawArchive& r) { r.entries[0].StoredSize = -7; }},
      {"huge stored size", [](RawArchive& r) { r.entries[1].StoredSize = INT_MAX; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    RawArchive raw = Sample();
    change(raw);
    EXPECT_EQ(OpenMessage(raw.Bytes()), "Unable to read archive file list");
  }

  // Many entries on one small block: the bomb a shared block makes.
  RawArchive bomb;
  bomb.Add("0", "", std::string(1 << 20, 'z'), true);
  for (int i = 1; i < 100; ++i) {
    bomb.entries.push_back(bomb.entries[0]);
    SetShortString(bomb.entries.back().Name, std::to_string(i));
  }
  EXPECT_EQ(OpenMessage(bomb.Bytes()), "Unable to read archive file list");
}

TEST_F(ZlbHostile, EmptyBlocksMayStandAnywhereInTheDataArea) {
  RawArchive raw = Sample();
  raw.Add("empty.dat", "", "", false);
  raw.entries.back().DataOffset = 10;  // inside the first block, but holding no byte of it
  raw.Add("end.dat", "", "", false);   // at the start of the registry
  Extract(raw);
  EXPECT_EQ(ReadFile(PathOf("out/empty.dat")), "");
  EXPECT_EQ(ReadFile(PathOf("out/end.dat")), "");
  EXPECT_EQ(ReadFile(PathOf("out/two.bin")), RandomBytes(200, 9));
}

TEST_F(ZlbHostile, DamagedEntriesAreCorrupt) {
  using Change = void (*)(TZLBFileEntry&);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"size beyond the stream", [](TZLBFileEntry& e) { e.UnpackedSize += 1; }},
      {"negative size", [](TZLBFileEntry& e) { e.UnpackedSize = -1; }},
      {"huge size", [](TZLBFileEntry& e) { e.UnpackedSize = INT_MAX; }},
      {"stream read as stored", [](TZLBFileEntry& e) { e.Stored = 1, e.UnpackedSize = 1 << 20; }},
      {"stored bytes read as a stream",
       [](TZLBFileEntry& e) { e.DataOffset += 3, e.StoredSize -= 3; }},
      {"a stream cut short", [](TZLBFileEntry& e) { e.StoredSize -= 5; }},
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

// A block is read up to its stored size and no further, even where the bytes after it would
// continue it.
TEST_F(ZlbHostile, AStoredEntryReadsOnlyItsOwnBlock) {
  RawArchive raw;
  raw.Add("a.txt", "", "first", false);
  raw.Add("b.txt", "", "second", false);
  raw.entries[0].UnpackedSize = 11;  // would take "first" and "second"
  EXPECT_EQ(ExtractMessage(raw), "File (0) is corrupt");
}

TEST_F(ZlbHostile, AStreamRunningIntoTheRegistryStopsAtItsSize) {
  RawArchive raw = Sample();
  raw.entries[0].UnpackedSize = 10;  // the stream holds more; only the size is written
  Extract(raw);
  EXPECT_EQ(ReadFile(PathOf("out/one.txt")), TextBytes(10));
}

}  // namespace
}  // namespace zlbtest
