// Whole-file reading and writing and the writers' lock: links are written through, read-only
// files and anything but regular files are refused, a lock excludes other holders.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

namespace {

using FilesTest = TempFolderTest;

// The name the system gives this process (/proc/self/comm), which a forked child keeps.
std::string ShortProgramName() {
  // Only the first line is read, and getline drops its trailing newline.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// lstat looks at the entry itself, so a link reports as a link rather than as what it points to.
bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_F(FilesTest, WritingFollowsSymbolicLinksAndKeepsThem) {
  std::string target = PathOf("target.txt");
  WriteFileBytes(target, "old");
  // The relative link target resolves from the link's own folder, and chain adds a second,
  // absolute link on top.
  ASSERT_EQ(::symlink("target.txt", PathOf("relative").c_str()), 0);
  ASSERT_EQ(::symlink(PathOf("relative").c_str(), PathOf("chain").c_str()), 0);
  // Writing through two links must land in target.txt while both links stay links rather than
  // being replaced by regular files.
  WriteFileBytes(PathOf("chain"), "new");
  EXPECT_TRUE(IsLink(PathOf("chain")));
  EXPECT_TRUE(IsLink(PathOf("relative")));
  EXPECT_EQ(ReadFileBytes(target), "new");
  // FollowLinks resolves the whole chain to the final absolute path.
  EXPECT_EQ(FollowLinks(PathOf("chain")), PathOf("target.txt"));

  // A link to a missing file is still followed: writing creates the file it names.
  ASSERT_EQ(::symlink("made-by-writing.txt", PathOf("dangling").c_str()), 0);
  WriteFileBytes(PathOf("dangling"), "created");
  EXPECT_TRUE(IsLink(PathOf("dangling")));
  EXPECT_EQ(ReadFileBytes(PathOf("made-by-writing.txt")), "created");

  // A link to itself can never resolve, so opening fails with the system's reason.
  ASSERT_EQ(::symlink("loop", PathOf("loop").c_str()), 0);
  EXPECT_EQ(RaisedMessage<EFOpenError>([&] { WriteFileBytes(PathOf("loop"), "x"); }),
            "Cannot open file \"" + PathOf("loop") + "\". Too many levels of symbolic links");
}

TEST_F(FilesTest, ReadOnlyFileIsRefusedWithTheSystemsReason) {
  std::string path = PathOf("read-only.txt");
  WriteFileBytes(path, "kept");
  ::chmod(path.c_str(), 0444);
  ::chmod(folder_.c_str(), 0777);  // the folder itself may be written: only the file protects it
  // The result is "raised: " plus the message when the write throws.
  std::string result = RunUnprivileged([&] {
    WriteFileBytes(path, "replaced");
    return std::string("written");
  });
  EXPECT_EQ(result, "raised: Cannot create file \"" + path + "\". Permission denied");
  // The refused write leaves the old contents in place.
  EXPECT_EQ(ReadFileBytes(path), "kept");
}

TEST_F(FilesTest, OnlyRegularFilesAreReadOrWritten) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0666), 0);
  // device is a link to /dev/null, so the regular-file check has to look at what the link points
  // to.
  ASSERT_EQ(::symlink("/dev/null", PathOf("device").c_str()), 0);
  ForceDirectories(PathOf("folder"));
  struct TCase {
    std::string name;    // the entry in the test folder
    std::string target;  // the file the refusal names
    std::string reason;  // the reason given
  };
  const TCase cases[] = {
      {"fifo", PathOf("fifo"), kNotARegularFile},
      {"device", "/dev/null", kNotARegularFile},
      {"folder", PathOf("folder"), "Is a directory"},
  };
  for (const TCase& c : cases) {
    std::string path = PathOf(c.name);
    // Reading names the path as given, while writing names the resolved target, which is why
    // /dev/null appears only in the create message.
    EXPECT_EQ(RaisedMessage<EFOpenError>([&] { ReadFileBytes(path); }),
              "Cannot open file \"" + path + "\". " + c.reason);
    EXPECT_EQ(RaisedMessage<EFCreateError>([&] { WriteFileBytes(path, "x"); }),
              "Cannot create file \"" + c.target + "\". " + c.reason);
  }
  // The failed writes leave the link and the fifo as they were.
  EXPECT_TRUE(IsLink(PathOf("device")));
  struct stat info {};
  ASSERT_EQ(::stat(PathOf("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(FilesTest, LockExcludesOtherHoldersUntilReleased) {
  std::string path = PathOf("file.lock");
  // flock locks belong to an open file: a second open of the same file competes like another
  // process would.
  auto free_now = [&] {
    // If the file does not exist, open fails and flock on -1 fails too, so free_now also reports
    // false for a missing file.
    int fd = ::open(path.c_str(), O_RDWR);
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  };
  {
    TFileLock lock(path);
    EXPECT_FALSE(free_now());
  }
  // True here shows that TFileLock leaves the file behind and releases the lock when it goes out
  // of scope.
  EXPECT_TRUE(free_now());

  ASSERT_EQ(::mkfifo(PathOf("fifo.lock").c_str(), 0666), 0);
  // The lock file obeys the same regular-file rule as writing.
  EXPECT_EQ(RaisedMessage<EFCreateError>([&] { TFileLock lock(PathOf("fifo.lock")); }),
            "Cannot create file \"" + PathOf("fifo.lock") + "\". " + kNotARegularFile);
}

TEST_F(FilesTest, AWaitForALockIsToldWithItsHolderAndEndsAfterItsLimit) {
  std::string path = PathOf("busy.lock");
  // A child process holds the lock until the parent closes the pipe.
  int gate[2];
  // gate keeps the child holding the lock, and ready tells the parent the lock is taken, so the
  // parent never races the child to it.
  ASSERT_EQ(::pipe(gate), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(gate[1]);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(gate[0], &byte, 1);
    ::_exit(0);
  }
  ::close(gate[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  std::vector<std::string> notices;
  SetLockWaitNotice([&](const std::string& text) { notices.push_back(text); });
  // The expected holder text names the child's pid and the program name the child keeps after
  // fork.
  std::string holder = "process " + std::to_string(child) + " (" + ShortProgramName() + ")";
  // A 300 ms limit is told as 0.3 seconds.
  EXPECT_EQ(RaisedMessage<EFCreateError>(
                [&] { TFileLock lock(path, std::chrono::milliseconds(300)); }),
            "Cannot create file \"" + path + "\". Locked by " + holder +
                " for more than 0.3 seconds");
  // One notice is given per wait, not one per retry.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Waiting for the lock file " + path + ", held by " + holder);

  // Once the holder ends, a waiting lock is taken.
  notices.clear();
  // Closes the gate after 200 ms, well inside the 20 s limit; the child's read then returns, it
  // exits and its lock goes with it.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(gate[1]);
  });
  { TFileLock lock(path, std::chrono::seconds(20)); }
  release.join();
  EXPECT_EQ(notices.size(), 1u);
  // The hook captures notices by reference, so it is removed before that vector goes away.
  SetLockWaitNotice(nullptr);
  // Reaps the child so that it does not outlive the test as a zombie.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
