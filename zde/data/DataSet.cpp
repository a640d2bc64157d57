// The dataset base: open and close, the row buffer, navigation, editing, filters and Locate.
#include "zde/data/DataSet.h"

#include <algorithm>

#include "platform/Assert.h"
#include "zde/DbiErrors.h"
#include "zde/NameValues.h"
#include "zde/data/Filter.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TDataSet)

namespace {

// Every check and default in the dataset raises through this helper, so callers always see an
// EDatabaseError carrying the given text.
[[noreturn]] void Fail(const std::string& message) {
  throw EDatabaseError(message);
}

// Strips spaces, tabs, CR and LF from both ends; "  Name\t" gives "Name", and a string of only
// such characters gives an empty string.
std::string TrimText(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

// Opening an open dataset or closing a closed one does nothing. While dsOpening, Active() is
// false, so a failed open leaves the dataset closed.
void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value)
    DoOpen();
  else
    DoClose();
}

// The order matters: OpenSource fills the field definitions, fields are built from them, and only
// then can the filter be compiled against those fields. empty_row_ gets RowWidth cells so an empty
// dataset still reads nulls of the right width. The first row is fetched at once; on an empty
// source eof_ and bof_ stay true from ResetBuffer.
void TDataSet::DoOpen() {
  if (BeforeOpen) BeforeOpen(*this);
  state_ = dsOpening;
  try {
    OpenSource();
    CreateFields();
    CompileFilter();
    ResetBuffer();
    empty_row_.assign(RowWidth(), zde::TValue());
    state_ = dsBrowse;
    if (FetchNext()) {
      TakeFetched();
      eof_ = false;
    }
  } catch (...) {
    // On any failure the dataset returns to inactive and drops the source, fields, filter and
    // buffer. A second error from CloseSource is swallowed so the first one is rethrown. AfterOpen
    // does not run.
    state_ = dsInactive;
    try {
      CloseSource();
    } catch (...) {
    }
    fields_.Clear();
    filter_.reset();
    ResetBuffer();
    throw;
  }
  if (AfterOpen) AfterOpen(*this);
  Notify(deDataSetChange);
}

void TDataSet::DoClose() {
  // A pending edit or key is dropped by setting the state directly, with no Cancel events or
  // deUpdateState; ResetBuffer later clears the edit record.
  if (state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey) state_ = dsBrowse;
  if (BeforeClose) BeforeClose(*this);
  state_ = dsInactive;
  try {
    CloseSource();
  } catch (...) {
    // Even if CloseSource raises, the dataset ends inactive and emptied, and observers are told.
    // AfterClose is skipped and the error is rethrown.
    ResetBuffer();
    fields_.Clear();
    filter_.reset();
    Notify(deDataSetChange);
    throw;
  }
  ResetBuffer();
  fields_.Clear();
  filter_.reset();
  if (AfterClose) AfterClose(*this);
  Notify(deDataSetChange);
}

void TDataSet::CheckActive() const {
  if (!Active()) Fail("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) Fail("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) {
    // UpdateRecord lets observers write pending control edits first, which may set modified_. Only
    // a changed record is posted; an untouched one is cancelled.
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == dsSetKey) {
    SetState(dsBrowse);
  }
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = fields_.FindField(name);
  if (!f) Fail("Field '" + std::string(name) + "' not found");
  return f;
}

void TDataSet::SetObjectView(bool value) {
  CheckInactive();
  object_view_ = value;
}

void TDataSet::SetUniDirectional(bool value) {
  CheckInactive();
  uni_directional_ = value;
}

void TDataSet::DescribeSource() {
  // Subclasses that can describe their source without opening it override this; TFieldDefs::Update
  // ends up here.
  Fail("The field definitions of this dataset cannot be read before it is opened");
}

void TDataSet::CreateFields() {
  fields_.Clear();
  // Each field's index is its definition's position, which is also its cell in every row.
  for (int i = 0; i < field_defs_.Count(); ++i)
    fields_.Add(std::make_unique<TField>(*this, field_defs_.Items(i), i));
}

