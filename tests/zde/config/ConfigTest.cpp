// The configuration store: zde.cfg reading and writing, modes, aliases and drivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "zde/Dbi.h"
#include "zde/config/ConfigFile.h"
#include "zde/config/ConfigStore.h"
#include "zde/data/Session.h"

namespace {

class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = testing::TempDir() + "/zde-config-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
    mkdir(dir_.c_str(), 0755);
    path_ = dir_ + "/zde.cfg";
  }
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  std::string Read() {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::string path_;
};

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
  };
  for (const TCase& c : cases) {
    Write(c.text);
    zde::TConfigStore store(path_);
    try {
      store.AliasNames(TConfigModes::All());
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), DBIERR_CFGDAMAGED);
      EXPECT_EQ(std::string(e.what()),
                "The configuration file " + path_ + " is damaged " + c.problem);
    }
  }
}

TEST_F(ConfigTest, DamagedFileIsNeverOverwritten) {
  const std::string damaged = "[ALIAS A]\nbroken\n";
  Write(damaged);
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/tmp/x.db");
  store.AddAlias({cmSession}, "S", "SQLITE", p);
  try {
    store.Save();
    FAIL() << "saved over a damaged file";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_CFGNOTLOADED);
  }
  EXPECT_EQ(Read(), damaged);
}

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

TEST_F(ConfigTest, PasswordInTheFileIsIgnored) {
  Write("[ALIAS A]\nDRIVER=SQLITE\nPASSWORD=leaked\nPATH=/x\n");
  zde::TConfigStore store(path_);
  auto alias = store.FindAlias("A", TConfigModes::All());
  ASSERT_TRUE(alias);
  EXPECT_FALSE(alias->params.Has("PASSWORD"));
  store.Save();
  EXPECT_EQ(Read().find("leaked"), std::string::npos);
}

TEST_F(ConfigTest, SessionAliasHidesPersistentOne) {
  Write("[ALIAS SHARED]\nDRIVER=SQLITE\nPATH=/persistent.db\n[ALIAS ONLYFILE]\nDRIVER=SQLITE\n");
  zde::TConfigStore store(path_);
  zde::TNameValues p;
  p.Set("PATH", "/session.db");
  store.AddAlias({cmSession}, "shared", "SQLITE", p);
  EXPECT_EQ(store.FindAlias("SHARED", TConfigModes::All())->params.Get("PATH"), "/session.db");
  EXPECT_EQ(store.FindAlias("SHARED", {cmPersistent})->params.Get("PATH"), "/persistent.db");
  std::vector<std::string> all = store.AliasNames(TConfigModes::All());
  EXPECT_EQ(all, (std::vector<std::string>{"ONLYFILE", "shared"}));
  EXPECT_EQ(store.AliasNames({cmSession}), std::vector<std::string>{"shared"});
  store.DeleteAlias({cmSession}, "SHARED");
  EXPECT_EQ(store.FindAlias("SHARED", TConfigModes::All())->mode, cmPersistent);
  EXPECT_TRUE(store.AliasNames({cmVirtual}).empty());
}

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

TEST_F(ConfigTest, AliasNamesAndDriversAreChecked) {
  zde::TConfigStore store(path_);
  zde::TNameValues none;
  for (const std::string& bad : {std::string(), std::string(32, 'x'), std::string("a:b"),
                                 std::string("a\\b"), std::string("[x]")}) {
    try {
      store.AddAlias({cmSession}, bad, "SQLITE", none);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), DBIERR_INVALIDNAME);
    }
  }
  store.AddAlias({cmSession}, std::string(31, 'x'), "SQLITE", none);
  try {
    store.AddAlias({cmSession}, "Y", "NODRIVER", none);
    FAIL() << "unknown driver accepted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_UNKNOWNDRIVER);
  }
  try {
    store.AddAlias({cmSession}, std::string(31, 'X'), "SQLITE", none);
    FAIL() << "duplicate accepted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_ALIASEXISTS);
  }
  EXPECT_THROW(store.AddAlias({cmVirtual}, "V", "SQLITE", none), EDBEngineError);
}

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
  Session.SetConfigMode(TConfigModes::All());
  Session.OnDatabaseEvent = previous;
  EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{{dbAddAlias, "SESSIONALIAS"},
                                                              {dbDeleteAlias, "SESSIONALIAS"}}));
  TStringList init;
  Session.GetConfigParams("\\DRIVERS\\%s\\INIT", "SQLITE", init);
  EXPECT_EQ(init.Values("TYPE"), "FILE");
  EXPECT_THROW(Session.GetConfigParams("\\DRIVERS\\%s\\INIT", "NOPE", init), EDBEngineError);
  Session.SetConfigFile(std::string());
}

TEST_F(ConfigTest, WriteFailureLeavesTheOldFile) {
  Write("[ALIAS A]\nDRIVER=SQLITE\n");
  chmod(dir_.c_str(), 0555);
  bool root = geteuid() == 0;
  zde::TConfigStore store(path_);
  zde::TNameValues none;
  store.AddAlias({cmPersistent}, "B", "SQLITE", none);
  if (!root) {
    EXPECT_THROW(store.Save(), EDBEngineError);
    EXPECT_EQ(Read(), "[ALIAS A]\nDRIVER=SQLITE\n");
  }
  chmod(dir_.c_str(), 0755);
  store.Save();
  EXPECT_NE(Read().find("[ALIAS B]"), std::string::npos);
}

TEST_F(ConfigTest, DefaultPathFollowsTheEnvironment) {
  setenv("ZDE_CONFIG", "/explicit/zde.cfg", 1);
  EXPECT_EQ(zde::TConfigStore::DefaultPath(), "/explicit/zde.cfg");
  unsetenv("ZDE_CONFIG");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(zde::TConfigStore::DefaultPath(), "/xdg/zde/zde.cfg");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
