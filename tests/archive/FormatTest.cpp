// The archive format byte by byte: records, levels, and a small archive read field by field.
#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "archive/ZLBCrc.h"
#include "archive/ZLBFormat.h"
#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

// Each entry is two 256-byte short strings, four little-endian 32-bit fields at offsets 512 to
// 527, a stored flag, a level byte and two zero bytes.
TEST(ZlbFormat, EntryFieldsSitAtTheirOffsets) {
  TZLBFileEntry entry;
  SetShortString(entry.Name, "report.txt");
  SetShortString(entry.Path, "\\data\\sub\\");
  entry.UnpackedSize = 0x01020304;
  entry.StoredSize = 0x05060708;
  entry.DataOffset = 0x090a0b0c;
  entry.FileCRC = 0xdeadbeef;
  entry.Stored = 1;
  entry.Level = 3;
  // Starting from 0x55 shows any byte that EncodeEntry leaves unwritten.
  std::string raw(kZLBEntrySize, '\x55');
  EncodeEntry(entry, reinterpret_cast<uint8_t*>(raw.data()));

  EXPECT_EQ(raw[0], 10);
  EXPECT_EQ(raw.substr(1, 10), "report.txt");
  // The unused tail of a short string is zeroed rather than left with the 0x55 filler.
  EXPECT_EQ(raw.substr(11, 245), std::string(245, '\0'));
  EXPECT_EQ(raw[256], 10);
  EXPECT_EQ(raw.substr(257, 10), "\\data\\sub\\");
  EXPECT_EQ(raw.substr(267, 245), std::string(245, '\0'));
  EXPECT_EQ(U32At(raw, 512), 0x01020304u);
  EXPECT_EQ(U32At(raw, 516), 0x05060708u);
  EXPECT_EQ(U32At(raw, 520), 0x090a0b0cu);
  EXPECT_EQ(U32At(raw, 524), 0xdeadbeefu);
  EXPECT_EQ(raw[528], 1);
  EXPECT_EQ(raw[529], 3);
  EXPECT_EQ(raw.substr(530, 2), std::string(2, '\0'));

  // Decoding the same bytes must give back the names and numbers.
  const TZLBFileEntry back = DecodeEntry(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(back.NameText(), "report.txt");
  EXPECT_EQ(back.PathText(), "\\data\\sub\\");
  EXPECT_EQ(back.UnpackedSize, 0x01020304);
  EXPECT_EQ(back.FileCRC, 0xdeadbeefu);
}

// The trailer is five little-endian 32-bit fields, a flag byte at 20 and 15 zero bytes, 36 bytes
// in all.
TEST(ZlbFormat, TrailerFieldsSitAtTheirOffsets) {
  TZLBTrailer trailer;
  trailer.ArchiveCRC = 0xcafebabe;
  trailer.EntryCount = 7;
  trailer.FormatVersion = 1;
  trailer.RegistryPackedSize = 300;
  trailer.RegistryOffset = 0x11223344;
  trailer.RegistryCompressed = 1;
  std::string raw(kZLBTrailerSize, '\x55');
  EncodeTrailer(trailer, reinterpret_cast<uint8_t*>(raw.data()));
  EXPECT_EQ(U32At(raw, 0), 0xcafebabeu);
  EXPECT_EQ(U32At(raw, 4), 7u);
  EXPECT_EQ(U32At(raw, 8), 1u);
  EXPECT_EQ(U32At(raw, 12), 300u);
  EXPECT_EQ(U32At(raw, 16), 0x11223344u);
  EXPECT_EQ(raw[20], 1);
  EXPECT_EQ(raw.substr(21), std::string(15, '\0'));
  const TZLBTrailer back = DecodeTrailer(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(back.RegistryOffset, 0x11223344);
  EXPECT_EQ(back.EntryCount, 7);
}

TEST(ZlbFormat, ShortStringsAreCutTo255Bytes) {
  TZLBShortString value;
  value.fill(0x55);
  // The one-byte length cannot exceed 255, so 300 bytes are cut to 255.
  SetShortString(value, std::string(300, 'n'));
  EXPECT_EQ(value[0], 255);
  EXPECT_EQ(ShortStringText(value), std::string(255, 'n'));
  // A shorter value clears the bytes the longer one left behind, as the checks at 3 and 255 show.
  SetShortString(value, "ab");
  EXPECT_EQ(ShortStringText(value), "ab");
  EXPECT_EQ(value[3], 0);
  EXPECT_EQ(value[255], 0);
}

TEST(ZlbFormat, LevelsMapToZlibLevelsAndNames) {
  EXPECT_EQ(ZlibLevel(fcNone), 0);
  EXPECT_EQ(ZlibLevel(fcFastest), 1);
  // fcDefault maps to zlib's own default level, -1.
  EXPECT_EQ(ZlibLevel(fcDefault), -1);
  EXPECT_EQ(ZlibLevel(fcMaximum), 9);
  EXPECT_EQ(LevelName(fcNone), "none");
  EXPECT_EQ(LevelName(fcFastest), "fastest");
  EXPECT_EQ(LevelName(fcDefault), "default");
  EXPECT_EQ(LevelName(fcMaximum), "maximum");
  // A level with no name of its own is shown by its number.
  EXPECT_EQ(LevelName(7), "level 7");
}

// The folded CRC-32 equals zlib's for every length, alignment and starting value.
TEST(ZlbFormat, Crc32EqualsZlibs) {
  // 70000 bytes leave room for the largest case, offset 8 plus length 69990 = 69998.
  const std::string data = RandomBytes(70000, 11);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  // The nine-digit string gives a fixed expected value, and zero bytes from a start of 0 give 0.
  EXPECT_EQ(ZLBCrc32(0, "123456789", 9), 0xcbf43926u);
  EXPECT_EQ(ZLBCrc32(0, bytes, 0), 0u);
  uint32_t start = 0;
  // Lengths sit just below, at and just above 16, 64, 80 and 128, with a few large runs.
  for (size_t length : {1u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4096u,
                        10240u, 65536u, 69990u}) {
    // Offsets 1 and 3 make the start of the data unaligned.
    for (size_t offset : {0u, 1u, 3u, 8u}) {
      // Arithmetic is modulo 2^32, so each of the 64 cases starts from a different CRC.
      start = start * 2654435761u + 12345u;
      SCOPED_TRACE(std::to_string(length) + "@" + std::to_string(offset));
      EXPECT_EQ(ZLBCrc32(start, bytes + offset, length),
                static_cast<uint32_t>(crc32_z(start, bytes + offset, length)));
    }
  }
  // Split runs continue where the first stopped.
  EXPECT_EQ(ZLBCrc32(ZLBCrc32(0, bytes, 777), bytes + 777, 50000), Crc(data.substr(0, 50777)));
}

// Gives these tests a temporary folder and their own TMPDIR.
class ZlbWrittenArchive : public ZlbTest {};

// Writes a three-file archive with paths and checks every field of the file it produced.
TEST_F(ZlbWrittenArchive, SmallArchiveFieldByField) {
  const std::string text = TextBytes(5000);
  const std::string noise = RandomBytes(3000, 7);
  WriteFile(PathOf("src/sub/hello.txt"), text);
  // An empty file and random noise exercise the two cases in which blocks are stored raw.
  WriteFile(PathOf("src/empty.dat"), "");
  WriteFile(PathOf("src/noise.bin"), noise);

  TZLBArchive zlb;
  zlb.CompressionLevel = fcMaximum;
  zlb.SavePaths = true;
  zlb.CreateArchive(PathOf("out.zlb"));
  std::vector<std::string> list = {PathOf("src/sub/hello.txt"), PathOf("src/empty.dat"),
                                   PathOf("src/noise.bin")};
  zlb.AddFiles(list);
  ASSERT_EQ(zlb.FileCount(), 3);
  zlb.CloseArchive();

  const std::string file = ReadFile(PathOf("out.zlb"));
  ASSERT_GT(file.size(), kZLBTrailerSize);
  const std::string trailer = file.substr(file.size() - kZLBTrailerSize);
  const std::string body = file.substr(0, file.size() - kZLBTrailerSize);
  // The archive's first block is expected to match a plain compress2 at level 9 byte for byte.
  const std::string block0 = Deflate(text, 9);

  // Trailer.
  EXPECT_EQ(U32At(trailer, 0), Crc(body));
  EXPECT_EQ(U32At(trailer, 4), 3u);
  EXPECT_EQ(U32At(trailer, 8), 1u);
  const uint32_t registry_offset = U32At(trailer, 16);
  // The data area is the compressed text, zero bytes for the empty file, and the noise stored raw.
  EXPECT_EQ(registry_offset, block0.size() + 0 + noise.size());
  // The packed registry fills the space from its offset to the trailer.
  EXPECT_EQ(U32At(trailer, 12), body.size() - registry_offset);
  EXPECT_EQ(trailer[20], 1);
  EXPECT_EQ(trailer.substr(21), std::string(15, '\0'));

  // The registry is one zlib stream at the archive's level.
  const std::string packed_registry = body.substr(registry_offset);
  const std::string registry = Inflate(packed_registry, 3 * kZLBEntrySize);
  // Deflating the unpacked registry again must give the same stream, so the registry was written
  // at level 9.
  EXPECT_EQ(Deflate(registry, 9), packed_registry);

  auto entry = [&](int i) { return registry.substr(i * kZLBEntrySize, kZLBEntrySize); };
  // Builds the expected short string for a folder: slashes turned into backslashes, a length byte,
  // then zero padding to 255. The folder must be shorter than 256 bytes.
  auto path_field = [](const std::string& Folder) {
    std::string stored = Folder;
    for (char& c : stored) {
      if (c == '/') c = '\\';
    }
    return std::string(1, static_cast<char>(stored.size())) + stored +
           std::string(255 - stored.size(), '\0');
  };

  // Entry 0: compressed text, stored with its folder in Windows form.
  const std::string e0 = entry(0);
  EXPECT_EQ(e0.substr(0, 256), std::string("\x09hello.txt") + std::string(246, '\0'));
  EXPECT_EQ(e0.substr(256, 256), path_field(PathOf("src/sub/")));
  // The stored folder begins with a backslash, so an absolute folder keeps its leading separator
  // in Windows form.
  EXPECT_EQ(e0[256 + 1], '\\');
  EXPECT_EQ(U32At(e0, 512), text.size());
  EXPECT_EQ(U32At(e0, 516), block0.size());
  // The first block starts the data area.
  EXPECT_EQ(U32At(e0, 520), 0u);
  EXPECT_EQ(U32At(e0, 524), Crc(text));
  EXPECT_EQ(e0[528], 0);
  EXPECT_EQ(e0[529], fcMaximum);
  EXPECT_EQ(e0.substr(530), std::string(2, '\0'));
  EXPECT_EQ(body.substr(0, block0.size()), block0);

  // Entry 1: an empty file is stored raw.
  const std::string e1 = entry(1);
  EXPECT_EQ(e1.substr(0, 256), std::string("\x09") + "empty.dat" + std::string(246, '\0'));
  EXPECT_EQ(e1.substr(256, 256), path_field(PathOf("src/")));
  EXPECT_EQ(U32At(e1, 512), 0u);
  EXPECT_EQ(U32At(e1, 516), 0u);
  // The empty file takes no space, so its offset is where the noise block also begins.
  EXPECT_EQ(U32At(e1, 520), block0.size());
  EXPECT_EQ(U32At(e1, 524), 0u);
  EXPECT_EQ(e1[528], 1);
  EXPECT_EQ(e1[529], 0);

  // Entry 2: incompressible data is stored raw at level 0.
  const std::string e2 = entry(2);
  EXPECT_EQ(U32At(e2, 512), noise.size());
  EXPECT_EQ(U32At(e2, 516), noise.size());
  EXPECT_EQ(U32At(e2, 520), block0.size());
  EXPECT_EQ(U32At(e2, 524), Crc(noise));
  EXPECT_EQ(e2[528], 1);
  // The noise would not shrink, so it is stored raw at level 0 even though the archive level is
  // maximum.
  EXPECT_EQ(e2[529], 0);
  EXPECT_EQ(body.substr(block0.size(), noise.size()), noise);
}

// Each level writes exactly the zlib stream of one deflate run at its zlib level.
TEST_F(ZlbWrittenArchive, BlocksAreOneZlibStreamAtTheLevel) {
  const std::string text = TextBytes(200000);
  WriteFile(PathOf("t.txt"), text);
  const struct {
    TFileCompressionLevel level;
    int zlib;
    unsigned char header;
  } cases[] = {{fcFastest, 1, 0x01}, {fcDefault, -1, 0x9c}, {fcMaximum, 9, 0xda}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LevelName(c.level));
    const std::string name = PathOf("level" + std::to_string(c.level) + ".zlb");
    TZLBArchive zlb;
    zlb.CompressionLevel = c.level;
    zlb.CreateArchive(name);
    zlb.AddFile(PathOf("t.txt"));
    TZLBFileEntry entry;
    zlb.GetFileInfo(0, entry);
    EXPECT_EQ(entry.Stored, 0);
    EXPECT_EQ(entry.Level, c.level);
    const std::string file = ReadFile(name);
    // The only file's block starts at offset 0 and is StoredSize bytes long.
    const std::string block = file.substr(0, entry.StoredSize);
    EXPECT_EQ(static_cast<unsigned char>(block[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(block[1]), c.header);
    EXPECT_EQ(block, Deflate(text, c.zlib));
  }
}

TEST_F(ZlbWrittenArchive, LevelNoneStoresEveryFile) {
  WriteFile(PathOf("t.txt"), TextBytes(10000));
  TZLBArchive zlb;
  zlb.CompressionLevel = fcNone;
  zlb.CreateArchive(PathOf("a.zlb"));
  zlb.AddFile(PathOf("t.txt"));
  TZLBFileEntry entry;
  zlb.GetFileInfo(0, entry);
  EXPECT_EQ(entry.Stored, 1);
  EXPECT_EQ(entry.Level, 0);
  // At level none, StoredSize equals the 10000-byte input.
  EXPECT_EQ(entry.StoredSize, 10000);
  const std::string file = ReadFile(PathOf("a.zlb"));
  // Byte 20 of the trailer is RegistryCompressed.
  EXPECT_EQ(file[file.size() - kZLBTrailerSize + 20], 1);  // the registry is still a stream
}

// An archive written by another program following the format is read and extracted.
TEST_F(ZlbWrittenArchive, ReadsArchivesAssembledByHand) {
  RawArchive raw;
  raw.Add("one.txt", "\\data\\", TextBytes(9000), true);
  raw.Add("two.bin", "", RandomBytes(100, 3), false);
  // The same entries are written once with a compressed registry and once with a raw one.
  for (bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    raw.compress_registry = compressed;
    WriteFile(PathOf("hand.zlb"), raw.Bytes());
    TZLBArchive zlb;
    // CheckCRC makes the extraction verify each block against its FileCRC.
    zlb.CheckCRC = true;
    zlb.ExtractWithPath = true;
    ASSERT_TRUE(zlb.OpenArchive(PathOf("hand.zlb")));
    EXPECT_EQ(zlb.FileCount(), 2);
    EXPECT_EQ(zlb.Trailer().RegistryCompressed, compressed ? 1 : 0);
    zlb.ExtractFiles(PathOf("out"));
    // The stored folder "\data\" becomes the subfolder data below the destination.
    EXPECT_EQ(ReadFile(PathOf("out/data/one.txt")), TextBytes(9000));
    EXPECT_EQ(ReadFile(PathOf("out/two.bin")), RandomBytes(100, 3));
  }
}

// Rewriting keeps the old data area and the old entries byte for byte.
TEST_F(ZlbWrittenArchive, AddingKeepsExistingBytes) {
  WriteFile(PathOf("a.txt"), TextBytes(7000));
  WriteFile(PathOf("b.txt"), TextBytes(3000));
  TZLBArchive zlb;
  zlb.CreateArchive(PathOf("x.zlb"));
  zlb.AddFile(PathOf("a.txt"));
  const std::string before = ReadFile(PathOf("x.zlb"));
  // After one file, the registry offset equals the size of the data area.
  const uint32_t data_area = zlb.Trailer().RegistryOffset;
  TZLBFileEntry first;
  zlb.GetFileInfo(0, first);
  zlb.AddFile(PathOf("b.txt"));
  const std::string after = ReadFile(PathOf("x.zlb"));
  EXPECT_EQ(after.substr(0, data_area), before.substr(0, data_area));
  TZLBFileEntry again;
  zlb.GetFileInfo(0, again);
  EXPECT_EQ(again.DataOffset, first.DataOffset);
  TZLBFileEntry second;
  zlb.GetFileInfo(1, second);
  // The new block is written where the old registry began, and the registry then moves past it.
  EXPECT_EQ(second.DataOffset, static_cast<int32_t>(data_area));
  EXPECT_EQ(zlb.Trailer().RegistryOffset, data_area + second.StoredSize);
}

}  // namespace
}  // namespace zlbtest
