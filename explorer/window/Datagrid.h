// The data grid's parts: TDataSourceModel, the rows of a dataset as a Qt table model that fetches
// rows only as they come into view; TDbGrid, the view in which the rows are edited as in a
// spreadsheet; and TDbNavigator, the buttons that move through, edit and refresh the dataset of a
// grid.
//
// Fetch rules of TDataSourceModel:
//   1. rowCount is the number of rows fetched so far, never a count of all rows; the view asks
//      for more (canFetchMore / fetchMore) when it scrolls near the end, and each fetch reads at
//      most FetchBatch further rows from the dataset.
//   2. The dataset keeps the fetched rows; the model keeps only the display texts of the rows
//      painted last (at most kCachedRows), so its memory does not grow with the table.
//   3. The dataset's current record is the grid's current row: rows are read from the dataset's
//      buffer without moving it, and the model's own moves are not reported as scrolls.
//   4. While the engine runs a long call for this thread (zde::LongCallRunning), the dataset
//      may be in the engine's hands: the model reads none of its rows. Cells show the texts
//      kept from earlier paints (others stay empty), no rows are fetched and no cell is
//      editable until the call has ended.
//
// Edit rules of TDataSourceModel:
//   1. A record being inserted is a row of its own, at the place where the dataset will store
//      it; the rows below it move down by one while it is shown.
//   2. A typed value goes into the record being edited (a row in browse state is put into edit
//      state first); it is stored only when the record is posted.
//   3. Making another row current posts the record being edited or inserted first.
//   4. Posting or cancelling changes only the row edited or inserted: the model is not reset,
//      so that the view keeps its current cell and its editors.
//
//   | state of the dataset | on                  | rows shown                                    |
//   | browse               | Insert              | one row more, at the current record           |
//   | insert               | Post                | the same: the new row is now a stored one     |
//   | insert               | Cancel              | the new row goes                              |
//   | edit                 | Post, Cancel        | the same; the edited row is read again        |
//   | browse               | Refresh, Delete ... | as many as were shown, read again (a reset)   |
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>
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
  // The record is about to be posted: pending edits of the view go into it now.
  std::function<void()> OnUpdateRecord;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Makes row `row` the dataset's current record; a record being edited or inserted in another
  // row is posted first. Raises what the post raises.
  void SetCurrentRow(int row);
  // The row of the record being edited or inserted; -1 when none is.
  int EditedRow() const;
  // Starts a new record at row `row` (at the current record when `row` is -1), after posting
  // the record being edited or inserted.
  void InsertRow(int row);
  // Whether the last value typed into a cell was refused (setData reported an error).
  bool EditFailed() const { return edit_failed_; }

 signals:
  // The dataset's state changed (browse, edit, insert, closed).
  void StateChanged();

 private:
  void DataEvent(TDataEvent event);
  void Reset();
  // Shows the rows again after they changed as a whole, as many as were shown.
  void Reload();
  // Follows a change of the dataset's state (rules 1 and 4 above).
  void FollowState();
  // Repaints row `row`, its texts read again.
  void RowChanged(int row);
  // The buffered record (0-based) shown in row `row`, which is not the inserted one.
  int RecordOf(int row) const { return insert_row_ >= 0 && row > insert_row_ ? row - 1 : row; }
  // The display texts of the fields as they stand (the current or probed record).
  QStringList FieldTexts() const;
  // The display texts of buffered record `record` (0-based), read from the dataset.
  const QStringList& RecordTexts(int record) const;
  // Moves the dataset to record `recno` without reporting it as a scroll.
  void MoveTo(int recno) const;

  TDataSet* dataset_ = nullptr;
  int observer_ = 0;                          // the dataset's observer id; 0 none
  int rows_ = 0;                              // stored rows fetched and shown
  bool more_ = false;                         // the dataset may have further rows
  mutable bool moving_ = false;               // the model itself moves the dataset
  mutable std::map<int, QStringList> cache_;  // texts of recently painted records, by record
  TDataSetState state_ = dsInactive;          // the dataset's state as last seen
  int insert_row_ = -1;                       // the row of the record being inserted; -1 none
  int buffered_at_insert_ = 0;                // rows the dataset held when the insert began
  bool settled_ = false;  // an edit just ended in place: its change of rows needs no reset
  bool edit_failed_ = false;  // the last setData was refused
  bool following_ = false;    // FollowState runs: the view's moves are not the user's
};

// The grid: a table view over a TDataSourceModel that edits as a spreadsheet does. Insert starts
// a new record at the current row; Tab, Shift+Tab and Enter move to the next or previous cell,
// also out of an open editor, and moving to another row posts the record; Tab stays in the grid;
// Esc cancels the record being edited or inserted (an open editor's text with it). Errors go to
// the model's OnError.
class TDbGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDbGrid(QWidget* parent = nullptr);
  // Leaves the model, which may outlive the grid.
  ~TDbGrid() override;

  TDataSourceModel* DataSource() const { return source_; }
  // Shows `source` (not owned); its current record and the grid's current row follow each
  // other from now on.
  void SetDataSource(TDataSourceModel* source);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  // Makes the next (or previous) cell current: along the row, then to the start (end) of the
  // next (previous) row; past the last cell the record is posted and the cell stays.
  void MoveCell(bool forward);
  // Runs `action`; an error goes to the model's OnError (raised when it is unset). False when
  // it failed.
  bool Guarded(const std::function<void()>& action);
  // Makes row `row` current, in the current column.
  void FollowRow(int row);

  QPointer<TDataSourceModel> source_;  // the model shown; not owned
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
