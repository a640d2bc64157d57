// Operations, events, progress and errors of TZLBArchive on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::pair<std::string, int>>;

std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

class ZlbArchive : public ZlbTest {
 protected:
  // Creates an archive holding the given files (names relative to the test folder).
  void Pack(const std::string& Archive, const std::vector<std::string>& Files) {
    TZLBArchive zlb;
    zlb.CreateArchive(At(Archive));
    std::vector<std::string> list;
    for (const std::string& f : Files) list.push_back(At(f));
    zlb.AddFiles(list);
  }
};

TEST_F(ZlbArchive, OperationsWithoutArchiveRaise) {
  TZLBArchive zlb;
  std::vector<std::string> list;
  const std::vector<std::function<void()>> actions = {
      [&] { zlb.FileCount(); },    [&] { zlb.IndexOfFile("a"); },     [&] { zlb.AddFile(At("a")); },
      [&] { zlb.AddFiles(list); }, [&] { zlb.ExtractFiles(At("")); },
  };
  for (const auto& action : actions) EXPECT_EQ(MessageOf(action), "No archive is currently open");
  TZLBFileEntry entry;
  EXPECT_EQ(MessageOf([&] { zlb.GetFileInfo(0, entry); }), "Index out of bounds");
}

TEST_F(ZlbArchive, OpenErrors) {
  TZLBArchive zlb;
  EXPECT_FALSE(zlb.OpenArchive(""));
  EXPECT_EQ(MessageOf([&] { zlb.OpenArchive(At("missing.zlb")); }), "Archive file not found");
  EXPECT_EQ(zlb.ArchiveName(), "");
  EXPECT_EQ(MessageOf([&] { zlb.OpenArchive(root_); }), "Archive file not found");

  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"empty", ""},
      {"short", "0123456789"},
      {"wrong checksum", RandomBytes(500, 1)},
      {"zero trailer after data", "data" + std::string(36, '\0')},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    WriteFile(At("bad.zlb"), bytes);
    EXPECT_EQ(MessageOf([&] { zlb.OpenArchive(At("bad.zlb")); }),
              "The archive file appears to be corrupted");
    EXPECT_EQ(zlb.ArchiveName(), "");
    EXPECT_EQ(zlb.Trailer().EntryCount, 0);
  }
}

TEST_F(ZlbArchive, AnEmptyArchiveOfJustATrailerOpens) {
  WriteFile(At("e.zlb"), std::string(36, '\0'));
  TZLBArchive zlb;
  EXPECT_TRUE(zlb.OpenArchive(At("e.zlb")));
  EXPECT_EQ(zlb.FileCount(), 0);
}

TEST_F(ZlbArchive, CreateOnExistingFileRaisesAndLeavesNoArchive) {
  WriteFile(At("x.zlb"), "precious");
  WriteFile(At("a.txt"), "a");
  TZLBArchive zlb;
  EXPECT_EQ(MessageOf([&] { zlb.CreateArchive(At("x.zlb")); }), "File already exists");
  EXPECT_EQ(zlb.ArchiveName(), "");
  EXPECT_FALSE(zlb.IsNew());
  EXPECT_EQ(MessageOf([&] { zlb.AddFile(At("a.txt")); }), "No archive is currently open");
  EXPECT_EQ(ReadFile(At("x.zlb")), "precious");
}

TEST_F(ZlbArchive, CreateWritesNothingUntilTheFirstAdd) {
  TZLBArchive zlb;
  int opened = 0;
  zlb.OnArchiveOpened = [&](TZLBArchive& Sender) {
    EXPECT_EQ(&Sender, &zlb);
    ++opened;
  };
  zlb.CreateArchive(At("n.zlb"));
  EXPECT_TRUE(zlb.IsNew());
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(fs::exists(At("n.zlb")));
  EXPECT_EQ(zlb.FileCount(), 0);
  WriteFile(At("a.txt"), "abc");
  zlb.AddFile(At("a.txt"));
  EXPECT_FALSE(zlb.IsNew());
  EXPECT_EQ(opened, 2);  // the add reopens the written archive
  EXPECT_TRUE(fs::exists(At("n.zlb")));
  EXPECT_EQ(zlb.ArchiveName(), At("n.zlb"));
}

