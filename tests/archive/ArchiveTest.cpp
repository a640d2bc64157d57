// Operations, events, progress and errors of TZLBArchive on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/RaisedError.h"

namespace zlbtest {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::pair<std::string, int>>;

// Drives TZLBArchive directly on real files in each test's folder and checks its results, the
// events it fires and the text of the errors it raises. Handlers such as OnProgress,
// OnErrorLogged, OnFileExtracted, OnReplaceFile and OnArchiveOpened are set to lambdas that record
// what they receive, so each test compares the exact sequence of calls. Raised errors are read
// through RaisedMessage and RaisedClass, while problems in adding files are expected in
// OnErrorLogged instead. Damaged or unusual archives are built byte by byte with RawArchive, and
// FixArchiveCRC makes them pass the whole-archive check. Pack is a shorthand that creates an
// archive and adds files in one go.
class ZlbArchive : public ZlbTest {
 protected:
  // Creates an archive holding the given files (names relative to the test folder).
  void Pack(const std::string& Archive, const std::vector<std::string>& Files) {
    // A fresh TZLBArchive with default settings, so its entries are stored without folders, as
    // IndexOfFileIgnoresCaseOfAToZ shows for the defaults.
    TZLBArchive zlb;
    zlb.CreateArchive(PathOf(Archive));
    std::vector<std::string> list;
    for (const std::string& f : Files) list.push_back(PathOf(f));
    zlb.AddFiles(list);
  }
};

TEST_F(ZlbArchive, OperationsWithoutArchiveRaise) {
  TZLBArchive zlb;
  std::vector<std::string> list;
  const std::vector<std::function<void()>> actions = {
      [&] { zlb.FileCount(); },
      [&] { zlb.IndexOfFile("a"); },
      [&] { zlb.AddFile(PathOf("a")); },
      [&] { zlb.AddFiles(list); },
      [&] { zlb.ExtractFiles(PathOf("")); },
  };
  // Every operation that needs an open archive must raise the same message.
  for (const auto& action : actions)
    EXPECT_EQ(RaisedMessage<EZLBError>(action), "No archive is currently open");
  TZLBFileEntry entry;
  // GetFileInfo reports the bad index instead, since index 0 lies outside an archive with no
  // entries.
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.GetFileInfo(0, entry); }), "Index out of bounds");
}

TEST_F(ZlbArchive, OpenErrors) {
  TZLBArchive zlb;
  // An empty name returns false rather than raising.
  EXPECT_FALSE(zlb.OpenArchive(""));
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.OpenArchive(PathOf("missing.zlb")); }),
            "Archive file not found");
  EXPECT_EQ(zlb.ArchiveName(), "");
  EXPECT_EQ(RaisedClass([&] { zlb.OpenArchive(PathOf("missing.zlb")); }), "EZLBError");
  // A folder in place of the archive counts as not found.
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.OpenArchive(folder_); }), "Archive file not found");

  // The cases are an empty file, one shorter than a trailer, random bytes that fail the checksum,
  // and data followed by a trailer of 36 zero bytes.
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"empty", ""},
      {"short", "0123456789"},
      {"wrong checksum", RandomBytes(500, 1)},
      {"zero trailer after data", "data" + std::string(36, '\0')},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    WriteFile(PathOf("bad.zlb"), bytes);
    EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.OpenArchive(PathOf("bad.zlb")); }),
              "The archive file appears to be corrupted");
    // A failed open must leave no name and a trailer with no entries behind.
    EXPECT_EQ(zlb.ArchiveName(), "");
    EXPECT_EQ(zlb.Trailer().EntryCount, 0);
  }
}

TEST_F(ZlbArchive, AnEmptyArchiveOfJustATrailerOpens) {
  // The same 36 zero bytes that count as damage after data open fine on their own, as an archive
  // with no entries.
  WriteFile(PathOf("e.zlb"), std::string(36, '\0'));
  TZLBArchive zlb;
  EXPECT_TRUE(zlb.OpenArchive(PathOf("e.zlb")));
  EXPECT_EQ(zlb.FileCount(), 0);
}

