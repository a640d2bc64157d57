// Extraction never writes outside the destination folder, whatever an entry's name and folder
// and whatever stands in the destination already: links are not followed, hard links are broken,
// pipes and devices are never opened, and a failed entry leaves no partial file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/RaisedError.h"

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
    for (const auto& item : fs::recursive_directory_iterator(folder_)) {
      const std::string relative = fs::relative(item.path(), folder_).string();
      if (relative != "tmp") found.push_back(relative);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Writes an archive with the entry and another one after it and extracts it into a/b/dest.
  void Extract(const EntryCase& Case, bool WithPath) {
    RawArchive raw;
    raw.Add(Case.name, Case.path, "evil", false);
    raw.Add("after.txt", "", "after", false);
    WriteFile(PathOf("evil.zlb"), raw.Bytes());
    TZLBArchive zlb;
    zlb.ExtractWithPath = WithPath;
    zlb.OpenArchive(PathOf("evil.zlb"));
    zlb.ExtractFiles(PathOf("a/b/dest"));
  }
  std::string ExtractMessage(const EntryCase& Case, bool WithPath) {
    return RaisedMessage<EZLBError>([&] { Extract(Case, WithPath); });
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
    std::string shown;
    for (const char ch : c.path + c.name)
      shown += ch == '\0' ? std::string("\\x00") : std::string(1, ch);
    EXPECT_EQ(ExtractMessage(c, true),
              "File (0) would be written outside the destination folder (" + shown + ")");
    EXPECT_EQ(Everything(), std::vector<std::string>{"evil.zlb"});
  }
}

TEST_F(ZlbExtractSafety, FoldersAreIgnoredWithoutExtractWithPath) {
  const std::vector<EntryCase> cases = {
      {"x", "..\\..\\"}, {"x", "C:\\Windows\\"}, {"x", std::string("\0", 1)}};
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.path);
    Extract(c, false);
    EXPECT_EQ(ReadFile(PathOf("a/b/dest/x")), "evil");
    fs::remove_all(PathOf("a"));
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
    Extract(c.entry, true);
    EXPECT_EQ(ReadFile(PathOf(c.written)), "evil");
    EXPECT_EQ(ReadFile(PathOf("a/b/dest/after.txt")), "after");
    fs::remove_all(PathOf("a"));
  }
}

TEST_F(ZlbExtractSafety, EmptyDestinationMeansTheCurrentFolder) {
  RawArchive raw;
  raw.Add("x", "\\sub\\", "evil", false);
  WriteFile(PathOf("e.zlb"), raw.Bytes());
  const fs::path old = fs::current_path();
  fs::create_directories(PathOf("cwd"));
  fs::current_path(PathOf("cwd"));
  TZLBArchive zlb;
  zlb.ExtractWithPath = true;
  zlb.OpenArchive(PathOf("e.zlb"));
  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles("");
  fs::current_path(old);
  EXPECT_EQ(ReadFile(PathOf("cwd/sub/x")), "evil");
  EXPECT_EQ(extracted, std::vector<std::string>{"x"});
}

