// Declared SQL types of SQLite columns mapped to logical field types.
#include <cctype>
#include <cstdlib>
#include <string>

#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde::sqlite {
namespace {

// The numbers in "TYPE(a, b)"; 0 where missing.
void ReadUnits(const std::string& decl, int& a, int& b) {
  // Both are zeroed first, so a missing part stays 0. "NUMERIC(10,2)" gives 10 and 2,
  // "VARCHAR(20)" gives 20 and 0, and text atoi cannot read gives 0.
  a = b = 0;
  size_t open = decl.find('(');
  if (open == std::string::npos) return;
  a = std::atoi(decl.c_str() + open + 1);
  size_t comma = decl.find(',', open);
  if (comma != std::string::npos) b = std::atoi(decl.c_str() + comma + 1);
}

// This is a substring test, so "POINT" and "FLOATING POINT" both contain "INT".
bool Has(const std::string& upper, const char* word) {
  return upper.find(word) != std::string::npos;
}

}  // namespace

TColumn ColumnOfDeclType(const std::string& name, const std::string& decl_type) {
  TColumn c;
  c.name = name;
  c.type_name = decl_type;
  std::string u = AsciiUpperCase(decl_type);
  // Takes the text before any parenthesis and cuts trailing spaces, so "VARCHAR (20)" gives
  // "VARCHAR".
  std::string base = u.substr(0, u.find('('));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  int a, b;
  ReadUnits(u, a, b);
  // Physical codes are SQLite's affinities: 1 integer, 2 real, 3 text, 4 blob, 5 numeric.
  if (base.empty()) {
    c.type = ftString;
    c.physical_type = 4;
  } else if (base == "BOOLEAN" || base == "BOOL") {
    c.type = ftBoolean;
    c.physical_type = 5;
  } else if (base == "SMALLINT" || base == "INT2" || base == "TINYINT") {
    c.type = ftSmallint;
    c.physical_type = 1;
  } else if (base == "BIGINT" || base == "INT8" || base == "UNSIGNED BIG INT") {
    c.type = ftLargeint;
    c.physical_type = 1;
  } else if (Has(base, "INT")) {
    c.type = ftInteger;
    c.physical_type = 1;
  } else if (base == "DATE") {
    c.type = ftDate;
    c.physical_type = 5;
  } else if (base == "TIME") {
    c.type = ftTime;
    c.physical_type = 5;
  } else if (base == "DATETIME" || base == "TIMESTAMP") {
    c.type = ftDateTime;
    c.physical_type = 5;
  } else if (base == "CHAR" || base == "CHARACTER" || base == "NCHAR") {
    c.type = ftFixedChar;
    // CHAR without a length gets size 1.
    c.size = a > 0 ? a : 1;
    c.physical_type = 3;
  } else if (base == "VARBINARY") {
    c.type = ftVarBytes;
    c.size = a;
    c.physical_type = 4;
  } else if (base == "BINARY") {
    c.type = ftBytes;
    c.size = a;
    c.physical_type = 4;
  } else if (Has(base, "CHAR") || Has(base, "CLOB") || Has(base, "TEXT")) {
    c.type = ftString;
    c.size = a;
    c.physical_type = 3;
  } else if (Has(base, "BLOB")) {
    c.type = ftBlob;
    c.physical_type = 4;
  } else if (Has(base, "REAL") || Has(base, "FLOA") || Has(base, "DOUB")) {
    c.type = ftFloat;
    c.physical_type = 2;
  } else if (base == "MONEY" || base == "CURRENCY") {
    c.type = ftCurrency;
    c.physical_type = 5;
  } else if (base == "NUMERIC" || base == "DECIMAL") {
    // NUMERIC(10,2) gives ftBCD, NUMERIC(10) gives ftLargeint, and NUMERIC(20) or a bare NUMERIC
    // gives ftFloat.
    c.type = b > 0 ? ftBCD : (a > 0 && a <= 18 ? ftLargeint : ftFloat);
    c.size = a;
    c.scale = b;
    c.physical_type = 5;
  } else {
    // Any unmatched name is read as a string with numeric affinity 5.
    c.type = ftString;
    c.physical_type = 5;
  }
  return c;
}

}  // namespace zde::sqlite
