// DbfTable: a dBASE table: the .dbf file (dBASE III, IV, 5 and 7, FoxPro and Visual FoxPro
// headers), its memo file (.dbt of dBASE III and IV, .fpt of FoxPro) and the index tags its
// production .mdx file declares. Rows are read from the file held in memory; a change is
// written through to the file at once (a deleted row only gets its deleted flag). New tables
// are written as dBASE III+ files, which every dBASE reader opens. A writer holds the table
// locked (TableLocks.h) while it is open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zde/Driver.h"
#include "zde/drivers/standard/CodePages.h"
#include "zde/drivers/standard/TableLocks.h"

namespace zde::standard {

class TDbfMemo;

class TDbfTable : public TNativeTable {
 public:
  // One field of the file.
  struct TField {
    std::string name;  // field name
    char type = 'C';   // dBASE type letter
    int length = 0;    // bytes in a record
    int decimals = 0;  // digits after the point of N and F
    int offset = 0;    // position in a record, after the deleted flag
  };

  // Opens the table at path (the .dbf file); its memo and .mdx files are found beside it, their
  // names compared ignoring case. DBIERR_FILECORRUPT when any of them is damaged.
  TDbfTable(const std::string& path, bool read_only);
  ~TDbfTable() override;

  // Writes a new empty table at path (and its memo file when it has memo fields).
  static void Create(const std::string& path, const TTableDef& def);

  const TTableInfo& Info() const override { return info_; }
  std::string TableType() const override;
  std::string LanguageDriver() const override;
  std::vector<TValCheckInfo> Checks() const override { return {}; }
  int RecordCount() override { return static_cast<int>(record_count_); }
  bool Read(int recno, TRow& row) override;
  int Append(const TRow& row) override;
  int Write(int recno, const TRow& row) override;
  void Delete(int recno) override;
  void OpenIndexFile(const std::string& file) override;

  const std::vector<TField>& Fields() const { return fields_; }

 private:
  void ParseHeader();
  void ReadCell(const TField& field, std::string_view bytes, TValue& cell);
  std::string EncodeRecord(const TRow& row);
  void EncodeCell(const TField& field, const TValue& value, char* out);
  void WriteRecord(std::size_t recno, const std::string& record);
  void TouchHeader();
  std::size_t RecordOffset(std::size_t recno) const { return header_size_ + recno * record_size_; }

  std::string path_;
  bool read_only_;
  std::unique_ptr<TTableLock> lock_;  // held while it reads, and while it is open for writing
  std::string data_;                  // the whole .dbf file
  std::uint8_t version_ = 0;
  std::size_t record_count_ = 0;
  std::size_t header_size_ = 0;
  std::size_t record_size_ = 0;
  const TCodePage* page_ = nullptr;
  std::vector<TField> fields_;
  std::unique_ptr<TDbfMemo> memo_;  // null when the table has no memo fields
  TTableInfo info_;
};

}  // namespace zde::standard
