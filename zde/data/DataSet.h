// DataSet: the dataset base class TDataSet: state, fields, a buffer of fetched rows with
// navigation, buffered editing of the current record, engine-evaluated filters and Locate.
// Subclasses supply the rows (FetchRow) and store changes (PostRow, DeleteRow).
//
// Row buffer rules:
//  1. Rows are fetched from the source only when navigation needs them; Last and RecordCount
//     fetch to the end, nothing else does.
//  2. With a filter, only rows that pass it enter the buffer.
//  3. A unidirectional dataset keeps only the current row; Prior and First after moving raise.
//  4. Changes are made in an edit record; Post hands it to PostRow and only then replaces or
//     adds the buffered row, so a failed post leaves the dataset in edit or insert state.
//
// State changes:
//   Open            dsInactive -> dsBrowse
//   Edit/Insert     dsBrowse   -> dsEdit / dsInsert
//   Post/Cancel     dsEdit, dsInsert -> dsBrowse
//   SetKey-style    dsBrowse   -> dsSetKey (TTable ranges), back with Apply/Cancel
//   Close           any        -> dsInactive (a pending edit is cancelled)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EnumSet.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "zde/Value.h"
#include "zde/data/FieldDefs.h"
#include "zde/data/Fields.h"
#include "zde/data/RowStore.h"

class TFilterExpression;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsOpening };

enum TDataEvent {
  deFieldChange,    // a field of the current record changed
  deRecordChange,   // the current record changed as a whole
  deDataSetChange,  // the rows changed (open, refresh, post, delete, filter)
  deDataSetScroll,  // the current record moved
  deUpdateState,    // the state changed
  deUpdateRecord,   // controls are asked to write pending edits into the record
};

enum TLocateOption {
  loCaseInsensitive,  // texts compare ignoring case
  loPartialKey,       // a text value matches the start of the field
};
using TLocateOptions = TEnumSet<TLocateOption>;

enum TFilterOption {
  foCaseInsensitive,   // texts compare ignoring case
  foNoPartialCompare,  // a literal ending in '*' compares as it stands, not as a prefix
};
using TFilterOptions = TEnumSet<TFilterOption>;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet& dataset)>;

class TDataSet : public TObject {
  KVL_CLASS(TDataSet, TObject)
 public:
  TDataSet();
  ~TDataSet() override;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // --- state ---
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // Raise "Cannot perform this operation on a closed dataset" / "... on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;
  // Posts a pending edit.
  void CheckBrowseMode();
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // --- fields ---
  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  // Case-insensitive; FieldByName raises "Field '%s' not found".
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField* FieldByName(std::string_view name) const;
  bool ObjectView() const { return object_view_; }
  void SetObjectView(bool value);

  // --- navigation ---
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty();
  // 1-based position of the current record, 0 when there is none.
  int RecNo() const;
  void SetRecNo(int value);
  // Reads to the end to count the rows (after the filter).
  virtual int RecordCount();
  // Rows fetched and kept so far: all of them for a bidirectional dataset, the current one for a
  // unidirectional one. Reads nothing.
  int BufferedCount() const { return Buffered(); }
  // Calls `read` while the fields show buffered record `recno` (1-based), without moving the
  // current record and in any state, also while a record is edited or inserted; false, without
  // calling it, when that record is not buffered (not fetched yet, or passed by a
  // unidirectional dataset).
  bool ReadBuffered(int recno, const std::function<void()>& read);
  // Moves to the first record whose fields (names separated by ';') equal values (one value,
  // or an array with one value per field). False, without moving, when none does.
  bool Locate(const std::string& key_fields, const TVariant& values, TLocateOptions options);
  // Re-reads the rows from the source and returns to the first record.
  void Refresh();
  bool UniDirectional() const { return uni_directional_; }
  void SetUniDirectional(bool value);

  // --- editing ---
  bool CanModify() const;
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Lets observers push pending control edits into the record.
  void UpdateRecord();
  bool Modified() const { return modified_; }

  // --- filter ---
  const std::string& Filter() const { return filter_text_; }
  void SetFilter(const std::string& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filter_options_; }
  void SetFilterOptions(TFilterOptions options);

  // --- observers (data sources) ---
  int AddDataObserver(std::function<void(TDataEvent)> handler);
  void RemoveDataObserver(int id);

  // --- events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, OnNewRecord;

  // --- record access for fields ---
  const zde::TValue& FieldCell(int index) const {
    if (!probe_row_ && state_ == dsBrowse && cur_ >= 0 &&
        static_cast<unsigned>(index) < current_.size())
      return current_[index];
    return SlowFieldCell(index);
  }
  void SetFieldCell(int index, zde::TValue value);

