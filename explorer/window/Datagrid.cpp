/*
 * Shows a dataset in a Qt table view. TDataSourceModel turns records into rows revealed in
 * batches, TDbGrid edits them, and TDbNavigator moves and changes the dataset with buttons. The
 * model observes the dataset's data events: a scroll reveals rows up to the current record, state
 * changes add or remove the row of a record being inserted, and a changed dataset reloads. Reading
 * a record that is not buffered moves the dataset there and back with moving_ set, so the events
 * of that move are ignored. Cell texts are cached per record up to kCachedRows, and only the cache
 * is read while a long call runs.
 */
#include "explorer/window/Datagrid.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "platform/Exception.h"
#include "platform/FieldTypes.h"
#include "zde/LongCalls.h"
#include "zde/data/Fields.h"

TDataSourceModel::TDataSourceModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSourceModel::~TDataSourceModel() {
  // Removes the observer, so the dataset no longer calls into a destroyed model.
  SetDataSet(nullptr);
}

void TDataSourceModel::SetDataSet(TDataSet* dataset) {
  if (dataset_ && observer_) dataset_->RemoveDataObserver(observer_);
  // 0 stands for no observer, so the next SetDataSet or the destructor removes nothing.
  observer_ = 0;
  dataset_ = dataset;
  if (dataset_)
    observer_ = dataset_->AddDataObserver([this](TDataEvent event) { DataEvent(event); });
  Reset();
}

void TDataSourceModel::Reset() {
  beginResetModel();
  cache_.clear();
  rows_ = 0;
  insert_row_ = -1;
  settled_ = false;
  state_ = dataset_ ? dataset_->State() : dsInactive;
  // An active dataset starts with no rows and more_ set: the view's first fetchMore reveals the
  // first batch.
  more_ = dataset_ && dataset_->Active();
  endResetModel();
}

void TDataSourceModel::Reload() {
  // Keep as many rows as were shown: the dataset still holds them.
  int shown = rows_ > 0 ? std::max(rows_, dataset_->RecNo()) : 0;
  beginResetModel();
  cache_.clear();
  rows_ = 0;
  insert_row_ = -1;
  more_ = true;
  endResetModel();
  if (shown > 0 && dataset_->State() == dsBrowse) {
    int old = dataset_->RecNo();
    // Moving to the shown count and back finds how many records the reloaded dataset still has;
    // MoveTo's moving_ hides the events of both moves.
    MoveTo(shown);
    int reached = dataset_->RecNo();
    MoveTo(old);
    if (reached > 0) {
      beginInsertRows(QModelIndex(), 0, reached - 1);
      rows_ = reached;
      endInsertRows();
    }
    // Example: 50 shown, but the dataset now ends at 30: reached is 30, rows 0..29 come back, and
    // more_ turns false.
    more_ = reached >= shown;
  }
  // Tells the grid the current row again, since the reset cleared its current index.
  if (OnCurrentRow && dataset_->RecNo() > 0 && dataset_->RecNo() <= rows_) {
    OnCurrentRow(dataset_->RecNo() - 1);
  }
}

