#include "explorer/window/Datagrid.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "platform/Exception.h"
#include "platform/FieldTypes.h"
#include "zde/LongCalls.h"
#include "zde/data/Fields.h"

TDataSourceModel::TDataSourceModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSourceModel::~TDataSourceModel() {
  SetDataSet(nullptr);
}

void TDataSourceModel::SetDataSet(TDataSet* dataset) {
  if (dataset_ && observer_) dataset_->RemoveDataObserver(observer_);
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
  more_ = dataset_ && dataset_->Active();
  endResetModel();
}

void TDataSourceModel::DataEvent(TDataEvent event) {
  if (moving_) return;
  switch (event) {
    case deDataSetChange:
    case deUpdateState:
      if (!dataset_->Active()) {
        Reset();
      } else if (event == deDataSetChange) {
        // Keep as many rows as were shown: the dataset still holds them.
        int shown = rows_ > 0 ? std::max(rows_, dataset_->RecNo()) : 0;
        beginResetModel();
        cache_.clear();
        rows_ = 0;
        more_ = true;
        endResetModel();
        if (shown > 0) {
          int old = dataset_->RecNo();
          MoveTo(shown);
          int reached = dataset_->RecNo();
          MoveTo(old);
          if (reached > 0) {
            beginInsertRows(QModelIndex(), 0, reached - 1);
            rows_ = reached;
            endInsertRows();
          }
          more_ = reached >= shown;
        }
      } else {
        cache_.erase(dataset_->RecNo() - 1);
        if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
      }
      break;
    case deRecordChange:
    case deFieldChange:
      cache_.erase(dataset_->RecNo() - 1);
      if (dataset_->RecNo() > 0 && dataset_->RecNo() <= rows_) {
        int row = dataset_->RecNo() - 1;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      }
      break;
    case deDataSetScroll: {
      int recno = dataset_->RecNo();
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
      break;
  }
}

void TDataSourceModel::MoveTo(int recno) const {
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
  return parent.isValid() ? 0 : rows_;
}

int TDataSourceModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !dataset_ || !dataset_->Active()) return 0;
  return dataset_->FieldCount();
}

bool TDataSourceModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && more_ && dataset_ && !zde::LongCallRunning() && dataset_->Active() &&
         dataset_->State() == dsBrowse;
}

void TDataSourceModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  int old = dataset_->RecNo();
  int wanted = rows_ + kFetchBatch;
  int reached = rows_;
  try {
    MoveTo(wanted);
    reached = dataset_->RecNo();
    more_ = reached >= wanted;
    MoveTo(old);
  } catch (...) {
    // A source that fails to deliver rows offers no more of them.
    more_ = false;
    if (!OnError) throw;
    OnError();
  }
  if (reached > rows_) {
    beginInsertRows(QModelIndex(), rows_, reached - 1);
    rows_ = reached;
    endInsertRows();
  }
}

const QStringList& TDataSourceModel::RowTexts(int row) const {
  auto found = cache_.find(row);
  if (found != cache_.end()) return found->second;
  if (static_cast<int>(cache_.size()) >= kCachedRows) {
    // Drop the cached row farthest from the one asked for.
    auto first = cache_.begin();
    auto last = std::prev(cache_.end());
    cache_.erase(row - first->first > last->first - row ? first : last);
  }
  QStringList texts;
  int old = dataset_->RecNo();
  if (dataset_->State() == dsBrowse) MoveTo(row + 1);
  for (int i = 0; i < dataset_->FieldCount(); ++i) {
    TField* field = dataset_->Fields()[i];
    texts.push_back(field->IsBlob() ? QStringLiteral("(%1)").arg(
                                          QString::fromStdString(FieldTypeStrOf(field->DataType())))
                                    : QString::fromStdString(field->DisplayText()));
  }
  if (dataset_->State() == dsBrowse) MoveTo(old);
  return cache_[row] = texts;
}