void TDataSet::ResetBuffer() {
  // Returns the buffer to the empty-dataset shape: no current row, both eof_ and bof_ true, the
  // source not yet exhausted, and no pending edit.
  store_.Clear();
  current_.clear();
  cur_ = -1;
  dropped_ = 0;
  source_done_ = false;
  eof_ = bof_ = true;
  edit_row_.clear();
  modified_ = false;
}

bool TDataSet::FetchNext() {
  // Once the source has reported its end, FetchRow is not called again until ResetBuffer.
  if (source_done_) return false;
  // A bidirectional dataset lets FetchRow write into store_ as well, but only KeepRow commits it,
  // so a row the filter rejects is never kept.
  zde::TRowSink* sink = uni_directional_ ? nullptr : &store_;
  while (true) {
    if (!FetchRow(fetch_row_, sink)) {
      source_done_ = true;
      return false;
    }
    if (filter_ && !PassesFilter(fetch_row_)) continue;
    KVL_ASSERT(!uni_directional_ || store_.Size() == 0,
               "a unidirectional dataset keeps only its current row");
    if (uni_directional_) {
      // The previous current row counts as passed. For example, at row 1 (dropped_ 0) one fetch
      // makes dropped_ 1, so RecNo becomes 2.
      if (cur_ >= 0) ++dropped_;
      current_.swap(fetch_row_);
      cur_ = 0;
    } else {
      store_.KeepRow();
    }
    return true;
  }
}

void TDataSet::TakeFetched() {
  // A unidirectional FetchNext has already made the row current. Otherwise the last stored row
  // becomes current, and the swap avoids copying it.
  if (uni_directional_) return;
  cur_ = store_.Size() - 1;
  current_.swap(fetch_row_);
}

void TDataSet::Load(int index) {
  KVL_ASSERT(index < Buffered(), "only buffered rows can be made current");
  cur_ = index;
  // Index -1 leaves no current row. A unidirectional dataset only sets cur_, because current_
  // already holds its row.
  if (!uni_directional_ && index >= 0) store_.Get(index, current_);
}

void TDataSet::CheckBidirectional() const {
  if (uni_directional_) Fail("Operation not allowed on a unidirectional dataset");
}

void TDataSet::Scrolled(int old_recno) {
  // RecNo is skipped when no one listens. Events fire only on a real move, so Next at eof fires
  // nothing.
  if (!AfterScroll && observers_.empty()) return;
  if (RecNo() != old_recno) {
    if (AfterScroll) AfterScroll(*this);
    Notify(deDataSetScroll);
  }
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  // A unidirectional dataset may go to First only while it has passed no rows, that is, while it
  // is still on row 1.
  if (uni_directional_ && dropped_ > 0) CheckBidirectional();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  if (Buffered() == 0 && FetchNext()) TakeFetched();
  if (Buffered() == 0) {
    cur_ = -1;
    eof_ = bof_ = true;
  } else {
    if (cur_ != 0) Load(0);
    bof_ = true;
    eof_ = false;
  }
  Scrolled(old);
}

void TDataSet::Next() {
  // No CheckActive is needed here: a closed dataset is not in dsBrowse, so CheckBrowseMode raises.
  if (state_ != dsBrowse) CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  // Reading loops call Next for every row: the position is kept only for someone to tell.
  const bool watched = AfterScroll || !observers_.empty();
  int old = watched ? RecNo() : 0;
  if (cur_ + 1 < Buffered()) {
    Load(cur_ + 1);
    bof_ = eof_ = false;
  } else if (FetchNext()) {
    TakeFetched();
    bof_ = eof_ = false;
  } else {
    // At the end the current row stays as it was; only eof_ is set.
    eof_ = true;
  }
  if (watched) Scrolled(old);
}

void TDataSet::Prior() {
  CheckActive();
  CheckBidirectional();
  CheckBrowseMode();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  if (cur_ > 0) {
    Load(cur_ - 1);
    bof_ = eof_ = false;
  } else {
    // At the first buffered row the position is kept and only bof_ is set.
    bof_ = true;
  }
  Scrolled(old);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  // All remaining rows are read in one RunFetches call. A unidirectional dataset ends with the
  // final row current, because each fetch makes its row current.
  RunFetches([this] {
    while (FetchNext()) {
    }
  });
  if (!uni_directional_ && store_.Size() > 0 && cur_ != store_.Size() - 1) Load(store_.Size() - 1);
  // eof_ is true even though a row is current; bof_ is true only when the dataset is empty.
  eof_ = true;
  bof_ = Buffered() == 0;
  Scrolled(old);
}

