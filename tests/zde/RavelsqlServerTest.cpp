// The RAVELSQL driver on the server path of "SERVER NAME" (host/port:path), against the Firebird
// server that the zde_fb fixture starts on a loopback port with a folder of its own: a database
// created and reopened over the wire, the log-in checked by the server, and the server's own
// messages for a wrong password and a missing file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/zde/RaisedEngineError.h"
#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

namespace {

using zde::TConnection;
using zde::TNameValues;
using zde::TRow;

// The fixture's file of settings, named by ZDE_FB_TEST_ENV, and the files beside it.
std::string FixtureFile(const std::string& name) {
  const char* env = std::getenv("ZDE_FB_TEST_ENV");
  if (!env) {
    ADD_FAILURE() << "ZDE_FB_TEST_ENV is not set: run the tests through ctest (fixture zde_fb)";
    return std::string();
  }
  std::string path = env;
  return name.empty() ? path : path.substr(0, path.rfind('/') + 1) + name;
}

// The name=value lines of a file.
TNameValues ReadSettings(const std::string& path) {
  TNameValues values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) values.Set(line.substr(0, equals), line.substr(equals + 1));
  }
  return values;
}

class RavelsqlServer : public ::testing::Test {
 protected:
  void SetUp() override {
    params_ = ReadSettings(FixtureFile(""));
    TNameValues login = ReadSettings(FixtureFile("password-login"));
    params_.Set("PASSWORD", login.Get("PASSWORD"));
    params_.Set("OPEN MODE", "CREATE");
  }

  std::unique_ptr<TConnection> Connect(const TNameValues& params) {
    return zde::DriverByName("RAVELSQL").Connect(params);
  }

  static std::vector<TRow> Rows(TConnection& c, const std::string& sql) {
    auto statement = c.Prepare(sql);
    auto cursor = statement->Execute();
    std::vector<TRow> rows;
    TRow row;
    while (cursor && cursor->Fetch(row)) rows.push_back(row);
    return rows;
  }

  TNameValues params_;  // the fixture's server, user and password
};

TEST_F(RavelsqlServer, ADatabaseMadeOverTheWireKeepsItsRowsAndIsServedRemotely) {
  {
    auto c = Connect(params_);
    c->Prepare("RECREATE TABLE T (V INTEGER, S VARCHAR(10))")->Execute();
    c->Prepare("INSERT INTO T VALUES (7, 'seven')")->Execute();
  }
  TNameValues params = params_;
  params.Set("OPEN MODE", "READ/WRITE");
  auto c = Connect(params);
  auto rows = Rows(*c, "SELECT V, S FROM T");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].i, 7);
  EXPECT_EQ(rows[0][1].s, "seven");
  EXPECT_EQ(Rows(*c,
                 "SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS "
                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")[0][0]
                .s,
            "TCPv4");
  EXPECT_EQ(c->UserName(), "ZDE_TEST");
  auto major = c->Property(dbSERVERVERSION);
  ASSERT_TRUE(major);
  EXPECT_EQ(std::get<std::int16_t>(*major), 3);
}

TEST_F(RavelsqlServer, AWrongPasswordOrAMissingFileGivesTheServersMessage) {
  struct {
    const char* name;
    std::string value;
    const char* message;
  } const cases[] = {
      {"PASSWORD", "certainly wrong", "Your user name and password are not defined"},
      {"USER NAME", "NOBODY", "Your user name and password are not defined"},
  };
  for (const auto& c : cases) {
    TNameValues params = params_;
    params.Set(c.name, c.value);
    params.Set("OPEN MODE", "READ/WRITE");
    auto error = EngineError([&] { Connect(params); });
    ASSERT_TRUE(error) << c.name;
    EXPECT_NE(std::string(error->what()).find(c.message), std::string::npos) << error->what();
  }
  TNameValues missing = params_;
  std::string server = missing.Get("SERVER NAME");
  missing.Set("SERVER NAME", server.substr(0, server.rfind('/')) + "/missing.fdb");
  missing.Set("OPEN MODE", "READ/WRITE");
  auto error = EngineError([&] { Connect(missing); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_FILEOPEN);
  EXPECT_NE(std::string(error->what()).find("I/O error"), std::string::npos) << error->what();
}

}  // namespace
