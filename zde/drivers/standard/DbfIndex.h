// DbfIndex: the index tags of a dBASE table. A production index file (.mdx) beside the table
// declares its tags: name, key expression, descending and unique flags. The engine reads those
// declarations and orders rows by evaluating the key expressions itself; an expression is a
// field, or fields joined by '+', each possibly wrapped in UPPER, DTOS, STR or LEFT.
//
// .mdx layout used here (offsets in bytes, numbers little-endian, pages of 512 bytes):
//   header:     0 version (2), 4 table name (16), 20 pages per block, 22 block size,
//               24 production flag, 25 tag slots (48), 26 tag entry size (32), 28 tags in use,
//               32 next free page
//   tag table:  at 544, one 32-byte entry per tag: 0 page of its tag header, 4 name (11),
//               15 key format (0x08 descending), 20 key type ('C', 'N', 'D')
//   tag header: at its page: 0 root page, 8 key format, 9 key type, 12 key length,
//               23 unique flag (0x40), 24 key expression (220, zero-terminated)
#pragma once

#include <string>
#include <vector>

#include "zde/Driver.h"

namespace zde::standard {

// .ndx layout used here: 0 root page, 4 pages, 12 key length, 16 key type (0 text, 1 number),
// 23 unique flag (1), 24 key expression (100, zero-terminated).
//
// The tags of the .mdx file at path; DBIERR_FILECORRUPT when it is damaged.
std::vector<TIndexInfo> ReadMdxTags(const std::string& path, const std::vector<TColumn>& columns);
// The index of the .ndx file at path, named after the file; DBIERR_FILECORRUPT when damaged.
TIndexInfo ReadNdxIndex(const std::string& path, const std::vector<TColumn>& columns);
// The fields a key expression reads, in order, and whether it compares ignoring case; no
// fields when the expression is not of the form above.
std::vector<std::string> KeyExpressionFields(const std::string& expression,
                                             const std::vector<TColumn>& columns,
                                             bool& case_insensitive);
// Writes the .mdx file at path declaring the tags, for the table file table_name.
void WriteMdxTags(const std::string& path, const std::string& table_name,
                  const std::vector<TIndexInfo>& tags, const std::vector<TColumn>& columns);

}  // namespace zde::standard
