// Whole updates against the nginx update server and a real application database: download of
// the instruction file, installation of program files and script packages, commands, the
// database scripts, counters, AuError.txt, and closing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "tests/support/RaisedError.h"
#include "tests/updater/Harness.h"
#include "tests/updater/VersionFiles.h"
#include "updater/Launch.h"
#include "updater/Scramble.h"
#include "updater/VerInfoX.h"
#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

namespace {

namespace fs = std::filesystem;

// True when any of the texts contains the fragment, so longer messages still match.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// A missing file shows up as the fallback in the failure message instead of as an empty text.
std::string ReadOr(const std::string& path, const std::string& fallback = "<missing>") {
  return FileExists(path) ? ReadFileBytes(path) : fallback;
}

// These two fixtures share one harness; the first suite runs on both backends and the second only
// on SQLite.
class UpdaterEndToEnd : public UpdaterHarness {};
class UpdaterFailures : public UpdaterHarness {};

// Lines end in CRLF. The unzip line has spaces around its argument, and the bogus and exec lines
// are commands the test expects to be logged as script errors while the rest still runs.
constexpr const char* kInstructions =
    "[KVL101]\r\n"
    "help\\manual.chm=3\r\n"
    "setup.exe=5.12.3.456\r\n"
    "same.dat=2\r\n"
    "[SQL101]\r\n"
    "VERSIE=101\r\n"
    "UPDATE=1\r\n"
    "[CMD101]\r\n"
    "unzip$ extra.zlb \r\n"
    "query$fix.sql\r\n"
    "bogus$x\r\n"
    "exec$..\\evil.sh\r\n"
    "forcedupdate$\r\n";

}  // namespace

