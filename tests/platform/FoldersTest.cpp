/*
 * Checks folder helpers inside a temporary home fixture: where the config folder is, joining
 * paths, finding a file whatever its case, making folders and unique temporary files, and
 * whole-file writes that keep permissions and leave no stray file.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/TempFolder.h"

using FoldersTest = TempHomeTest;

TEST_F(FoldersTest, ConfigHomeFollowsTheEnvironment) {
  // The fixture's folder_ starts out as the config home.
  EXPECT_EQ(ConfigHome(), folder_);
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  // With the variable unusable, the answer is the home folder's .config, which is checked only
  // when HOME is absolute.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty() && home[0] == '/') {
    EXPECT_EQ(ConfigHome(), JoinPath(home, ".config"));
  }
}

TEST_F(FoldersTest, JoinPathPutsOneSlash) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  // A trailing and a leading slash collapse into one.
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST_F(FoldersTest, FindsFilesIgnoringCase) {
  WriteFileBytes(JoinPath(folder_, "WEHAVE.KVL"), "x");
  WriteFileBytes(JoinPath(folder_, "exact.txt"), "x");
  // The match returns the name as it is stored on disk, not as it was asked for.
  EXPECT_EQ(FindFileIgnoringCase(folder_, "WeHave.kvl"), JoinPath(folder_, "WEHAVE.KVL"));
  EXPECT_EQ(FindFileIgnoringCase(folder_, "exact.txt"), JoinPath(folder_, "exact.txt"));
  EXPECT_EQ(FindFileIgnoringCase(folder_, "missing.txt"), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(JoinPath(folder_, "nofolder"), "x"), std::nullopt);
}

TEST_F(FoldersTest, CreatesFoldersAndTemporaryFiles) {
  std::string deep = JoinPath(folder_, "a/b/c");
  ForceDirectories(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  // A second call on an existing folder must not raise.
  ForceDirectories(deep);  // already there: nothing to do

  std::string first = CreateTempFile("upd", deep);
  std::string second = CreateTempFile("upd", deep);
  EXPECT_NE(first, second);
  EXPECT_TRUE(FileExists(first));
  // rfind from position 0 tests that the path starts with the folder joined to the prefix.
  EXPECT_EQ(first.rfind(JoinPath(deep, "upd"), 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  // Temporary files are readable and writable by their owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(DirectoryExists(CreateTempFolder("dir", deep)));

  WriteFileBytes(JoinPath(folder_, "file"), "");
  // A path through a regular file cannot become a folder.
  EXPECT_THROW(ForceDirectories(JoinPath(folder_, "file/sub")), EFCreateError);
  EXPECT_THROW(CreateTempFile("x", JoinPath(folder_, "nofolder")), EFCreateError);
}

TEST_F(FoldersTest, WritingReplacesWholeFilesAndKeepsPermissions) {
  std::string path = JoinPath(folder_, "data.bin");
  std::string bytes("\0\1\2\xff", 4);
  WriteFileBytes(path, bytes);
  chmod(path.c_str(), 0640);
  // Rewriting must keep the 0640 set between the writes and every byte, the zero byte included.
  WriteFileBytes(path, bytes + bytes);
  EXPECT_EQ(ReadFileBytes(path), bytes + bytes);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}