TEST_F(ZlbArchive, CreateOnExistingFileRaisesAndLeavesNoArchive) {
  WriteFile(PathOf("x.zlb"), "precious");
  WriteFile(PathOf("a.txt"), "a");
  TZLBArchive zlb;
  // CreateArchive refuses an existing file, opens nothing, and keeps the file's bytes.
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.CreateArchive(PathOf("x.zlb")); }),
            "File already exists");
  EXPECT_EQ(zlb.ArchiveName(), "");
  EXPECT_FALSE(zlb.IsNew());
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.AddFile(PathOf("a.txt")); }),
            "No archive is currently open");
  EXPECT_EQ(ReadFile(PathOf("x.zlb")), "precious");
}

TEST_F(ZlbArchive, CreateWritesNothingUntilTheFirstAdd) {
  TZLBArchive zlb;
  int opened = 0;
  zlb.OnArchiveOpened = [&](TZLBArchive& Sender) {
    EXPECT_EQ(&Sender, &zlb);
    ++opened;
  };
  // OnArchiveOpened fires on create although no file is written yet.
  zlb.CreateArchive(PathOf("n.zlb"));
  EXPECT_TRUE(zlb.IsNew());
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(fs::exists(PathOf("n.zlb")));
  EXPECT_EQ(zlb.FileCount(), 0);
  WriteFile(PathOf("a.txt"), "abc");
  zlb.AddFile(PathOf("a.txt"));
  EXPECT_FALSE(zlb.IsNew());
  EXPECT_EQ(opened, 2);  // the add reopens the written archive
  EXPECT_TRUE(fs::exists(PathOf("n.zlb")));
  EXPECT_EQ(zlb.ArchiveName(), PathOf("n.zlb"));
}

