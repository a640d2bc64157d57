// PostgreSQL types: logical field types of type oids, and the decoding of text results.
#include <charconv>
#include <cstdlib>

#include "platform/DateTime.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace zde::pg {
namespace {

// Oids of the built-in types; they are fixed by the server.
enum : unsigned {
  // Each constant is the server's oid for a built-in type. ColumnOfType, DecodeOf and kTypeNames
  // all match on these values, and any other oid reaches their default branches.
  kBool = 16,
  kBytea = 17,
  kChar = 18,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kMoney = 790,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestamptz = 1184,
  kInterval = 1186,
  kTimetz = 1266,
  kNumeric = 1700,
  kUuid = 2950,
};

// Pairs an oid with the type name that ColumnOfType reports for it.
struct TTypeName {
  unsigned oid;
  const char* name;
};

// ColumnOfType searches this table from start to end. An oid that is not listed gets the name "oid
// N" instead.
const TTypeName kTypeNames[] = {
    {kBool, "boolean"},
    {kBytea, "bytea"},
    {kChar, "\"char\""},
    {kName, "name"},
    {kInt8, "bigint"},
    {kInt2, "smallint"},
    {kInt4, "integer"},
    {kText, "text"},
    {kOid, "oid"},
    {kFloat4, "real"},
    {kFloat8, "double precision"},
    {kMoney, "money"},
    {kBpchar, "character"},
    {kVarchar, "character varying"},
    {kDate, "date"},
    {kTime, "time without time zone"},
    {kTimestamp, "timestamp without time zone"},
    {kTimestamptz, "timestamp with time zone"},
    {kInterval, "interval"},
    {kTimetz, "time with time zone"},
    {kNumeric, "numeric"},
    {kUuid, "uuid"},
};

// Reads n digits at p; -1 when they are not all digits.
int Digits(const char* p, int n) {
  // Callers pass at most four digits, so v cannot overflow. A sign or a space anywhere gives -1.
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// "HH:MM:SS[.ffffff]" at p (length n) as a fraction of a day; false when malformed.
bool ParseTime(const char* p, int n, double& out) {
  // Fields sit at fixed offsets, with the colons at 2 and 5. An hour of 24 is accepted, so
  // "24:00:00" gives exactly 1.0.
  if (n < 8 || p[2] != ':' || p[5] != ':') return false;
  int h = Digits(p, 2), m = Digits(p + 3, 2), s = Digits(p + 6, 2);
  if (h < 0 || m < 0 || s < 0 || h > 24) return false;
  double frac = 0;
  int i = 8;
  if (i < n && p[i] == '.') {
    double scale = 0.1;
    // Fraction digits are read up to the first non-digit. Anything after them, such as a zone
    // offset, is not read.
    for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i, scale /= 10) frac += (p[i] - '0') * scale;
  }
  // Example: "06:30:00.5" gives (21600 + 1800 + 0.5) / 86400, about 0.2708.
  out = (h * 3600.0 + m * 60.0 + s + frac) / 86400.0;
  return true;
}

bool ParseDate(const char* p, int n, double& out) {
  // Needs YYYY-MM-DD. A longer text must go on with a space or a T. A year of five digits fails
  // the dash check at offset 4.
  if (n < 10 || p[4] != '-' || p[7] != '-') return false;
  if (n > 10 && p[10] != ' ' && p[10] != 'T') return false;
  int y = Digits(p, 4), mo = Digits(p + 5, 2), d = Digits(p + 8, 2);
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  // If EncodeDate throws EConvertError for a date that the range checks let through, the function
  // returns false and the caller keeps the text.
  try {
    out = EncodeDate(y, mo, d);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

}  // namespace

// physical_type keeps the raw oid. Size and scale keep their TColumn defaults unless a case below
// sets them.
TColumn ColumnOfType(const std::string& name, unsigned oid, int typmod) {
  TColumn c;
  c.name = name;
  c.physical_type = static_cast<int>(oid);
  for (const TTypeName& t : kTypeNames)
    if (t.oid == oid) c.type_name = t.name;
  if (c.type_name.empty()) c.type_name = "oid " + std::to_string(oid);
  switch (oid) {
    case kBool:
      c.type = ftBoolean;
      break;
    case kBytea:
      c.type = ftBlob;
      break;
    case kInt2:
      c.type = ftSmallint;
      break;
    case kInt4:
      c.type = ftInteger;
      break;
    case kInt8:
      c.type = ftLargeint;
      break;
    case kOid:
      c.type = ftLargeint;
      break;
    case kFloat4:
    case kFloat8:
      c.type = ftFloat;
      break;
    case kMoney:
      c.type = ftCurrency;
      break;
    case kNumeric:
      // A numeric typmod holds ((precision << 16) | scale) + 4. numeric(10,2) gives 655366, so
      // size 10, scale 2 and ftBCD. numeric(12,0) becomes ftLargeint and numeric(20,0) becomes
      // ftBCD. With no typmod (-1) the precision is unknown, so the type is ftFMTBcd.
      if (typmod >= 4) {
        c.size = ((typmod - 4) >> 16) & 0xFFFF;
        c.scale = (typmod - 4) & 0xFFFF;
        c.type = c.scale > 0 ? ftBCD : (c.size <= 18 ? ftLargeint : ftBCD);
      } else {
        c.type = ftFMTBcd;
      }
      break;
    case kBpchar:
    case kChar:
      c.type = ftFixedChar;
      // character(n) carries n + 4. "char", and a character with no typmod, get size 1.
      c.size = typmod >= 4 ? typmod - 4 : 1;
      break;
    case kVarchar:
      c.type = ftString;
      // A varchar with no length limit gets size 0.
      c.size = typmod >= 4 ? typmod - 4 : 0;
      break;
    case kName:
      c.type = ftString;
      c.size = 63;
      break;
    case kDate:
      c.type = ftDate;
      break;
    case kTime:
      c.type = ftTime;
      break;
    case kTimestamp:
    case kTimestamptz:
      c.type = ftDateTime;
      break;
    case kUuid:
      c.type = ftGuid;
      c.size = 38;
      break;
    default:
      c.type = ftString;
      break;
  }
  return c;
}

// Chooses how DecodeCell reads a cell. For the listed oids the oid decides. For any other oid, an
// ftLargeint column is read as an integer; ColumnOfType gives that type to a numeric with scale 0
// and precision up to 18.
TDecode DecodeOf(TFieldType type, unsigned oid) {
  switch (oid) {
    case kBool:
      return TDecode::kBool;
    case kBytea:
      return TDecode::kBytes;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return TDecode::kInt;
    case kFloat4:
    case kFloat8:
      return TDecode::kFloat;
    case kMoney:
      return TDecode::kMoney;
    case kDate:
      return TDecode::kDate;
    case kTime:
      return TDecode::kTime;
    case kTimestamp:
    case kTimestamptz:
      return TDecode::kDateTime;
    default:
      return type == ftLargeint ? TDecode::kInt : TDecode::kText;
  }
}

// A case that decodes returns early. A case that fails breaks out of the switch, so the cell ends
// up holding the raw text.
void DecodeCell(TDecode how, const char* text, int length, TValue& cell) {
  switch (how) {
    case TDecode::kInt: {
      std::int64_t v;
      auto r = std::from_chars(text, text + length, v);
      // The whole text must be consumed, so a value with a fraction, or one outside the int64
      // range, stays as text.
      if (r.ec == std::errc() && r.ptr == text + length) {
        cell.SetInt(v);
        return;
      }
      break;
    }
    case TDecode::kFloat: {
      double v;
      auto r = std::from_chars(text, text + length, v);
      if (r.ec == std::errc()) {
        cell.SetFloat(v);
        return;
      }
      break;
    }
    case TDecode::kBool:
      // Anything other than a leading t becomes 0, including an empty text.
      cell.SetInt(length > 0 && text[0] == 't' ? 1 : 0);
      return;
    case TDecode::kBytes: {
      // Only the \x hex form is decoded, two characters per byte: "\xdead" gives two bytes. Other
      // forms stay as text, and an odd trailing character is dropped.
      if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
        cell.kind = TValueKind::kBytes;
        cell.s.resize((length - 2) / 2);
        for (int i = 0; i < (length - 2) / 2; ++i) {
          auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
          cell.s[i] = static_cast<char>(hex(text[2 + 2 * i]) * 16 + hex(text[3 + 2 * i]));
        }
        return;
      }
      break;
    }
    case TDecode::kDate: {
      double d;
      if (ParseDate(text, length, d)) {
        cell.SetDateTime(d);
        return;
      }
      break;
    }
    case TDecode::kTime: {
      double t;
      if (ParseTime(text, length, t)) {
        cell.SetDateTime(t);
        return;
      }
      break;
    }
    case TDecode::kDateTime: {
      double d, t = 0;
      // A length of 10 means a date alone. Otherwise the time starts after the separator at offset
      // 10.
      if (ParseDate(text, length, d) && (length == 10 || ParseTime(text + 11, length - 11, t))) {
        // For a negative day number the time is subtracted, so the size of the fraction is still
        // the time of day: day -1 at 06:00 gives -1.25.
        cell.SetDateTime(d >= 0 ? d + t : d - t);
        return;
      }
      break;
    }
    case TDecode::kMoney: {
      std::string digits;
      // Keeps only digits, minus signs and points: "-$1,234.56" becomes "-1234.56".
      for (int i = 0; i < length; ++i)
        if ((text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == '.')
          digits += text[i];
      double v;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (r.ec == std::errc()) {
        cell.SetFloat(v);
        return;
      }
      break;
    }
    case TDecode::kText:
      break;
  }
  cell.SetText(std::string_view(text, length));
}

}  // namespace zde::pg