void TDataSourceModel::FollowState() {
  // Rows inserted or removed here may move the view's current row: that is no move of the
  // user's, and the dataset's current record stays.
  following_ = true;
  // The guard clears following_ also when a dataset call below throws.
  struct TFollowing {
    bool& flag;  // following_
    ~TFollowing() { flag = false; }
  } following{following_};
  TDataSetState previous = state_;
  state_ = dataset_->State();
  if (state_ == dsInsert && insert_row_ < 0) {
    // On an empty dataset the record being inserted has no number yet: it is the first row.
    int row = std::max(dataset_->RecNo() - 1, 0);
    if (row > rows_) {
      beginInsertRows(QModelIndex(), rows_, row - 1);
      rows_ = row;
      endInsertRows();
    }
    // A later rise in the buffered count tells a posted insert from a cancelled one.
    buffered_at_insert_ = dataset_->BufferedCount();
    beginInsertRows(QModelIndex(), row, row);
    insert_row_ = row;
    endInsertRows();
    if (OnCurrentRow) OnCurrentRow(row);
  } else if (state_ == dsEdit) {
    RowChanged(dataset_->RecNo() - 1);
  } else if (state_ == dsBrowse && insert_row_ >= 0) {
    int row = insert_row_;
    // The insert row becomes a stored row: rows_ counts it without any rows being inserted, and
    // the whole cache goes because every record below shifted.
    if (dataset_->BufferedCount() > buffered_at_insert_) {
      // Posted: the row shown is a stored one now, and the records below it moved by one.
      insert_row_ = -1;
      ++rows_;
      cache_.clear();
      RowChanged(row);
    } else {
      // Cancelled: the insert row disappears and the view follows the record the dataset returned
      // to.
      beginRemoveRows(QModelIndex(), row, row);
      insert_row_ = -1;
      endRemoveRows();
      if (OnCurrentRow && dataset_->RecNo() > 0) OnCurrentRow(dataset_->RecNo() - 1);
    }
    // settled_ makes the deDataSetChange that follows a post or cancel only clear the flag instead
    // of reloading every row.
    settled_ = true;
  } else if (state_ == dsBrowse && previous == dsEdit) {
    // After an edit is posted or cancelled, the record's cached texts are dropped so its row is
    // read again.
    cache_.erase(dataset_->RecNo() - 1);
    RowChanged(dataset_->RecNo() - 1);
    settled_ = true;
  }
}

void TDataSourceModel::RowChanged(int row) {
  // Rows outside the model are ignored. The insert row has no stored record, so its cache entry is
  // left alone.
  if (row < 0 || row >= rowCount()) return;
  if (row != insert_row_) cache_.erase(RecordOf(row));
  emit dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
}

void TDataSourceModel::DataEvent(TDataEvent event) {
  // Events raised by the model's own MoveTo calls are no moves of the user's and must not reveal
  // rows or move the view.
  if (moving_) return;
  switch (event) {
    case deUpdateState:
      if (!dataset_->Active()) {
        Reset();
      } else {
        FollowState();
      }
      emit StateChanged();
      break;
    case deDataSetChange:
      if (!dataset_->Active()) {
        Reset();
      } else if (settled_) {
        settled_ = false;
      } else {
        Reload();
      }
      break;
    case deRecordChange:
    case deFieldChange:
      // While a record is edited or inserted, its row repaints; otherwise the current record's row
      // does.
      RowChanged(EditedRow() >= 0 ? EditedRow() : dataset_->RecNo() - 1);
      break;
    case deDataSetScroll: {
      int recno = dataset_->RecNo();
      // Scrolling past the revealed rows reveals them up to the current record. Reaching Eof means
      // no batch is left to fetch.
      if (recno > rows_) {
        beginInsertRows(QModelIndex(), rows_, recno - 1);
        rows_ = recno;
        endInsertRows();
        if (dataset_->Eof()) more_ = false;
      }
      if (OnCurrentRow && recno > 0) OnCurrentRow(recno - 1);
      break;
    }
    case deUpdateRecord:
      if (OnUpdateRecord) OnUpdateRecord();
      break;
  }
}

void TDataSourceModel::MoveTo(int recno) const {
  // Positions below 1 and the current record cause no move, and so no dataset events.
  if (recno < 1 || dataset_->RecNo() == recno) return;
  moving_ = true;
  try {
    dataset_->SetRecNo(recno);
  } catch (...) {
    moving_ = false;
    throw;
  }
  moving_ = false;
}

int TDataSourceModel::rowCount(const QModelIndex& parent) const {
  // The insert row is counted on top of the stored rows.
  return parent.isValid() ? 0 : rows_ + (insert_row_ >= 0 ? 1 : 0);
}

int TDataSourceModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !dataset_ || !dataset_->Active()) return 0;
  return dataset_->FieldCount();
}

bool TDataSourceModel::canFetchMore(const QModelIndex& parent) const {
  // While a long call runs, no fetch is offered, so the view triggers no engine call while it
  // paints.
  return !parent.isValid() && more_ && dataset_ && !zde::LongCallRunning() && dataset_->Active() &&
         dataset_->State() == dsBrowse;
}

void TDataSourceModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  int old = dataset_->RecNo();
  int wanted = rows_ + kFetchBatch;
  int reached = rows_;
  try {
    // When rows_ + kFetchBatch lies past the last record, RecNo stops at that record, say at 130
    // with rows_ at 100. more_ turns false, and rows 100..129 are revealed.
    MoveTo(wanted);
    reached = dataset_->RecNo();
    more_ = reached >= wanted;
    // Moving back keeps the dataset's current record where the user left it.
    MoveTo(old);
  } catch (...) {
    // A source that fails to deliver rows offers no more of them.
    more_ = false;
    if (!OnError) throw;
    OnError();
  }
  // Rows reached before a failure are still revealed.
  if (reached > rows_) {
    beginInsertRows(QModelIndex(), rows_, reached - 1);
    rows_ = reached;
    endInsertRows();
  }
}

QStringList TDataSourceModel::FieldTexts() const {
  QStringList texts;
  for (int i = 0; i < dataset_->FieldCount(); ++i) {
    TField* field = dataset_->Fields()[i];
    // A blob field shows its type name in parentheses instead of its contents.
    texts.push_back(field->IsBlob() ? QStringLiteral("(%1)").arg(
                                          QString::fromStdString(FieldTypeStrOf(field->DataType())))
                                    : QString::fromStdString(field->DisplayText()));
  }
  return texts;
}

const QStringList& TDataSourceModel::RecordTexts(int record) const {
  auto found = cache_.find(record);
  if (found != cache_.end()) return found->second;
  if (static_cast<int>(cache_.size()) >= kCachedRows) {
    // Drop the cached record farthest from the one asked for.
    auto first = cache_.begin();
    auto last = std::prev(cache_.end());
    cache_.erase(record - first->first > last->first - record ? first : last);
  }
  QStringList texts;
  // ReadBuffered false: the record is not buffered. Moving is possible only while browsing; in
  // another state the texts stay empty.
  if (!dataset_->ReadBuffered(record + 1, [&] { texts = FieldTexts(); }) &&
      dataset_->State() == dsBrowse) {
    // A record the dataset no longer keeps (unidirectional) is read by moving to it.
    int old = dataset_->RecNo();
    MoveTo(record + 1);
    texts = FieldTexts();
    MoveTo(old);
  }
  // Even an empty list is cached, so a record that cannot be read is not read again on each paint.
  return cache_[record] = texts;
}

QVariant TDataSourceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || !dataset_ || !dataset_->Active()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  bool edited = index.row() == EditedRow();
  if (zde::LongCallRunning()) {
    // The edited row is never taken from the cache: its field values change as they are typed.
    auto kept = edited ? cache_.end() : cache_.find(RecordOf(index.row()));
    if (kept == cache_.end() || index.column() >= kept->second.size()) return {};
    return kept->second[index.column()];
  }
  // Cells are read while the grid paints: a row that cannot be read shows why in its cells.
  try {
    // The edited row is read from the current record's fields, which hold the unposted values.
    if (edited) return FieldTexts().value(index.column());
    const QStringList& texts = RecordTexts(RecordOf(index.row()));
    return index.column() < texts.size() ? texts[index.column()] : QVariant();
  } catch (const Exception& error) {
    return QString::fromStdString(error.Message());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

QVariant TDataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) {
    // The insert row has no record number, so its header shows a star.
    if (section == insert_row_) return QStringLiteral("*");
    return RecordOf(section) + 1;
  }
  if (!dataset_ || section >= dataset_->FieldCount()) return {};
  TField* field = dataset_->Fields()[section];
  const std::string& label = field->DisplayLabel();
  // A field without a display label is headed by its field name.
  return QString::fromStdString(label.empty() ? field->FieldName() : label);
}

