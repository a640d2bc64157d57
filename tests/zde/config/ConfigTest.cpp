// The configuration store: zde.cfg reading and writing, modes, aliases and drivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "zde/Dbi.h"
#include "zde/config/ConfigFile.h"
#include "zde/config/ConfigStore.h"
#include "zde/data/Session.h"

namespace {

// The code and message of the engine error a call raises; a call that raises none fails the test.
struct TRaised {
  DBIResult code = 0;   // the error's code
  std::string message;  // its message
};

// Runs call and returns the code and message of the EDBEngineError it throws. If call returns
// normally, it records a nonfatal failure and returns an empty TRaised with code 0, so the
// caller's comparisons fail as well. Exceptions of other types are not caught and leave the test.
template <class Call>
TRaised RaisedEngineError(Call&& call) {
  try {
    call();
  } catch (const EDBEngineError& e) {
    return {e.ErrorCode(), e.what()};
  }
  ADD_FAILURE() << "raised nothing";
  return {};
}

// Each test works on zde.cfg in its own temporary folder. path_ is set only after the base SetUp,
// which prepares the folder that PathOf resolves names in.
class ConfigTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path_ = PathOf("zde.cfg");
  }
  void Write(const std::string& text) { WriteFileBytes(path_, text); }
  std::string Read() { return ReadFileBytes(path_); }
  // Builds a TNameValues from the pairs, in order, through Set. An empty list gives an empty set,
  // which the tests use for aliases with no parameters.
  zde::TNameValues Params(std::initializer_list<std::pair<const char*, std::string>> items) {
    zde::TNameValues values;
    for (const auto& [name, value] : items) values.Set(name, value);
    return values;
  }

  std::string path_;  // zde.cfg in the test folder
};

// Constructing the store raises nothing here; the fault surfaces at the first AliasNames call.
// Each damaged text must raise DBIERR_CFGDAMAGED with a message naming the file path and the
// 1-based line of the fault.
TEST_F(ConfigTest, DamagedFileNamesFileAndLine) {
  struct TCase {
    const char* text;
    const char* problem;
  };
  const TCase cases[] = {
      {"[ALIAS A]\nDRIVER=SQLITE\nno equals here\n", "at line 3: a line without '='"},
      {"PATH=x\n", "at line 1: an entry before the first section"},
      {"; c\n[ALIAS A\n", "at line 2: a section header without ']'"},
      {"[THING A]\n", "at line 1: an unknown section kind \"THING\""},
      {"[ALIAS A]\nDRIVER=SQLITE\n[ALIAS a]\n", "at line 3: a second section [ALIAS a]"},
      {"[ALIAS A]\nPATH=x\n", "at line 1: the alias \"A\" names no DRIVER"},
      {"[ALIAS A]\nDRIVER=SQLITE\nA]B=1\n", "at line 3: an invalid entry name \"A]B\""},
      {"[ALIAS A]\nDRIVER=SQLITE\nA\x1b[2JB=1\n",
       "at line 3: an invalid entry name \"A\\x1B[2JB\""},
      {"[ALIAS A]\nDRIVER=SQLITE\n =1\n", "at line 3: an entry without a name"},
  };
  for (const TCase& c : cases) {
    Write(c.text);
    zde::TConfigStore store(path_);
    TRaised raised = RaisedEngineError([&] { store.AliasNames(AllConfigModes()); });
    EXPECT_EQ(raised.code, DBIERR_CFGDAMAGED) << c.text;
    EXPECT_EQ(raised.message, "The configuration file " + path_ + " is damaged " + c.problem);
  }
}

// A store whose file failed to parse still accepts a session alias in memory. Save refuses it with
// DBIERR_CFGNOTLOADED, and the damaged bytes stay exactly as written.
TEST_F(ConfigTest, DamagedFileIsNeverOverwritten) {
  const std::string damaged = "[ALIAS A]\nbroken\n";
  Write(damaged);
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/tmp/x.db");
  store.AddAlias({cmSession}, "S", "SQLITE", p);
  EXPECT_EQ(RaisedEngineError([&] { store.Save(); }).code, DBIERR_CFGNOTLOADED);
  EXPECT_EQ(Read(), damaged);
}

