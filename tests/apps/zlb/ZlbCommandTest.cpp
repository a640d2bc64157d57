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

struct Result {
  int status;
  std::string out;
  std::string err;
};

class ZlbCommand : public ZlbTest {
 protected:
  Result Run(const std::vector<std::string>& Args, bool Progress = false) {
    std::ostringstream out, err;
    const int status = RunZlb(Args, out, err, Progress, 60);
    return {status, out.str(), err.str()};
  }

  std::string Hex(uint32_t Value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", Value);
    return text;
  }
};

TEST_F(ZlbCommand, HelpDescribesEveryCommand) {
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
  WriteFile(At("src/sub/a.txt"), text);
  WriteFile(At("src/empty.dat"), "");
  Result r = Run({"add", "--level=fastest", "--paths", At("x.zlb"), At("src/sub/a.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"add", "--level", "maximum", At("x.zlb"), At("src/empty.dat")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"list", At("x.zlb")});
  EXPECT_EQ(r.status, 0);
  std::string folder = At("src/sub/");
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  const std::string packed = Deflate(text, 1);
  EXPECT_EQ(r.out, folder + "a.txt\t20000\t" + std::to_string(packed.size()) + "\tfastest\t" +
                       Hex(Crc(text)) + "\nempty.dat\t0\t0\tstored\t00000000\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ZlbCommand, FoldersNeedRecurse) {
  WriteFile(At("dir/a.txt"), "a");
  WriteFile(At("dir/deep/b.txt"), "b");
  Result r = Run({"add", At("d.zlb"), At("dir")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zlb: " + At("dir") + " is a folder: add --recurse to add the files below it\n");
  EXPECT_FALSE(fs::exists(At("d.zlb")));
  r = Run({"add", "--recurse", At("d.zlb"), At("dir")});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"list", At("d.zlb")});
  EXPECT_TRUE(r.out.starts_with("b.txt\t1\t1\tstored\t"));
  EXPECT_NE(r.out.find("\na.txt\t1\t1\tstored\t"), std::string::npos);
}

TEST_F(ZlbCommand, AddReportsMissingFilesAndWarnsAboutDuplicates) {
  WriteFile(At("one/same.txt"), "1");
  WriteFile(At("two/same.txt"), "2");
  Result r = Run({"add", At("x.zlb"), At("one/same.txt"), At("two/same.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zlb: warning: " + At("two/same.txt") + " already exists in the archive\n");
  r = Run({"add", At("x.zlb"), At("missing.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: Unable to open file (" + At("missing.txt") + ")\n");
}

TEST_F(ZlbCommand, ExtractIntoTheArchivesFolderByDefault) {
  WriteFile(At("src/data/a.txt"), "alpha");
  fs::create_directories(At("pack"));
  ASSERT_EQ(Run({"add", "--paths", At("pack/x.zlb"), At("src/data/a.txt")}).status, 0);
  Result r = Run({"extract", At("pack/x.zlb")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(At("pack/a.txt")), "alpha");
  r = Run({"extract", "--with-paths", "--check", At("pack/x.zlb"), At("tree")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(At("tree") + At("src/data/a.txt")), "alpha");
}

TEST_F(ZlbCommand, DamageIsFoundByTestAndByCheckedExtraction) {
  RawArchive raw;
  raw.Add("good.txt", "", TextBytes(5000), true);
  raw.Add("bad.txt", "\\d\\", "bad data!", false);
  std::string bytes = raw.Bytes();
  bytes[raw.entries[1].DataOffset] ^= 0x20;
  FixArchiveCRC(bytes);
  WriteFile(At("c.zlb"), bytes);

  Result r = Run({"test", At("c.zlb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: File (1) is corrupt: \\d\\bad.txt\n");
  r = Run({"extract", "--check", At("c.zlb"), At("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: File (1) is corrupt\n");
  r = Run({"extract", At("c.zlb"), At("out")});
  EXPECT_EQ(r.status, 0);

  WriteFile(At("ok.zlb"), RawArchive().Bytes());
  r = Run({"test", At("ok.zlb")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 entries tested, no errors\n");
  r = Run({"test", At("c.zlb").substr(0, At("c.zlb").size() - 1)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: Archive file not found\n");
  bytes[3] ^= 1;
  WriteFile(At("c.zlb"), bytes);
  r = Run({"list", At("c.zlb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zlb: The archive file appears to be corrupted\n");
}

TEST_F(ZlbCommand, ExtractionRefusesToLeaveTheDestination) {
  RawArchive raw;
  raw.Add("x.txt", "\\..\\..\\", "evil", false);
  WriteFile(At("e.zlb"), raw.Bytes());
  const Result r = Run({"extract", "--with-paths", At("e.zlb"), At("a/b")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zlb: File (0) would be written outside the destination folder (\\..\\..\\x.txt)\n");
  EXPECT_FALSE(fs::exists(At("x.txt")));
}

TEST_F(ZlbCommand, ProgressBarIsDrawnAndClearedOnTheErrorStream) {
  WriteFile(At("a.txt"), TextBytes(8192));
  Result r = Run({"add", At("p.zlb"), At("a.txt")}, true);
  EXPECT_EQ(r.status, 0);
  r = Run({"extract", At("p.zlb"), At("out")}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\r[##########----------]  50% Extracting a.txt\x1b[K"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\r[####################] 100% Extracting a.txt\x1b[K"), std::string::npos);
  EXPECT_TRUE(r.err.ends_with("\r\x1b[K"));
  for (const std::string& line : {r.err}) EXPECT_EQ(line.find('\n'), std::string::npos);
}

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
  EXPECT_EQ(RunProgram("list '" + At("none.zlb") + "'", output), 1);
  EXPECT_EQ(output, "zlb: Archive file not found\n");
  output.clear();
  EXPECT_EQ(RunProgram("", output), 2);
}

}  // namespace
}  // namespace zlbtest