TEST_P(UpdaterEndToEnd, DownloadInstallsFilesCountersAndScriptsThenTheUpdateRunsInOrder) {
  // The installed program reports level 101, while the database starts at 100.
  WriteElfWithVersion(Installed("KVL.EXE"), VersionLines(101, "3.0.0.1"));
  ForceDirectories(Installed("help"));
  WriteFileBytes(Installed("help/manual.chm"), "old manual");
  WriteFileBytes(Installed("same.dat"), "same");
  // The installed counters: manual.chm is at 2 and is offered at 3, so it is fetched; same.dat is
  // offered at the 2 it already has, so it is skipped, and its served archive would overwrite it
  // if it were fetched.
  WriteFileBytes(Installed("WeHave.kvl"), "manual.chm=2\r\nsame.dat=2\r\n");
  MakeArchive(Installed("extra.zlb"), {{"extra.txt", "extra"}});
  WriteFileBytes(Installed("fix.sql"), "INSERT INTO LOG_TEST VALUES (1, 'query')\ngo\n");
  // The instruction file name carries the customer code.
  Serve("supports/whatsnewGeheim42.kvl", kInstructions);
  ServeArchive("supports/kvl101/manual.zlb", {{"manual.chm", "new manual"}});
  ServeArchive("supports/kvl101/setup.zlb", {{"setup.exe", "setup"}});
  ServeArchive("supports/kvl101/same.zlb", {{"same.dat", "should not come"}});
  ServeArchive("supports/101.zlb", {{"101.SQL",
                                     "UPDATE SYSPROPS SET VERSIENUMMER = 101\n;\n"
                                     "INSERT INTO LOG_TEST VALUES (101, 'conversion :v1')\nGO\n"}});
  ServeArchive(
      "supports/u1.zlb",
      {{"U0001.SQL", ScrambleScript("101\r\nUPDATE SYSPROPS SET IUPDATE_SPP = 1\r\n;\r\n"
                                    "INSERT INTO LOG_TEST VALUES (2, 'update')\r\n;\r\n")}});

  auto updater = StartUpdater();
  EXPECT_EQ(view_.levels.DbVersion, 100);
  EXPECT_EQ(view_.levels.ExeVersion, 101);
  EXPECT_EQ(updater->ParticipantNumber(), "kvltest");
  EXPECT_EQ(updater->RegionCode(), "R1");
  updater->Download();

  // The log masks the customer code in the name of the instruction file.
  EXPECT_TRUE(view_.Logged("Downloaded: whatsnew****.kvl"));
  EXPECT_FALSE(view_.Logged("Geheim42"));
  EXPECT_EQ(ReadOr(Installed("help/manual.chm")), "new manual");
  EXPECT_EQ(ReadOr(Installed("setup.exe")), "setup");
  EXPECT_EQ(ReadOr(Installed("same.dat")), "same");
  EXPECT_EQ(ReadOr(Installed("extra.txt")), "extra");
  EXPECT_TRUE(FileExists(Installed("101.SQL")));
  EXPECT_TRUE(FileExists(Installed("U0001.SQL")));
  // After unpacking, the archives and the instruction file are gone from the folder.
  EXPECT_FALSE(FileExists(Installed("extra.zlb")));
  EXPECT_FALSE(FileExists(Installed("setup.zlb")));
  EXPECT_FALSE(FileExists(Installed("whatsnewGeheim42.kvl")));
  EXPECT_EQ(updater->WeHave().Values("manual.chm"), "3");
  EXPECT_TRUE(Contains(view_.informs, "manual.chm 3 3"));
  EXPECT_TRUE(view_.Logged("Script-fout: bogus$x"));
  EXPECT_TRUE(view_.Logged("Script-fout: exec$..\\evil.sh"));
  EXPECT_TRUE(view_.Logged("ExecQuery"));
  EXPECT_EQ(Scalar("SELECT NOTE FROM LOG_TEST WHERE N = 1"), "query");
  // A completed download writes the date of the last update into SYSPROPS.
  EXPECT_NE(Scalar("SELECT DHERVONDER_SPP FROM SYSPROPS"), "");
  EXPECT_TRUE(view_.update_page);
  EXPECT_TRUE(view_.update_enabled);
  EXPECT_EQ(view_.levels.HighestUpdate, 1);
  EXPECT_TRUE(Contains(view_.informs, "Download is voltooid, start update indien nodig."));
  EXPECT_FALSE(view_.closed);

  // Answers yes to the backup question, without which RunUpdate stops before any script.
  view_.answers[qBackupMade] = {true};
  EXPECT_EQ(updater->RunUpdate(false), uoDone);
  // Each statement is recorded as kind, script number and text, joined by colons: two from
  // conversion 101 (kind 0) and then two from update 1 (kind 1).
  ASSERT_EQ(view_.statements.size(), 4u);
  EXPECT_EQ(view_.statements[0].substr(0, 6), "0:101:");
  EXPECT_EQ(view_.statements[2], "1:1:UPDATE SYSPROPS SET IUPDATE_SPP = 1");
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "101");
  EXPECT_EQ(Scalar("SELECT IUPDATE_SPP FROM SYSPROPS"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG_TEST"), "3");
  // The ":v1" in the statement text reached the table unchanged.
  EXPECT_EQ(Scalar("SELECT NOTE FROM LOG_TEST WHERE N = 101"), "conversion :v1");
  EXPECT_TRUE(Contains(view_.informs, "Conversie succesvol beëindigd"));
  EXPECT_TRUE(view_.closed);

  // Finish rewrites the counters with LF line endings and then tries to start the main program,
  // which fails here and is the only error reported.
  updater->Finish();
  EXPECT_EQ(ReadOr(Installed("WeHave.kvl")), "manual.chm=3\nsame.dat=2\n");
  EXPECT_EQ(view_.errors, std::vector<std::string>{"Kan Kavelon niet starten."});
}

TEST_P(UpdaterEndToEnd, APremiumListReplacesTheRowsOfItsDateForTheRegion) {
  // After the date line, only rows for region R1 are imported: the R2 row is skipped and the
  // unknown material is logged.
  WriteFileBytes(Installed("Premies.csv"),
                 "20240115;lijst\r\n"
                 "R1;STAAL;x;1,50;kg;2.25;3;6,75\r\n"
                 "R2;KOPER;x;1;st;1;1;3\r\n"
                 "R1;ONBEKEND;x;1;st;1;1;3\r\n"
                 "R1;KOPER;x;2;st;0;0;2\r\n");
  auto updater = StartUpdater();
  updater->ExecuteCommand("premielijst$premies.csv");
  // A second import of the same date replaces the rows of the first, so the count stays at 2 and
  // the total is 6.75 + 2 = 8.75.
  updater->ExecuteCommand("premielijst$premies.csv");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARNPREMIE"), "2");
  EXPECT_EQ(Scalar("SELECT SUM(NTOTAAL_PRM) FROM ARNPREMIE"), "8.75");
  EXPECT_EQ(Scalar("SELECT SSYSKEY_MAT FROM ARNPREMIE WHERE SEENHEID_PRM = 'kg'"), "M0000001");
  // Two official materials: two keys per import, counted on from 0000000Y.
  EXPECT_EQ(Scalar("SELECT LASTSYSKEY FROM SYSPROPS"), "00000012");
  // The first import took 0000000Z and 00000010, and the second took 00000011 and 00000012, so
  // after the replacement the lowest key left is 00000011.
  EXPECT_EQ(Scalar("SELECT MIN(SSYSKEY_PRM) FROM ARNPREMIE"), "00000011");
  EXPECT_TRUE(view_.Logged("Premielijst"));
  EXPECT_TRUE(view_.Logged("materiaal ONBEKEND bestaat niet"));
  updater->ExecuteCommand("premielijst$missing.csv");
  // A missing list is logged with its full path in the installation folder.
  EXPECT_TRUE(view_.Logged("Premielijst: " + Installed("missing.csv") + " bestaat niet."));
}

TEST_P(UpdaterEndToEnd, AFailingStatementEndedByGooIsLoggedAndTheScriptGoesOn) {
  // The first statement fails but ends in GOO, so the insert of row 5 still runs.
  WriteFileBytes(Installed("101.SQL"),
                 "INSERT INTO NO_SUCH_TABLE VALUES (1)\nGOO\n"
                 "INSERT INTO LOG_TEST VALUES (5, 'after')\n;\n");
  // The update script misses a closing parenthesis; its ";" ends it without GOO, so its failure
  // stops the run.
  WriteFileBytes(Installed("u0001.sql"), "101\nINSERT INTO LOG_TEST VALUES (6, 'broken'\n;\n");
  // The script and program names are lower case here and are still found.
  WriteElfWithVersion(Installed("kvl.exe"), VersionLines(101, "3.0.0.1"));
  auto updater = StartUpdater();
  view_.answers[qBackupMade] = {true};
  EXPECT_EQ(updater->RunUpdate(false), uoFailed);
  EXPECT_EQ(Scalar("SELECT NOTE FROM LOG_TEST WHERE N = 5"), "after");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG_TEST WHERE N = 6"), "0");
  std::string log = ReadOr(Installed("AuError.txt"));
  std::string lower = log;
  // Compared in lower case so the check does not depend on how the engine capitalises its message.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(lower.find("edbengineerror / "), std::string::npos) << log;
  EXPECT_NE(lower.find("no_such_table"), std::string::npos) << log;
  EXPECT_NE(log.find(" / "), std::string::npos) << log;
  // Each entry in AuError.txt starts on a new line.
  EXPECT_EQ(log.substr(0, 1), "\n");
  EXPECT_FALSE(view_.closed);
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "100");
}