// Moves one step at a time so that scroll events fire for each step, and stops when a step does
// not move. For example, at record 3 of 4, MoveBy(5) reaches 4 and then stops, returning 1. The
// result is negative for backward moves.
int TDataSet::MoveBy(int distance) {
  int moved = 0;
  while (distance > 0) {
    int before = RecNo();
    Next();
    if (eof_ && RecNo() == before) break;
    ++moved;
    --distance;
  }
  while (distance < 0) {
    int before = RecNo();
    Prior();
    if (bof_ && RecNo() == before) break;
    --moved;
    ++distance;
  }
  return moved;
}

bool TDataSet::IsEmpty() {
  CheckActive();
  // Only buffered rows count. Open already fetched the first row if there is one, so this reads
  // nothing more.
  return Buffered() == 0;
}

int TDataSet::RecNo() const {
  if (!Active() || cur_ < 0) return 0;
  // While inserting, the row reports the place it will take. For example, insert_at_ 2 with
  // dropped_ 0 gives 3.
  if (state_ == dsInsert) return insert_at_ + dropped_ + 1;
  if (uni_directional_) return dropped_ + 1;
  return dropped_ + cur_ + 1;
}

void TDataSet::SetRecNo(int value) {
  CheckActive();
  CheckBrowseMode();
  // Values below 1 act as 1, and values past the end land on the last row. For example,
  // SetRecNo(10) on a 5-row source loads index 4, which is RecNo 5.
  if (value < 1) value = 1;
  int old = RecNo();
  if (uni_directional_) {
    // A unidirectional dataset can only move forward. It fetches until dropped_ + 1 reaches the
    // wanted number or the source ends.
    if (value - 1 < dropped_) CheckBidirectional();
    if (dropped_ + 1 < value) {
      RunFetches([&] {
        while (dropped_ + 1 < value && FetchNext()) {
        }
      });
    }
  } else {
    int target = value - 1;
    if (store_.Size() <= target) {
      RunFetches([&] {
        while (store_.Size() <= target && FetchNext()) {
        }
      });
    }
    if (store_.Size() > 0) Load(std::min(target, store_.Size() - 1));
  }
  bof_ = eof_ = Buffered() == 0;
  Scrolled(old);
}

int TDataSet::RecordCount() {
  CheckActive();
  CheckBidirectional();
  // Counts only rows that pass the filter. Afterwards every row is buffered.
  RunFetches([this] {
    while (FetchNext()) {
    }
  });
  return store_.Size();
}

void TDataSet::Refresh() {
  CheckActive();
  // A pending edit is posted or cancelled first, so nothing is lost silently; Reopen then makes
  // the first row current.
  CheckBrowseMode();
  Reopen();
}

void TDataSet::Reopen() {
  // Fields and the compiled filter stay as they are, and no open or close events fire. If the
  // source cannot be reopened, the whole dataset is closed, with its close events, and the error
  // is rethrown.
  CloseSource();
  ResetBuffer();
  try {
    OpenSource();
  } catch (...) {
    DoClose();
    throw;
  }
  state_ = dsBrowse;
  if (FetchNext()) {
    TakeFetched();
    eof_ = false;
  }
  Notify(deDataSetChange);
}

bool TDataSet::RowMatches(const zde::TRow& row, const std::vector<TField*>& fields,
                          const std::vector<TVariant>& values, TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const zde::TValue& cell = row[fields[i]->Index()];
    const TVariant& wanted = values[i];
    // A null or empty wanted value matches only a null cell.
    if (wanted.IsNull() || wanted.IsEmpty()) {
      if (!cell.IsNull()) return false;
      continue;
    }
    if (cell.IsNull()) return false;
    TFieldType type = fields[i]->DataType();
    // Text and memo fields compare as text. loCaseInsensitive upper-cases ASCII letters on both
    // sides, and loPartialKey matches a prefix: wanting "Sm" matches "Smith".
    if (zde::IsStringType(type) || type == ftMemo) {
      std::string have = zde::ValueToText(cell, type);
      std::string want = wanted.AsString();
      if (options.Contains(loCaseInsensitive)) {
        have = AsciiUpperCase(have);
        want = AsciiUpperCase(want);
      }
      if (options.Contains(loPartialKey)) {
        if (have.compare(0, want.size(), want) != 0) return false;
      } else if (have != want) {
        return false;
      }
      continue;
    }
    try {
      if (VarCompare(zde::ValueToVariant(cell, type), wanted) != 0) return false;
    } catch (const EVariantError&) {
      return false;
    }
  }
  return true;
}

