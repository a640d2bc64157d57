// The dataset base: open and close, the row buffer, navigation, editing, filters and Locate.
#include "zde/data/DataSet.h"

#include <algorithm>

#include "zde/DbiErrors.h"
#include "zde/NameValues.h"
#include "zde/data/Filter.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TDataSet)

namespace {

[[noreturn]] void Fail(const std::string& message) { throw EDatabaseError(message); }

std::string TrimText(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value)
    DoOpen();
  else
    DoClose();
}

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
      cur_ = 0;
      eof_ = false;
    }
  } catch (...) {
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
  if (state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey) state_ = dsBrowse;
  if (BeforeClose) BeforeClose(*this);
  state_ = dsInactive;
  try {
    CloseSource();
  } catch (...) {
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
  Fail("The field definitions of this dataset cannot be read before it is opened");
}

void TDataSet::CreateFields() {
  fields_.Clear();
  for (int i = 0; i < field_defs_.Count(); ++i)
    fields_.Add(std::make_unique<TField>(*this, field_defs_.Items(i), i));
}

void TDataSet::ResetBuffer() {
  rows_.clear();
  cur_ = -1;
  dropped_ = 0;
  source_done_ = false;
  eof_ = bof_ = true;
  edit_row_.clear();
  modified_ = false;
}

bool TDataSet::FetchNext() {
  if (source_done_) return false;
  if (uni_directional_ && !rows_.empty()) {
    // Keep one row: fetch into a spare buffer and swap, so no row is allocated anew.
    zde::TRow& spare = spare_row_;
    while (true) {
      if (!FetchRow(spare)) {
        source_done_ = true;
        return false;
      }
      if (filter_ && !PassesFilter(spare)) continue;
      rows_[0].swap(spare);
      ++dropped_;
      cur_ = 0;
      return true;
    }
  }
  rows_.emplace_back();
  while (true) {
    if (!FetchRow(rows_.back())) {
      rows_.pop_back();
      source_done_ = true;
      return false;
    }
    if (filter_ && !PassesFilter(rows_.back())) continue;
    return true;
  }
}

void TDataSet::CheckBidirectional() const {
  if (uni_directional_) Fail("Operation not allowed on a unidirectional dataset");
}

void TDataSet::Scrolled(int old_recno) {
  if (RecNo() != old_recno) {
    if (AfterScroll) AfterScroll(*this);
    Notify(deDataSetScroll);
  }
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  if (uni_directional_ && (dropped_ > 0)) CheckBidirectional();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  if (rows_.empty() && !FetchNext()) {
    cur_ = -1;
    eof_ = bof_ = true;
  } else {
    cur_ = 0;
    bof_ = true;
    eof_ = false;
  }
  Scrolled(old);
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  if (cur_ + 1 < static_cast<int>(rows_.size())) {
    ++cur_;
    bof_ = eof_ = false;
  } else if (FetchNext()) {
    cur_ = static_cast<int>(rows_.size()) - 1;
    bof_ = eof_ = false;
  } else {
    eof_ = true;
  }
  Scrolled(old);
}

void TDataSet::Prior() {
  CheckActive();
  CheckBidirectional();
  CheckBrowseMode();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  if (cur_ > 0) {
    --cur_;
    bof_ = eof_ = false;
  } else {
    bof_ = true;
  }
  Scrolled(old);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  int old = RecNo();
  if (BeforeScroll) BeforeScroll(*this);
  while (FetchNext()) {
  }
  cur_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
  Scrolled(old);
}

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
  return rows_.empty();
}

int TDataSet::RecNo() const {
  if (!Active() || cur_ < 0) return 0;
  if (state_ == dsInsert) return insert_at_ + dropped_ + 1;
  return dropped_ + cur_ + 1;
}

