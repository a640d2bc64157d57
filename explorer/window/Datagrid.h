// The data grid's parts: TDataSourceModel, the rows of a dataset as a Qt table model that fetches
// rows only as they come into view, and TDbNavigator, the buttons that move through, edit and
// refresh the dataset of a grid.
//
// Fetch rules of TDataSourceModel:
//   1. rowCount is the number of rows fetched so far, never a count of all rows; the view asks
//      for more (canFetchMore / fetchMore) when it scrolls near the end, and each fetch reads at
//      most FetchBatch further rows from the dataset.
//   2. The dataset keeps the fetched rows; the model keeps only the display texts of the rows
//      painted last (at most kCachedRows), so its memory does not grow with the table.
//   3. The dataset's current record is the grid's current row: reading a cell positions the
//      dataset for the read and puts it back, and the model's own moves are not reported as
//      scrolls.
//   4. While the engine runs a long call for this thread (zde::LongCallRunning), the dataset
//      may be in the engine's hands: the model reads none of its rows. Cells show the texts
//      kept from earlier paints (others stay empty), no rows are fetched and no cell is
//      editable until the call has ended.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

#include "zde/data/DataSet.h"

class QToolButton;

class TDataSourceModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDataSourceModel(QObject* parent = nullptr);
  ~TDataSourceModel() override;

  // Rows read by one fetch.
  static constexpr int kFetchBatch = 256;
  // Rows whose texts the model keeps.
  static constexpr int kCachedRows = 512;

  TDataSet* DataSet() const { return dataset_; }
  // Follows `dataset` (nullptr: none); the dataset must outlive the model or be detached first.
  void SetDataSet(TDataSet* dataset);
  int FetchedRows() const { return rows_; }
  // Reports errors of fetches and of edits made in the grid, called inside the catch block;
  // unset: they are raised.
  std::function<void()> OnError;
  // The current record changed (the grid's current row follows it).
  std::function<void(int row)> OnCurrentRow;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Makes row `row` the dataset's current record.
  void SetCurrentRow(int row);

 private:
  void DataEvent(TDataEvent event);
  void Reset();
  // The display texts of `row`, read from the dataset.
  const QStringList& RowTexts(int row) const;
  // Moves the dataset to record `recno` without reporting it as a scroll.
  void MoveTo(int recno) const;

  TDataSet* dataset_ = nullptr;
  int observer_ = 0;                          // the dataset's observer id; 0 none
  int rows_ = 0;                              // rows fetched and shown
  bool more_ = false;                         // the dataset may have further rows
  mutable bool moving_ = false;               // the model itself moves the dataset
  mutable std::map<int, QStringList> cache_;  // texts of recently painted rows
};

// The navigator: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
class TDbNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit TDbNavigator(QWidget* parent = nullptr);

  TDataSourceModel* DataSource() const { return source_; }
  void SetDataSource(TDataSourceModel* source);
  // Reports errors of the buttons; unset: they are raised.
  std::function<void()> OnError;
  // Enables the buttons for the state of the dataset.
  void UpdateButtons();

 private:
  void Click(const std::function<void(TDataSet&)>& action);

  TDataSourceModel* source_ = nullptr;
  std::map<QString, QToolButton*> buttons_;  // by object name
};