// Save never writes PASSWORD, stores the driver name upper-cased (sqlite becomes SQLITE) and drops
// a parameter whose value is empty. On reload, alias lookup ignores case, since Main is found as
// MAIN.
TEST_F(ConfigTest, SaveWritesAliasesWithoutPasswordsAndReadsThemBack) {
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/data/x.db");
  p.Set("PASSWORD", "secret");
  p.Set("OPEN MODE", "");
  store.AddAlias({cmPersistent}, "Main", "sqlite", p);
  store.Save();
  std::string text = Read();
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find("[ALIAS Main]\nDRIVER=SQLITE\nPATH=/data/x.db\n"), std::string::npos);
  zde::TConfigStore again(path_);
  auto alias = again.FindAlias("MAIN", {cmPersistent});
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->driver, "SQLITE");
  EXPECT_EQ(alias->params.Get("PATH"), "/data/x.db");
  EXPECT_FALSE(alias->params.Has("PASSWORD"));
  EXPECT_FALSE(alias->params.Has("OPEN MODE")) << "empty parameters are not added";
}

// A PASSWORD line read from the file is dropped on load, so a later Save does not carry it forward
// either.
TEST_F(ConfigTest, PasswordInTheFileIsIgnored) {
  Write("[ALIAS A]\nDRIVER=SQLITE\nPASSWORD=leaked\nPATH=/x\n");
  zde::TConfigStore store(path_);
  auto alias = store.FindAlias("A", AllConfigModes());
  ASSERT_TRUE(alias);
  EXPECT_FALSE(alias->params.Has("PASSWORD"));
  store.Save();
  EXPECT_EQ(Read().find("leaked"), std::string::npos);
}

// With both modes the session alias hides the file's alias of the same name, while asking for the
// persistent mode alone reaches the file's alias. AliasNames lists the shadowed name once, in the
// session spelling "shared". Deleting the session alias uncovers the persistent one, and the
// virtual mode holds no alias here.
TEST_F(ConfigTest, SessionAliasHidesPersistentOne) {
  Write("[ALIAS SHARED]\nDRIVER=SQLITE\nPATH=/persistent.db\n[ALIAS ONLYFILE]\nDRIVER=SQLITE\n");
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/session.db");
  store.AddAlias({cmSession}, "shared", "SQLITE", p);
  EXPECT_EQ(store.FindAlias("SHARED", AllConfigModes())->params.Get("PATH"), "/session.db");
  EXPECT_EQ(store.FindAlias("SHARED", {cmPersistent})->params.Get("PATH"), "/persistent.db");
  std::vector<std::string> all = store.AliasNames(AllConfigModes());
  EXPECT_EQ(all, (std::vector<std::string>{"ONLYFILE", "shared"}));
  EXPECT_EQ(store.AliasNames({cmSession}), std::vector<std::string>{"shared"});
  store.DeleteAlias({cmSession}, "SHARED");
  EXPECT_EQ(store.FindAlias("SHARED", AllConfigModes())->mode, cmPersistent);
  EXPECT_TRUE(store.AliasNames({cmVirtual}).empty());
}

// ModifyAlias merges its changes: a non-empty value replaces the old one, an empty value removes
// the parameter, and the alias name is matched without case. Modifying in a mode that does not
// hold the alias raises.
TEST_F(ConfigTest, ModifyAliasSetsAndClearsParameters) {
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/a.db");
  p.Set("BUSY TIMEOUT", "10");
  store.AddAlias({cmPersistent}, "A", "SQLITE", p);
  zde::TNameValues change;
  change.Set("PATH", "/b.db");
  change.Set("BUSY TIMEOUT", "");
  store.ModifyAlias({cmPersistent}, "a", change);
  auto alias = store.FindAlias("A", {cmPersistent});
  EXPECT_EQ(alias->params.Get("PATH"), "/b.db");
  EXPECT_FALSE(alias->params.Has("BUSY TIMEOUT"));
  EXPECT_THROW(store.ModifyAlias({cmSession}, "A", change), EDBEngineError);
}