void TDataSet::SetRecNo(int value) {
  CheckActive();
  CheckBrowseMode();
  if (value < 1) value = 1;
  int target = value - 1 - dropped_;
  if (target < 0) CheckBidirectional();
  int old = RecNo();
  while (static_cast<int>(rows_.size()) <= target && FetchNext()) {
    if (uni_directional_) --target;
  }
  if (uni_directional_) {
    cur_ = rows_.empty() ? -1 : 0;
  } else {
    cur_ = std::min(target, static_cast<int>(rows_.size()) - 1);
  }
  bof_ = eof_ = rows_.empty();
  Scrolled(old);
}

int TDataSet::RecordCount() {
  CheckActive();
  CheckBidirectional();
  while (FetchNext()) {
  }
  return static_cast<int>(rows_.size());
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Reopen();
}

void TDataSet::Reopen() {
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
    cur_ = 0;
    eof_ = false;
  }
  Notify(deDataSetChange);
}

bool TDataSet::RowMatches(const zde::TRow& row, const std::vector<TField*>& fields,
                          const std::vector<TVariant>& values, TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const zde::TValue& cell = row[fields[i]->Index()];
    const TVariant& wanted = values[i];
    if (wanted.IsNull() || wanted.IsEmpty()) {
      if (!cell.IsNull()) return false;
      continue;
    }
    if (cell.IsNull()) return false;
    TFieldType type = fields[i]->DataType();
    if (zde::IsStringType(type) || type == ftMemo) {
      std::string have = zde::ValueToText(cell, type);
      std::string want = wanted.AsString();
      if (options & loCaseInsensitive) {
        have = zde::UpperCase(have);
        want = zde::UpperCase(want);
      }
      if (options & loPartialKey) {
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
  while (start <= key_fields.size()) {
    size_t semi = key_fields.find(';', start);
    std::string name = TrimText(key_fields.substr(start, semi == std::string::npos ? semi : semi - start));
    if (!name.empty()) fields.push_back(FieldByName(name));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (fields.empty()) Fail("Locate needs at least one field");
  std::vector<TVariant> wanted;
  if (values.IsArray()) {
    for (int i = values.ArrayLowBound(); i <= values.ArrayHighBound(); ++i)
      wanted.push_back(values[i]);
  } else {
    wanted.push_back(values);
  }
  if (wanted.size() != fields.size())
    Fail("Locate needs one value for each of its " + std::to_string(fields.size()) + " fields");
  int old = RecNo();
  int from = uni_directional_ ? std::max(cur_, 0) : 0;
  for (int i = from;; ++i) {
    if (i >= static_cast<int>(rows_.size())) {
      if (!FetchNext()) return false;
      if (uni_directional_) i = 0;
    }
    if (RowMatches(rows_[i], fields, wanted, options)) {
      cur_ = i;
      bof_ = eof_ = false;
      Scrolled(old);
      return true;
    }
  }
}

bool TDataSet::CanModify() const { return Active() && SourceCanModify(); }

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (state_ == dsSetKey) SetState(dsBrowse);
  if (!CanModify()) Fail("Cannot modify a read-only dataset");
  if (cur_ < 0) {
    Insert();
    return;
  }
  if (BeforeEdit) BeforeEdit(*this);
  edit_row_ = rows_[cur_];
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
  insert_at_ = std::max(cur_, 0);
  modified_ = false;
  SetState(dsInsert);
  if (OnNewRecord) OnNewRecord(*this);
  if (AfterInsert) AfterInsert(*this);
}

void TDataSet::Append() {
  Insert();
  insert_at_ = static_cast<int>(rows_.size());
}

void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) {
    if (state_ == dsSetKey) SetState(dsBrowse);
    return;
  }
  UpdateRecord();
  if (BeforePost) BeforePost(*this);
  bool inserting = state_ == dsInsert;
  const zde::TRow& old_row = inserting ? empty_row_ : rows_[cur_];
  PostRow(inserting, old_row, edit_row_, assigned_);
  if (inserting) {
    if (uni_directional_) {
      if (rows_.empty()) rows_.emplace_back();
      rows_[0] = std::move(edit_row_);
      cur_ = 0;
    } else {
      rows_.insert(rows_.begin() + insert_at_, std::move(edit_row_));
      cur_ = insert_at_;
    }
  } else {
    rows_[cur_] = std::move(edit_row_);
  }
  edit_row_.clear();
  modified_ = false;
  bof_ = eof_ = false;
  SetState(dsBrowse);
  if (AfterPost) AfterPost(*this);
  Notify(deDataSetChange);
}

