// ParadoxIndexes: the secondary indexes of a Paradox table. Each is a pair of files beside the
// table, written whole from the table's rows whenever the table is rewritten:
//  - the .X file: a table in the .db format (written through pxlib) with one row per row of the
//    table: the index fields, the primary key fields and a short field "Hint" holding the
//    number of the .db block that stores the row, in the order of the index;
//  - the .Y file: pxlib's index over the .X file, as a .px file is over a .db file.
// An index of one field that is named after the field and minds case is kept in .Xnn/.Ynn,
// nn being the field's number in two hex digits; any other in .XGn/.YGn, n a hex digit.
// What the index is lies in the .X file's header: byte 0x15 the field of an .Xnn index, 0x23
// the number of key fields, 0x55 the direction (0x01 ascending, 0x11 descending; this engine
// adds 0x20 to an index that ignores case, which the format notes do not cover) and, after the
// zero-terminated field names, one 2-byte field number per field (the table's numbers of the
// index fields first), the zero-terminated sort order name and the index name.
#pragma once

#include <string>
#include <vector>

#include "zde/Driver.h"
#include "zde/drivers/standard/CodePages.h"
#include "zde/drivers/standard/ParadoxCells.h"

namespace zde::standard {

// The extension (".X03", ".XG0") of a new secondary index, none of taken (extensions of the
// table's other indexes, any case); DBIERR_INVALIDPARAM when no name is left.
std::string SecondaryExtension(const TIndexInfo& index, const std::vector<TPxField>& fields,
                               const std::vector<std::string>& taken);
// The .Y extension that goes with an .X extension.
std::string IndexOfExtension(const std::string& x_extension);
// Writes the files of a secondary index at x_path and y_path. rows are the table's rows in the
// order of its .db file, blocks the .db block of each; keys the primary key's field count.
void WriteSecondaryIndex(const std::string& x_path, const std::string& y_path,
                         const TIndexInfo& index, const std::vector<TPxField>& fields, int keys,
                         const std::vector<const TRow*>& rows, const std::vector<int>& blocks,
                         const TCodePage& page);
// The index an .X file declares (file_name its name without folder); DBIERR_FILECORRUPT when
// its header is damaged or names fields the table does not have.
TIndexInfo ReadSecondaryIndex(const std::string& x_path, const std::vector<TPxField>& fields,
                              int keys, const TCodePage& page);
// Raises DBIERR_INVALIDPARAM unless index can be a secondary index of a table with fields whose
// first keys fields form the primary key.
void CheckSecondaryIndex(const TIndexInfo& index, const std::vector<TPxField>& fields, int keys);

}  // namespace zde::standard