// Alias names must be 1 to 31 characters and hold no ':', '\\' or brackets. A 31-character name is
// accepted, while a 32-character or empty one raises DBIERR_INVALIDNAME. An unknown driver raises
// DBIERR_UNKNOWNDRIVER, a name differing only in case from an existing alias raises
// DBIERR_ALIASEXISTS, and adding in the virtual mode raises.
TEST_F(ConfigTest, AliasNamesAndDriversAreChecked) {
  zde::TConfigStore store(path_);
  zde::TNameValues none;
  for (const std::string& bad : {std::string(), std::string(32, 'x'), std::string("a:b"),
                                 std::string("a\\b"), std::string("[x]")}) {
    EXPECT_EQ(RaisedEngineError([&] { store.AddAlias({cmSession}, bad, "SQLITE", none); }).code,
              DBIERR_INVALIDNAME)
        << bad;
  }
  store.AddAlias({cmSession}, std::string(31, 'x'), "SQLITE", none);
  EXPECT_EQ(RaisedEngineError([&] { store.AddAlias({cmSession}, "Y", "NODRIVER", none); }).code,
            DBIERR_UNKNOWNDRIVER);
  EXPECT_EQ(RaisedEngineError([&] {
              store.AddAlias({cmSession}, std::string(31, 'X'), "SQLITE", none);
            }).code,
            DBIERR_ALIASEXISTS);
  EXPECT_THROW(store.AddAlias({cmVirtual}, "V", "SQLITE", none), EDBEngineError);
}

// DriverParams starts from the driver's built-in entries (OPEN MODE READ/WRITE, a PATH entry, no
// PASSWORD) and applies the file's [DRIVER SQLITE] section over them. The driver name matches
// without case.
TEST_F(ConfigTest, DriverDefaultsWithOverrides) {
  Write("[DRIVER SQLITE]\nBUSY TIMEOUT=100\n");
  zde::TConfigStore store(path_);
  zde::TNameValues params = store.DriverParams("sqlite");
  EXPECT_EQ(params.Get("BUSY TIMEOUT"), "100");
  EXPECT_EQ(params.Get("OPEN MODE"), "READ/WRITE");
  EXPECT_TRUE(params.Has("PATH"));
  EXPECT_FALSE(params.Has("PASSWORD"));
  EXPECT_EQ(store.ParamHelp("SQLITE", "PATH"), "Path of the SQLite database file");
}