Qt::ItemFlags TDataSourceModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // A cell is editable only outside long calls, on a modifiable dataset, for a field that is not
  // read-only and not a blob.
  if (index.isValid() && dataset_ && !zde::LongCallRunning() && dataset_->CanModify() &&
      !dataset_->Fields()[index.column()]->ReadOnly() &&
      !dataset_->Fields()[index.column()]->IsBlob()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

int TDataSourceModel::EditedRow() const {
  // The insert row comes before any edit state, since an inserted record is not yet at a stored
  // position.
  if (insert_row_ >= 0) return insert_row_;
  if (dataset_ && dataset_->State() == dsEdit) return dataset_->RecNo() - 1;
  return -1;
}

void TDataSourceModel::SetCurrentRow(int row) {
  // Moves of the view caused by FollowState are ignored; a negative row, as with no current index,
  // moves nothing.
  if (!dataset_ || !dataset_->Active() || row < 0 || following_) return;
  int edited = EditedRow();
  if (row == edited) return;
  // Posting keeps the rows where they are shown (edit rule 4), so `row` still names the row.
  if (edited >= 0) dataset_->Post();
  // Only stored rows can be moved to; the insert row past them is not one.
  if (dataset_->State() == dsBrowse && row < rows_) dataset_->SetRecNo(row + 1);
}

void TDataSourceModel::InsertRow(int row) {
  if (!dataset_ || !dataset_->Active()) return;
  SetCurrentRow(row);
  dataset_->Insert();
}

bool TDataSourceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !dataset_) return false;
  // Cleared on each write, so closeEditor sees only the outcome of this write.
  edit_failed_ = false;
  // An editor left as it was writes nothing: its text may show less than the value holds.
  if (value.toString() == data(index, Qt::EditRole).toString()) return true;
  try {
    // Editing a row other than the one in edit posts that row, moves to this one and puts it in
    // edit.
    if (index.row() != EditedRow()) {
      SetCurrentRow(index.row());
      dataset_->Edit();
    }
    dataset_->Fields()[index.column()]->SetAsString(value.toString().toStdString());
  } catch (...) {
    edit_failed_ = true;
    // Without OnError the failure goes on to the caller; with it, it is reported and the edit
    // counts as refused.
    if (!OnError) throw;
    OnError();
    return false;
  }
  return true;
}

TDbGrid::TDbGrid(QWidget* parent) : QTableView(parent) {
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  setTabKeyNavigation(true);
}

TDbGrid::~TDbGrid() {
  // The model can outlive the grid, so its callbacks must not reach a deleted grid.
  if (source_) {
    source_->OnCurrentRow = nullptr;
    source_->OnUpdateRecord = nullptr;
  }
}

void TDbGrid::SetDataSource(TDataSourceModel* source) {
  // The previous model stops calling this grid before the new one is wired up.
  if (source_) {
    source_->OnCurrentRow = nullptr;
    source_->OnUpdateRecord = nullptr;
  }
  source_ = source;
  setModel(source);
  if (!source_) return;
  source_->OnCurrentRow = [this](int row) { FollowRow(row); };
  // The navigator's Post takes the text of an open editor along.
  source_->OnUpdateRecord = [this] {
    QModelIndex current = currentIndex();
    if (state() != EditingState || current.row() != source_->EditedRow()) return;
    // commitData sends the editor's text through setData before the post reads the fields.
    if (QWidget* editor = indexWidget(current)) commitData(editor);
  };
}

void TDbGrid::FollowRow(int row) {
  QModelIndex current = currentIndex();
  // The current column is kept; with no current index, column -1 becomes column 0.
  if (current.row() != row) setCurrentIndex(source_->index(row, std::max(0, current.column())));
}

bool TDbGrid::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    // Guarded returns false for a failure that OnError took; without OnError the failure goes on.
    if (!source_ || !source_->OnError) throw;
    source_->OnError();
    return false;
  }
  return true;
}

void TDbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!source_ || !current.isValid() || current.row() == previous.row()) return;
  // Taken before SetCurrentRow, which posts and clears the edit when the post succeeds.
  int edited = source_->EditedRow();
  if (!Guarded([&] { source_->SetCurrentRow(current.row()); }) && edited >= 0) {
    // The record could not be posted: the cursor goes back to it once this change is over.
    int column = current.column();
    QMetaObject::invokeMethod(
        this,
        [this, column] {
          // The edit may have ended before this deferred call runs, so the row is looked up again.
          int row = source_ ? source_->EditedRow() : -1;
          if (row >= 0) setCurrentIndex(source_->index(row, column));
        },
        Qt::QueuedConnection);
  }
}

void TDbGrid::MoveCell(bool forward) {
  int rows = model() ? model()->rowCount() : 0;
  int columns = model() ? model()->columnCount() : 0;
  if (rows == 0 || columns == 0) return;
  QModelIndex current = currentIndex();
  // Example with 5 columns: forward from column 4 goes to column 0 of the next row; backward from
  // column 0 of the first row gives row -1.
  int row = current.isValid() ? current.row() : 0;
  int column = current.isValid() ? current.column() + (forward ? 1 : -1) : 0;
  if (column >= columns) {
    ++row;
    column = 0;
  } else if (column < 0) {
    --row;
    column = columns - 1;
  }
  if (row < 0 || row >= rows) {
    // No cell beyond: the record is finished where it stands.
    if (source_ && source_->EditedRow() >= 0) Guarded([this] { source_->DataSet()->Post(); });
    return;
  }
  setCurrentIndex(model()->index(row, column));
}

bool TDbGrid::focusNextPrevChild(bool next) {
  // A grid without columns keeps Qt's focus chain, so Tab leaves it.
  if (!model() || model()->columnCount() == 0) return QTableView::focusNextPrevChild(next);
  MoveCell(next);
  return true;
}

void TDbGrid::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is ignored, so the keypad's Enter counts as plain.
  bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (source_ && plain) {
    switch (event->key()) {
      case Qt::Key_Insert:
        // With no current index, row -1 leaves the dataset where it stands and the record is
        // inserted there.
        Guarded([this] { source_->InsertRow(currentIndex().row()); });
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // From an open editor the key comes here too: its delegate moves on once the text is in.
        if (state() == EditingState) break;
        MoveCell(true);
        return;
      case Qt::Key_Escape:
        if (source_->EditedRow() >= 0) {
          // Escape cancels the record's edit or insert in the dataset, not just the cell's editor.
          Guarded([this] { source_->DataSet()->Cancel(); });
          return;
        }
        break;
      default:
        break;
    }
  }
  QTableView::keyPressEvent(event);
}

void TDbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem:
    case QAbstractItemDelegate::SubmitModelCache:
      // A refused value keeps its editor open, so that it can be corrected.
      if (source_ && source_->EditFailed()) return;
      // Closed with NoHint so that Qt does not move on by itself; MoveCell moves instead and may
      // post at the grid's edge.
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      MoveCell(hint != QAbstractItemDelegate::EditPreviousItem);
      break;
    case QAbstractItemDelegate::RevertModelCache:
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      // Reverting the editor also cancels the whole record's edit or insert.
      if (source_ && source_->EditedRow() >= 0) Guarded([this] { source_->DataSet()->Cancel(); });
      break;
    case QAbstractItemDelegate::NoHint:
      QTableView::closeEditor(editor, hint);
      break;
  }
}