TEST_F(ZlbArchive, NewArchiveGetsTheUsualFileMode) {
  // The umask is fixed to 022 so that the expected mode rw-r--r-- does not depend on the
  // environment; it is restored before the check.
  const mode_t old = umask(022);
  WriteFile(PathOf("a.txt"), "abc");
  Pack("m.zlb", {"a.txt"});
  umask(old);
  EXPECT_EQ(fs::status(PathOf("m.zlb")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(ZlbArchive, IndexOfFileIgnoresCaseOfAToZ) {
  WriteFile(PathOf("src/Hello.TXT"), "hi");
  TZLBArchive zlb;
  zlb.CreateArchive(PathOf("a.zlb"));
  zlb.AddFile(PathOf("src/Hello.TXT"));
  EXPECT_EQ(zlb.IndexOfFile("hello.txt"), 0);
  EXPECT_EQ(zlb.IndexOfFile("HELLO.txt"), 0);
  EXPECT_EQ(zlb.IndexOfFile("other.txt"), -1);
  // Without SavePaths no folder is stored, so a full path never matches.
  EXPECT_EQ(zlb.IndexOfFile(PathOf("src/Hello.TXT")), -1);  // no folders stored

  zlb.SavePaths = true;
  WriteFile(PathOf("src/Sub/Two.txt"), "two");
  zlb.AddFile(PathOf("src/Sub/Two.txt"));
  // With SavePaths the full path matches in any case of A to Z and with either separator, while
  // the bare name no longer does.
  EXPECT_EQ(zlb.IndexOfFile(PathOf("src/sub/two.TXT")), 1);
  std::string windows = PathOf("src/Sub/Two.txt");
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(zlb.IndexOfFile(windows), 1);
  EXPECT_EQ(zlb.IndexOfFile("Two.txt"), -1);
}

TEST_F(ZlbArchive, AddFileRefusesANamePresentInAnyCase) {
  WriteFile(PathOf("a/report.txt"), "1");
  WriteFile(PathOf("b/REPORT.txt"), "2");
  TZLBArchive zlb;
  zlb.CreateArchive(PathOf("a.zlb"));
  zlb.AddFile(PathOf("a/report.txt"));
  const std::string before = ReadFile(PathOf("a.zlb"));
  // AddFile raises on a name that exists in any case and leaves the archive's bytes as they were.
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.AddFile(PathOf("b/REPORT.txt")); }),
            "File already exists");
  EXPECT_EQ(ReadFile(PathOf("a.zlb")), before);
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, AddFileOfAMissingSourceChangesNothing) {
  WriteFile(PathOf("a.txt"), "a");
  Pack("a.zlb", {"a.txt"});
  const std::string before = ReadFile(PathOf("a.zlb"));
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("a.zlb"));
  zlb.AddFile(PathOf("missing.txt"));  // swallowed without a handler
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.AddFile(PathOf("missing.txt"));
  EXPECT_EQ(log, std::vector<std::string>{"Unable to open file (" + PathOf("missing.txt") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
  EXPECT_EQ(ReadFile(PathOf("a.zlb")), before);
  // The failed add must leave no temporary file behind.
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ZlbArchive, AddFilesReportsProblemsAndEmptiesTheList) {
  WriteFile(PathOf("one/same.txt"), "first");
  WriteFile(PathOf("two/same.txt"), "second!");
  WriteFile(PathOf("ok.txt"), "ok");
  TZLBArchive zlb;
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.CreateArchive(PathOf("a.zlb"));
  std::vector<std::string> list = {PathOf("one/same.txt"), PathOf("missing.txt"),
                                   PathOf("two/same.txt"), PathOf("ok.txt")};
  // AddFiles goes on after a problem: the missing file is logged and skipped, the second same.txt
  // is logged yet still added, and the list comes back empty.
  zlb.AddFiles(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Unable to open file (" + PathOf("missing.txt") + ")",
                     PathOf("two/same.txt") + " already exists in the archive",
                 }));
  ASSERT_EQ(zlb.FileCount(), 3);
  TZLBFileEntry entry;
  // Entry 1 is two/same.txt: its 7 bytes are those of "second!".
  zlb.GetFileInfo(1, entry);
  EXPECT_EQ(entry.NameText(), "same.txt");
  EXPECT_EQ(entry.UnpackedSize, 7);
  EXPECT_EQ(zlb.IndexOfFile("SAME.txt"), 0);  // the first of the two

  // The later entry of the same name overwrites the earlier one on extraction.
  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  // Both same.txt entries are written in order, so the second overwrites the first.
  zlb.ExtractFiles(PathOf("out/"));
  EXPECT_EQ(ReadFile(PathOf("out/same.txt")), "second!");
  EXPECT_EQ(extracted, (std::vector<std::string>{PathOf("out/same.txt"), PathOf("out/same.txt"),
                                                 PathOf("out/ok.txt")}));
}

