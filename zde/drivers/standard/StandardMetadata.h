// StandardMetadata: what the STANDARD driver tells of desktop tables for the engine's list
// calls: the two table types it makes ("PARADOX 7" and "DBASE III"), the field types of each
// (Paradox types by pxlib's type code, dBASE types by their type letter), the index types (a
// Paradox table's primary index and secondary indexes, with or without case, a dBASE table's
// tag), and a table's entry and family.
#pragma once

#include <string>
#include <vector>

#include "zde/Driver.h"
#include "zde/drivers/standard/TableFiles.h"

namespace zde::standard {

std::vector<TMetaTableType> StandardTableTypes();
// The field types of a table type of StandardTableTypes (by name or by family, "PARADOX").
std::vector<TMetaFieldType> StandardFieldTypes(const std::string& table_type);
std::vector<TMetaIndexType> StandardIndexTypes();
// The table list's entry of a table file: its name with extension, its base name, extension
// and family type ("PARADOX" or "DBASE").
TMetaTable StandardTableEntry(const std::string& file_name);
// The files of a table with what each holds.
std::vector<TMetaFamilyMember> StandardFamily(const TTableFile& table);

}  // namespace zde::standard