 protected:
  // Opens the source and fills FieldDefs; raises on failure.
  virtual void OpenSource() = 0;
  virtual void CloseSource() = 0;
  // Reads the next row of the source; false at its end. A buffered dataset passes a sink, to which
  // the row is written as well (TCursor::FetchBuffered), and keeps what it wrote if it keeps the
  // row.
  virtual bool FetchRow(zde::TRow& row, zde::TRowSink* sink) = 0;
  // Runs `fetches`, a loop that reads further rows through FetchNext, as one call of the source
  // that may block for long (an engine dataset hands it to the engine's runner); here inline.
  // The loop touches only the row buffer: observers and events run after it.
  virtual void RunFetches(const std::function<void()>& fetches) { fetches(); }
  // Fills FieldDefs without opening (TFieldDefs::Update).
  virtual void DescribeSource();
  virtual bool SourceCanModify() const { return false; }
  // Stores a changed or new row; may update row with what the source stored (defaults, keys).
  // assigned marks the fields given a value in the edit record.
  virtual void PostRow(bool inserting, const zde::TRow& old_row, zde::TRow& row,
                       const std::vector<bool>& assigned);
  virtual void DeleteRow(const zde::TRow& row);
  // Creates one field per field definition.
  virtual void CreateFields();
  // Number of cells of a row (fields plus hidden columns).
  virtual int RowWidth() const { return field_defs_.Count(); }
  // The key buffer of dsSetKey state, null when the subclass has none.
  virtual zde::TRow* KeyRow() { return nullptr; }
  // Re-reads the source with the current settings; the dataset stays open.
  void Reopen();
  void SetState(TDataSetState state);
  void Notify(TDataEvent event);
  // The row under the cursor while the filter is evaluated or a key is edited.
  const zde::TRow& ActiveRow() const;

 private:
  friend class TFieldDefs;
  // Reads the next row that passes the filter: appended to store_ and left in fetch_row_
  // (bidirectional), or made current (unidirectional).
  bool FetchNext();
  // Makes the row FetchNext just read the current one.
  void TakeFetched();
  // Makes the buffered row at index the current one.
  void Load(int index);
  int Buffered() const { return uni_directional_ ? (cur_ >= 0 ? 1 : 0) : store_.Size(); }
  void ResetBuffer();
  void CheckBidirectional() const;
  bool PassesFilter(const zde::TRow& row);
  const zde::TValue& SlowFieldCell(int index) const;
  void CompileFilter();
  void DoOpen();
  void DoClose();
  void Scrolled(int old_recno);
  bool RowMatches(const zde::TRow& row, const std::vector<TField*>& fields,
                  const std::vector<TVariant>& values, TLocateOptions options);

  std::string name_;
  TDataSetState state_ = dsInactive;
  TFieldDefs field_defs_{*this};
  TFields fields_;
  bool object_view_ = false;
  bool uni_directional_ = false;

  zde::TRowStore store_;  // fetched rows that pass the filter (bidirectional)
  zde::TRow current_;     // the current row, decoded
  zde::TRow fetch_row_;   // the row just fetched from the source
  int cur_ = -1;          // current row: index in store_ (0 when unidirectional), -1 none
  int dropped_ = 0;       // rows passed by a unidirectional dataset
  bool eof_ = true;
  bool bof_ = true;
  bool source_done_ = false;  // the source has no more rows

  zde::TRow edit_row_;          // the record being edited or inserted
  std::vector<bool> assigned_;  // fields given a value in edit_row_
  bool modified_ = false;
  int insert_at_ = 0;  // where an inserted row goes in store_

  const zde::TRow* probe_row_ = nullptr;  // row under test by the filter or Locate
  zde::TRow empty_row_;                   // the record of an empty dataset

  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  std::unique_ptr<TFilterExpression> filter_;

  std::map<int, std::function<void(TDataEvent)>> observers_;
  int next_observer_ = 1;
};

// The field accessors that reading loops call for every row: the active cell comes straight from
// the dataset's current row, and the common kind of each accessor needs no conversion.
inline const zde::TValue& TField::Cell() const {
  return dataset_.FieldCell(index_);
}

inline std::string TField::AsString() const {
  const zde::TValue& cell = Cell();
  return cell.kind == zde::TValueKind::kText ? cell.s : StringOf(cell);
}

inline std::int64_t TField::AsLargeInt() const {
  const zde::TValue& cell = Cell();
  return cell.kind == zde::TValueKind::kInt ? cell.i : LargeIntOf(cell);
}

inline double TField::AsFloat() const {
  const zde::TValue& cell = Cell();
  return cell.kind == zde::TValueKind::kFloat ? cell.f : FloatOf(cell);
}