TEST_F(ZlbArchive, AddFilesWithAFailingListStillEmptiesIt) {
  TZLBArchive zlb;
  zlb.CreateArchive(PathOf("a.zlb"));
  std::vector<std::string> list = {PathOf("missing")};
  // Even when every name fails, the list is emptied and an archive with no entries is written.
  zlb.AddFiles(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(zlb.FileCount(), 0);
  EXPECT_TRUE(fs::exists(PathOf("a.zlb")));  // an archive without entries
}

TEST_F(ZlbArchive, FoldersAreScannedOnlyWithRecursePaths) {
  WriteFile(PathOf("tree/b.txt"), "b");
  WriteFile(PathOf("tree/a.txt"), "a");
  WriteFile(PathOf("tree/sub/c.txt"), "c");
  WriteFile(PathOf("tree/sub/deeper/d.txt"), "d");
  WriteFile(PathOf("tree/.hidden"), "h");
  // A link inside sub points back at tree, so a scan that followed it would never end.
  fs::create_directory_symlink(PathOf("tree"), PathOf("tree/sub/loop"));

  TZLBArchive zlb;
  zlb.CreateArchive(PathOf("flat.zlb"));
  std::vector<std::string> list = {PathOf("tree")};
  // Without RecursePaths a folder adds nothing.
  zlb.AddFiles(list);
  EXPECT_EQ(zlb.FileCount(), 0);

  zlb.RecursePaths = true;
  zlb.SavePaths = true;
  // CreateArchive on the same object switches it to the new archive.
  zlb.CreateArchive(PathOf("deep.zlb"));
  list = {PathOf("tree/")};
  zlb.AddFiles(list);
  std::vector<std::string> names;
  for (int i = 0; i < zlb.FileCount(); ++i) {
    TZLBFileEntry entry;
    zlb.GetFileInfo(i, entry);
    names.push_back(entry.PathText() + entry.NameText());
  }
  auto stored = [&](std::string Relative) {
    // Converts a relative name to the stored form: the full path with backslashes.
    std::string name = PathOf("tree/" + Relative);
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
  WriteFile(PathOf("src/data/a.txt"), TextBytes(10000));
  WriteFile(PathOf("src/b.txt"), "b");
  TZLBArchive zlb;
  zlb.SavePaths = true;
  zlb.CreateArchive(PathOf("p.zlb"));
  std::vector<std::string> list = {PathOf("src/data/a.txt"), PathOf("src/b.txt")};
  zlb.AddFiles(list);

  std::vector<std::string> extracted;
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  // The names given to OnFileExtracted are built as the destination text followed directly by the
  // entry name.
  zlb.ExtractFiles(PathOf("flat"));
  EXPECT_EQ(ReadFile(PathOf("flat/a.txt")), TextBytes(10000));
  EXPECT_EQ(extracted,
            (std::vector<std::string>{PathOf("flat") + "a.txt", PathOf("flat") + "b.txt"}));

  zlb.ExtractWithPath = true;
  zlb.ExtractFiles(PathOf("tree/"));
  // PathOf("tree") followed by a full path gives where the stored folders are recreated.
  EXPECT_EQ(ReadFile(PathOf("tree") + PathOf("src/data/a.txt")), TextBytes(10000));
  EXPECT_EQ(ReadFile(PathOf("tree") + PathOf("src/b.txt")), "b");
  EXPECT_EQ(zlb.ArchiveName(), PathOf("p.zlb"));  // the archive stays open
}

TEST_F(ZlbArchive, StoredBackslashesAreFolderSeparators) {
  RawArchive raw;
  raw.Add("x.txt", "\\Data\\Sub\\", "x", false);
  // In the stored bytes this path reads \\Data\\, and it must land in Data, the same as a single
  // backslash would.
  raw.Add("y.txt", "\\\\Data\\\\", "y", true);
  WriteFile(PathOf("w.zlb"), raw.Bytes());
  TZLBArchive zlb;
  zlb.ExtractWithPath = true;
  zlb.OpenArchive(PathOf("w.zlb"));
  zlb.ExtractFiles(PathOf("out/"));
  EXPECT_EQ(ReadFile(PathOf("out/Data/Sub/x.txt")), "x");
  EXPECT_EQ(ReadFile(PathOf("out/Data/y.txt")), "y");
}

TEST_F(ZlbArchive, ReplaceHandlerDecidesAboutExistingFiles) {
  WriteFile(PathOf("src/a.txt"), "new a");
  WriteFile(PathOf("src/b.txt"), "new b");
  Pack("r.zlb", {"src/a.txt", "src/b.txt"});
  WriteFile(PathOf("out/a.txt"), "old a");
  WriteFile(PathOf("out/b.txt"), "old b");

  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("r.zlb"));
  std::vector<std::string> asked, extracted;
  // Replace arrives as false for every existing file; the handler keeps a.txt and replaces b.txt.
  zlb.OnReplaceFile = [&](const std::string& Name, bool& Replace) {
    EXPECT_FALSE(Replace);
    asked.push_back(Name);
    Replace = Name.ends_with("b.txt");
  };
  zlb.OnFileExtracted = [&](const std::string& Name) { extracted.push_back(Name); };
  zlb.ExtractFiles(PathOf("out"));
  EXPECT_EQ(asked, (std::vector<std::string>{PathOf("out/a.txt"), PathOf("out/b.txt")}));
  // A file left in place is not reported as extracted.
  EXPECT_EQ(extracted, std::vector<std::string>{PathOf("out") + "b.txt"});
  EXPECT_EQ(ReadFile(PathOf("out/a.txt")), "old a");
  EXPECT_EQ(ReadFile(PathOf("out/b.txt")), "new b");

  // Without a handler, existing files are overwritten.
  zlb.OnReplaceFile = nullptr;
  zlb.ExtractFiles(PathOf("out"));
  EXPECT_EQ(ReadFile(PathOf("out/a.txt")), "new a");
}

TEST_F(ZlbArchive, ExtractionReplacesALinkInsteadOfWritingThroughIt) {
  WriteFile(PathOf("src/a.txt"), "archived");
  Pack("l.zlb", {"src/a.txt"});
  WriteFile(PathOf("outside.txt"), "keep");
  fs::create_directories(PathOf("out"));
  fs::create_symlink(PathOf("outside.txt"), PathOf("out/a.txt"));
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("l.zlb"));
  // The link at out/a.txt is replaced by a plain file, and its target keeps its old bytes.
  zlb.ExtractFiles(PathOf("out"));
  EXPECT_EQ(ReadFile(PathOf("outside.txt")), "keep");
  EXPECT_FALSE(fs::is_symlink(PathOf("out/a.txt")));
  EXPECT_EQ(ReadFile(PathOf("out/a.txt")), "archived");
}

