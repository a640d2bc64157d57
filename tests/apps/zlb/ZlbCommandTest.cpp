// The zlb command line: usage, listing, adding, extracting, testing, messages and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/zlb/ZlbCommand.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

namespace fs = std::filesystem;

// Tests the zlb command line in the same process through RunZlb, which writes to two string
// streams, and once more through the built program to see that the exit status reaches the shell.
// Result keeps standard output and standard error apart, so each test checks that listings go to
// one stream and messages to the other. Throughout, status 0 stands for success, 1 for an archive
// or file error, and 2 for a usage error followed by a hint to run zlb --help. Damaged archives
// and odd names are built byte by byte with RawArchive.
struct Result {
  int status;
  std::string out;
  std::string err;
};

class ZlbCommand : public ZlbTest {
 protected:
  // Progress turns on the progress bar, which is drawn into the error stream.
  Result Run(const std::vector<std::string>& Args, bool Progress = false) {
    std::ostringstream out, err;
    const int status = RunZlb(Args, out, err, Progress, 60);
    return {status, out.str(), err.str()};
  }

  // Formats a CRC as list prints it: eight lowercase hex digits with leading zeros, so 0x1a2b
  // becomes "00001a2b"; the ninth char holds the terminator.
  std::string Hex(uint32_t Value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", Value);
    return text;
  }
};