// A symbolic link to a folder outside, standing where a stored folder goes, is not followed,
// wherever it stands in the stored folder; nothing is written through it.
TEST_F(ZlbExtractSafety, AFolderLinkInTheDestinationIsNotFollowed) {
  const struct {
    std::string link;  // below a/b/dest
    EntryCase entry;
  } cases[] = {
      {"data", {"x", "\\data\\"}},
      {"data", {"x", "\\.\\data\\sub\\"}},
      {"deep/er", {"x", "\\deep\\er\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_directories(PathOf("outside"));
    fs::create_directories(fs::path(PathOf("a/b/dest/" + c.link)).parent_path());
    fs::create_directory_symlink(PathOf("outside"), PathOf("a/b/dest/" + c.link));
    EXPECT_EQ(ExtractMessage(c.entry, true), "File (0) would be written through a symbolic link (" +
                                                 PathOf("a/b/dest/" + c.link) + ")");
    EXPECT_TRUE(fs::is_empty(PathOf("outside")));
    fs::remove_all(PathOf("a"));
    fs::remove_all(PathOf("outside"));
  }
}

// A file of the entry's name that is a hard link to a file outside is replaced, not written
// into; so is a symbolic link to one.
TEST_F(ZlbExtractSafety, AHardLinkInTheDestinationIsBroken) {
  WriteFile(PathOf("outside.txt"), "keep");
  fs::create_directories(PathOf("a/b/dest"));
  fs::create_hard_link(PathOf("outside.txt"), PathOf("a/b/dest/x"));
  Extract({"x", ""}, false);
  EXPECT_EQ(ReadFile(PathOf("outside.txt")), "keep");
  EXPECT_EQ(ReadFile(PathOf("a/b/dest/x")), "evil");
  EXPECT_EQ(fs::hard_link_count(PathOf("a/b/dest/x")), 1u);
  EXPECT_EQ(fs::hard_link_count(PathOf("outside.txt")), 1u);
}

// A replaced file keeps its permissions (an updated program stays executable), but not the
// set-user-ID bit.
TEST_F(ZlbExtractSafety, AReplacedFileKeepsItsPermissions) {
  const mode_t old_mask = umask(022);
  WriteFile(PathOf("a/b/dest/x"), "old program");
  WriteFile(PathOf("a/b/dest/after.txt"), "old text");
  ASSERT_EQ(chmod(PathOf("a/b/dest/x").c_str(), 04750), 0);
  ASSERT_EQ(chmod(PathOf("a/b/dest/after.txt").c_str(), 0600), 0);
  Extract({"x", ""}, false);
  umask(old_mask);
  EXPECT_EQ(ReadFile(PathOf("a/b/dest/x")), "evil");
  EXPECT_EQ(fs::status(PathOf("a/b/dest/x")).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(fs::status(PathOf("a/b/dest/after.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A pipe of the entry's name would block the extraction forever once opened; it is refused
// without being opened, and without asking whether to replace it. So is a folder.
TEST_F(ZlbExtractSafety, APipeOrFolderOfTheEntrysNameIsRefused) {
  fs::create_directories(PathOf("a/b/dest/folder"));
  ASSERT_EQ(mkfifo(PathOf("a/b/dest/pipe").c_str(), 0600), 0);
  for (const std::string name : {"pipe", "folder"}) {
    SCOPED_TRACE(name);
    RawArchive raw;
    raw.Add(name, "", "evil", false);
    WriteFile(PathOf("evil.zlb"), raw.Bytes());
    TZLBArchive zlb;
    zlb.OpenArchive(PathOf("evil.zlb"));
    zlb.OnReplaceFile = [](const std::string&, bool&) { ADD_FAILURE() << "asked to replace"; };
    EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.ExtractFiles(PathOf("a/b/dest")); }),
              "Unable to create file (" + PathOf("a/b/dest/" + name) +
                  "): a folder, pipe or device has that name");
  }
  EXPECT_TRUE(fs::is_fifo(PathOf("a/b/dest/pipe")));
  EXPECT_EQ(ListFolder(PathOf("a/b/dest")), (std::vector<std::string>{"folder", "pipe"}));
}

// An entry that fails half way leaves the file it would have replaced as it was, and no
// temporary file beside it.
TEST_F(ZlbExtractSafety, AFailedEntryLeavesTheOldFileWhole) {
  RawArchive raw;
  raw.Add("x", "", TextBytes(100000), true);
  raw.entries[0].UnpackedSize += 1;
  WriteFile(PathOf("bad.zlb"), raw.Bytes());
  WriteFile(PathOf("a/b/dest/x"), "the old file");
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("bad.zlb"));
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.ExtractFiles(PathOf("a/b/dest")); }),
            "File (0) is corrupt");
  EXPECT_EQ(ReadFile(PathOf("a/b/dest/x")), "the old file");
  EXPECT_EQ(ListFolder(PathOf("a/b/dest")), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace zlbtest
