// ZDEDataSet: TZDEDataSet, the dataset over an engine cursor (hDBICur): it opens the cursor
// that CreateHandle gives, makes the field definitions from the cursor's columns and fetches
// rows from it on demand. TDBDataSet adds the database the cursor runs on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EnumSet.h"
#include "zde/DbiTypes.h"
#include "zde/data/DataSet.h"
#include "zde/data/RowWriter.h"

class TDatabase;

namespace zde {
class TDbiCursor;
}  // namespace zde

class TZDEDataSet : public TDataSet {
  KVL_CLASS(TZDEDataSet, TDataSet)
 public:
  TZDEDataSet();
  ~TZDEDataSet() override;

  // The open cursor, null while closed.
  hDBICur Handle() const;
  TLocale Locale() const { return locale_; }
  void SetLocale(TLocale locale) { locale_ = locale; }

 protected:
  // Gives a new cursor, or null when the source returned no rows.
  virtual hDBICur CreateHandle() = 0;
  // Closes the cursor.
  virtual void DestroyHandle();
  // Opens the cursor through CreateHandle; null raises ENoResultSet.
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Makes the field definitions from the open cursor's columns.
  virtual void InitFieldDefsFromCursor();

  void OpenSource() override;
  void CloseSource() override;
  bool FetchRow(zde::TRow& row, zde::TRowSink* sink) override;
  // Fetches go through the engine's long calls (LongCalls.h) with the cursor's connection.
  void RunFetches(const std::function<void()>& fetches) override;
  zde::TDbiCursor* Cursor() const { return cursor_; }

 private:
  zde::TDbiCursor* cursor_ = nullptr;
  TLocale locale_ = nullptr;
};

// Flags a TDBDataSet holds on its database; while any is set, the database is referenced.
enum TDBFlag {
  dbfOpened = 0,     // a cursor is open
  dbfPrepared = 1,   // a statement is prepared
  dbfExecSQL = 2,    // a statement without rows is running
  dbfTable = 3,      // a table is being created, renamed or deleted
  dbfFieldList = 4,  // the field definitions are being read
  dbfIndexList = 5,  // the index definitions are being read
  dbfDatabase = 9,   // held for the caller
};

class TDBDataSet : public TZDEDataSet {
  KVL_CLASS(TDBDataSet, TZDEDataSet)
 public:
  TDBDataSet();
  ~TDBDataSet() override;

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  // The database while the dataset holds it (any flag set), else null.
  TDatabase* Database() const { return database_; }
  hDBIDb DBHandle() const;
  std::string SessionName() const { return "Default"; }

  bool DBFlag(TDBFlag flag) const { return flags_.Contains(flag); }
  // Setting the first flag opens the database through the session; clearing the last one
  // hands it back.
  virtual void SetDBFlag(TDBFlag flag, bool value);

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  // Opens the database if needed and gives it.
  TDatabase& OpenedDatabase();

  // The writer of an editable source: set by CreateHandle, dropped when the cursor closes. Rows
  // that it posted are passed by when the cursor reaches them, and Post and Delete go to it.
  void SetRowWriter(std::unique_ptr<zde::TRowWriter> writer);
  zde::TRowWriter* RowWriter() const { return writer_.get(); }
  bool FetchRow(zde::TRow& row, zde::TRowSink* sink) override;
  void PostRow(bool inserting, const zde::TRow& old_row, zde::TRow& row,
               const std::vector<bool>& assigned) override;
  void DeleteRow(const zde::TRow& row) override;

 private:
  friend class TDatabase;
  // The database is being destroyed: forget it.
  void DatabaseGone();

  std::string database_name_;
  TDatabase* database_ = nullptr;
  TEnumSet<TDBFlag> flags_;                  // the flags held; the database is held while any is
  std::unique_ptr<zde::TRowWriter> writer_;  // writes changes back while the cursor is open
};