// Works through the global Session and the Dbi calls, so it restores the previous event handler,
// the all-modes setting and the empty configuration file before it ends. Otherwise later tests
// would see this file and handler. Adding and deleting the alias are the only calls that raise
// events; mode changes and reads raise none.
TEST_F(ConfigTest, SessionCallsFollowTheConfigModeAndRaiseEvents) {
  Write("[ALIAS FILEALIAS]\nDRIVER=SQLITE\nPATH=/f.db\n");
  Session.SetConfigFile(path_);
  std::vector<std::pair<int, std::string>> events;
  TDatabaseNotifyEvent previous = Session.OnDatabaseEvent;
  Session.OnDatabaseEvent = [&](TDatabaseEvent e, const TDatabaseEventParam& p) {
    events.emplace_back(e, p.AliasName);
  };
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=/s.db");
  Session.AddAlias("SESSIONALIAS", "SQLITE", params);
  TStringList names;
  Session.GetAliasNames(names);
  EXPECT_EQ(names.ToVector(), std::vector<std::string>{"SESSIONALIAS"});
  DBIDatabaseDesc desc;
  // In session mode the file's alias is invisible to the Dbi lookup; it becomes visible only after
  // switching to the persistent mode.
  EXPECT_NE(DbiGetDatabaseDesc("FILEALIAS", &desc), DBIERR_NONE);
  Session.SetConfigMode({cmPersistent});
  Check(DbiGetDatabaseDesc("FILEALIAS", &desc));
  EXPECT_STREQ(desc.szPhyName, "/f.db");
  EXPECT_STREQ(desc.szDbType, "SQLITE");
  EXPECT_EQ(Session.GetAliasDriverName("FILEALIAS"), "SQLITE");
  TStringList ap;
  Session.GetAliasParams("FILEALIAS", ap);
  EXPECT_EQ(ap.Values("PATH"), "/f.db");
  Session.SetConfigMode({cmSession});
  Session.DeleteAlias("SESSIONALIAS");
  Session.SetConfigMode(AllConfigModes());
  Session.OnDatabaseEvent = previous;
  EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{{dbAddAlias, "SESSIONALIAS"},
                                                              {dbDeleteAlias, "SESSIONALIAS"}}));
  TStringList init;
  // The %s in the path is filled with the driver name. The INIT node reports TYPE FILE for SQLITE,
  // and an unknown driver raises.
  Session.GetConfigParams("\\DRIVERS\\%s\\INIT", "SQLITE", init);
  EXPECT_EQ(init.Values("TYPE"), "FILE");
  EXPECT_THROW(Session.GetConfigParams("\\DRIVERS\\%s\\INIT", "NOPE", init), EDBEngineError);
  Session.SetConfigFile(std::string());
}

// The folder is made read-only (0555) while the file stays writable, and Save runs unprivileged,
// since a privileged process bypasses permission bits. The save fails with Permission denied and
// the old text survives. After the folder is writable again, the same store saves B, so the failed
// Save kept the pending change in memory.
TEST_F(ConfigTest, WriteFailureLeavesTheOldFile) {
  Write("[ALIAS A]\nDRIVER=SQLITE\n");
  ::chmod(path_.c_str(), 0666);
  ::chmod(folder_.c_str(), 0555);
  zde::TConfigStore store(path_);
  zde::TNameValues none;
  store.AddAlias({cmPersistent}, "B", "SQLITE", none);
  // The lambda returns "saved" on success; as the checks show, a raised error comes back as
  // "raised: " followed by its message.
  std::string result = RunUnprivileged([&] {
    store.Save();
    return std::string("saved");
  });
  EXPECT_EQ(result.rfind("raised: Cannot ", 0), 0u) << result;
  EXPECT_NE(result.find("Permission denied"), std::string::npos) << result;
  EXPECT_EQ(Read(), "[ALIAS A]\nDRIVER=SQLITE\n");
  ::chmod(folder_.c_str(), 0755);
  store.Save();
  EXPECT_NE(Read().find("[ALIAS B]"), std::string::npos);
}

// ZDE_CONFIG gives the path outright. Without it, the path is XDG_CONFIG_HOME followed by
// zde/zde.cfg. Both variables are removed afterwards.
TEST_F(ConfigTest, DefaultPathFollowsTheEnvironment) {
  setenv("ZDE_CONFIG", "/explicit/zde.cfg", 1);
  EXPECT_EQ(zde::TConfigStore::DefaultPath(), "/explicit/zde.cfg");
  unsetenv("ZDE_CONFIG");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(zde::TConfigStore::DefaultPath(), "/xdg/zde/zde.cfg");
  unsetenv("XDG_CONFIG_HOME");
}