bool TDataSet::Locate(const std::string& key_fields, const TVariant& values,
                      TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<TField*> fields;
  size_t start = 0;
  // Names are split at ';', trimmed, and blank pieces are skipped: "Name; City;" gives Name and
  // City. An unknown name raises.
  while (start <= key_fields.size()) {
    size_t semi = key_fields.find(';', start);
    std::string name =
        TrimText(key_fields.substr(start, semi == std::string::npos ? semi : semi - start));
    if (!name.empty()) fields.push_back(FieldByName(name));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (fields.empty()) Fail("Locate needs at least one field");
  std::vector<TVariant> wanted;
  // An array gives its elements from low bound to high bound, one per field; any other value is
  // the single key value.
  if (values.IsArray()) {
    for (int i = values.ArrayLowBound(); i <= values.ArrayHighBound(); ++i)
      wanted.push_back(values[i]);
  } else {
    wanted.push_back(values);
  }
  if (wanted.size() != fields.size())
    Fail("Locate needs one value for each of its " + std::to_string(fields.size()) + " fields");
  int old = RecNo();
  // Shared ending for every hit: the record is a real row again, so neither flag is set, and
  // scroll events fire if the position changed.
  auto found = [&] {
    bof_ = eof_ = false;
    Scrolled(old);
    return true;
  };
  if (uni_directional_) {
    if (cur_ >= 0 && RowMatches(current_, fields, wanted, options)) return found();
    bool hit = false;
    RunFetches([&] {
      while (!hit && FetchNext()) hit = RowMatches(current_, fields, wanted, options);
    });
    return hit && found();
  }
  zde::TRow probe;
  // Buffered rows are scanned from the start. The current row is tested as it stands, and the
  // others are decoded into probe.
  for (int i = 0; i < store_.Size(); ++i) {
    const zde::TRow* row = &current_;
    if (i != cur_) {
      store_.Get(i, probe);
      row = &probe;
    }
    if (RowMatches(*row, fields, wanted, options)) {
      Load(i);
      return found();
    }
  }
  bool hit = false;
  RunFetches([&] {
    while (!hit && FetchNext()) hit = RowMatches(fetch_row_, fields, wanted, options);
  });
  if (!hit) return false;
  TakeFetched();
  return found();
}

bool TDataSet::CanModify() const {
  return Active() && SourceCanModify();
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (state_ == dsSetKey) SetState(dsBrowse);
  if (!CanModify()) Fail("Cannot modify a read-only dataset");
  // On an empty dataset there is no row to edit, so Edit starts an insert instead.
  if (cur_ < 0) {
    Insert();
    return;
  }
  if (BeforeEdit) BeforeEdit(*this);
  // The edit record starts as a copy of the current row, with no field marked as assigned yet.
  edit_row_ = current_;
  assigned_.assign(edit_row_.size(), false);
  modified_ = false;
  SetState(dsEdit);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) Fail("Cannot modify a read-only dataset");
  if (BeforeInsert) BeforeInsert(*this);
  edit_row_.assign(RowWidth(), zde::TValue());
  assigned_.assign(edit_row_.size(), false);
  // The new row will go at the current index, ahead of the current row; on an empty dataset it
  // goes at 0.
  insert_at_ = std::max(cur_, 0);
  modified_ = false;
  SetState(dsInsert);
  // OnNewRecord runs already in dsInsert, so its handlers can set defaults through SetFieldCell,
  // which marks the record as modified.
  if (OnNewRecord) OnNewRecord(*this);
  if (AfterInsert) AfterInsert(*this);
}