TEST_F(ZlbArchive, AnEntryNamedLikeTheArchiveDoesNotOverwriteIt) {
  WriteFile(PathOf("old/self.zlb"), "an older file of that name");
  WriteFile(PathOf("old/a.txt"), "a");
  Pack("self.zlb", {"old/self.zlb", "old/a.txt"});
  const std::string before = ReadFile(PathOf("self.zlb"));
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("self.zlb"));
  // Extracting into the archive's own folder would overwrite the open archive with its entry
  // self.zlb, so it raises and leaves the archive untouched.
  EXPECT_EQ(
      RaisedMessage<EZLBError>([&] { zlb.ExtractFiles(folder_); }),
      "Unable to create file (" + PathOf("self.zlb") + "): it is the archive being extracted");
  EXPECT_EQ(ReadFile(PathOf("self.zlb")), before);
}

TEST_F(ZlbArchive, CheckCRCFindsADamagedEntryAfterExtractingTheOnesBeforeAndLeavesNoPart) {
  RawArchive raw;
  raw.Add("good.txt", "", "good data", false);
  raw.Add("bad.txt", "", "bad data!", false);
  std::string bytes = raw.Bytes();
  // Offset 2 is the 'd' of "bad", and XOR with 0x20 turns it into 'D', as the plain extraction
  // shows.
  bytes[raw.entries[1].DataOffset + 2] ^= 0x20;
  FixArchiveCRC(bytes);
  WriteFile(PathOf("c.zlb"), bytes);

  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("c.zlb"));
  zlb.ExtractFiles(PathOf("plain"));  // without the check the damage goes unnoticed
  EXPECT_EQ(ReadFile(PathOf("plain/bad.txt")), "baD data!");
  zlb.CheckCRC = true;
  // It raises twice, once to check the class and once the message; good.txt is written on each run
  // before the damaged entry is reached.
  EXPECT_EQ(RaisedClass([&] { zlb.ExtractFiles(PathOf("checked")); }), "EZLBCorruptEntry");
  EXPECT_EQ(RaisedMessage<EZLBCorruptEntry>([&] { zlb.ExtractFiles(PathOf("checked")); }),
            "File (1) is corrupt");
  EXPECT_EQ(ReadFile(PathOf("checked/good.txt")), "good data");
  // The damaged file is not left half written, nor its temporary file.
  EXPECT_EQ(ListFolder(PathOf("checked")), std::vector<std::string>{"good.txt"});
  // The error leaves the archive open.
  EXPECT_EQ(zlb.ArchiveName(), PathOf("c.zlb"));
}