// Save merges into the file rather than overwriting it. early loaded the file before other saved,
// yet early's add, modify and delete are applied to the file as other left it. The result keeps
// THEIRS, both parameter changes on SHARED and other's OPEN MODE, drops GONE, and early's view
// then matches the file.
TEST_F(ConfigTest, AStoreThatLoadedEarlierKeepsTheChangesOthersSavedSince) {
  Write("[ALIAS SHARED]\nDRIVER=SQLITE\nPATH=/shared.db\n[ALIAS GONE]\nDRIVER=SQLITE\n");
  zde::TConfigStore early(path_);
  ASSERT_EQ(early.AliasNames({cmPersistent}).size(), 2u);  // loaded before the others write

  zde::TConfigStore other(path_);
  other.AddAlias({cmPersistent}, "THEIRS", "SQLITE", Params({{"PATH", "/theirs.db"}}));
  other.ModifyAlias({cmPersistent}, "SHARED", Params({{"BUSY TIMEOUT", "100"}}));
  other.ModifyDriverParams("SQLITE", Params({{"OPEN MODE", "READ ONLY"}}));
  other.Save();

  early.AddAlias({cmPersistent}, "MINE", "SQLITE", Params({{"PATH", "/mine.db"}}));
  early.ModifyAlias({cmPersistent}, "SHARED", Params({{"FOREIGN KEYS", "FALSE"}}));
  early.DeleteAlias({cmPersistent}, "GONE");
  early.Save();

  zde::TConfigStore after(path_);
  EXPECT_EQ(after.AliasNames({cmPersistent}),
            (std::vector<std::string>{"MINE", "SHARED", "THEIRS"}));
  zde::TNameValues shared = after.Alias("SHARED", {cmPersistent}).params;
  EXPECT_EQ(shared.Get("PATH"), "/shared.db");
  EXPECT_EQ(shared.Get("BUSY TIMEOUT"), "100");
  EXPECT_EQ(shared.Get("FOREIGN KEYS"), "FALSE");
  EXPECT_EQ(after.DriverParams("SQLITE").Get("OPEN MODE"), "READ ONLY");
  EXPECT_EQ(early.AliasNames({cmPersistent}), after.AliasNames({cmPersistent}))
      << "after saving, a store shows the file as it is now";
}

// When a pending change no longer fits the file as it is now, Save raises and writes nothing.
// Adding TWICE after another store added it gives DBIERR_ALIASEXISTS, and modifying VICTIM after
// another store deleted it gives DBIERR_UNKNOWNALIAS.
TEST_F(ConfigTest, AChangeThatNoLongerFitsTheFileIsRefusedAndNothingIsWritten) {
  Write("[ALIAS VICTIM]\nDRIVER=SQLITE\n");
  zde::TConfigStore early(path_);
  early.AliasNames({cmPersistent});
  zde::TConfigStore other(path_);
  other.AddAlias({cmPersistent}, "TWICE", "SQLITE", Params({{"PATH", "/first.db"}}));
  other.DeleteAlias({cmPersistent}, "VICTIM");
  other.Save();
  const std::string saved = Read();

  early.AddAlias({cmPersistent}, "TWICE", "SQLITE", Params({{"PATH", "/second.db"}}));
  TRaised raised = RaisedEngineError([&] { early.Save(); });
  EXPECT_EQ(raised.code, DBIERR_ALIASEXISTS);
  EXPECT_EQ(raised.message, "The alias TWICE already exists");
  EXPECT_EQ(Read(), saved);

  other.AddAlias({cmPersistent}, "VICTIM", "SQLITE", Params({}));
  other.Save();
  // Reload makes early read the file as other last saved it, with VICTIM back, before the change
  // that other's next save will undercut.
  early.Reload();
  early.ModifyAlias({cmPersistent}, "VICTIM", Params({{"PATH", "/changed.db"}}));
  other.DeleteAlias({cmPersistent}, "VICTIM");
  other.Save();
  raised = RaisedEngineError([&] { early.Save(); });
  EXPECT_EQ(raised.code, DBIERR_UNKNOWNALIAS);
  EXPECT_EQ(raised.message, "Unknown database alias: VICTIM");
}

