// ParadoxChecks: the validity checks of a Paradox table. They live in the table's .val file,
// which pxlib neither reads nor writes, so it is read and written here, and a row is tested
// against them before the table stores it.
//
// The .val file (little-endian numbers):
//   header, 0x35 bytes
//     0x00  1  the change count of the table's header (its byte 0x2D) the file belongs to
//     0x01  1  file version, 0x09
//     0x02  1  number of checks
//     0x09  4  offset of the footer
//     0x0D  4  offset of the referential-integrity section (the footer's when there is none)
//              every other header byte is zero
//   one entry per check, from 0x35 on
//     0x00  1  1-based number of the field checked
//     0x01  1  length of the picture with its terminating zero, 0 for none
//     0x02  1  number of the lookup table, 0 for none
//     0x03  1  lookup flags
//     0x04  4  non-zero when there is a lookup table
//     0x0C  4  non-zero when a minimum follows
//     0x10  4  non-zero when a maximum follows
//     0x14  4  non-zero when a default follows
//     0x18  4  non-zero when a picture follows
//     0x1C  1  non-zero when the field is required
//     0x1D     the minimum, maximum and default that are present, in that order, each stored
//              as the field stores it in a record; then the zero-terminated picture
//              (Pictures.h)
//   footer
//     2  number of fields; 4 bytes zero; a 2-byte field number per field; the type and size
//     byte per field as the table header declares them; the table's name in 79 bytes; the
//     zero-terminated field names.
// Checks on blob fields, lookup tables and referential integrity are refused on writing and
// on reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zde/Driver.h"
#include "zde/drivers/standard/CodePages.h"
#include "zde/drivers/standard/ParadoxCells.h"

namespace zde::standard {

// The bytes of a .val file declaring checks on fields. DBIERR_INVALIDPARAM for a check on an
// unknown or blob field, a second check on one field, a value the field cannot hold and a
// picture that is not valid.
std::string EncodeValFile(const std::vector<TPxField>& fields,
                          const std::vector<TValCheckInfo>& checks, const std::string& table_name,
                          std::uint8_t change_count, const TCodePage& page);
// The checks a .val file declares; DBIERR_FILECORRUPT (naming file) when its bytes are damaged
// or describe other fields than the table's.
std::vector<TValCheckInfo> DecodeValFile(std::string_view bytes, const std::string& file,
                                         const std::vector<TPxField>& fields,
                                         const TCodePage& page);

// Gives each null cell of a new row its field's default.
void ApplyDefaults(const std::vector<TValCheckInfo>& checks, const std::vector<TPxField>& fields,
                   const TCodePage& page, TRow& row);
// Raises DBIERR_REQUIRED for an empty required cell and DBIERR_CONSTRAINT for a value below
// its minimum, above its maximum or whose text does not match its picture (table names the
// table in the message).
void CheckRow(const std::vector<TValCheckInfo>& checks, const std::vector<TPxField>& fields,
              const TCodePage& page, const TRow& row, const std::string& table);

}  // namespace zde::standard