TEST_F(ZlbArchive, UnableToCreateDestinationPath) {
  WriteFile(PathOf("src/a.txt"), "a");
  Pack("d.zlb", {"src/a.txt"});
  WriteFile(PathOf("blocker"), "a file where a folder should be");
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("d.zlb"));
  // A file sits where the destination's parent folder would have to be created.
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.ExtractFiles(PathOf("blocker/sub")); }),
            "Unable to create destination path");
}

TEST_F(ZlbArchive, ProgressOfOpeningExtractingAndClosing) {
  const std::string data = TextBytes(32768);
  WriteFile(PathOf("src/p.txt"), data);
  Pack("p.zlb", {"src/p.txt"});

  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.OpenArchive(PathOf("p.zlb"));
  // Opening reports a reset, the registry read, and then the archive's name at 0.
  EXPECT_EQ(events, (Events{{"", 0}, {"Extracting archive registry", 100}, {PathOf("p.zlb"), 0}}));
  // Once the operation ends, the archive is idle again.
  EXPECT_EQ(zlb.ProgressPhase(), TZLBArchive::ppIdle);

  events.clear();
  zlb.ExtractFiles(PathOf("out"));
  // 4 KiB steps of 32 KiB: halves round to the even neighbour (12.5 -> 12, 37.5 -> 38).
  EXPECT_EQ(events, (Events{{"Extracting p.txt", 12},
                            {"Extracting p.txt", 25},
                            {"Extracting p.txt", 38},
                            {"Extracting p.txt", 50},
                            {"Extracting p.txt", 62},
                            {"Extracting p.txt", 75},
                            {"Extracting p.txt", 88},
                            {"Extracting p.txt", 100},
                            {PathOf("p.zlb"), 0}}));
  events.clear();
  // Closing only reports the reset.
  zlb.CloseArchive();
  EXPECT_EQ(events, (Events{{"", 0}}));
}

TEST_F(ZlbArchive, RegistryProgressAdvancesPerChunk) {
  RawArchive raw;
  for (int i = 0; i < 20; ++i) raw.Add("f" + std::to_string(i), "", "", false);
  WriteFile(PathOf("r.zlb"), raw.Bytes());  // 10,640 bytes of registry: 4096 + 4096 + 2448
  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.OpenArchive(PathOf("r.zlb"));
  // 4096 of 10,640 bytes is 38.5% and is reported as 38; 8192 is 77.0%; the last chunk gives 100.
  EXPECT_EQ(events, (Events{{"", 0},
                            {"Extracting archive registry", 38},
                            {"Extracting archive registry", 77},
                            {"Extracting archive registry", 100},
                            {PathOf("r.zlb"), 0}}));
}

TEST_F(ZlbArchive, ProgressOfCompressionCountsConsumedBytes) {
  const std::string noise = RandomBytes(300000, 5);
  WriteFile(PathOf("n.bin"), noise);
  TZLBArchive zlb;
  Events events;
  zlb.OnProgress = [&](const std::string& Text, int Percentage) {
    events.emplace_back(Text, Percentage);
  };
  zlb.CreateArchive(PathOf("n.zlb"));
  // Events from CreateArchive are dropped, so only those of the add are counted.
  events.clear();
  zlb.AddFile(PathOf("n.bin"));
  // Output of 300,000 random bytes fills four 64 KiB blocks; each reports the input consumed.
  std::vector<int> compress;
  for (const auto& [text, percentage] : events) {
    if (text == "Updating " + PathOf("n.bin")) compress.push_back(percentage);
  }
  ASSERT_EQ(compress.size(), 4u);
  // The reported shares never go down and stay within 1 to 100.
  for (size_t i = 1; i < compress.size(); ++i) EXPECT_GE(compress[i], compress[i - 1]);
  EXPECT_GT(compress.front(), 0);
  EXPECT_LE(compress.back(), 100);
  // Then the reopen after the rewrite.
  EXPECT_EQ(events.back(), std::make_pair(PathOf("n.zlb"), 0));
}