QVariant TDataSourceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || !dataset_ || !dataset_->Active()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  if (zde::LongCallRunning()) {
    auto kept = cache_.find(index.row());
    if (kept == cache_.end() || index.column() >= kept->second.size()) return {};
    return kept->second[index.column()];
  }
  // Cells are read while the grid paints: a row that cannot be read shows why in its cells.
  try {
    const QStringList& texts = RowTexts(index.row());
    return index.column() < texts.size() ? texts[index.column()] : QVariant();
  } catch (const Exception& error) {
    return QString::fromStdString(error.Message());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

QVariant TDataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (!dataset_ || section >= dataset_->FieldCount()) return {};
  TField* field = dataset_->Fields()[section];
  const std::string& label = field->DisplayLabel();
  return QString::fromStdString(label.empty() ? field->FieldName() : label);
}

Qt::ItemFlags TDataSourceModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && dataset_ && !zde::LongCallRunning() && dataset_->CanModify() &&
      !dataset_->Fields()[index.column()]->ReadOnly() &&
      !dataset_->Fields()[index.column()]->IsBlob()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

void TDataSourceModel::SetCurrentRow(int row) {
  if (dataset_ && dataset_->Active() && dataset_->State() == dsBrowse && row >= 0) {
    dataset_->SetRecNo(row + 1);
  }
}

bool TDataSourceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !dataset_) return false;
  try {
    if (dataset_->State() == dsBrowse) {
      dataset_->SetRecNo(index.row() + 1);
      dataset_->Edit();
    }
    dataset_->Fields()[index.column()]->SetAsString(value.toString().toStdString());
    dataset_->Post();
  } catch (...) {
    if (dataset_->State() == dsEdit) dataset_->Cancel();
    if (!OnError) throw;
    OnError();
    return false;
  }
  cache_.erase(index.row());
  emit dataChanged(index, index);
  return true;
}

TDbNavigator::TDbNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct TButton {
    const char* name;                       // object name
    const char* hint;                       // tool tip
    QStyle::StandardPixmap pixmap;          // glyph
    std::function<void(TDataSet&)> action;  // what a click does
  };
  const TButton buttons[] = {
      {"NbFirst", "First record", QStyle::SP_MediaSkipBackward, [](TDataSet& d) { d.First(); }},
      {"NbPrior", "Prior record", QStyle::SP_MediaSeekBackward, [](TDataSet& d) { d.Prior(); }},
      {"NbNext", "Next record", QStyle::SP_MediaSeekForward, [](TDataSet& d) { d.Next(); }},
      {"NbLast", "Last record", QStyle::SP_MediaSkipForward, [](TDataSet& d) { d.Last(); }},
      {"NbInsert", "Insert record", QStyle::SP_FileDialogNewFolder,
       [](TDataSet& d) { d.Insert(); }},
      {"NbDelete", "Delete record", QStyle::SP_TrashIcon, [](TDataSet& d) { d.Delete(); }},
      {"NbEdit", "Edit record", QStyle::SP_FileDialogContentsView, [](TDataSet& d) { d.Edit(); }},
      {"NbPost", "Post edit", QStyle::SP_DialogApplyButton, [](TDataSet& d) { d.Post(); }},
      {"NbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, [](TDataSet& d) { d.Cancel(); }},
      {"NbRefresh", "Refresh data", QStyle::SP_BrowserReload, [](TDataSet& d) { d.Refresh(); }},
  };
  for (const TButton& b : buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(b.name);
    button->setToolTip(b.hint);
    button->setAutoRaise(true);
    button->setIcon(style()->standardIcon(b.pixmap));
    auto action = b.action;
    connect(button, &QToolButton::clicked, this, [this, action] { Click(action); });
    layout->addWidget(button);
    buttons_[b.name] = button;
  }
  UpdateButtons();
}

void TDbNavigator::SetDataSource(TDataSourceModel* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &QAbstractItemModel::modelReset, this, &TDbNavigator::UpdateButtons);
    connect(source_, &QAbstractItemModel::dataChanged, this, &TDbNavigator::UpdateButtons);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &TDbNavigator::UpdateButtons);
  }
  UpdateButtons();
}

void TDbNavigator::UpdateButtons() {
  TDataSet* dataset = source_ ? source_->DataSet() : nullptr;
  bool active = dataset && dataset->Active();
  bool browse = active && dataset->State() == dsBrowse;
  bool editing = active && (dataset->State() == dsEdit || dataset->State() == dsInsert);
  bool can_modify = active && dataset->CanModify();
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
  if (!dataset || !dataset->Active()) return;
  try {
    action(*dataset);
  } catch (...) {
    if (!OnError) throw;
    OnError();
  }
  UpdateButtons();
}
