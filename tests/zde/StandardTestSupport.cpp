// Shared pieces of the desktop table tests.
#include "tests/zde/StandardTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/StringList.h"
#include "zde/Dbi.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

// Fixture and builders shared by the desktop table tests. SetUp points the session at a zde.cfg in
// the test's temporary folder, restricts the config mode to the session, and registers the alias
// DESK on the STANDARD driver over that folder. TearDown closes the database and the session,
// removes the alias and the passwords, and restores every config mode and an empty config file
// name. Db opens DESK on first use and keeps it until TearDown, so all calls in one test share one
// handle. FieldDesc, IndexDesc and VchkDesc zero a descriptor and copy names truncated to leave
// room for a terminating zero. CreateTable packs them into a CRTblDesc and passes the result to
// Check.
void StandardTest::SetUp() {
  TempFolderTest::SetUp();
  Session.SetConfigFile(PathOf("zde.cfg"));
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=" + folder_);
  Session.AddAlias("DESK", "STANDARD", params);
}

void StandardTest::TearDown() {
  // database_ is set only once Db has been called, so a test that never used Db closes nothing
  // here.
  if (database_) Session.CloseDatabase(database_);
  Session.Close();
  Session.DeleteAlias("DESK");
  Session.RemoveAllPasswords();
  Session.SetConfigMode(AllConfigModes());
  Session.SetConfigFile(std::string());
  TempFolderTest::TearDown();
}

hDBIDb StandardTest::Db() {
  if (!database_) database_ = Session.OpenDatabase("DESK");
  return database_->Handle();
}

// Each row becomes one string with the field values joined by '|', for example "1|bolt", read in
// the order of the given index.
std::vector<std::string> StandardTest::Rows(const std::string& table, const std::string& index) {
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName(table);
  t.SetIndexName(index);
  t.Open();
  std::vector<std::string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string line;
    for (int i = 0; i < t.FieldCount(); ++i) line += (i ? "|" : "") + t.Fields()[i]->AsString();
    rows.push_back(line);
  }
  return rows;
}

DBIFieldDesc FieldDesc(const char* name, const char* type, int size, int scale) {
  DBIFieldDesc d;
  std::memset(&d, 0, sizeof d);
  std::strncpy(d.szName, name, sizeof d.szName - 1);
  std::strncpy(d.szTypeName, type, sizeof d.szTypeName - 1);
  d.iUnits1 = size;
  d.iUnits2 = scale;
  return d;
}

DBIIndexDesc IndexDesc(const char* name, std::vector<std::uint16_t> fields, bool primary,
                       bool descending) {
  DBIIndexDesc d;
  std::memset(&d, 0, sizeof d);
  std::strncpy(d.szName, name, sizeof d.szName - 1);
  d.bPrimary = primary ? DbiTrue : DbiFalse;
  // A primary index is always unique, and any other index made here is not.
  d.bUnique = primary ? DbiTrue : DbiFalse;
  d.bDescending = descending ? DbiTrue : DbiFalse;
  d.iFldsInKey = static_cast<std::uint16_t>(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) d.aiKeyFld[i] = fields[i];
  return d;
}

DBIVchkDesc VchkDesc(std::uint16_t field, bool required, const char* min, const char* max,
                     const char* default_value, const char* picture) {
  DBIVchkDesc d;
  std::memset(&d, 0, sizeof d);
  d.iFldNum = field;
  d.bRequired = required ? DbiTrue : DbiFalse;
  // min, max and default_value must not be null; an empty string marks the value as absent.
  d.bHasMinVal = *min ? DbiTrue : DbiFalse;
  d.bHasMaxVal = *max ? DbiTrue : DbiFalse;
  d.bHasDefVal = *default_value ? DbiTrue : DbiFalse;
  std::strncpy(d.szMinVal, min, sizeof d.szMinVal - 1);
  std::strncpy(d.szMaxVal, max, sizeof d.szMaxVal - 1);
  std::strncpy(d.szDefVal, default_value, sizeof d.szDefVal - 1);
  std::strncpy(d.szPict, picture, sizeof d.szPict - 1);
  return d;
}

void CreateTable(hDBIDb db, const std::string& name, const std::string& type,
                 const std::vector<DBIFieldDesc>& fields, const std::vector<DBIIndexDesc>& indexes,
                 const std::vector<DBIVchkDesc>& checks) {
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strncpy(desc.szTblName, name.c_str(), sizeof desc.szTblName - 1);
  // An empty type string is copied as is, leaving the driver to choose the type from the name.
  std::strncpy(desc.szTblType, type.c_str(), sizeof desc.szTblType - 1);
  desc.iFldCount = static_cast<std::uint16_t>(fields.size());
  desc.pFldDesc = fields.data();
  desc.iIdxCount = static_cast<std::uint16_t>(indexes.size());
  desc.pIdxDesc = indexes.data();
  desc.iValChkCount = static_cast<std::uint16_t>(checks.size());
  desc.pVchkDesc = checks.data();
  // Passing true lets creation replace an existing table of the same name.
  Check(DbiCreateTable(db, true, &desc));
}

std::string RunPython(const std::string& code) {
  std::string script = testing::TempDir() + "/standard-test.py";
  std::ofstream(script) << code;
  // -W ignore silences Python warnings, and 2>&1 merges error output into the returned text.
  FILE* pipe = popen(("/usr/bin/python3 -W ignore " + script + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  return out;
}
