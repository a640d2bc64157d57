// The call interface: handles, properties, error stack and the configuration calls.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/Dbi.h"
#include "zde/data/Session.h"

namespace {

// 10498 is 0x2902, so the expected category 0x29 and subcode 2 match the high and low bytes of the
// code.
TEST(DbiErrors, CodesSplitIntoCategoryAndSubcode) {
  EXPECT_EQ(DBIERR_NOPASSWORD, 10498);
  EXPECT_EQ(DbiErrorCategory(DBIERR_NOPASSWORD), 0x29u);
  EXPECT_EQ(DbiErrorSubcode(DBIERR_NOPASSWORD), 2u);
}

TEST(DbiErrors, CheckRaisesTheEntriesOfTheFailedCall) {
  EXPECT_NO_THROW(Check(DBIERR_NONE));
  std::int32_t value;
  DBIResult r = DbiGetProp(nullptr, sesCFGNOTSETTLED, &value, sizeof value);
  ASSERT_EQ(r, DBIERR_INVALIDHNDL);
  // A null handle makes DbiGetProp return DBIERR_INVALIDHNDL. Check turns that result into an
  // EDBEngineError with a single entry that carries the same code, split into its category and
  // subcode, with native error 0.
  try {
    Check(r);
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    ASSERT_EQ(e.ErrorCount(), 1);
    EXPECT_EQ(e.Errors(0).ErrorCode, DBIERR_INVALIDHNDL);
    EXPECT_EQ(e.Errors(0).Category(), ERRCAT_INVALIDREQ);
    EXPECT_EQ(e.Errors(0).SubCode(), 1);
    EXPECT_EQ(e.Errors(0).NativeError, 0);
    EXPECT_STREQ(e.what(), "Invalid handle");
  }
}

// DbiError raises at once for a code the caller already holds, with no failed call behind it, and
// takes the message from the code alone.
TEST(DbiErrors, DbiErrorRaisesForACodeInHand) {
  try {
    DbiError(DBIERR_NOPASSWORD);
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 10498);
    EXPECT_STREQ(e.what(), "A password is needed");
  }
}

// WithContext returns a new error whose entry 0 is the context and entry 1 the cause, which keeps
// native error 1. what() joins the messages from the outermost entry down, one per line.
TEST(DbiErrors, ContextEntriesStackAboveTheCause) {
  EDBEngineError cause(DBIERR_SERVER, "SQLite: no such column: x", 1);
  EDBEngineError e = cause.WithContext(DBIERR_SERVER, "While opening the query");
  ASSERT_EQ(e.ErrorCount(), 2);
  EXPECT_EQ(e.Errors(1).NativeError, 1);
  EXPECT_STREQ(e.what(), "While opening the query\nSQLite: no such column: x");
}

// ENoResultSet shares the base EDatabaseError but is not an EDBEngineError, so a handler written
// for engine errors does not catch it.
TEST(DbiErrors, NoResultSetIsNotAnEngineError) {
  ENoResultSet e;
  const EDatabaseError& base = e;
  EXPECT_EQ(dynamic_cast<const EDBEngineError*>(&base), nullptr);
  EXPECT_STREQ(e.ClassName(), "ENoResultSet");
}

TEST(DbiProps, SessionPropertiesReadAndWrite) {
  hDBISes ses = Session.Handle();
  // The old value is read first and written back at the end, so later tests see this setting as
  // they found it.
  std::int32_t old = 0;
  Check(DbiGetProp(ses, sesCFGNOTSETTLED, &old, sizeof old));
  Check(DbiSetProp(ses, sesCFGNOTSETTLED, 1));
  std::int32_t now = 0;
  Check(DbiGetProp(ses, sesCFGNOTSETTLED, &now, sizeof now));
  EXPECT_EQ(now, 1);
  Check(DbiSetProp(ses, sesCFGNOTSETTLED, old));

  char name[32] = "x";
  // An empty name is accepted as well as a real one.
  Check(DbiSetProp(ses, sesDRNAME, std::string_view("")));
  Check(DbiSetProp(ses, sesDRNAME, std::string_view("MYDICT")));
  Check(DbiGetProp(ses, sesDRNAME, name, sizeof name));
  EXPECT_STREQ(name, "MYDICT");
  // A 40-character name is refused with a non-zero result, and Check is not called, so nothing is
  // raised here.
  EXPECT_NE(DbiSetProp(ses, sesDRNAME, std::string_view(std::string(40, 'x'))), DBIERR_NONE);
}

// Neither call raises. An unknown property id comes back as DBIERR_NOSUCHPROP both when reading
// and when writing.
TEST(DbiProps, UnknownPropertyGivesANonZeroResult) {
  char buffer[8];
  EXPECT_EQ(DbiGetProp(Session.Handle(), 0x0404000B, buffer, sizeof buffer), DBIERR_NOSUCHPROP);
  EXPECT_EQ(DbiSetProp(Session.Handle(), 0x12345, 1), DBIERR_NOSUCHPROP);
}

// A 4-byte buffer and the 8-character name ABCDEFGH leave room for three characters and the
// terminator, which gives ABC, and len comes back as 4.
TEST(DbiProps, TextIsTruncatedToTheBuffer) {
  hDBISes ses = Session.Handle();
  Check(DbiSetProp(ses, sesDRNAME, std::string_view("ABCDEFGH")));
  char small[4] = {'z', 'z', 'z', 'z'};
  std::uint16_t len = 0;
  Check(DbiGetProp(ses, sesDRNAME, small, 4, &len));
  EXPECT_STREQ(small, "ABC");
  EXPECT_EQ(len, 4);
  // The name is cleared again so later tests do not read ABCDEFGH.
  Check(DbiSetProp(ses, sesDRNAME, std::string_view("")));
}