TDbNavigator::TDbNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct TButton {
    const char* name;                       // object name
    const char* hint;                       // tool tip
    const char* theme_icon;                 // the icon theme's glyph
    QStyle::StandardPixmap pixmap;          // the style's glyph where the theme has none
    std::function<void(TDataSet&)> action;  // what a click does
  };
  const TButton buttons[] = {
      {"NbFirst", "First record", "go-first", QStyle::SP_MediaSkipBackward,
       [](TDataSet& d) { d.First(); }},
      {"NbPrior", "Prior record", "go-previous", QStyle::SP_MediaSeekBackward,
       [](TDataSet& d) { d.Prior(); }},
      {"NbNext", "Next record", "go-next", QStyle::SP_MediaSeekForward,
       [](TDataSet& d) { d.Next(); }},
      {"NbLast", "Last record", "go-last", QStyle::SP_MediaSkipForward,
       [](TDataSet& d) { d.Last(); }},
      {"NbInsert", "Insert record", "list-add", QStyle::SP_FileDialogNewFolder,
       [](TDataSet& d) { d.Insert(); }},
      {"NbDelete", "Delete record", "list-remove", QStyle::SP_TrashIcon,
       [](TDataSet& d) { d.Delete(); }},
      {"NbEdit", "Edit record", "document-properties", QStyle::SP_FileDialogContentsView,
       [](TDataSet& d) { d.Edit(); }},
      {"NbPost", "Post edit", "emblem-default", QStyle::SP_DialogApplyButton,
       [](TDataSet& d) { d.Post(); }},
      {"NbCancel", "Cancel edit", "process-stop", QStyle::SP_DialogCancelButton,
       [](TDataSet& d) { d.Cancel(); }},
      {"NbRefresh", "Refresh data", "view-refresh", QStyle::SP_BrowserReload,
       [](TDataSet& d) { d.Refresh(); }},
  };
  for (const TButton& b : buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(b.name);
    button->setToolTip(b.hint);
    button->setAutoRaise(true);
    // The style's media glyphs are drawn pale and look disabled; the theme's are plain.
    button->setIcon(QIcon::hasThemeIcon(b.theme_icon) ? QIcon::fromTheme(b.theme_icon)
                                                      : style()->standardIcon(b.pixmap));
    // The lambda keeps its own copy, since the table of buttons ends with the constructor.
    auto action = b.action;
    connect(button, &QToolButton::clicked, this, [this, action] { Click(action); });
    layout->addWidget(button);
    // UpdateButtons finds the buttons under these same object names.
    buttons_[b.name] = button;
  }
  UpdateButtons();
}

void TDbNavigator::SetDataSource(TDataSourceModel* source) {
  // The old model's signals stop updating the buttons.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &QAbstractItemModel::modelReset, this, &TDbNavigator::UpdateButtons);
    connect(source_, &QAbstractItemModel::dataChanged, this, &TDbNavigator::UpdateButtons);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &TDbNavigator::UpdateButtons);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &TDbNavigator::UpdateButtons);
    connect(source_, &TDataSourceModel::StateChanged, this, &TDbNavigator::UpdateButtons);
  }
  UpdateButtons();
}

void TDbNavigator::UpdateButtons() {
  TDataSet* dataset = source_ ? source_->DataSet() : nullptr;
  bool active = dataset && dataset->Active();
  bool browse = active && dataset->State() == dsBrowse;
  bool editing = active && (dataset->State() == dsEdit || dataset->State() == dsInsert);
  bool can_modify = active && dataset->CanModify();
  // Empty counts revealed rows, not the dataset's records.
  bool empty = !active || source_->FetchedRows() == 0;
  buttons_["NbFirst"]->setEnabled(browse && !empty);
  buttons_["NbPrior"]->setEnabled(browse && !empty);
  buttons_["NbNext"]->setEnabled(browse && !empty);
  buttons_["NbLast"]->setEnabled(browse && !empty);
  buttons_["NbInsert"]->setEnabled(browse && can_modify);
  buttons_["NbDelete"]->setEnabled(browse && can_modify && !empty);
  buttons_["NbEdit"]->setEnabled(browse && can_modify && !empty);
  buttons_["NbPost"]->setEnabled(editing);
  buttons_["NbCancel"]->setEnabled(editing);
  buttons_["NbRefresh"]->setEnabled(browse);
}

void TDbNavigator::Click(const std::function<void(TDataSet&)>& action) {
  TDataSet* dataset = source_ ? source_->DataSet() : nullptr;
  // An inactive dataset or no model ignores clicks.
  if (!dataset || !dataset->Active()) return;
  try {
    action(*dataset);
  } catch (...) {
    if (!OnError) throw;
    OnError();
  }
  // The buttons are updated even after a failed action, since the dataset's state may have changed
  // partway.
  UpdateButtons();
}
