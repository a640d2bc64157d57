// The STANDARD driver's metadata: table, field and index types, table entries and families.
#include "zde/drivers/standard/StandardMetadata.h"

extern "C" {
#include <paradox.h>
}

#include <filesystem>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"

namespace fs = std::filesystem;

namespace zde::standard {
namespace {

// Only the first prefix.size() characters are compared, and a text shorter than the prefix fails
// before substr runs; "Paradox 7" starts with "PARADOX", while "DB" does not start with "DBASE".
bool StartsWithIgnoreCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A field type with a size range (min == max: fixed).
TMetaFieldType Type(int code, const char* name, const char* description, TFieldType logical,
                    int min1, int max1, int min2 = 0, int max2 = 0) {
  TMetaFieldType t;
  t.physical_type = code;
  t.name = name;
  t.description = description;
  t.logical = logical;
  t.min_units1 = min1;
  t.max_units1 = max1;
  t.min_units2 = min2;
  t.max_units2 = max2;
  // A type is fixed only when both size ranges collapse to one value: DATE (0,0,0,0) is fixed,
  // ALPHA (1..255) and BCD (0..32) are not.
  t.fixed_size = min1 == max1 && min2 == max2;
  return t;
}

// A type whose columns a validity check may not govern.
TMetaFieldType Unchecked(TMetaFieldType t) {
  // The type is taken by value and a changed copy is returned, so a call can wrap Type(...)
  // directly and all four checks are cleared at once.
  t.checks_required = t.checks_default = t.checks_min = t.checks_max = false;
  return t;
}

std::vector<TMetaFieldType> ParadoxTypes() {
  // AUTOINC may appear once per table; of its checks, only the default is turned off, so required,
  // min and max still apply.
  TMetaFieldType autoinc = Type(pxfAutoInc, "AUTOINC", "Auto-increment", ftAutoInc, 0, 0);
  autoinc.once_per_table = true;
  autoinc.checks_default = false;
  return {
      Type(pxfAlpha, "ALPHA", "Alpha", ftString, 1, 255),
      Type(pxfNumber, "NUMBER", "Number", ftFloat, 0, 0),
      Type(pxfCurrency, "MONEY", "Money", ftCurrency, 0, 0),
      Type(pxfShort, "SHORT", "Short", ftSmallint, 0, 0),
      Type(pxfLong, "LONG", "Long integer", ftInteger, 0, 0),
      Type(pxfBCD, "BCD", "Binary coded decimal", ftBCD, 0, 32),
      Type(pxfDate, "DATE", "Date", ftDate, 0, 0),
      Type(pxfTime, "TIME", "Time", ftTime, 0, 0),
      Type(pxfTimestamp, "TIMESTAMP", "Timestamp", ftDateTime, 0, 0),
      Type(pxfLogical, "LOGICAL", "Logical", ftBoolean, 0, 0),
      autoinc,
      Unchecked(Type(pxfMemoBLOb, "MEMO", "Memo", ftMemo, 1, 240)),
      Unchecked(Type(pxfFmtMemoBLOb, "FMTMEMO", "Formatted memo", ftFmtMemo, 1, 240)),
      Unchecked(Type(pxfBLOb, "BINARY", "Binary", ftBlob, 1, 240)),
      Unchecked(Type(pxfGraphic, "GRAPHIC", "Graphic", ftGraphic, 1, 240)),
      Unchecked(Type(pxfBytes, "BYTES", "Bytes", ftBytes, 1, 255)),
  };
}

std::vector<TMetaFieldType> DbaseTypes() {
  // N and F carry two size ranges, a width of 1..20 and 0..15 decimals; the other letters have
  // fixed sizes.
  std::vector<TMetaFieldType> types = {
      Type('C', "C", "Character", ftString, 1, 254),
      Type('N', "N", "Numeric", ftFloat, 1, 20, 0, 15),
      Type('F', "F", "Float", ftFloat, 1, 20, 0, 15),
      Type('D', "D", "Date", ftDate, 0, 0),
      Type('L', "L", "Logical", ftBoolean, 0, 0),
      Type('M', "M", "Memo", ftMemo, 0, 0),
  };
  // dBASE tables have no validity checks.
  for (TMetaFieldType& t : types) t = Unchecked(t);
  return types;
}

}  // namespace

// Only the Paradox type sets primary_keys and checks; the dBASE type leaves both at their defaults
// and allows 128 fields against Paradox's 255.
std::vector<TMetaTableType> StandardTableTypes() {
  TMetaTableType paradox;
  paradox.name = "PARADOX 7";
  paradox.description = "Paradox 7 table";
  paradox.extension = "DB";
  paradox.can_create = true;
  paradox.can_restructure = true;
  paradox.primary_keys = true;
  paradox.indexes = true;
  paradox.checks = true;
  paradox.max_fields = 255;
  TMetaTableType dbase;
  dbase.name = "DBASE III";
  dbase.description = "dBASE III+ table";
  dbase.extension = "DBF";
  dbase.can_create = true;
  dbase.can_restructure = true;
  dbase.indexes = true;
  dbase.max_fields = 128;
  return {paradox, dbase};
}

std::vector<TMetaFieldType> StandardFieldTypes(const std::string& table_type) {
  // An empty type means Paradox. Matching is by prefix, so a full type name ("PARADOX 7", "DBASE
  // III") and a family name ("PARADOX", "DBASE") select the same list.
  if (table_type.empty() || StartsWithIgnoreCase(table_type, "PARADOX")) return ParadoxTypes();
  if (StartsWithIgnoreCase(table_type, "DBASE")) return DbaseTypes();
  RaiseEngine(DBIERR_NOTSUPPORTED, "Unknown table type " + table_type);
}

std::vector<TMetaIndexType> StandardIndexTypes() {
  TMetaIndexType primary;
  primary.name = "PRIMARY";
  primary.description = "Primary index of a Paradox table";
  primary.kind = TIndexKind::kPrimary;
  primary.primary = primary.unique = primary.maintained = true;
  primary.max_key_fields = 16;
  primary.family = "PARADOX";
  TMetaIndexType secondary;
  secondary.name = "SECONDARY";
  secondary.description = "Secondary index of a Paradox table";
  secondary.kind = TIndexKind::kSecondary;
  secondary.maintained = secondary.descending = true;
  secondary.max_key_fields = 16;
  secondary.family = "PARADOX";
  // no_case starts as a copy of secondary, so it keeps maintained, descending, the 16 key fields
  // and the PARADOX family; only the name, the kind and the case flag differ.
  TMetaIndexType no_case = secondary;
  no_case.name = "SECONDARY NOCASE";
  no_case.description = "Secondary index of a Paradox table that ignores case";
  no_case.kind = TIndexKind::kSecondaryNoCase;
  no_case.case_insensitive = true;
  // Unlike the Paradox types, a tag also limits its key length (100) and is unique but not
  // descending.
  TMetaIndexType tag;
  tag.name = "TAG";
  tag.description = "Tag of a dBASE production index (.mdx)";
  tag.kind = TIndexKind::kTag;
  tag.unique = tag.maintained = true;
  tag.max_key_fields = 16;
  tag.max_key_length = 100;
  tag.family = "DBASE";
  return {primary, secondary, no_case, tag};
}

TMetaTable StandardTableEntry(const std::string& file_name) {
  // "Orders.dbf" gives name "Orders.dbf", file_name "Orders", extension "DBF" (substr drops the
  // dot) and type "DBASE"; any other extension, or none, gives "PARADOX".
  fs::path p(file_name);
  TMetaTable t;
  t.name = file_name;
  t.file_name = p.stem().string();
  std::string ext = p.extension().string();
  t.extension = ext.empty() ? std::string() : AsciiUpperCase(ext.substr(1));
  t.type = t.extension == "DBF" ? "DBASE" : "PARADOX";
  return t;
}

std::vector<TMetaFamilyMember> StandardFamily(const TTableFile& table) {
  std::vector<TMetaFamilyMember> members;
  for (const std::string& f : TableFamily(table)) {
    std::string name = fs::path(f).filename().string();
    std::string ext = AsciiUpperCase(fs::path(f).extension().string());
    std::string kind = "INDEX";
    // The main file is recognised by an exact path match, tested first. The extension tests
    // compare the upper-cased extension with its dot. Files not matched, such as .PX, .Xnn or
    // .MDX, keep the default "INDEX".
    if (f == table.path) {
      kind = "TABLE";
    } else if (ext == ".MB" || ext == ".DBT" || ext == ".FPT") {
      kind = "BLOB";
    } else if (ext == ".VAL") {
      kind = "VALCHECK";
    } else if (ext == ".TV" || ext == ".FAM") {
      kind = "OTHER";
    }
    members.push_back({name, kind});
  }
  return members;
}

}  // namespace zde::standard