// The driver name is matched regardless of case, so sqlite gives SQLITE. Asking for an unknown
// parameter of a known path succeeds with empty help text. An unknown driver path gives
// DBIERR_CFGPATHNOTFOUND.
TEST(DbiConfig, DriverDescriptionAndHelp) {
  DBIDriverDesc desc;
  Check(DbiGetDriverDesc("sqlite", &desc));
  EXPECT_STREQ(desc.szType, "SQLITE");
  EXPECT_STREQ(desc.szDbType, "SQL");
  EXPECT_EQ(DbiGetDriverDesc("NOPE", &desc), DBIERR_UNKNOWNDRIVER);
  char help[256];
  Check(DbiCfgGetHelp("\\DRIVERS\\SQLITE\\DB OPEN", "PATH", help));
  EXPECT_STREQ(help, "Path of the SQLite database file");
  Check(DbiCfgGetHelp("\\DRIVERS\\SQLITE\\DB OPEN", "NO SUCH PARAM", help));
  EXPECT_STREQ(help, "");
  EXPECT_EQ(DbiCfgGetHelp("\\DRIVERS\\NOPE\\DB OPEN", "PATH", help), DBIERR_CFGPATHNOTFOUND);
}

// Open is called twice, yet the procedure runs once. The count is 1 whether the session starts
// here or started earlier in the process, because a procedure registered after the start runs at
// once.
TEST(Session, InitProceduresRunOnceWhenTheSessionStarts) {
  int before = 0;
  RegisterZDEInitProc([&] { ++before; });
  Session.Open();
  Session.Open();
  EXPECT_EQ(before, 1);
  int after = 0;
  RegisterZDEInitProc([&] { ++after; });
  EXPECT_EQ(after, 1) << "a procedure registered after the start runs at once";
}

using DbiSessionTest = TempFolderTest;

// Writing sesCFGMODE through the engine call changes Session.ConfigMode, and Session.SetConfigMode
// shows in the property. The alias INFILE from the file is found only once the persistent mode is
// on; in session mode alone it is DBIERR_UNKNOWNALIAS.
TEST_F(DbiSessionTest, TheSessionForwardsItsConfigurationToTheEngineSession) {
  WriteFileBytes(PathOf("zde.cfg"), "[ALIAS INFILE]\nDRIVER=SQLITE\nPATH=/in/file.db\n");
  Session.SetConfigFile(PathOf("zde.cfg"));
  hDBISes ses = Session.Handle();
  Check(DbiSetProp(ses, sesCFGMODE, TConfigModes{cmSession}.Bits()));
  EXPECT_EQ(Session.ConfigMode(), TConfigModes{cmSession});
  DBIDatabaseDesc desc;
  EXPECT_EQ(DbiGetDatabaseDesc("INFILE", &desc), DBIERR_UNKNOWNALIAS);
  Session.SetConfigMode({cmPersistent});
  std::int32_t bits = 0;
  Check(DbiGetProp(ses, sesCFGMODE, &bits, sizeof bits));
  EXPECT_EQ(bits, TConfigModes{cmPersistent}.Bits());
  Check(DbiGetDatabaseDesc("INFILE", &desc));
  EXPECT_STREQ(desc.szPhyName, "/in/file.db");
  // All modes are restored and the config file is dropped for the tests that follow.
  Session.SetConfigMode(AllConfigModes());
  Session.SetConfigFile(std::string());
}

// The 8-byte buffer takes the first seven characters of the version text plus the terminator,
// which gives SQLite followed by a space, with len 8. An integer property reports its width of 4
// and is refused with DBIERR_BUFFTOOSMALL when the buffer has only 2 bytes.
TEST_F(DbiSessionTest, PropertiesAreHandedOutWithTheirWidthAndCutToTheBuffer) {
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=" + PathOf("props.db"));
  params.Add("OPEN MODE=CREATE");
  Session.AddAlias("DBIPROPS", "SQLITE", params);
  hDBIDb db = nullptr;
  Check(DbiOpenDatabase("DBIPROPS", nullptr, nullptr, &db));

  char text[8] = "zzzzzzz";
  std::uint16_t len = 0;
  Check(DbiGetProp(db, dbSERVERVERSIONTEXT, text, sizeof text, &len));
  EXPECT_STREQ(text, "SQLite ");
  EXPECT_EQ(len, 8);

  std::int32_t in_transaction = 1;
  Check(DbiGetProp(db, dbINTRANSACTION, &in_transaction, sizeof in_transaction, &len));
  EXPECT_EQ(in_transaction, 0);
  EXPECT_EQ(len, 4);
  std::int16_t narrow = 0;
  DBIResult r = DbiGetProp(db, dbINTRANSACTION, &narrow, sizeof narrow);
  EXPECT_EQ(r, DBIERR_BUFFTOOSMALL);
  EXPECT_EQ(RaisedMessage<EDBEngineError>([&] { Check(r); }),
            "The buffer is too small for the property");
  // A database handle does not answer dbSERVERVERSION, so the result is DBIERR_NOSUCHPROP rather
  // than a size error, and the message names the property id in hex.
  r = DbiGetProp(db, dbSERVERVERSION, &narrow, sizeof narrow);
  EXPECT_EQ(r, DBIERR_NOSUCHPROP);
  EXPECT_EQ(RaisedMessage<EDBEngineError>([&] { Check(r); }),
            "The object has no property 0x4040005");

  // The handle is closed and the alias deleted before the mode is restored, so nothing of this
  // test remains in the session.
  Check(DbiCloseDatabase(&db));
  Session.DeleteAlias("DBIPROPS");
  Session.SetConfigMode(AllConfigModes());
}

}  // namespace