TEST_F(ZlbCommand, HelpDescribesEveryCommand) {
  // Both spellings of the help flag must give the same usage text and status 0.
  for (const char* flag : {"--help", "-h"}) {
    const Result r = Run({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: zlb COMMAND"));
    for (const char* word :
         {"list ARCHIVE", "add [--level LEVEL] [--paths] [--recurse]",
          "extract [--with-paths] [--check] ARCHIVE [DESTDIR]", "test ARCHIVE"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
  }
}

TEST_F(ZlbCommand, UsageErrors) {
  // Every usage error gives status 2, one "zlb: " line plus the --help hint on the error stream,
  // and nothing at all on standard output.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given"},
      {{"frob"}, "unknown command \"frob\""},
      {{"--bogus"}, "unknown option --bogus"},
      {{"list"}, "zlb list needs an archive"},
      {{"list", "a", "b"}, "zlb list takes one archive"},
      {{"add", "a.zlb"}, "zlb add needs files or folders to add"},
      {{"add", "--level", "huge", "a", "f"},
       "unknown level \"huge\" (none, fastest, default or maximum)"},
      {{"add", "a", "f", "--level"}, "--level needs a value"},
      {{"list", "--check", "a"}, "--with-paths and --check belong to zlb extract"},
      {{"extract", "--paths", "a"}, "--level, --paths and --recurse belong to zlb add"},
      {{"extract", "a", "b", "c"}, "zlb extract takes an archive and a destination folder"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zlb: " + message + "\nTry 'zlb --help'.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ZlbCommand, AddThenListShowsEveryField) {
  const std::string text = TextBytes(20000);
  WriteFile(PathOf("src/sub/a.txt"), text);
  WriteFile(PathOf("src/empty.dat"), "");
  // Both "--level=fastest" and "--level maximum" are used, so both forms of the option are
  // covered.
  Result r = Run({"add", "--level=fastest", "--paths", PathOf("x.zlb"), PathOf("src/sub/a.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"add", "--level", "maximum", PathOf("x.zlb"), PathOf("src/empty.dat")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"list", PathOf("x.zlb")});
  EXPECT_EQ(r.status, 0);
  // The listing shows the saved folder with backslashes, so the expected prefix is converted the
  // same way.
  std::string folder = PathOf("src/sub/");
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  // The packed size is computed with Deflate at level 1, the level that fastest is expected to
  // use.
  const std::string packed = Deflate(text, 1);
  // Each listing line holds the name, the unpacked size, the packed size, the method and the CRC,
  // separated by tabs; the empty file shows as stored with size 0 and CRC 00000000 even though
  // maximum was asked for.
  EXPECT_EQ(r.out, folder + "a.txt\t20000\t" + std::to_string(packed.size()) + "\tfastest\t" +
                       Hex(Crc(text)) + "\nempty.dat\t0\t0\tstored\t00000000\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ZlbCommand, FoldersNeedRecurse) {
  WriteFile(PathOf("dir/a.txt"), "a");
  WriteFile(PathOf("dir/deep/b.txt"), "b");
  // A folder without --recurse is a usage error, and no archive file may be created.
  Result r = Run({"add", PathOf("d.zlb"), PathOf("dir")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zlb: " + PathOf("dir") + " is a folder: add --recurse to add the files below it\n");
  EXPECT_FALSE(fs::exists(PathOf("d.zlb")));
  r = Run({"add", "--recurse", PathOf("d.zlb"), PathOf("dir")});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"list", PathOf("d.zlb")});
  // b.txt from dir/deep comes before a.txt from dir: a subfolder's files come before the folder's
  // own.
  EXPECT_TRUE(r.out.starts_with("b.txt\t1\t1\tstored\t"));
  EXPECT_NE(r.out.find("\na.txt\t1\t1\tstored\t"), std::string::npos);
}

TEST_F(ZlbCommand, AddReportsMissingFilesAndWarnsAboutDuplicates) {
  WriteFile(PathOf("one/same.txt"), "1");
  WriteFile(PathOf("two/same.txt"), "2");
  // A second file of the same name only warns and keeps status 0, while a missing file gives
  // status 1.
  Result r = Run({"add", PathOf("x.zlb"), PathOf("one/same.txt"), PathOf("two/same.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zlb: warning: " + PathOf("two/same.txt") + " already exists in the archive\n");
  r = Run({"add", PathOf("x.zlb"), PathOf("missing.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: Unable to open file (" + PathOf("missing.txt") + ")\n");
}

TEST_F(ZlbCommand, ExtractIntoTheArchivesFolderByDefault) {
  WriteFile(PathOf("src/data/a.txt"), "alpha");
  fs::create_directories(PathOf("pack"));
  ASSERT_EQ(Run({"add", "--paths", PathOf("pack/x.zlb"), PathOf("src/data/a.txt")}).status, 0);
  // Without a destination, files go into the archive's own folder, and without --with-paths the
  // stored folder is dropped.
  Result r = Run({"extract", PathOf("pack/x.zlb")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(PathOf("pack/a.txt")), "alpha");
  r = Run({"extract", "--with-paths", "--check", PathOf("pack/x.zlb"), PathOf("tree")});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --with-paths, the full stored path is recreated below tree.
  EXPECT_EQ(ReadFile(PathOf("tree") + PathOf("src/data/a.txt")), "alpha");
}

TEST_F(ZlbCommand, DamageIsFoundByTestAndByCheckedExtraction) {
  RawArchive raw;
  // The first entry is compressed and the second stored, so the damage sits in plain bytes of the
  // second.
  raw.Add("good.txt", "", TextBytes(5000), true);
  raw.Add("bad.txt", "\\d\\", "bad data!", false);
  std::string bytes = raw.Bytes();
  // XOR with 0x20 changes the case of a letter, so the first byte of "bad data!" turns 'b' into
  // 'B'.
  bytes[raw.entries[1].DataOffset] ^= 0x20;
  // After the archive's own CRC is fixed, the archive opens and only the check of the entry finds
  // the change.
  FixArchiveCRC(bytes);
  WriteFile(PathOf("c.zlb"), bytes);

  Result r = Run({"test", PathOf("c.zlb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: File (1) is corrupt: \\d\\bad.txt\n");
  r = Run({"extract", "--check", PathOf("c.zlb"), PathOf("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: File (1) is corrupt: \\d\\bad.txt\n");
  // Without --check, extraction writes the damaged bytes and succeeds.
  r = Run({"extract", PathOf("c.zlb"), PathOf("out")});
  EXPECT_EQ(r.status, 0);

  WriteFile(PathOf("ok.zlb"), RawArchive().Bytes());
  r = Run({"test", PathOf("ok.zlb")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 entries tested, no errors\n");
  // Dropping the last character of the name points at a file that does not exist.
  r = Run({"test", PathOf("c.zlb").substr(0, PathOf("c.zlb").size() - 1)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: Archive file not found\n");
  // With one early byte changed after the CRC fix, list must refuse the archive as corrupted.
  bytes[3] ^= 1;
  WriteFile(PathOf("c.zlb"), bytes);
  r = Run({"list", PathOf("c.zlb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: The archive file appears to be corrupted\n");
}

// Stored names reach the terminal with their control characters escaped, so that they cannot
// move the cursor, clear the screen or fake listing lines; so do bytes that are not UTF-8.
TEST_F(ZlbCommand, ListShowsControlCharactersEscaped) {
  RawArchive raw;
  const std::vector<std::pair<std::string, std::string>> names = {
      {"clear\x1b[2Jscreen", "clear\\x1b[2Jscreen"},
      {"two\nfake\t1\t1\tstored\t00000000", "two\\x0afake\\x091\\x091\\x09stored\\x0900000000"},
      {"bell\a\rdel\x7f", "bell\\x07\\x0ddel\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},
      {"ansi caf\xe9 \x9b", "ansi caf\\xe9 \\x9b"},
      {"utf8 caf\xc3\xa9 \xd0\x90", "utf8 caf\xc3\xa9 \xd0\x90"},
  };
  for (const auto& [name, shown] : names) raw.Add(name, "", "", false);
  // The first entry's stored folder carries its own control characters, which must be escaped as
  // well.
  SetShortString(raw.entries[0].Path, "\\evil\x1b]0;title\x07\\");
  WriteFile(PathOf("names.zlb"), raw.Bytes());
  const Result r = Run({"list", PathOf("names.zlb")});
  EXPECT_EQ(r.status, 0);
  std::string expected;
  // Control bytes and 0x7f print as \xNN; the C1 byte 0x9b is escaped in both its UTF-8 form and
  // as a lone byte; valid UTF-8 such as caf\xc3\xa9 passes unchanged.
  for (const auto& [name, shown] : names) expected += shown + "\t0\t0\tstored\t00000000\n";
  // Only the first line gets the escaped folder, in front of its name.
  expected.insert(0, "\\evil\\x1b]0;title\\x07\\");
  EXPECT_EQ(r.out, expected);
}

TEST_F(ZlbCommand, ExtractionRefusesToLeaveTheDestination) {
  RawArchive raw;
  // Two ".." steps from a/b would reach the test folder itself, where the check below makes sure
  // no x.txt appears.
  raw.Add("x.txt", "\\..\\..\\", "evil", false);
  WriteFile(PathOf("e.zlb"), raw.Bytes());
  const Result r = Run({"extract", "--with-paths", PathOf("e.zlb"), PathOf("a/b")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zlb: File (0) would be written outside the destination folder (\\..\\..\\x.txt)\n");
  EXPECT_FALSE(fs::exists(PathOf("x.txt")));
}

TEST_F(ZlbCommand, ProgressBarIsDrawnAndClearedOnTheErrorStream) {
  WriteFile(PathOf("a.txt"), TextBytes(8192));
  // Adding also runs with progress on, but only the extraction output below is checked.
  Result r = Run({"add", PathOf("p.zlb"), PathOf("a.txt")}, true);
  EXPECT_EQ(r.status, 0);
  r = Run({"extract", PathOf("p.zlb"), PathOf("out")}, true);
  EXPECT_EQ(r.status, 0);
  // Each redraw starts with a carriage return and ends with ESC [ K to clear the rest of the line;
  // the bar has 20 cells, so 50% fills 10.
  EXPECT_NE(r.err.find("\r[##########----------]  50% Extracting a.txt\x1b[K"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\r[####################] 100% Extracting a.txt\x1b[K"), std::string::npos);
  // The last write clears the line, leaving the cursor at its start.
  EXPECT_TRUE(r.err.ends_with("\r\x1b[K"));
  // The error stream must hold no newline, so the bar never scrolls the terminal.
  for (const std::string& line : {r.err}) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Runs the built program through the shell with standard error merged into Output; -1 is returned
// when popen fails or the child did not exit normally. Arguments is raw shell text, so callers
// quote paths themselves.
int RunProgram(const std::string& Arguments, std::string& Output) {
  const std::string command = std::string(ZLB_PROGRAM) + " " + Arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) Output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ZlbCommand, TheProgramPassesItsExitStatus) {
  std::string output;
  EXPECT_EQ(RunProgram("--help", output), 0);
  EXPECT_TRUE(output.starts_with("Usage: zlb"));
  output.clear();
  EXPECT_EQ(RunProgram("list '" + PathOf("none.zlb") + "'", output), 1);
  EXPECT_EQ(output, "zlb: Archive file not found\n");
  output.clear();
  // No arguments at all is a usage error, so status 2 must come back from the real process.
  EXPECT_EQ(RunProgram("", output), 2);
}

}  // namespace
}  // namespace zlbtest
