// TUpdater: the premium list import and the reservation of system keys.
#include <memory>

#include "platform/DateTime.h"
#include "updater/CSVReader.h"
#include "updater/PyQuery.h"
#include "updater/Textnum.h"
#include "updater/Updater.h"
#include "zde/data/Database.h"

namespace {

// Runs `work` in a transaction of its own: committed at its end, rolled back on an error.
template <class Work>
void InTransaction(TDatabase& database, Work&& work) {
  database.StartTransaction();
  try {
    work();
    database.Commit();
  } catch (...) {
    // Rolls back only while a transaction is still open; the error is rethrown either way.
    if (database.InTransaction()) database.Rollback();
    throw;
  }
}

// Reads YYYYMMDD from the first eight characters of `field`; missing or non-numeric parts become 0
// through IntOrDefault, and any Exception from EncodeDate becomes an EInstructionError that names
// the file.
TDateTime ListDate(const std::string& field, const std::string& path) {
  std::string text = field.substr(0, 8);
  int year = IntOrDefault(text.substr(0, 4), 0);
  int month = text.size() >= 6 ? IntOrDefault(text.substr(4, 2), 0) : 0;
  int day = text.size() >= 8 ? IntOrDefault(text.substr(6, 2), 0) : 0;
  try {
    return EncodeDate(year, month, day);
  } catch (const Exception&) {
    throw EInstructionError("De premielijst " + path + " begint niet met een datum (JJJJMMDD)");
  }
}

}  // namespace

// Hands out `count` keys, each the NextSysKey of the one before, starting after the stored
// LASTSYSKEY, and stores the last one; for count 3, three new keys are appended and LASTSYSKEY
// becomes the third. With count 0 nothing is appended and LASTSYSKEY is written back unchanged.
void TUpdater::ReserveSysKeys(int count, std::vector<std::string>& keys) {
  InTransaction(*database_, [&]() {
    // Takes the row lock first, so that two installations never reserve the same keys.
    database_->Execute("UPDATE SYSPROPS SET LASTSYSKEY = LASTSYSKEY");
    TPyQuery read(kDatabaseName, "Select LASTSYSKEY\nFrom SYSPROPS");
    read.Open();
    // Only the first row of SYSPROPS is read.
    std::string key = read.Fields()[0]->AsString();
    CloseQuery(read);
    for (int i = 0; i < count; ++i) {
      key = NextSysKey(key);
      keys.push_back(key);
    }
    TPyQuery write(kDatabaseName, "Update SYSPROPS\n  set LASTSYSKEY = :lastsyskey");
    write.ParamByName("lastsyskey").SetAsString(key);
    write.ExecSQL();
  });
}

void TUpdater::ImportPremiumList(const std::string& path) {
  TCSVReader reader;
  reader.CSVFile = path;
  reader.Separator = ';';
  reader.Delimiter = ' ';
  reader.Open();
  // The first field of the first record carries the list date; the import loop starts with Next,
  // so that record is not imported.
  TDateTime date = ListDate(reader.Field(0), path);

  TPyQuery count(kDatabaseName,
                 "Select Count(*) as MATCOUNT\nFrom ARNMATERIAAL\nWhere SISOFFICIAL_MAT = 'T'");
  count.Open();
  // The number of official materials bounds how many rows this import may insert, and so how many
  // keys are reserved.
  int materials = static_cast<int>(count.Fields()[0]->AsLargeInt());
  CloseQuery(count);

  TPyQuery lookup(kDatabaseName,
                  "Select SSYSKEY_MAT\nFrom ARNMATERIAAL\nWhere SCODE_MAT = :scode_mat");
  TPyQuery insert(
      kDatabaseName,
      "Insert Into ARNPREMIE\n"
      "  (SSYSKEY_PRM, SSYSKEY_MAT, SREGIO_PRM, NNORM_PRM, SEENHEID_PRM, NDEMONTAGE_PRM, "
      "NINZAMEL_PRM, NTOTAAL_PRM, DINGANG_PRM)\n"
      "Values\n"
      "  (:ssyskey_prm, :ssyskey_mat, :sregio_prm, :nnorm_prm, :seenheid_prm, :ndemontage_prm, "
      ":ninzamel_prm, :ntotaal_prm, :dingang_prm)");
  std::vector<std::string> keys;
  // The keys are reserved and committed in their own transaction before the import, so they stay
  // used even when the import below rolls back.
  ReserveSysKeys(materials, keys);

  // The old rows of the date go in the same transaction as the new ones: a failing list
  // leaves the premiums as they were.
  InTransaction(*database_, [&]() {
    TPyQuery remove(kDatabaseName, "Delete From ARNPREMIE\nWhere DINGANG_PRM = :dingang_prm");
    remove.ParamByName("dingang_prm").SetAsDateTime(date);
    remove.ExecSQL();
    size_t used = 0;
    for (reader.Next(); !reader.Eof(); reader.Next()) {
      // Only lines for this installation's region code, held in field 0, are imported.
      if (reader.Field(0) != region_code_) continue;
      lookup.ParamByName("scode_mat").SetAsString(reader.Field(1));
      lookup.Open();
      bool found = !lookup.Eof();
      std::string material = found ? lookup.Fields()[0]->AsString() : std::string();
      // Closing the lookup after each line lets the next line set a new material code.
      CloseQuery(lookup);
      // An unknown material is logged and skipped without using a key.
      if (!found) {
        view_.Log("Premielijst: materiaal " + reader.Field(1) +
                  " bestaat niet; regel overgeslagen");
        continue;
      }
      // More matching lines than reserved keys raises an error, which rolls back this date's
      // delete and all inserts.
      if (used >= keys.size())
        throw EInstructionError("De premielijst heeft meer regels dan er materialen zijn (" +
                                std::to_string(keys.size()) + ")");
      insert.ParamByName("ssyskey_prm").SetAsString(keys[used++]);
      insert.ParamByName("ssyskey_mat").SetAsString(material);
      insert.ParamByName("sregio_prm").SetAsString(region_code_);
      // Fields 3 and 5 to 7 are parsed as decimals; field 2 is not read.
      insert.ParamByName("nnorm_prm").SetAsFloat(ParseDecimal(reader.Field(3)));
      insert.ParamByName("seenheid_prm").SetAsString(reader.Field(4));
      insert.ParamByName("ndemontage_prm").SetAsFloat(ParseDecimal(reader.Field(5)));
      insert.ParamByName("ninzamel_prm").SetAsFloat(ParseDecimal(reader.Field(6)));
      insert.ParamByName("ntotaal_prm").SetAsFloat(ParseDecimal(reader.Field(7)));
      insert.ParamByName("dingang_prm").SetAsDateTime(date);
      insert.ExecSQL();
    }
  });
  reader.Close();
}
