// TVerInfoRes: version blocks of ELF and PE files, and files without one.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "tests/updater/VersionFiles.h"
#include "updater/VerInfoX.h"

namespace {

class VerInfoTest : public TempFolderTest {};

}  // namespace

TEST_F(VerInfoTest, ElfSectionGivesTheVersionStrings) {
  WriteElfWithVersion(PathOf("kvl"), VersionLines(102, "5.12.3.456"));
  TVerInfoRes info(PathOf("kvl"));
  EXPECT_EQ(info.GetVersionString(2), "5.12.3.456");
  EXPECT_EQ(info.GetVersionString(10), "102");
  EXPECT_EQ(info.GetVersionString(0), "Kavelon");
  EXPECT_EQ(info.GetVersionString(9), "");
  EXPECT_EQ(info.GetVersionString(11), "");
  EXPECT_EQ(info.Language(), 0x0413);
  EXPECT_EQ(info.CodePage(), 0x04E4);
}

TEST_F(VerInfoTest, ElfBlockFlagsAreListedInTheirOrder) {
  WriteElfWithVersion(PathOf("kvl"),
                      "Translation=04090000\nFileFlagsMask=63\nFileFlags=43\nFileVersion=1\n");
  TVerInfoRes info(PathOf("kvl"));
  EXPECT_EQ(info.Flags(),
            (std::vector<std::string>{"Pre-release", "Private build", "Special build", "Debug"}));
}

TEST_F(VerInfoTest, PEResourceGivesTheStringsOfTheFirstTranslation) {
  TPEVersion version;
  version.strings = {{"FileVersion", "1.10.0.7"}, {"CompanyName", "Kavelon"}};
  version.flags = 8;
  WritePEWithVersion(PathOf("setup.exe"), version);
  TVerInfoRes info(PathOf("setup.exe"));
  EXPECT_EQ(info.GetVersionString(2), "1.10.0.7");
  EXPECT_EQ(info.GetVersionString(10), "");
  EXPECT_EQ(info.Flags(), std::vector<std::string>{"Private build"});
  EXPECT_EQ(FileVersionOrZero(PathOf("setup.exe")), "1.10.0.7");
}

TEST_F(VerInfoTest, MissingPartsRaiseTheirErrors) {
  WriteFileBytes(PathOf("plain.txt"), "no version here");
  EXPECT_EQ(RaisedMessage<ENoVerInfoError>([&] { TVerInfoRes info(PathOf("plain.txt")); }),
            "No Version Info Available.");
  EXPECT_EQ(RaisedMessage<ENoVerInfoError>([&] { TVerInfoRes info(PathOf("missing")); }),
            "No Version Info Available.");
  WriteElfWithVersion(PathOf("elf-no-language"), "FileFlagsMask=63\nFileVersion=1.0.0.0\n");
  EXPECT_EQ(RaisedMessage<EVerInfoError>([&] { TVerInfoRes info(PathOf("elf-no-language")); }),
            "No language info.");
  WriteElfWithVersion(PathOf("elf-no-fixed"), "Translation=04130000\nFileVersion=1.0.0.0\n");
  EXPECT_EQ(RaisedMessage<eNoFixeVerInfo>([&] { TVerInfoRes info(PathOf("elf-no-fixed")); }),
            "No fixed file info");
  TPEVersion no_translation;
  no_translation.translation = false;
  WritePEWithVersion(PathOf("a.exe"), no_translation);
  EXPECT_EQ(RaisedMessage<EVerInfoError>([&] { TVerInfoRes info(PathOf("a.exe")); }),
            "No language info.");
  TPEVersion no_fixed;
  no_fixed.fixed = false;
  WritePEWithVersion(PathOf("b.exe"), no_fixed);
  EXPECT_EQ(RaisedMessage<eNoFixeVerInfo>([&] { TVerInfoRes info(PathOf("b.exe")); }),
            "No fixed file info");
  EXPECT_EQ(FileVersionOrZero(PathOf("plain.txt")), "0.0.0.0");
}

TEST_F(VerInfoTest, TruncatedPEFileHasNoVersion) {
  TPEVersion version;
  version.strings = {{"FileVersion", "1.0.0.0"}};
  WritePEWithVersion(PathOf("full.exe"), version);
  std::string bytes = ReadFileBytes(PathOf("full.exe"));
  for (size_t keep : {size_t{0x30}, size_t{0x150}, size_t{0x230}, bytes.size() - 20}) {
    WriteFileBytes(PathOf("cut.exe"), bytes.substr(0, keep));
    EXPECT_EQ(FileVersionOrZero(PathOf("cut.exe")), "0.0.0.0") << keep;
  }
}