TEST_F(ZlbArchive, NewArchiveGetsTheUsualFileMode) {
  const mode_t old = umask(022);
  WriteFile(At("a.txt"), "abc");
  Pack("m.zlb", {"a.txt"});
  umask(old);
  EXPECT_EQ(fs::status(At("m.zlb")).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
}

TEST_F(ZlbArchive, IndexOfFileIgnoresCaseOfAToZ) {
  WriteFile(At("src/Hello.TXT"), "hi");
  TZLBArchive zlb;
  zlb.CreateArchive(At("a.zlb"));
  zlb.AddFile(At("src/Hello.TXT"));
  EXPECT_EQ(zlb.IndexOfFile("hello.txt"), 0);
  EXPECT_EQ(zlb.IndexOfFile("HELLO.txt"), 0);
  EXPECT_EQ(zlb.IndexOfFile("other.txt"), -1);
  EXPECT_EQ(zlb.IndexOfFile(At("src/Hello.TXT")), -1);  // no folders stored

  zlb.SavePaths = true;
  WriteFile(At("src/Sub/Two.txt"), "two");
  zlb.AddFile(At("src/Sub/Two.txt"));
  EXPECT_EQ(zlb.IndexOfFile(At("src/sub/two.TXT")), 1);
  std::string windows = At("src/Sub/Two.txt");
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(zlb.IndexOfFile(windows), 1);
  EXPECT_EQ(zlb.IndexOfFile("Two.txt"), -1);
}

TEST_F(ZlbArchive, AddFileRefusesANamePresentInAnyCase) {
  WriteFile(At("a/report.txt"), "1");
  WriteFile(At("b/REPORT.txt"), "2");
  TZLBArchive zlb;
  zlb.CreateArchive(At("a.zlb"));
  zlb.AddFile(At("a/report.txt"));
  const std::string before = ReadFile(At("a.zlb"));
  EXPECT_EQ(MessageOf([&] { zlb.AddFile(At("b/REPORT.txt")); }), "File already exists");
  EXPECT_EQ(ReadFile(At("a.zlb")), before);
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, AddFileOfAMissingSourceChangesNothing) {
  WriteFile(At("a.txt"), "a");
  Pack("a.zlb", {"a.txt"});
  const std::string before = ReadFile(At("a.zlb"));
  TZLBArchive zlb;
  zlb.OpenArchive(At("a.zlb"));
  zlb.AddFile(At("missing.txt"));  // swallowed without a handler
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.AddFile(At("missing.txt"));
  EXPECT_EQ(log, std::vector<std::string>{"Unable to open file (" + At("missing.txt") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
  EXPECT_EQ(ReadFile(At("a.zlb")), before);
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ZlbArchive, AddFilesReportsProblemsAndEmptiesTheList) {
  WriteFile(At("one/same.txt"), "first");
  WriteFile(At("two/same.txt"), "second!");
  WriteFile(At("ok.txt"), "ok");
  TZLBArchive zlb;
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.CreateArchive(At("a.zlb"));
  std::vector<std::string> list = {At("one/same.txt"), At("missing.txt"), At("two/same.txt"),
                                   At("ok.txt")};
  zlb.AddFiles(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Unable to open file (" + At("missing.txt") + ")",
                     At("two/same.txt") + " already exists in the archive",
                 }));
  ASSERT_EQ(zlb.FileCount(), 3);
  TZLBFileEntry entry;
  zlb.GetFileInfo(1, entry);
  EXPECT_EQ(entry.NameText(), "same.txt");
  EXPECT_EQ(entry.UnpackedSize, 7);
  EXPECT_EQ(zlb.IndexOfFile("SAME.txt"), 0);  // the first of the two

  // The later entry of the same name overwrites the earlier one on extraction.
  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles(At("out/"));
  EXPECT_EQ(ReadFile(At("out/same.txt")), "second!");
  EXPECT_EQ(extracted,
            (std::vector<std::string>{At("out/same.txt"), At("out/same.txt"), At("out/ok.txt")}));
}

TEST_F(ZlbArchive, AddFilesWithAFailingListStillEmptiesIt) {
  TZLBArchive zlb;
  zlb.CreateArchive(At("a.zlb"));
  std::vector<std::string> list = {At("missing")};
  zlb.AddFiles(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(zlb.FileCount(), 0);
  EXPECT_TRUE(fs::exists(At("a.zlb")));  // an archive without entries
}

TEST_F(ZlbArchive, FoldersAreScannedOnlyWithRecursePaths) {
  WriteFile(At("tree/b.txt"), "b");
  WriteFile(At("tree/a.txt"), "a");
  WriteFile(At("tree/sub/c.txt"), "c");
  WriteFile(At("tree/sub/deeper/d.txt"), "d");
  WriteFile(At("tree/.hidden"), "h");
  fs::create_directory_symlink(At("tree"), At("tree/sub/loop"));

  TZLBArchive zlb;
  zlb.CreateArchive(At("flat.zlb"));
  std::vector<std::string> list = {At("tree")};
  zlb.AddFiles(list);
  EXPECT_EQ(zlb.FileCount(), 0);

  zlb.RecursePaths = true;
  zlb.SavePaths = true;
  zlb.CreateArchive(At("deep.zlb"));
  list = {At("tree/")};
  zlb.AddFiles(list);
  std::vector<std::string> names;
  for (int i = 0; i < zlb.FileCount(); ++i) {
    TZLBFileEntry entry;
    zlb.GetFileInfo(i, entry);
    names.push_back(entry.PathText() + entry.NameText());
  }
  auto stored = [&](std::string Relative) {
    std::string name = At("tree/" + Relative);
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    return name;
  };
  // A subfolder's files come before the folder's own; each folder sorted by name.
  EXPECT_EQ(names, (std::vector<std::string>{stored("sub/deeper/d.txt"), stored("sub/c.txt"),
                                             stored(".hidden"), stored("a.txt"), stored("b.txt")}));
}

TEST_F(ZlbArchive, ExtractionWritesNextToDestDirAndReportsFiles) {
  WriteFile(At("src/data/a.txt"), TextBytes(10000));
  WriteFile(At("src/b.txt"), "b");
  TZLBArchive zlb;
  zlb.SavePaths = true;
  zlb.CreateArchive(At("p.zlb"));
  std::vector<std::string> list = {At("src/data/a.txt"), At("src/b.txt")};
  zlb.AddFiles(list);

  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles(At("flat"));
  EXPECT_EQ(ReadFile(At("flat/a.txt")), TextBytes(10000));
  EXPECT_EQ(extracted, (std::vector<std::string>{At("flat") + "a.txt", At("flat") + "b.txt"}));

  zlb.ExtractWithPath = true;
  zlb.ExtractFiles(At("tree/"));
  EXPECT_EQ(ReadFile(At("tree") + At("src/data/a.txt")), TextBytes(10000));
  EXPECT_EQ(ReadFile(At("tree") + At("src/b.txt")), "b");
  EXPECT_EQ(zlb.ArchiveName(), At("p.zlb"));  // the archive stays open
}

TEST_F(ZlbArchive, StoredBackslashesAreFolderSeparators) {
  RawArchive raw;
  raw.Add("x.txt", "\\Data\\Sub\\", "x", false);
  raw.Add("y.txt", "\\\\Data\\\\", "y", true);
  WriteFile(At("w.zlb"), raw.Bytes());
  TZLBArchive zlb;
  zlb.ExtractWithPath = true;
  zlb.OpenArchive(At("w.zlb"));
  zlb.ExtractFiles(At("out/"));
  EXPECT_EQ(ReadFile(At("out/Data/Sub/x.txt")), "x");
  EXPECT_EQ(ReadFile(At("out/Data/y.txt")), "y");
}

TEST_F(ZlbArchive, ReplaceHandlerDecidesAboutExistingFiles) {
  WriteFile(At("src/a.txt"), "new a");
  WriteFile(At("src/b.txt"), "new b");
  Pack("r.zlb", {"src/a.txt", "src/b.txt"});
  WriteFile(At("out/a.txt"), "old a");
  WriteFile(At("out/b.txt"), "old b");

  TZLBArchive zlb;
  zlb.OpenArchive(At("r.zlb"));
  std::vector<std::string> asked, extracted;
  zlb.OnReplaceFile = [&](const std::string& Name, bool& Replace) {
    EXPECT_FALSE(Replace);
    asked.push_back(Name);
    Replace = Name.ends_with("b.txt");
  };
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles(At("out"));
  EXPECT_EQ(asked, (std::vector<std::string>{At("out/a.txt"), At("out/b.txt")}));
  EXPECT_EQ(extracted, std::vector<std::string>{At("out") + "b.txt"});
  EXPECT_EQ(ReadFile(At("out/a.txt")), "old a");
  EXPECT_EQ(ReadFile(At("out/b.txt")), "new b");

  zlb.OnReplaceFile = nullptr;
  zlb.ExtractFiles(At("out"));
  EXPECT_EQ(ReadFile(At("out/a.txt")), "new a");
}

TEST_F(ZlbArchive, ExtractionReplacesALinkInsteadOfWritingThroughIt) {
  WriteFile(At("src/a.txt"), "archived");
  Pack("l.zlb", {"src/a.txt"});
  WriteFile(At("outside.txt"), "keep");
  fs::create_directories(At("out"));
  fs::create_symlink(At("outside.txt"), At("out/a.txt"));
  TZLBArchive zlb;
  zlb.OpenArchive(At("l.zlb"));
  zlb.ExtractFiles(At("out"));
  EXPECT_EQ(ReadFile(At("outside.txt")), "keep");
  EXPECT_FALSE(fs::is_symlink(At("out/a.txt")));
  EXPECT_EQ(ReadFile(At("out/a.txt")), "archived");
}

TEST_F(ZlbArchive, AnEntryNamedLikeTheArchiveDoesNotOverwriteIt) {
  WriteFile(At("old/self.zlb"), "an older file of that name");
  WriteFile(At("old/a.txt"), "a");
  Pack("self.zlb", {"old/self.zlb", "old/a.txt"});
  const std::string before = ReadFile(At("self.zlb"));
  TZLBArchive zlb;
  zlb.OpenArchive(At("self.zlb"));
  EXPECT_EQ(MessageOf([&] { zlb.ExtractFiles(root_); }),
            "Unable to create file (" + At("self.zlb") + ")");
  EXPECT_EQ(ReadFile(At("self.zlb")), before);
}

TEST_F(ZlbArchive, CheckCRCFindsADamagedEntryAfterExtractingTheOnesBefore) {
  RawArchive raw;
  raw.Add("good.txt", "", "good data", false);
  raw.Add("bad.txt", "", "bad data!", false);
  std::string bytes = raw.Bytes();
  bytes[raw.entries[1].DataOffset + 2] ^= 0x20;
  FixArchiveCRC(bytes);
  WriteFile(At("c.zlb"), bytes);

  TZLBArchive zlb;
  zlb.OpenArchive(At("c.zlb"));
  zlb.ExtractFiles(At("plain"));  // without the check the damage goes unnoticed
  EXPECT_EQ(ReadFile(At("plain/bad.txt")), "baD data!");
  zlb.CheckCRC = true;
  EXPECT_EQ(MessageOf([&] { zlb.ExtractFiles(At("checked")); }), "File (1) is corrupt");
  EXPECT_EQ(ReadFile(At("checked/good.txt")), "good data");
  EXPECT_TRUE(fs::exists(At("checked/bad.txt")));  // the partly written file stays
  EXPECT_EQ(zlb.ArchiveName(), At("c.zlb"));
}

TEST_F(ZlbArchive, UnableToCreateDestinationPath) {
  WriteFile(At("src/a.txt"), "a");
  Pack("d.zlb", {"src/a.txt"});
  WriteFile(At("blocker"), "a file where a folder should be");
  TZLBArchive zlb;
  zlb.OpenArchive(At("d.zlb"));
  EXPECT_EQ(MessageOf([&] { zlb.ExtractFiles(At("blocker/sub")); }),
            "Unable to create destination path");
}

TEST_F(ZlbArchive, ProgressOfOpeningExtractingAndClosing) {
  const std::string data = TextBytes(32768);
  WriteFile(At("src/p.txt"), data);
  Pack("p.zlb", {"src/p.txt"});

  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.OpenArchive(At("p.zlb"));
  EXPECT_EQ(events, (Events{{"", 0}, {"Extracting archive registry", 100}, {At("p.zlb"), 0}}));
  EXPECT_EQ(zlb.ProgressPhase(), TZLBArchive::ppIdle);

  events.clear();
  zlb.ExtractFiles(At("out"));
  // 4 KiB steps of 32 KiB: halves round to the even neighbour (12.5 -> 12, 37.5 -> 38).
  EXPECT_EQ(events, (Events{{"Extracting p.txt", 12},
                            {"Extracting p.txt", 25},
                            {"Extracting p.txt", 38},
                            {"Extracting p.txt", 50},
                            {"Extracting p.txt", 62},
                            {"Extracting p.txt", 75},
                            {"Extracting p.txt", 88},
                            {"Extracting p.txt", 100},
                            {At("p.zlb"), 0}}));
  events.clear();
  zlb.CloseArchive();
  EXPECT_EQ(events, (Events{{"", 0}}));
}

TEST_F(ZlbArchive, RegistryProgressAdvancesPerChunk) {
  RawArchive raw;
  for (int i = 0; i < 20; ++i) raw.Add("f" + std::to_string(i), "", "", false);
  WriteFile(At("r.zlb"), raw.Bytes());  // 10,640 bytes of registry: 4096 + 4096 + 2448
  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.OpenArchive(At("r.zlb"));
  EXPECT_EQ(events, (Events{{"", 0},
                            {"Extracting archive registry", 38},
                            {"Extracting archive registry", 77},
                            {"Extracting archive registry", 100},
                            {At("r.zlb"), 0}}));
}

TEST_F(ZlbArchive, ProgressOfCompressionCountsConsumedBytes) {
  const std::string noise = RandomBytes(300000, 5);
  WriteFile(At("n.bin"), noise);
  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.CreateArchive(At("n.zlb"));
  events.clear();
  zlb.AddFile(At("n.bin"));
  // Output of 300,000 random bytes fills four 64 KiB blocks; each reports the input consumed.
  std::vector<int> compress;
  for (const auto& [text, percentage] : events) {
    if (text == "Updating " + At("n.bin")) compress.push_back(percentage);
  }
  ASSERT_EQ(compress.size(), 4u);
  for (size_t i = 1; i < compress.size(); ++i) EXPECT_GE(compress[i], compress[i - 1]);
  EXPECT_GT(compress.front(), 0);
  EXPECT_LE(compress.back(), 100);
  // Then the reopen after the rewrite.
  EXPECT_EQ(events.back(), std::make_pair(At("n.zlb"), 0));
}

TEST_F(ZlbArchive, LargeSourcesGoThroughATemporaryFile) {
  const std::string big = TextBytes(TZLBArchive::kInMemoryLimit + 1000);
  WriteFile(At("big.txt"), big);
  TZLBArchive zlb;
  zlb.CompressionLevel = fcFastest;
  zlb.CheckCRC = true;
  zlb.CreateArchive(At("big.zlb"));
  std::vector<std::string> list = {At("big.txt")};
  int temp_files_seen = 0;
  zlb.OnProgress = [&](const std::string& Text, int) {
    if (Text.starts_with("Updating")) {
      temp_files_seen = std::max<int>(temp_files_seen, static_cast<int>(TempLeftovers().size()));
    }
  };
  zlb.AddFiles(list);
  EXPECT_EQ(temp_files_seen, 2);  // the new archive and the compressed block
  EXPECT_TRUE(TempLeftovers().empty());
  zlb.ExtractFiles(At("out"));
  EXPECT_EQ(ReadFile(At("out/big.txt")), big);
}

TEST_F(ZlbArchive, FilesOfTwoGibibytesAreRefused) {
  {
    std::FILE* f = std::fopen(At("huge.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 2147483648LL), 0);  // sparse
    std::fclose(f);
  }
  WriteFile(At("small.txt"), "s");
  TZLBArchive zlb;
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.CreateArchive(At("h.zlb"));
  std::vector<std::string> list = {At("huge.bin"), At("small.txt")};
  zlb.AddFiles(list);
  EXPECT_EQ(log,
            std::vector<std::string>{"File is too large for the archive (" + At("huge.bin") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, AFailedRewriteLeavesRegistryAsItWasAndNoTemporaryFile) {
  WriteFile(At("a.txt"), "a");
  WriteFile(At("b.txt"), "b");
  Pack("f.zlb", {"a.txt"});
  TZLBArchive zlb;
  zlb.OpenArchive(At("f.zlb"));
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };

  // The archive went away: its data area cannot be copied.
  fs::remove(At("f.zlb"));
  WriteFile(At("f.zlb/inside"), "a folder now");
  std::vector<std::string> list = {At("b.txt")};
  zlb.AddFiles(list);
  EXPECT_EQ(log, std::vector<std::string>{"Unable to open file (" + At("f.zlb") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
  EXPECT_EQ(zlb.Trailer().EntryCount, 1);
  EXPECT_TRUE(TempLeftovers().empty());

  // The new archive cannot be put in place.
  log.clear();
  zlb.CreateArchive(At("n.zlb"));
  WriteFile(At("n.zlb/inside"), "a folder took the name");
  zlb.AddFile(At("a.txt"));
  EXPECT_EQ(log, std::vector<std::string>{"Unable to write file (" + At("n.zlb") + ")"});
  EXPECT_EQ(zlb.FileCount(), 0);
  EXPECT_TRUE(zlb.IsNew());
  EXPECT_TRUE(TempLeftovers().empty());
  EXPECT_EQ(ReadFile(At("n.zlb/inside")), "a folder took the name");
}

TEST_F(ZlbArchive, TemporaryFolderOnAnotherFileSystem) {
  std::string other = "/dev/shm/zlbtest-XXXXXX";
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(root_.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      mkdtemp(other.data()) == nullptr) {
    GTEST_SKIP() << "no second file system for temporary files";
  }
  setenv("TMPDIR", other.c_str(), 1);
  WriteFile(At("a.txt"), TextBytes(5000));
  WriteFile(At("b.txt"), "b");
  Pack("x.zlb", {"a.txt"});
  TZLBArchive zlb;
  zlb.CheckCRC = true;
  zlb.OpenArchive(At("x.zlb"));
  zlb.AddFile(At("b.txt"));  // rewritten a second time
  zlb.ExtractFiles(At("out"));
  EXPECT_EQ(ReadFile(At("out/a.txt")), TextBytes(5000));
  EXPECT_EQ(ReadFile(At("out/b.txt")), "b");
  EXPECT_TRUE(ListFolder(other).empty());
  EXPECT_EQ(ListFolder(root_), (std::vector<std::string>{"a.txt", "b.txt", "out", "tmp", "x.zlb"}));
  fs::remove_all(other);
}

TEST_F(ZlbArchive, AProgressHandlerCannotStartAnotherOperation) {
  WriteFile(At("src/a.txt"), TextBytes(10000));
  Pack("b.zlb", {"src/a.txt"});
  TZLBArchive zlb;
  zlb.OpenArchive(At("b.zlb"));
  zlb.OnProgress = [&](const std::string& Text, int) {
    if (Text.starts_with("Extracting ")) zlb.CloseArchive();
  };
  EXPECT_EQ(MessageOf([&] { zlb.ExtractFiles(At("out")); }),
            "The archive is busy with another operation");
  zlb.OnProgress = nullptr;
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, CalcCRCSkipsTheTail) {
  WriteFile(At("c.bin"), "123456789tail");
  TZLBFile file;
  ASSERT_TRUE(file.OpenRead(At("c.bin")));
  TZLBArchive zlb;
  EXPECT_EQ(zlb.CalcCRC(file, 4), 0xcbf43926u);  // the CRC-32 check value of "123456789"
  EXPECT_EQ(zlb.CalcCRC(file, 13), 0u);
  EXPECT_EQ(zlb.CalcCRC(file, 20), 0u);
}

TEST_F(ZlbArchive, GetTempFileCreatesAnEmptyZLBFile) {
  TZLBArchive zlb;
  const std::string name = zlb.GetTempFile();
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(temp_));
  EXPECT_TRUE(fs::path(name).filename().string().starts_with("ZLB"));
  EXPECT_EQ(fs::file_size(name), 0u);
}

}  // namespace
}  // namespace zlbtest