TEST_P(UpdaterEndToEnd, OtherConnectionsAreOtherUsersWhereTheServerHasThem) {
  auto updater = StartUpdater();
  // With only the updater's own connection, no other user is active.
  EXPECT_FALSE(updater->Scripts().OtherUsersActive());
  TDatabase other;
  other.SetDatabaseName("OTHER");
  other.SetAliasName(alias_);
  other.SetLoginPrompt(false);
  other.Open();
  // A second connection counts as another user only on PostgreSQL; on SQLite it does not.
  EXPECT_EQ(updater->Scripts().OtherUsersActive(), Driver() == "POSTGRESQL");
}

// Every end-to-end test runs on both SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, UpdaterEndToEnd, testing::Values("SQLITE", "POSTGRESQL"),
                         [](const auto& info) {
                           return info.param == "SQLITE" ? "Sqlite" : "Postgres";
                         });

TEST_P(UpdaterFailures, TheGeneralInstructionFileServesCustomersWithoutTheirOwn) {
  // No instruction file is served under the customer code, so the general one is fetched; its
  // empty section ends the run without questions.
  Serve("supports/whatsnew.kvl", "[KVL100]\n");
  auto updater = StartUpdater();
  updater->Download();
  EXPECT_TRUE(view_.Logged("Downloaded: whatsnew.kvl"));
  EXPECT_TRUE(Contains(view_.informs, "Hervonder is voltooid."));
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(view_.asked.empty());
}