TEST_F(ZlbArchive, LargeSourcesGoThroughATemporaryFile) {
  // 1000 bytes over kInMemoryLimit send the source through a temporary file.
  const std::string big = TextBytes(TZLBArchive::kInMemoryLimit + 1000);
  WriteFile(PathOf("big.txt"), big);
  TZLBArchive zlb;
  zlb.CompressionLevel = fcFastest;
  zlb.CheckCRC = true;
  zlb.CreateArchive(PathOf("big.zlb"));
  std::vector<std::string> list = {PathOf("big.txt")};
  int temp_files_seen = 0;
  zlb.OnProgress = [&](const std::string& Text, int) {
    if (Text.starts_with("Updating")) {
      // The handler samples the temporary files while compressing and keeps the highest count.
      temp_files_seen = std::max<int>(temp_files_seen, static_cast<int>(TempLeftovers().size()));
    }
  };
  zlb.AddFiles(list);
  EXPECT_EQ(temp_files_seen, 2);  // the new archive and the compressed block
  EXPECT_TRUE(TempLeftovers().empty());
  // CheckCRC is on, so this extraction also checks that the large file came back unchanged.
  zlb.ExtractFiles(PathOf("out"));
  EXPECT_EQ(ReadFile(PathOf("out/big.txt")), big);
}