void TDataSet::Append() {
  Insert();
  // The position is moved after Insert's events, so OnNewRecord and AfterInsert still see RecNo at
  // the current row.
  insert_at_ = uni_directional_ ? 0 : store_.Size();
}

void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) {
    if (state_ == dsSetKey) SetState(dsBrowse);
    return;
  }
  // Observers' pending control edits are collected before BeforePost, so the handler and PostRow
  // see them.
  UpdateRecord();
  if (BeforePost) BeforePost(*this);
  bool inserting = state_ == dsInsert;
  const zde::TRow& old_row = inserting ? empty_row_ : current_;
  // If PostRow raises, nothing below runs and the state stays dsEdit or dsInsert. PostRow may
  // rewrite edit_row_ with stored defaults or keys, and the buffer takes that rewritten row.
  PostRow(inserting, old_row, edit_row_, assigned_);
  KVL_ASSERT(inserting || cur_ >= 0, "an edited row is a buffered row");
  if (uni_directional_) {
    // A unidirectional dataset keeps the posted row only as its current row.
    cur_ = 0;
  } else if (inserting) {
    store_.Insert(insert_at_, edit_row_);
    cur_ = insert_at_;
  } else {
    store_.Replace(cur_, edit_row_);
  }
  current_ = std::move(edit_row_);
  edit_row_.clear();
  modified_ = false;
  bof_ = eof_ = false;
  SetState(dsBrowse);
  if (AfterPost) AfterPost(*this);
  Notify(deDataSetChange);
}

void TDataSet::Cancel() {
  // In browse state Cancel fires no events; the current row is never touched, only the edit record
  // is dropped.
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (BeforeCancel) BeforeCancel(*this);
  edit_row_.clear();
  modified_ = false;
  SetState(dsBrowse);
  if (AfterCancel) AfterCancel(*this);
  Notify(deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record that is being inserted just abandons it.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (cur_ < 0) Fail("Cannot perform this operation on an empty dataset");
  if (!CanModify()) Fail("Cannot modify a read-only dataset");
  // A pending edit is cancelled first so that DeleteRow receives the buffered current row.
  if (state_ == dsEdit) Cancel();
  if (BeforeDelete) BeforeDelete(*this);
  DeleteRow(current_);
  if (uni_directional_) {
    int passed = dropped_;
    // With cur_ at -1, FetchNext does not count the deleted row as passed, so the next row takes
    // its number; with no further row there is none current.
    cur_ = -1;
    if (FetchNext()) dropped_ = passed;
  } else {
    store_.Erase(cur_);
    // The next row becomes current. If the deleted row was the last buffered one, one more row is
    // fetched; failing that, the previous row becomes current, or none when the buffer is empty.
    if (cur_ < store_.Size())
      Load(cur_);
    else if (FetchNext())
      TakeFetched();
    else
      Load(store_.Size() - 1);
  }
  bof_ = eof_ = Buffered() == 0;
  if (AfterDelete) AfterDelete(*this);
  Notify(deDataSetChange);
}

void TDataSet::UpdateRecord() {
  if (state_ == dsEdit || state_ == dsInsert) {
    // Handlers run on a copy, so they may add or remove observers during the call.
    auto copy = observers_;
    for (auto& [id, handler] : copy) handler(deUpdateRecord);
  }
}

void TDataSet::PostRow(bool, const zde::TRow&, zde::TRow&, const std::vector<bool>&) {
  // The default raises, which leaves a read-only dataset in edit or insert state.
  Fail("Cannot modify a read-only dataset");
}

void TDataSet::DeleteRow(const zde::TRow&) {
  Fail("Cannot modify a read-only dataset");
}

void TDataSet::SetFilter(const std::string& text) {
  // The text is stored even when the dataset is closed or unfiltered and is compiled later. On an
  // open filtered dataset, a compile error restores the old text and keeps the old filter and
  // rows; success re-reads the source.
  if (text == filter_text_) return;
  std::string old = filter_text_;
  filter_text_ = text;
  if (!Active() || !filtered_) return;
  try {
    CompileFilter();
  } catch (...) {
    filter_text_ = old;
    throw;
  }
  Reopen();
}

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  filtered_ = value;
  if (!Active()) return;
  try {
    CompileFilter();
  } catch (...) {
    // The flag is restored so that it matches the filter still in force.
    filtered_ = !value;
    throw;
  }
  Reopen();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == filter_options_) return;
  filter_options_ = options;
  if (!Active() || !filtered_) return;
  // Only an open, filtered dataset recompiles its filter and re-reads its rows.
  CompileFilter();
  Reopen();
}

