// Paradox record cells through pxlib's value functions.
#include "zde/drivers/standard/ParadoxCells.h"

// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/CellValues.h"

namespace zde::standard {
namespace {

// Frees memory pxlib allocated for a value.
struct TPxValue {
  pxdoc_t* doc;
  char* value = nullptr;
  ~TPxValue() {
    // Freeing through doc->free on scope exit releases pxlib's buffer on every path out, including
    // an exception from ToUtf8; a null value means nothing was allocated.
    if (value) doc->free(doc, value);
  }
};

}  // namespace

bool IsBlobType(int type) {
  // PutCell and GetCell do not handle these types; their default branch raises DBIERR_INTERNAL.
  return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE ||
         type == pxfGraphic;
}

void PutCell(px_doc* doc, char* at, const TPxField& field, const TValue& v, const TCodePage& page) {
  int len = field.length;
  const std::string& name = field.name;
  switch (field.type) {
    case pxfAlpha: {
      std::optional<std::string> t = CellAsText(v);
      // When the cell gives no value the case just breaks, so the zeroed bytes stay as a blank
      // cell; every case below follows this rule.
      if (!t) break;
      std::string s = FromUtf8(*t, page);
      // The length is compared after conversion to the code page, so it counts stored bytes, not
      // UTF-8 bytes.
      if (s.size() > static_cast<std::size_t>(len))
        RaiseEngine(DBIERR_INVALIDPARAM, "The value " + *t + " does not fit the field " + name);
      PX_put_data_alpha(doc, at, len, s.data());
      break;
    }
    case pxfBytes: {
      std::optional<std::string> t = CellAsText(v);
      if (!t) break;
      std::string s = *t;
      // resize pads a short value with NUL bytes and cuts a long one to the field's length.
      s.resize(static_cast<std::size_t>(len), '\0');
      PX_put_data_bytes(doc, at, len, s.data());
      break;
    }
    case pxfDate:
      if (std::optional<double> d = CellAsDateTime(v, name))
        PX_put_data_long(doc, at, len, static_cast<int>(std::floor(*d) + kParadoxDateOrigin));
      break;
    case pxfTime:
      if (std::optional<double> d = CellAsDateTime(v, name))
        PX_put_data_long(doc, at, len,
                         static_cast<int>(std::llround((*d - std::floor(*d)) * 86400000.0)));
      break;
    case pxfLong:
    case pxfAutoInc:
      if (std::optional<std::int64_t> i = CellAsInt(v, name)) {
        // The accepted range is ±2147483647, which is one short of int's lowest value.
        if (*i < -2147483647 || *i > 2147483647)
          RaiseEngine(DBIERR_INVALIDPARAM, "The value does not fit the field " + name);
        PX_put_data_long(doc, at, len, static_cast<int>(*i));
      }
      break;
    case pxfShort:
      if (std::optional<std::int64_t> i = CellAsInt(v, name)) {
        if (*i < -32767 || *i > 32767)
          RaiseEngine(DBIERR_INVALIDPARAM, "The value does not fit the field " + name);
        PX_put_data_short(doc, at, len, static_cast<short>(*i));
      }
      break;
    case pxfCurrency:
    case pxfNumber:
      if (std::optional<double> d = CellAsDouble(v, name)) PX_put_data_double(doc, at, len, *d);
      break;
    case pxfTimestamp:
      if (std::optional<double> d = CellAsDateTime(v, name))
        PX_put_data_double(doc, at, len, (*d + kParadoxDateOrigin) * 86400000.0);
      break;
    case pxfLogical:
      if (std::optional<bool> b = CellAsBool(v, name)) PX_put_data_byte(doc, at, len, *b ? 1 : 0);
      break;
    case pxfBCD:
      if (std::optional<double> d = CellAsDouble(v, name)) {
        char text[64];
        // The text carries field.decimals digits after the point: with 2, the value 3.14159
        // becomes 3.14.
        std::snprintf(text, sizeof text, "%.*f", field.decimals, *d);
        PX_put_data_bcd(doc, at, field.decimals, text);
      }
      break;
    default:
      // Blob types and any type code not listed above end here.
      RaiseEngine(DBIERR_INTERNAL, "The field " + name + " keeps its values in the blob file");
  }
}

TValue GetCell(px_doc* doc, char* at, const TPxField& field, const TCodePage& page) {
  TValue cell;
  int len = field.length;
  switch (field.type) {
    case pxfAlpha: {
      TPxValue v{doc};
      // A read that gives no text leaves the cell null, which is how a blank field reads.
      if (PX_get_data_alpha(doc, at, len, &v.value) > 0 && v.value)
        cell.SetText(ToUtf8(v.value, page));
      break;
    }
    case pxfBytes: {
      TPxValue v{doc};
      if (PX_get_data_bytes(doc, at, len, &v.value) > 0 && v.value)
        cell.SetBytes(std::string_view(v.value, static_cast<std::size_t>(len)));
      break;
    }
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc: {
      long v = 0;
      if (PX_get_data_long(doc, at, len, &v) > 0) {
        // The three types share one long read; date and time reverse PutCell, so 693595 reads as
        // 1.0 and 43200000 as 0.5.
        if (field.type == pxfDate)
          cell.SetDateTime(static_cast<double>(v) - kParadoxDateOrigin);
        else if (field.type == pxfTime)
          cell.SetDateTime(static_cast<double>(v) / 86400000.0);
        else
          cell.SetInt(v);
      }
      break;
    }
    case pxfShort: {
      short v = 0;
      if (PX_get_data_short(doc, at, len, &v) > 0) cell.SetInt(v);
      break;
    }
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp: {
      double v = 0;
      if (PX_get_data_double(doc, at, len, &v) > 0) {
        if (field.type == pxfTimestamp)
          cell.SetDateTime(v / 86400000.0 - kParadoxDateOrigin);
        else
          cell.SetFloat(v);
      }
      break;
    }
    case pxfLogical: {
      char v = 0;
      // A logical field reads as the integer 0 or 1.
      if (PX_get_data_byte(doc, at, len, &v) > 0) cell.SetInt(v ? 1 : 0);
      break;
    }
    case pxfBCD: {
      TPxValue v{doc};
      if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(at), field.decimals, &v.value) >
              0 &&
          v.value) {
        // A BCD field comes back as text; text that does not parse as a number leaves the cell
        // null.
        if (std::optional<double> d = TextToFloat(v.value)) cell.SetFloat(*d);
      }
      break;
    }
    default:
      RaiseEngine(DBIERR_INTERNAL,
                  "The field " + field.name + " keeps its values in the blob file");
  }
  return cell;
}

}  // namespace zde::standard