// Names and values the line format cannot hold are refused with DBIERR_INVALIDPARAM, by
// ModifyAlias, AddAlias and ModifyDriverParams alike. The message shows control characters
// escaped, such as \n, \t and \x00. After all the refusals, Save leaves the file byte for byte as
// before, and a fresh store then deletes DEMO.
TEST_F(ConfigTest, NamesAndValuesTheFileCannotHoldAreRefused) {
  zde::TConfigStore store(path_);
  store.AddAlias({cmPersistent}, "DEMO", "SQLITE", Params({{"PATH", "/demo.db"}}));
  store.Save();
  const std::string saved = Read();
  struct TBadName {
    std::string name;   // the name given
    std::string shown;  // the name as the message shows it
  };
  // std::string("X\0Y", 3) keeps the NUL inside the name; the plain literal would end at it.
  const TBadName bad_names[] = {
      {" ", " "},        {" X", " X"},      {"X ", "X "},      {";X", ";X"},
      {"#X", "#X"},      {"[X", "[X"},      {"X]", "X]"},      {"X=Y", "X=Y"},
      {"X\nY", "X\\nY"}, {"X\rY", "X\\rY"}, {"X\tY", "X\\tY"}, {std::string("X\0Y", 3), "X\\x00Y"},
  };
  for (const auto& [name, shown] : bad_names) {
    zde::TNameValues params;
    params.Set(name, "1");
    TRaised raised = RaisedEngineError([&] { store.ModifyAlias({cmPersistent}, "DEMO", params); });
    EXPECT_EQ(raised.code, DBIERR_INVALIDPARAM) << shown;
    EXPECT_EQ(raised.message,
              "Invalid parameter name \"" + shown +
                  "\": a name is not blank, has no blank at either end, does not begin with ';' or "
                  "'#' and holds no '[', ']', '=' or control character");
    EXPECT_EQ(
        RaisedEngineError([&] { store.AddAlias({cmPersistent}, "NEW", "SQLITE", params); }).code,
        DBIERR_INVALIDPARAM);
    EXPECT_EQ(RaisedEngineError([&] { store.ModifyDriverParams("SQLITE", params); }).code,
              DBIERR_INVALIDPARAM);
  }
  for (const std::string& value :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    TRaised raised = RaisedEngineError([&] {
      store.ModifyAlias({cmPersistent}, "DEMO", Params({{"PATH", value}}));
    });
    EXPECT_EQ(raised.code, DBIERR_INVALIDPARAM);
    EXPECT_EQ(raised.message,
              "Invalid value of parameter PATH: a value holds no line break or NUL character");
  }
  store.Save();
  EXPECT_EQ(Read(), saved);
  zde::TConfigStore again(path_);
  again.DeleteAlias({cmPersistent}, "DEMO");
  again.Save();
}

// Everything the rules allow must read back unchanged: values with edge blanks, quotes, '=', a
// leading ';' or '#', brackets, tabs and other bytes, plus a name with ';' and '#' inside it. A
// second save and load returns the same parameters.
TEST_F(ConfigTest, WhatIsAcceptedReadsBackExactly) {
  const std::string values[] = {" leading", "trailing ",    "  both  ",    "\"quoted\"",
                                "\"",       "\"\"",         "\"open",      "close\"",
                                "a=b=c",    "; no comment", "# nor this",  "[not a section]",
                                "\ttab\t",  "\x1b[31m",     "caf\xC3\xA9", " "};
  zde::TNameValues params;
  int n = 0;
  // n numbers the parameters P1 to P16 in the order of values.
  for (const std::string& value : values) params.Set("P" + std::to_string(++n), value);
  params.Set("NAME WITH;AND#", "x");
  zde::TConfigStore store(path_);
  store.AddAlias({cmPersistent}, "ROUND", "SQLITE", params);
  store.ModifyDriverParams("SQLITE", Params({{"OPEN MODE", " spaced "}}));
  store.Save();
  zde::TConfigStore again(path_);
  EXPECT_EQ(again.Alias("ROUND", {cmPersistent}).params, params);
  EXPECT_EQ(again.DriverParams("SQLITE").Get("OPEN MODE"), " spaced ");
  again.Save();
  zde::TConfigStore third(path_);
  EXPECT_EQ(third.Alias("ROUND", {cmPersistent}).params, params) << "saving again changes nothing";
}