void TDataSet::CompileFilter() {
  // With filtering off or blank text there is no filter, so FetchNext keeps every row.
  if (!filtered_ || TrimText(filter_text_).empty()) {
    filter_.reset();
    return;
  }
  filter_ = TFilterExpression::Compile(filter_text_, *this, filter_options_);
}

bool TDataSet::ReadBuffered(int recno, const std::function<void()>& read) {
  // Unidirectional datasets keep no earlier rows, so they always give false.
  if (!Active() || uni_directional_ || recno < 1 || recno > store_.Size()) return false;
  zde::TRow row;
  store_.Get(recno - 1, row);
  const zde::TRow* outer = probe_row_;
  // The previous probe row is restored afterwards, also on an exception, so nested reads and a
  // running filter evaluation keep their own rows.
  probe_row_ = &row;
  try {
    read();
  } catch (...) {
    probe_row_ = outer;
    throw;
  }
  probe_row_ = outer;
  return true;
}

bool TDataSet::PassesFilter(const zde::TRow& row) {
  // The filter reads fields through FieldCell, which shows probe_row_ while it is set.
  probe_row_ = &row;
  bool pass = false;
  try {
    pass = filter_->Evaluate();
  } catch (...) {
    probe_row_ = nullptr;
    throw;
  }
  probe_row_ = nullptr;
  return pass;
}

const zde::TRow& TDataSet::ActiveRow() const {
  // Precedence: the probe row, then the edit record, then the key row of dsSetKey if the subclass
  // has one, then the current row, or empty_row_ when there is no current row.
  if (probe_row_) return *probe_row_;
  switch (state_) {
    case dsEdit:
    case dsInsert:
      return edit_row_;
    case dsSetKey:
      if (zde::TRow* key = const_cast<TDataSet*>(this)->KeyRow()) return *key;
      break;
    default:
      break;
  }
  return cur_ >= 0 ? current_ : empty_row_;
}

const zde::TValue& TDataSet::SlowFieldCell(int index) const {
  const zde::TRow& row = ActiveRow();
  // An index outside the active row, such as one past a shorter key row, reads as null.
  if (index < 0 || index >= static_cast<int>(row.size())) {
    static const zde::TValue null_value{};
    return null_value;
  }
  return row[index];
}

void TDataSet::SetFieldCell(int index, zde::TValue value) {
  // In dsSetKey the value goes into the key row. It is silently ignored when there is no key row
  // or the index is outside it.
  if (state_ == dsSetKey) {
    zde::TRow* key = KeyRow();
    if (key && index >= 0 && index < static_cast<int>(key->size()))
      (*key)[index] = std::move(value);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) Fail("Dataset not in edit or insert mode");
  if (index < 0 || index >= static_cast<int>(edit_row_.size())) Fail("Field index out of range");
  edit_row_[index] = std::move(value);
  // The assigned flag tells PostRow which fields were given a value.
  assigned_[index] = true;
  modified_ = true;
  Notify(deFieldChange);
}

void TDataSet::SetState(TDataSetState state) {
  // Observers are told only about a real change of state.
  if (state_ == state) return;
  state_ = state;
  Notify(deUpdateState);
}

int TDataSet::AddDataObserver(std::function<void(TDataEvent)> handler) {
  // Ids start at 1 and are never reused. The ordered map calls handlers in the order they were
  // registered.
  int id = next_observer_++;
  observers_[id] = std::move(handler);
  return id;
}

void TDataSet::RemoveDataObserver(int id) {
  observers_.erase(id);
}

void TDataSet::Notify(TDataEvent event) {
  if (observers_.empty()) return;
  // Handlers run on a copy, so one may remove itself while being notified.
  auto copy = observers_;
  for (auto& [id, handler] : copy) handler(event);
}

void TFieldDefs::Update() {
  // Reaches the dataset's private DescribeSource through the friend declaration; by default it
  // raises.
  dataset_.DescribeSource();
}