TEST_F(ZlbArchive, FilesOfTwoGibibytesAreRefused) {
  {
    std::FILE* f = std::fopen(PathOf("huge.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 2147483648 bytes is exactly 2 GiB.
    ASSERT_EQ(ftruncate(fileno(f), 2147483648LL), 0);  // sparse
    std::fclose(f);
  }
  WriteFile(PathOf("small.txt"), "s");
  TZLBArchive zlb;
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };
  zlb.CreateArchive(PathOf("h.zlb"));
  std::vector<std::string> list = {PathOf("huge.bin"), PathOf("small.txt")};
  // The large file is logged and skipped, and small.txt is still added.
  zlb.AddFiles(list);
  EXPECT_EQ(log, std::vector<std::string>{"File is too large for the archive (" +
                                          PathOf("huge.bin") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, AFailedRewriteLeavesRegistryAsItWasAndNoTemporaryFile) {
  WriteFile(PathOf("a.txt"), "a");
  WriteFile(PathOf("b.txt"), "b");
  Pack("f.zlb", {"a.txt"});
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("f.zlb"));
  std::vector<std::string> log;
  zlb.OnErrorLogged = [&](const std::string& Message) { log.push_back(Message); };

  // The archive went away: its data area cannot be copied.
  fs::remove(PathOf("f.zlb"));
  // A folder now holds the archive's name, so its data cannot be read during the rewrite.
  WriteFile(PathOf("f.zlb/inside"), "a folder now");
  std::vector<std::string> list = {PathOf("b.txt")};
  zlb.AddFiles(list);
  EXPECT_EQ(log, std::vector<std::string>{"Unable to open file (" + PathOf("f.zlb") + ")"});
  EXPECT_EQ(zlb.FileCount(), 1);
  // The failed rewrite keeps both the entry list and the trailer of the open archive.
  EXPECT_EQ(zlb.Trailer().EntryCount, 1);
  EXPECT_TRUE(TempLeftovers().empty());

  // The new archive cannot be put in place.
  log.clear();
  zlb.CreateArchive(PathOf("n.zlb"));
  // A folder takes the new archive's name before the first add writes it.
  WriteFile(PathOf("n.zlb/inside"), "a folder took the name");
  zlb.AddFile(PathOf("a.txt"));
  EXPECT_EQ(log, std::vector<std::string>{"Unable to write file (" + PathOf("n.zlb") + ")"});
  EXPECT_EQ(zlb.FileCount(), 0);
  // The archive stays new and empty, and the folder's contents are untouched.
  EXPECT_TRUE(zlb.IsNew());
  EXPECT_TRUE(TempLeftovers().empty());
  EXPECT_EQ(ReadFile(PathOf("n.zlb/inside")), "a folder took the name");
}

TEST_F(ZlbArchive, TemporaryFolderOnAnotherFileSystem) {
  std::string other = "/dev/shm/zlbtest-XXXXXX";
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(folder_.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || mkdtemp(other.data()) == nullptr) {
    GTEST_SKIP() << "no second file system for temporary files";
  }
  // With TMPDIR on another file system, a temporary file there cannot simply be renamed into
  // place, yet both rewrites must succeed.
  setenv("TMPDIR", other.c_str(), 1);
  WriteFile(PathOf("a.txt"), TextBytes(5000));
  WriteFile(PathOf("b.txt"), "b");
  Pack("x.zlb", {"a.txt"});
  TZLBArchive zlb;
  zlb.CheckCRC = true;
  zlb.OpenArchive(PathOf("x.zlb"));
  zlb.AddFile(PathOf("b.txt"));  // rewritten a second time
  zlb.ExtractFiles(PathOf("out"));
  EXPECT_EQ(ReadFile(PathOf("out/a.txt")), TextBytes(5000));
  EXPECT_EQ(ReadFile(PathOf("out/b.txt")), "b");
  // Nothing may be left in the other file system's temporary folder.
  EXPECT_TRUE(ListFolder(other).empty());
  EXPECT_EQ(ListFolder(folder_),
            (std::vector<std::string>{"a.txt", "b.txt", "out", "tmp", "x.zlb"}));
  fs::remove_all(other);
}

TEST_F(ZlbArchive, AProgressHandlerCannotStartAnotherOperation) {
  WriteFile(PathOf("src/a.txt"), TextBytes(10000));
  Pack("b.zlb", {"src/a.txt"});
  TZLBArchive zlb;
  zlb.OpenArchive(PathOf("b.zlb"));
  zlb.OnProgress = [&](const std::string& Text, int) {
    // Closing from inside a progress event of the extraction must be refused.
    if (Text.starts_with("Extracting ")) zlb.CloseArchive();
  };
  EXPECT_EQ(RaisedMessage<EZLBError>([&] { zlb.ExtractFiles(PathOf("out")); }),
            "The archive is busy with another operation");
  zlb.OnProgress = nullptr;
  // The refused close leaves the archive open with its one entry.
  EXPECT_EQ(zlb.FileCount(), 1);
}

TEST_F(ZlbArchive, CalcCRCSkipsTheTail) {
  WriteFile(PathOf("c.bin"), "123456789tail");
  TZLBFile file;
  ASSERT_TRUE(file.OpenRead(PathOf("c.bin")));
  TZLBArchive zlb;
  // The second argument is the length of the tail left out, so 4 skips "tail" and the CRC covers
  // only the first 9 bytes.
  EXPECT_EQ(zlb.CalcCRC(file, 4), 0xcbf43926u);  // the CRC-32 check value of "123456789"
  // A tail of the whole 13 bytes or more leaves nothing to read and gives 0.
  EXPECT_EQ(zlb.CalcCRC(file, 13), 0u);
  EXPECT_EQ(zlb.CalcCRC(file, 20), 0u);
}

TEST_F(ZlbArchive, GetTempFileCreatesAnEmptyZLBFile) {
  TZLBArchive zlb;
  // The temporary file is expected in temp_, with a name that starts with ZLB and a size of 0.
  const std::string name = zlb.GetTempFile();
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(temp_));
  EXPECT_TRUE(fs::path(name).filename().string().starts_with("ZLB"));
  EXPECT_EQ(fs::file_size(name), 0u);
}

}  // namespace
}  // namespace zlbtest