// A leading byte order mark and CRLF line ends are both accepted. Reload replaces the store's view
// with the new text, so only B remains.
TEST_F(ConfigTest, AFileThatStartsWithAByteOrderMarkIsRead) {
  Write("\xEF\xBB\xBF[ALIAS A]\nDRIVER=SQLITE\nPATH=/a.db\n");
  zde::TConfigStore store(path_);
  EXPECT_EQ(store.Alias("A", {cmPersistent}).params.Get("PATH"), "/a.db");
  Write("\xEF\xBB\xBF; written by an editor\r\n[ALIAS B]\r\nDRIVER=SQLITE\r\n");
  store.Reload();
  EXPECT_EQ(store.AliasNames({cmPersistent}), std::vector<std::string>{"B"});
}

// Save writes through the link to its target and leaves the link itself in place, which lstat
// confirms because it does not follow links. A dangling link is followed too: saving through it
// creates later/zde.cfg, and the test never made that folder.
TEST_F(ConfigTest, SavingWritesThroughASymbolicLinkToItsTarget) {
  ::mkdir(PathOf("real").c_str(), 0755);
  WriteFileBytes(PathOf("real/zde.cfg"), "[ALIAS OLD]\nDRIVER=SQLITE\n");
  ASSERT_EQ(::symlink("real/zde.cfg", path_.c_str()), 0);
  zde::TConfigStore store(path_);
  store.AddAlias({cmPersistent}, "NEW", "SQLITE", Params({}));
  store.Save();
  struct stat info {};
  ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  EXPECT_NE(ReadFileBytes(PathOf("real/zde.cfg")).find("[ALIAS NEW]"), std::string::npos);

  std::string dangling = PathOf("elsewhere.cfg");
  ASSERT_EQ(::symlink("later/zde.cfg", dangling.c_str()), 0);
  zde::TConfigStore fresh(dangling);
  fresh.AddAlias({cmPersistent}, "FIRST", "SQLITE", Params({}));
  fresh.Save();
  EXPECT_NE(ReadFileBytes(PathOf("later/zde.cfg")).find("[ALIAS FIRST]"), std::string::npos);
}

// Here only the file's mode (0444) forbids writing, since the folder is writable. The message
// joins the store's text and the system's reason on two lines, and the file keeps its text.
TEST_F(ConfigTest, AReadOnlyFileIsRefusedWithTheSystemsReason) {
  Write("[ALIAS A]\nDRIVER=SQLITE\n");
  ::chmod(path_.c_str(), 0444);
  ::chmod(folder_.c_str(), 0777);  // the folder may be written: only the file protects it
  zde::TConfigStore store(path_);
  store.AddAlias({cmPersistent}, "B", "SQLITE", Params({}));
  std::string result = RunUnprivileged([&] {
    store.Save();
    return std::string("saved");
  });
  EXPECT_EQ(result, "raised: Cannot write the configuration file " + path_ +
                        "\nCannot create file \"" + path_ + "\". Permission denied");
  EXPECT_EQ(Read(), "[ALIAS A]\nDRIVER=SQLITE\n");
}

