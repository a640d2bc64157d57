// Shared pieces of the desktop table tests: an alias on a temporary folder, table descriptions
// for DbiCreateTable, reading a table through TTable, and the independent dBASE reader.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "zde/DbiTables.h"
#include "zde/data/Table.h"

class TDatabase;

// A fixture with the session alias DESK on its temporary folder.
class StandardTest : public TempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The handle of the session's database DESK, which the test's tables share; opened on first
  // use and closed after the test.
  hDBIDb Db();
  // Every row of a table through TTable (in the order of index, "" the primary one), each row
  // its fields' texts joined by '|'.
  std::vector<std::string> Rows(const std::string& table, const std::string& index = "");

 private:
  TDatabase* database_ = nullptr;  // the session's DESK while the test holds it
};

// A field for a table description: name, type name (dBASE letter or Paradox type), size, scale.
DBIFieldDesc FieldDesc(const char* name, const char* type, int size = 0, int scale = 0);
// An index over 1-based field numbers.
DBIIndexDesc IndexDesc(const char* name, std::vector<std::uint16_t> fields, bool primary = false,
                       bool descending = false);
// A validity check on a 1-based field; an empty text means no minimum, maximum, default or
// picture.
DBIVchkDesc VchkDesc(std::uint16_t field, bool required, const char* min = "", const char* max = "",
                     const char* default_value = "", const char* picture = "");
// Creates a table through DbiCreateTable (results through Check).
void CreateTable(hDBIDb db, const std::string& name, const std::string& type,
                 const std::vector<DBIFieldDesc>& fields,
                 const std::vector<DBIIndexDesc>& indexes = {},
                 const std::vector<DBIVchkDesc>& checks = {});

// Runs python code with the independent dBASE reader on the system's Python; its output.
std::string RunPython(const std::string& code);