void TDataSet::Cancel() {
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
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (cur_ < 0) Fail("Cannot perform this operation on an empty dataset");
  if (!CanModify()) Fail("Cannot modify a read-only dataset");
  if (state_ == dsEdit) Cancel();
  if (BeforeDelete) BeforeDelete(*this);
  DeleteRow(rows_[cur_]);
  rows_.erase(rows_.begin() + cur_);
  if (cur_ >= static_cast<int>(rows_.size()) && !FetchNext())
    cur_ = static_cast<int>(rows_.size()) - 1;
  if (uni_directional_ && !rows_.empty()) cur_ = 0;
  bof_ = eof_ = rows_.empty();
  if (AfterDelete) AfterDelete(*this);
  Notify(deDataSetChange);
}

void TDataSet::UpdateRecord() {
  if (state_ == dsEdit || state_ == dsInsert) {
    auto copy = observers_;
    for (auto& [id, handler] : copy) handler(deUpdateRecord);
  }
}

void TDataSet::PostRow(bool, const zde::TRow&, zde::TRow&, const std::vector<bool>&) {
  Fail("Cannot modify a read-only dataset");
}

void TDataSet::DeleteRow(const zde::TRow&) { Fail("Cannot modify a read-only dataset"); }

void TDataSet::SetFilter(const std::string& text) {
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
    filtered_ = !value;
    throw;
  }
  Reopen();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == filter_options_) return;
  filter_options_ = options;
  if (!Active() || !filtered_) return;
  CompileFilter();
  Reopen();
}

void TDataSet::CompileFilter() {
  if (!filtered_ || TrimText(filter_text_).empty()) {
    filter_.reset();
    return;
  }
  filter_ = TFilterExpression::Compile(filter_text_, *this, filter_options_);
}

bool TDataSet::PassesFilter(const zde::TRow& row) {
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
  if (cur_ >= 0 && cur_ < static_cast<int>(rows_.size())) return rows_[cur_];
  return empty_row_;
}

const zde::TValue& TDataSet::FieldCell(int index) const {
  const zde::TRow& row = ActiveRow();
  if (index < 0 || index >= static_cast<int>(row.size())) {
    static const zde::TValue null_value;
    return null_value;
  }
  return row[index];
}

void TDataSet::SetFieldCell(int index, zde::TValue value) {
  if (state_ == dsSetKey) {
    zde::TRow* key = KeyRow();
    if (key && index >= 0 && index < static_cast<int>(key->size())) (*key)[index] = std::move(value);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) Fail("Dataset not in edit or insert mode");
  if (index < 0 || index >= static_cast<int>(edit_row_.size())) Fail("Field index out of range");
  edit_row_[index] = std::move(value);
  assigned_[index] = true;
  modified_ = true;
  Notify(deFieldChange);
}

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  Notify(deUpdateState);
}

int TDataSet::AddDataObserver(std::function<void(TDataEvent)> handler) {
  int id = next_observer_++;
  observers_[id] = std::move(handler);
  return id;
}

void TDataSet::RemoveDataObserver(int id) { observers_.erase(id); }

void TDataSet::Notify(TDataEvent event) {
  if (observers_.empty()) return;
  auto copy = observers_;
  for (auto& [id, handler] : copy) handler(event);
}

void TFieldDefs::Update() { dataset_.DescribeSource(); }
