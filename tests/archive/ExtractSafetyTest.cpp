// Extraction never writes outside the destination folder, whatever an entry's name and folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

namespace fs = std::filesystem;

struct EntryCase {
  std::string name;
  std::string path;
};

class ZlbExtractSafety : public ZlbTest {
 protected:
  // Every file and folder below the test folder, except the temporary folder.
  std::vector<std::string> Everything() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      const std::string relative = fs::relative(item.path(), root_).string();
      if (relative != "tmp") found.push_back(relative);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Writes an archive with one entry and extracts it with paths into a/b/dest.
  std::string Extract(const EntryCase& Case, bool WithPath) {
    RawArchive raw;
    raw.Add(Case.name, Case.path, "evil", false);
    raw.Add("after.txt", "", "after", false);
    WriteFile(At("evil.zlb"), raw.Bytes());
    TZLBArchive zlb;
    zlb.ExtractWithPath = WithPath;
    zlb.OpenArchive(At("evil.zlb"));
    try {
      zlb.ExtractFiles(At("a/b/dest"));
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ZlbExtractSafety, UnsafeEntriesFailAndWriteNothing) {
  const std::vector<EntryCase> cases = {
      {"..", ""},
      {".", ""},
      {"", ""},
      {"../x", ""},
      {"..\\x", ""},
      {"sub/x", ""},
      {"sub\\x", ""},
      {"/etc/x", ""},
      {std::string("x\0y", 3), ""},
      {"x", "..\\"},
      {"x", "\\..\\..\\"},
      {"x", "a\\..\\..\\"},
      {"x", "a\\b\\..\\..\\..\\"},
      {"x", "/../"},
      {"x", ".."},
      {"x", "C:\\Windows\\"},
      {"x", "c:"},
      {"x", std::string("a\0b\\", 4)},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\" path \"" + c.path + "\"");
    std::string shown = c.path + c.name;
    for (char& ch : shown) {
      if (ch == '\0') ch = '?';
    }
    EXPECT_EQ(Extract(c, true),
              "File (0) would be written outside the destination folder (" + shown + ")");
    EXPECT_EQ(Everything(), std::vector<std::string>{"evil.zlb"});
  }
}

TEST_F(ZlbExtractSafety, FoldersAreIgnoredWithoutExtractWithPath) {
  const std::vector<EntryCase> cases = {
      {"x", "..\\..\\"}, {"x", "C:\\Windows\\"}, {"x", std::string("\0", 1)}};
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Extract(c, false), "");
    EXPECT_EQ(ReadFile(At("a/b/dest/x")), "evil");
    fs::remove_all(At("a"));
  }
}

TEST_F(ZlbExtractSafety, UnusualButSafeNamesAreExtracted) {
  const struct {
    EntryCase entry;
    std::string written;
  } cases[] = {
      {{"...", ""}, "a/b/dest/..."},
      {{"..x", ""}, "a/b/dest/..x"},
      {{"x..", "\\.\\sub\\"}, "a/b/dest/sub/x.."},
      {{"x", "\\\\server\\share\\"}, "a/b/dest/server/share/x"},
      {{"x", "\\data\\sub\\"}, "a/b/dest/data/sub/x"},
      {{"x", "data/sub"}, "a/b/dest/data/sub/x"},
      {{"n\xe9", "\\caf\xe9\\"}, "a/b/dest/caf\xe9/n\xe9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Extract(c.entry, true), "");
    EXPECT_EQ(ReadFile(At(c.written)), "evil");
    EXPECT_EQ(ReadFile(At("a/b/dest/after.txt")), "after");
    fs::remove_all(At("a"));
  }
}

TEST_F(ZlbExtractSafety, EmptyDestinationMeansTheCurrentFolder) {
  RawArchive raw;
  raw.Add("x", "\\sub\\", "evil", false);
  WriteFile(At("e.zlb"), raw.Bytes());
  const fs::path old = fs::current_path();
  fs::create_directories(At("cwd"));
  fs::current_path(At("cwd"));
  TZLBArchive zlb;
  zlb.ExtractWithPath = true;
  zlb.OpenArchive(At("e.zlb"));
  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles("");
  fs::current_path(old);
  EXPECT_EQ(ReadFile(At("cwd/sub/x")), "evil");
  EXPECT_EQ(extracted, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace zlbtest