// A fifo, a link to a device and a folder are each refused on read with DBIERR_CFGREAD, and Save
// then refuses with DBIERR_CFGNOTLOADED. The final lstat checks show the link and the fifo are
// still in place.
TEST_F(ConfigTest, AFifoDeviceOrFolderIsNeverOpenedAsTheConfigurationFile) {
  ASSERT_EQ(::mkfifo(PathOf("fifo.cfg").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", PathOf("device.cfg").c_str()), 0);
  ::mkdir(PathOf("folder.cfg").c_str(), 0755);
  for (const char* name : {"fifo.cfg", "device.cfg", "folder.cfg"}) {
    std::string path = PathOf(name);
    // A folder fails with the system's "Is a directory"; the fifo and the device get
    // kNotARegularFile.
    std::string reason = std::string(name) == "folder.cfg" ? "Is a directory" : kNotARegularFile;
    zde::TConfigStore store(path);
    TRaised raised = RaisedEngineError([&] { store.AliasNames(AllConfigModes()); });
    EXPECT_EQ(raised.code, DBIERR_CFGREAD);
    EXPECT_EQ(raised.message, "Cannot read the configuration file " + path +
                                  "\nCannot open file \"" + path + "\". " + reason);
    zde::TConfigStore writer(path);
    writer.AddAlias({cmSession}, "S", "SQLITE", Params({}));
    EXPECT_EQ(RaisedEngineError([&] { writer.Save(); }).code, DBIERR_CFGNOTLOADED) << name;
  }
  struct stat info {};
  ASSERT_EQ(::lstat(PathOf("device.cfg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::lstat(PathOf("fifo.cfg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// BUSY TIMEOUT must be a whole number in AddAlias, ModifyAlias and ModifyDriverParams, all refused
// with the same message. A leading sign, as in +250 or -1, is accepted, and an empty text clears
// the entry, so the saved file never holds abc.
TEST_F(ConfigTest, NumberParametersMustHoldWholeNumbers) {
  zde::TConfigStore store(path_);
  const std::string refusal = "Parameter BUSY TIMEOUT must be a whole number, not \"abc\"";
  auto bad = Params({{"PATH", "/x.db"}, {"BUSY TIMEOUT", "abc"}});
  EXPECT_EQ(RaisedEngineError([&] { store.AddAlias({cmPersistent}, "A", "SQLITE", bad); }).message,
            refusal);
  store.AddAlias({cmPersistent}, "A", "SQLITE", Params({{"BUSY TIMEOUT", "+250"}}));
  TRaised raised = RaisedEngineError([&] {
    store.ModifyAlias({cmPersistent}, "A", Params({{"BUSY TIMEOUT", "abc"}}));
  });
  EXPECT_EQ(raised.code, DBIERR_INVALIDPARAM);
  EXPECT_EQ(raised.message, refusal);
  EXPECT_EQ(RaisedEngineError([&] {
              store.ModifyDriverParams("SQLITE", Params({{"BUSY TIMEOUT", "abc"}}));
            }).message,
            refusal);
  store.ModifyAlias({cmPersistent}, "A", Params({{"BUSY TIMEOUT", "-1"}}));
  store.ModifyAlias({cmPersistent}, "A", Params({{"BUSY TIMEOUT", ""}}));
  store.Save();
  EXPECT_EQ(Read().find("abc"), std::string::npos);
}

// A non-numeric BUSY TIMEOUT read from the file is refused at open, through both DbiOpenDatabase
// and TDatabase, before the driver runs. With OPEN MODE=CREATE a connection would have made the
// database file, so its absence shows none was tried.
TEST_F(ConfigTest, AMistypedNumberInTheFileIsRefusedBeforeConnecting) {
  const std::string database = PathOf("never-created.db");
  Write("[ALIAS TYPO]\nDRIVER=SQLITE\nPATH=" + database +
        "\nOPEN MODE=CREATE\nBUSY TIMEOUT=5 seconds\n");
  Session.SetConfigFile(path_);
  hDBIDb db = nullptr;
  DBIResult result = DbiOpenDatabase("TYPO", nullptr, nullptr, &db);
  EXPECT_EQ(result, DBIERR_INVALIDPARAM);
  EXPECT_EQ(RaisedEngineError([&] { Check(result); }).message,
            "Parameter BUSY TIMEOUT must be a whole number, not \"5 seconds\"");
  TDatabase database_component;
  database_component.SetDatabaseName("TYPO");
  EXPECT_EQ(RaisedEngineError([&] { database_component.Open(); }).code, DBIERR_INVALIDPARAM);
  EXPECT_FALSE(database_component.Connected());
  // Returns the session to no configuration file so the TYPO alias does not reach later tests.
  Session.SetConfigFile(std::string());
  struct stat info {};
  EXPECT_NE(::stat(database.c_str(), &info), 0) << "the driver never ran";
}

}  // namespace