TEST_P(UpdaterFailures, AServerThatFailsLeadsToTheRetryQuestionAndNoFile) {
  struct {
    const char* name;
    const char* address_suffix;
    const char* code;
    const char* expected;
  } cases[] = {
      {"missing", "", "Geheim42", "HTTP 404"},
      {"wrong password", "", "Fout", "HTTP 401"},
      {"server error", "/fail500", "Geheim42", "HTTP 500"},
      {"redirect", "/moved", "Geheim42", "HTTP 302"},
      {"no address", "", "Geheim42", "--set-server-address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Execute(std::string("UPDATE SYSTEMINFO SET SKLANTCODE_INF = '") + c.code + "'");
    // The cleared address is never restored, so this case has to stay last in the list.
    if (std::string(c.name) == "no address") address_.clear();
    // A fresh view makes each case count its own questions.
    view_ = TRecordingView();
    // Retry is answered yes and then no, so the question is asked twice before the error is
    // raised.
    view_.answers[qRetryDownload] = {true, false};
    THervonderSettings settings = Settings();
    settings.ServerAddress += c.address_suffix;
    TUpdater updater(settings, view_);
    updater.Start({"0", "0", alias_});
    std::string message = RaisedMessage<EHttpError>([&] { updater.Download(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(view_.asked.size(), 2u);
    // No file of any kind, not even a partial one, is left in the folder.
    EXPECT_TRUE(fs::is_empty(install_)) << c.name;
  }
}

TEST_P(UpdaterFailures, BadInstructionsStopWithAMessageAndWriteNothingOutside) {
  struct {
    const char* name;
    const char* section;
    const char* expected;
  } cases[] = {
      {"parent folder", "..\\evil.sh=t\n", "Pad buiten de installatiemap"},
      {"absolute", "/tmp/evil.sh=t\n", "Pad buiten de installatiemap"},
      {"huge counter", "a.txt=99999999999\n", "geen geldig getal"},
      {"corrupt archive", "a.txt=t\nb.txt=t\n", "corrupt"},
      {"no dollar", "", "Script-fout: nodollar"},
  };
  ServeArchive("supports/kvl100/a.zlb", {{"a.txt", "a"}});
  // The archive for b.txt is damaged by changing a single byte in what is served.
  ServeArchive("supports/kvl100/b.zlb", {{"b.txt", std::string(5000, 'b')}});
  std::string damaged = ReadFileBytes(Served("supports/kvl100/b.zlb"));
  damaged[10] = static_cast<char>(damaged[10] ^ 0x55);
  Serve("supports/kvl100/b.zlb", damaged);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = TRecordingView();
    Serve("supports/whatsnewGeheim42.kvl",
          std::string("[KVL100]\n") + c.section + "[CMD100]\n" +
              (std::string(c.name) == "no dollar" ? "nodollar\n" : ""));
    auto updater = StartUpdater();
    updater->Download();
    EXPECT_TRUE(Contains(view_.informs, c.expected))
        << (view_.informs.empty() ? "" : view_.informs[0]);
    EXPECT_FALSE(view_.closed);
    // No file was written outside the installation folder.
    EXPECT_FALSE(FileExists(PathOf("evil.sh")));
    EXPECT_FALSE(FileExists("/tmp/evil.sh"));
  }
  // The corrupt case fetched a.txt before it failed; the log says which files came.
  EXPECT_EQ(ReadOr(Installed("a.txt")), "a");
}

TEST_P(UpdaterFailures, AnUnterminatedUpdateScriptIsLoggedAndStopsTheRun) {
  WriteElfWithVersion(Installed("Kvl.exe"), VersionLines(100, "3.0.0.1"));
  // The update script has no terminator after its statement.
  WriteFileBytes(Installed("U0001.SQL"), "100\nINSERT INTO LOG_TEST VALUES (7, 'x')\n");
  auto updater = StartUpdater();
  EXPECT_EQ(view_.levels.HighestUpdate, 1);
  view_.answers[qBackupMade] = {true};
  // The script is parsed and refused before anything in it runs, so LOG_TEST stays empty.
  EXPECT_EQ(updater->RunUpdate(false), uoFailed);
  EXPECT_NE(ReadOr(Installed("AuError.txt")).find("geen afsluitregel"), std::string::npos);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG_TEST"), "0");
}

TEST_P(UpdaterFailures, TheBackupQuestionAndMissingScriptsStopBeforeAnyScript) {
  WriteElfWithVersion(Installed("Kvl.exe"), VersionLines(102, "3.0.0.1"));
  WriteFileBytes(Installed("101.sql"), "UPDATE SYSPROPS SET VERSIENUMMER = 101\n;\n");
  auto updater = StartUpdater();
  // Without a yes to the backup question, the run stops before any script.
  EXPECT_EQ(updater->RunUpdate(false), uoNoBackup);
  EXPECT_TRUE(Contains(view_.informs, "Maak eerst een backup"));
  view_.answers[qBackupMade] = {true};
  // The program is at 102, but only 101.sql exists, so the run stops and the version stays at 100.
  EXPECT_EQ(updater->RunUpdate(false), uoScriptsMissing);
  EXPECT_TRUE(
      Contains(view_.informs,
               "Niet alle benodigde conversie bestanden zijn aanwezig, conversie afgebroken!"));
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "100");
}

TEST_P(UpdaterFailures, AnUpdateScriptNameThatIsNoNumberFallsBackToTheDatabaseLevel) {
  WriteElfWithVersion(Installed("Kvl.exe"), VersionLines(102, "3.0.0.1"));
  // The name "u12.sql" is not taken as update 12.
  WriteFileBytes(Installed("u12.sql"), "100\n");
  auto updater = StartUpdater();
  // The program level falls back to the database level of 100 instead of the 102 in the program
  // file, and updating is switched off.
  EXPECT_EQ(view_.levels.ExeVersion, 100);
  EXPECT_FALSE(view_.update_enabled);
}

TEST_P(UpdaterFailures, AnAliasThatCannotBeOpenedFallsBackToTheDefaultAlias) {
  TUpdater updater(Settings(), view_);
  // Start fails, but it first reports the alias it tried and then switches to the default alias.
  EXPECT_ANY_THROW(updater.Start({"0", "0", "NO_SUCH_ALIAS"}));
  EXPECT_EQ(view_.informs, std::vector<std::string>{"Changing: NO_SUCH_ALIAS"});
  EXPECT_EQ(updater.Alias(), TUpdater::kDefaultAlias);
}

TEST_P(UpdaterFailures, WithoutParametersTheDefaultAliasIsUsedAndNothingIsNotified) {
  TUpdater updater(Settings(), view_);
  // With no parameters the default alias is used, no window numbers are set and nothing is
  // reported.
  EXPECT_ANY_THROW(updater.Start({}));
  EXPECT_TRUE(view_.informs.empty());
  EXPECT_EQ(updater.Alias(), "ODBC_SNX");
  EXPECT_EQ(updater.NotifyWindow1(), 0);
  EXPECT_EQ(updater.NotifyWindow2(), 0);
}

TEST_P(UpdaterFailures, ClosingSavesCountersAndStartsTheMainProgramWithTheAlias) {
  // The script writes to a temporary name and then renames it, so started.txt appears only when it
  // is complete.
  WriteFileBytes(Installed("start.sh"),
                 "#!/bin/sh\necho \"$#:$1\" > started.tmp\nmv started.tmp started.txt\n");
  ::chmod(Installed("start.sh").c_str(), 0755);
  THervonderSettings settings = Settings();
  // "START.SH" still finds start.sh in the folder.
  settings.MainProgram = "START.SH";
  TUpdater updater(settings, view_);
  updater.Start({"0", "0", alias_});
  updater.WeHave().SetValues("a.txt", "4");
  updater.Finish();
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(ReadOr(Installed("WeHave.kvl")), "a.txt=4\n");
  // The program is started without waiting for it, so the test polls for up to 200 × 50 ms = 10
  // seconds.
  for (int i = 0; i < 200 && !FileExists(Installed("started.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The program got exactly one argument, the alias.
  EXPECT_EQ(ReadOr(Installed("started.txt")), "1:" + alias_ + "\n");
}

TEST_P(UpdaterFailures, CommandsWithPathsOutsideTheFolderAreRefusedAndTheRestGoesOn) {
  WriteFileBytes(PathOf("victim.txt"), "keep");
  WriteFileBytes(Installed("old.txt"), "old");
  ::chmod(Installed("old.txt").c_str(), 0444);
  auto updater = StartUpdater();
  for (const char* line : {"erasefile$..\\victim.txt", "erasefile$/etc/hostname", "unzip$../x.zlb",
                           "query$../../x.sql", "exec$/bin/sh", "premielijst$../x.csv"}) {
    updater->ExecuteCommand(line);
    EXPECT_TRUE(view_.Logged(std::string("Script-fout: ") + line)) << line;
  }
  // Names are matched regardless of case, so OLD.TXT removes old.txt.
  updater->ExecuteCommand("erasefile$OLD.TXT");
  EXPECT_EQ(ReadOr(PathOf("victim.txt")), "keep");
  EXPECT_FALSE(FileExists(Installed("old.txt")));
}

TEST_P(UpdaterFailures, ExecOfAFileThatIsNoProgramIsAScriptErrorAndTheRestGoesOn) {
  WriteFileBytes(Installed("readme.txt"), "#!/bin/sh\ntouch opened.txt\n");
  ::chmod(Installed("readme.txt").c_str(), 0644);
  WriteFileBytes(Installed("old.txt"), "old");
  Serve("supports/whatsnewGeheim42.kvl", "[CMD100]\nexec$readme.txt\nerasefile$old.txt\n");
  auto updater = StartUpdater();
  updater->Download();
  EXPECT_TRUE(view_.Logged("Script-fout: exec$readme.txt (geen uitvoerbaar bestand)"));
  // The command after the refused exec still runs.
  EXPECT_FALSE(FileExists(Installed("old.txt")));
  EXPECT_FALSE(FileExists(Installed("opened.txt")));
}

namespace {

// Records the names in the installation folder while a download is under way.
class TFolderWatchingView : public TRecordingView {
 public:
  // The folder is listed at the start of each download, through the WorkBegin notice.
  explicit TFolderWatchingView(std::string folder) : folder_(std::move(folder)) {}
  void WorkBegin(int64_t total) override {
    TRecordingView::WorkBegin(total);
    for (const auto& entry : fs::directory_iterator(folder_))
      seen.push_back(entry.path().filename().string());
  }
  std::vector<std::string> seen;  // names present when a download began

 private:
  std::string folder_;
};

}  // namespace

TEST_P(UpdaterFailures, NoFileNameCarriesTheCustomerCodeAndLeftoversGoAtTheNextStart) {
  ForceDirectories(Installed("help"));
  for (const char* leftover : {".hervonder-part-a1B2c3", "help/.hervonder-part-Zz9yY8",
                               ".whatsnewGeheim42.kvl.part.Qw3rT5", "help/.manual.zlb.part.x1y2z3",
                               "whatsnewGeheim42.kvl", "WHATSNEW.KVL"})
    WriteFileBytes(Installed(leftover), "left over");
  // Names that only resemble leftovers are kept.
  for (const char* kept : {"keep.part.txt", "notes.kvl", ".hidden", "help/.part.x"})
    WriteFileBytes(Installed(kept), "kept");
  Serve("supports/whatsnewGeheim42.kvl", "[KVL100]\nbig.dat=t1\n");
  ServeArchive("supports/kvl100/big.zlb", {{"big.dat", "big"}});

  TFolderWatchingView view(install_);
  TUpdater updater(Settings(), view);
  updater.Start({"0", "0", alias_});
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(install_))
    names.push_back(fs::relative(entry.path(), install_).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "help", "help/.part.x", "keep.part.txt",
                                             "notes.kvl"}));

  // These steps run one by one here because the updater was built with this test's own view.
  updater.PrepareConnection();
  updater.ReadVersions();
  updater.Download();
  EXPECT_EQ(ReadOr(Installed("big.dat")), "big");
  ASSERT_FALSE(view.seen.empty());
  bool partial_seen = false;
  for (const std::string& name : view.seen) {
    EXPECT_EQ(name.find("Geheim42"), std::string::npos) << name;
    // Downloads are written to hidden names with the ".hervonder-part-" prefix.
    partial_seen = partial_seen || name.starts_with(".hervonder-part-");
  }
  EXPECT_TRUE(partial_seen);
}

TEST_P(UpdaterFailures, ADownloadThatFailsLeavesTheInstallationAsItWas) {
  WriteFileBytes(Installed("b.txt"), "old b");
  Serve("supports/whatsnewGeheim42.kvl",
        "[KVL100]\nb.txt=t1\nmissing.txt=t1\n[SQL100]\nVERSIE=101\n");
  ServeArchive("supports/kvl100/b.zlb", {{"b.txt", "new b"}});
  ServeArchive("supports/101.zlb", {{"101.SQL", "SELECT 1\n;\n"}});
  auto updater = StartUpdater();
  updater->Download();
  ASSERT_EQ(view_.failures.size(), 1u);
  EXPECT_NE(view_.failures[0].find("HTTP 404"), std::string::npos) << view_.failures[0];
  // The fetched b.txt is undone, no counter is kept and 101.SQL never arrives, so only the old
  // b.txt remains.
  EXPECT_EQ(ReadOr(Installed("b.txt")), "old b");
  EXPECT_EQ(updater->WeHave().Count(), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(install_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"b.txt"});
}

TEST_P(UpdaterFailures, ReplacingTheMainProgramNotifiesItsSocketsFirst) {
  // The notify endpoint is placed under XDG_RUNTIME_DIR, here the test folder.
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, NotifyEndpoint(4242).c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Serve("supports/whatsnewGeheim42.kvl", "[KVL100]\nKVL.EXE=t\n");
  ServeArchive("supports/kvl100/KVL.zlb", {{"KVL.EXE", "new program"}});
  // The first parameter gives the window number 4242, and "x" is not a number, so it gives 0.
  auto updater = StartUpdater({"4242", "x"});
  EXPECT_EQ(updater->NotifyWindow1(), 4242);
  EXPECT_EQ(updater->NotifyWindow2(), 0);
  updater->Download();
  char buffer[16] = {};
  // MSG_DONTWAIT means the message must already be waiting once Download has returned.
  EXPECT_EQ(::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT), 4);
  EXPECT_STREQ(buffer, "1040");
  EXPECT_EQ(ReadOr(Installed("KVL.EXE")), "new program");
  ::close(fd);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_P(UpdaterFailures, ExecStartsAProgramOfTheFolderAndSelfRenewEndsAfterTheCommands) {
  WriteFileBytes(Installed("setup.sh"), "#!/bin/sh\ntouch ran.tmp\nmv ran.tmp ran.txt\n");
  ::chmod(Installed("setup.sh").c_str(), 0755);
  Serve("supports/whatsnewGeheim42.kvl",
        "[CMD100]\nselfrenew$9.9.9.9\nexec$SETUP.SH\nforcedupdate$\n");
  auto updater = StartUpdater();
  updater->Download();
  for (int i = 0; i < 200 && !FileExists(Installed("ran.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(FileExists(Installed("ran.txt")));
  EXPECT_TRUE(Contains(view_.informs, "vanwege een interne update"));
  EXPECT_TRUE(view_.closed);
  // The completion step was skipped: no date of the last update.
  EXPECT_EQ(Scalar("SELECT DHERVONDER_SPP FROM SYSPROPS"), "");
}

// These failure cases run on SQLite only.
INSTANTIATE_TEST_SUITE_P(Sqlite, UpdaterFailures, testing::Values("SQLITE"),
                         [](const auto&) { return std::string("Sqlite"); });

namespace {

// The PostgreSQL application database, reached as the test server's role that must give its
// password.
class UpdaterPasswordFile : public UpdaterHarness {
 protected:
  void TearDown() override {
    // Unset so that later tests reach the server without this password file.
    unsetenv("PGPASSFILE");
    UpdaterHarness::TearDown();
  }
};

}  // namespace

// With no password in the updater's settings, the log-in gives none and libpq reads it from its
// own password file (PGPASSFILE); without that file the server refuses the role.
TEST_P(UpdaterPasswordFile, ThePasswordComesFromTheDriversOwnPasswordFile) {
  std::map<std::string, std::string> login = PgPasswordLogin();
  ASSERT_FALSE(login.empty()) << "scripts/pg-test-server made no role with a password";
  // The role has to be able to read and update the application tables.
  Execute("GRANT SELECT, UPDATE ON ALL TABLES IN SCHEMA public TO " + login["USER NAME"]);
  THervonderSettings settings = Settings();
  settings.DatabaseUser = login["USER NAME"];
  const std::vector<std::string> parameters = {"0", "0", alias_};

  setenv("PGPASSFILE", PathOf("no-such-file").c_str(), 1);
  // Pointing at a file that does not exist leaves the role without a password, so Start fails.
  EXPECT_ANY_THROW(TUpdater(settings, view_).Start(parameters));

  const std::string passfile = PathOf("pgpass");
  WriteFileBytes(passfile, "127.0.0.1:" + PgTestSettings()["PORT"] + ":*:" + login["USER NAME"] +
                               ":" + login["PASSWORD"] + "\n");
  ::chmod(passfile.c_str(), 0600);
  setenv("PGPASSFILE", passfile.c_str(), 1);
  TUpdater updater(settings, view_);
  updater.Start(parameters);
  updater.PrepareConnection();
  EXPECT_EQ(view_.levels.DbVersion, 100);
}

INSTANTIATE_TEST_SUITE_P(Postgres, UpdaterPasswordFile, testing::Values("POSTGRESQL"),
                         [](const auto&) { return std::string("Postgres"); });

namespace {

class UpdaterFirebird : public TempHomeTest {
 protected:
  void TearDown() override {
    // Removes the alias and resets the config file so that later tests do not see them.
    Session.Close();
    if (Session.IsAlias("KVLFB")) Session.DeleteAlias("KVLFB");
    Session.SetConfigFile(std::string());
    TempHomeTest::TearDown();
  }
};

}  // namespace

// An embedded Firebird database: the engine's own attachments (its garbage collector and cache
// writer) are no users; another attachment of the database is.
TEST_F(UpdaterFirebird, OtherAttachmentsAreOtherUsersAndTheEnginesOwnAreNot) {
  const std::string path = PathOf("app.fdb");
  zde::TNameValues create;
  create.Set("SERVER NAME", path);
  create.Set("USER NAME", "SYSDBA");
  create.Set("OPEN MODE", "CREATE");
  // Creates the database file before the alias that opens it is added.
  zde::DriverByName("RAVELSQL").Connect(create);
  Session.SetConfigFile(PathOf("zde.cfg"));
  TStringList params;
  params.Add("SERVER NAME=" + path);
  params.Add("USER NAME=SYSDBA");
  Session.AddAlias("KVLFB", "RAVELSQL", params);
  TDatabase database;
  database.SetDatabaseName("UPDATER");
  database.SetAliasName("KVLFB");
  database.SetLoginPrompt(false);
  database.Open();
  TInstallFolder folder(folder_);
  TRecordingView view;
  TScriptRunner scripts(database, folder, view);
  EXPECT_FALSE(scripts.OtherUsersActive());
  {
    TDatabase other;
    other.SetDatabaseName("OTHER");
    other.SetAliasName("KVLFB");
    other.SetLoginPrompt(false);
    other.Open();
    // The other attachment counts as a user only while it is open; it closes at the end of this
    // block.
    EXPECT_TRUE(scripts.OtherUsersActive());
  }
  EXPECT_FALSE(scripts.OtherUsersActive());
}

namespace {

class UpdaterSettings : public TempHomeTest {};

}  // namespace

TEST_F(UpdaterSettings, APasswordInAFileOthersCanReadIsRefused) {
  THervonderSettings::StoreServerAddress("https://updates.example:8443");
  TRegIniFile store(THervonderSettings::kKey);
  // The password goes into the store directly, and the server address through StoreServerAddress.
  store.WriteString(THervonderSettings::kSection, "DatabasePassword", "s3cret");
  store.WriteString(THervonderSettings::kSection, "InstallFolder", folder_);
  ::chmod(store.FileName().c_str(), 0644);
  // The message asks for chmod 600 and does not repeat the password.
  std::string message = RaisedMessage<ESettingsError>([] { THervonderSettings::Load(); });
  EXPECT_NE(message.find("chmod 600"), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cret"), std::string::npos);
  ::chmod(store.FileName().c_str(), 0600);
  THervonderSettings settings = THervonderSettings::Load();
  EXPECT_EQ(settings.DatabasePassword, "s3cret");
  EXPECT_EQ(settings.ServerAddress, "https://updates.example:8443");
  EXPECT_EQ(settings.MainProgram, "Kvl.exe");
  // The stored server address does not hold the plain text of the address.
  EXPECT_EQ(store.ReadString(THervonderSettings::kSection, "ServerAddress", "").find("updates"),
            std::string::npos);
}

TEST_F(UpdaterSettings, TheDownloadBoundsHaveDefaultsAndReachTheHttpClient) {
  TRegIniFile store(THervonderSettings::kKey);
  store.WriteString(THervonderSettings::kSection, "InstallFolder", folder_);
  THervonderSettings defaults = THervonderSettings::Load();
  // The defaults are 3600 seconds and a minimum speed of 1024.
  EXPECT_EQ(defaults.DownloadTimeout, 3600);
  EXPECT_EQ(defaults.MinimumSpeed, 1024);
  store.WriteString(THervonderSettings::kSection, "DownloadTimeout", "120");
  store.WriteString(THervonderSettings::kSection, "MinimumSpeed", "50");
  TRecordingView view;
  TUpdater updater(THervonderSettings::Load(), view);
  EXPECT_EQ(updater.Http().TimeoutSeconds, 120);
  EXPECT_EQ(updater.Http().MinimumSpeed, 50);
  // Zero, a negative number and a non-number are each refused with a message that names the key.
  for (const char* bad : {"0", "-5", "snel"}) {
    store.WriteString(THervonderSettings::kSection, "MinimumSpeed", bad);
    std::string message = RaisedMessage<ESettingsError>([] { THervonderSettings::Load(); });
    EXPECT_NE(message.find("MinimumSpeed"), std::string::npos) << message;
  }
}

TEST_F(UpdaterSettings, TheMainProgramIsNotifiedOnlyThroughItsOwnSocket) {
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = NotifyEndpoint(77);
  // The endpoint is kavelon-<number>.sock under XDG_RUNTIME_DIR.
  ASSERT_EQ(path, folder_ + "/kavelon-77.sock");
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(NotifyMainProgram(77));
  char buffer[16] = {};
  EXPECT_EQ(::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT), 4);
  EXPECT_STREQ(buffer, "1040");
  ::close(fd);
  WriteFileBytes(folder_ + "/kavelon-78.sock", "not a socket");
  // A plain file at the endpoint, no file at all, window 0, and no XDG_RUNTIME_DIR all give false.
  EXPECT_FALSE(NotifyMainProgram(78));
  EXPECT_FALSE(NotifyMainProgram(79));
  EXPECT_FALSE(NotifyMainProgram(0));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(NotifyMainProgram(77));
}

namespace {

// The result of running the hervonder program.
struct TRun {
  int code;         // exit code
  std::string out;  // standard output
  std::string err;  // standard error
};

class UnattendedRun : public UpdaterHarness {
 protected:
  // The child program reads its server address and folder from the settings store, and it reads
  // the database alias from the config that ZDE_CONFIG names.
  void SetUp() override {
    UpdaterHarness::SetUp();
    TRegIniFile store(THervonderSettings::kKey);
    THervonderSettings::StoreServerAddress(address_);
    store.WriteString(THervonderSettings::kSection, "InstallFolder", install_);
    setenv("ZDE_CONFIG", PathOf("zde.cfg").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZDE_CONFIG");
    UpdaterHarness::TearDown();
  }
  TRun Run(const std::string& options) {
    // Standard error goes to a file while standard output is read through the pipe.
    std::string command =
        std::string("'") + HERVONDER_PROGRAM + "' " + options + " 2>'" + PathOf("stderr.txt") + "'";
    TRun run{0, "", ""};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    int status = pclose(pipe);
    // An exit that is not normal, such as one by a signal, is reported as -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadOr(PathOf("stderr.txt"), "");
    return run;
  }
};

}  // namespace

TEST_P(UnattendedRun, InstallsAndRunsScriptsOnlyAfterABackupAndExitsWithTheOutcome) {
  WriteElfWithVersion(Installed("Kvl.exe"), VersionLines(101, "3.0.0.1"));
  Serve("supports/whatsnewGeheim42.kvl",
        "[KVL101]\na.txt=t1\n[SQL101]\nVERSIE=101\n[CMD101]\nselfrenew$3.0.0.0\n");
  ServeArchive("supports/kvl101/a.zlb", {{"a.txt", "a"}});
  ServeArchive("supports/101.zlb", {{"101.SQL", "UPDATE SYSPROPS SET VERSIENUMMER = 101\n;\n"}});

  // Without --backup-done the files and counters are installed, but the scripts are not run and
  // the exit code is 1.
  TRun first = Run("--unattended --alias " + alias_);
  EXPECT_EQ(first.code, 1) << first.out << first.err;
  EXPECT_NE(first.err.find("Maak eerst een backup"), std::string::npos) << first.err;
  EXPECT_NE(first.out.find("Unzip "), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Hervonder wordt afgesloten"), std::string::npos) << first.out;
  EXPECT_EQ(ReadOr(Installed("a.txt")), "a");
  EXPECT_EQ(ReadOr(Installed("WeHave.kvl")), "a.txt=1\n");
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "100");

  // With --backup-done conversion 101 runs and the exit code is 0.
  TRun second = Run("--unattended --backup-done --alias " + alias_);
  EXPECT_EQ(second.code, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("Script 101.SQL"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("Conversie succesvol beëindigd"), std::string::npos) << second.out;
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "101");
}

TEST_P(UnattendedRun, AServerWithoutInstructionsEndsTheRunWithItsError) {
  TRun run = Run("--unattended --alias " + alias_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("HTTP 404"), std::string::npos) << run.err;
  // The retry question still goes to standard output.
  EXPECT_NE(run.out.find(QuestionText(qRetryDownload)), std::string::npos) << run.out;
  // An unknown option gives exit code 2.
  EXPECT_EQ(Run("--unattended --bogus").code, 2);
}

TEST_P(UnattendedRun, TheProgramCarriesItsVersionBlock) {
  TVerInfoRes info(HERVONDER_PROGRAM);
  // Entries 2 and 0 of the program's version block.
  EXPECT_EQ(info.GetVersionString(2), "3.0.0.0");
  EXPECT_EQ(info.GetVersionString(0), "Kavelon");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, UnattendedRun, testing::Values("SQLITE"),
                         [](const auto&) { return std::string("Sqlite"); });
