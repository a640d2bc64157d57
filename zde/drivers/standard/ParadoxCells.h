// ParadoxCells: one field of a Paradox record as the file declares it, and the conversion of a
// cell of a field that is not a blob between the engine's value and the bytes pxlib stores. The
// table's records, its validity checks and its secondary indexes store values this way.
#pragma once

#include <string>

#include "zde/Value.h"
#include "zde/drivers/standard/CodePages.h"

struct px_doc;

namespace zde::standard {

// Days from 0001-01-01, where Paradox dates count from, to 1899-12-30.
constexpr double kParadoxDateOrigin = 693594;

// One field as the file declares it.
struct TPxField {
  std::string name;  // field name
  int type = 0;      // pxlib type code (pxfAlpha ...)
  int length = 0;    // bytes in a record
  int decimals = 0;  // digits of a BCD field
};

// True for the field types whose value lives in the blob file.
bool IsBlobType(int type);
// Writes the cell of a field that is no blob at `at` (field.length bytes, zeroed before: a null
// cell stays blank). Raises DBIERR_INVALIDPARAM for a value that does not fit the field and
// DBIERR_TYPEMISMATCH for one that is not of its kind.
void PutCell(px_doc* doc, char* at, const TPxField& field, const TValue& cell,
             const TCodePage& page);
// Reads the cell of a field that is no blob from `at`; null for a blank one.
TValue GetCell(px_doc* doc, char* at, const TPxField& field, const TCodePage& page);

}  // namespace zde::standard
