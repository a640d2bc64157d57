// The "Enter SQL" page: its components, running the memo's text through DbQuery, the history of
// the texts run, loading and saving query files, the page's popup menu and the shortcuts that the
// popup menu takes before the window's own.
//
// History rules (QueryPosition p, count n, the memo's modified flag m):
//   1. A run or a step away from a modified text stores it: a step stores into entry p when p < n
//      (an empty text removes entry p); otherwise a non-empty text is appended and p becomes its
//      index. Past kQueryHistorySize entries the oldest goes and p moves down with its entry.
//   2. Previous is enabled exactly while p >= 1; Next always is, and p == n is an empty memo.
//   3. A loaded file is a new, modified text (p == n, m set).
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "zde/DbiErrors.h"

namespace {

// Why a query file is refused.
constexpr char SQueryFileTooLarge[] =
    "Cannot load %s: the file has %d bytes, more than the %d bytes a query file may have";
constexpr char SQueryFileNotText[] = "Cannot load %s: the file is not text (%s)";
constexpr char SHoldsNul[] = "it holds a NUL byte";
constexpr char SNotUtf8[] = "it is not valid UTF-8";

// Gives the keys of a popup menu to its items before the window's shortcuts and the focused
// control get them: an item whose shortcut matches a key takes it when `takes` says so, and runs
// unless it is disabled once `before` has set the menu's enabling.
class TPopupShortcuts : public QObject {
 public:
  TPopupShortcuts(QMenu* menu, std::function<bool(QAction*)> takes, std::function<void()> before,
                  QObject* parent)
      : QObject(parent), menu_(menu), takes_(std::move(takes)), before_(std::move(before)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
      return QObject::eventFilter(watched, event);
    }
    QAction* item = ItemOf(static_cast<QKeyEvent*>(event));
    if (!item) return QObject::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress) {
      before_();
      // An item made disabled does not run; a hidden one (a shortcut item) does.
      item->trigger();
    }
    return true;
  }

 private:
  QAction* ItemOf(const QKeyEvent* event) const {
    QKeySequence key(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier,
                                     static_cast<Qt::Key>(event->key())));
    for (QAction* item : menu_->actions()) {
      if (!item->shortcut().isEmpty() && item->shortcut() == key && takes_(item)) return item;
    }
    return nullptr;
  }

  QMenu* menu_;                          // the popup menu whose items take the keys
  std::function<bool(QAction*)> takes_;  // whether an item takes its key now
  std::function<void()> before_;         // sets the menu's enabling
};

}  // namespace

// --- components ---

void TDbExplorerForm::CreateQueryPopupMenu() {
  QueryPopupMenu = new QMenu(this);
  QueryPopupMenu->setObjectName("QueryPopupMenu");
  auto item = [this](const char* name, const QString& text, const QKeySequence& shortcut, int help,
                     void (TDbExplorerForm::*handler)()) {
    QAction* action = QueryPopupMenu->addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    if (help) action->setProperty("helpContext", help);
    if (handler) {
      connect(action, &QAction::triggered, this,
              [this, handler] { Guarded([&] { (this->*handler)(); }); });
    }
    return action;
  };
  PMQUndo = item("PMQUndo", "&Undo", {}, 2450, &TDbExplorerForm::MUndoClick);
  PMQCut = item("PMQCut", "Cu&t", {}, 2400, &TDbExplorerForm::MCutClick);
  PMQCopy = item("PMQCopy", "&Copy", {}, 2410, &TDbExplorerForm::MCopyClick);
  PMQPaste = item("PMQPaste", "&Paste", {}, 2420, &TDbExplorerForm::MPasteClick);
  PMQDelete = item("PMQDelete", "&Delete", {}, 2430, &TDbExplorerForm::MDeleteClick);
  PMQSelectAll = item("PMQSelectAll", "Se&lect All", {}, 2440, &TDbExplorerForm::MSelectAllClick);
  for (QAction* edit : {PMQUndo, PMQCut, PMQCopy, PMQPaste, PMQDelete, PMQSelectAll}) {
    edit->setEnabled(false);
  }
  QueryPopupMenu->addSeparator();
  PMQLoad = item("PMQLoad", "Load from File...", QKeySequence(Qt::CTRL | Qt::Key_L), 2600,
                 &TDbExplorerForm::PMQLoadClick);
  PMQSave = item("PMQSave", "Save to File...", QKeySequence(Qt::CTRL | Qt::Key_S), 2610,
                 &TDbExplorerForm::PMQSaveClick);
  QueryPopupMenu->addSeparator();
  PMQExecute = item("PMQExecute", "E&xecute", QKeySequence(Qt::CTRL | Qt::Key_E), 2620,
                    &TDbExplorerForm::PMQExecClick);
  PMQPrevQuery = item("PMQPrevQuery", "Previous Query", QKeySequence(Qt::CTRL | Qt::Key_P), 2622,
                      &TDbExplorerForm::PMQPrevQueryClick);
  PMQPrevQuery->setEnabled(false);
  PMQNextQuery = item("PMQNextQuery", "Next Query", QKeySequence(Qt::CTRL | Qt::Key_N), 2624,
                      &TDbExplorerForm::PMQNextQueryClick);
  QueryPopupMenu->addSeparator();
  PMQBeginTran =
      item("PMQBeginTran", "&Begin Transaction", {}, 2630, &TDbExplorerForm::PMBeginTranClick);
  PMQCommitTran =
      item("PMQCommitTran", "Co&mmit Transaction", {}, 2640, &TDbExplorerForm::PMCommitTranClick);
  PMQRollbackTran = item("PMQRollbackTran", "&Rollback Transaction", {}, 2650,
                         &TDbExplorerForm::PMRollbackTranClick);
  QueryPopupMenu->addSeparator();
  // The dataset-tool add-on shows the filter item and runs it.
  PMQFilter = item("PMQFilter", "&Filter...", QKeySequence(Qt::CTRL | Qt::Key_F), 2670, nullptr);
  PMQGridEditorMode = item("PMQGridEditorMode", "Grid Editor Mode", QKeySequence(Qt::Key_F2), 0,
                           &TDbExplorerForm::GridEditorModeClick);
  PMQGridDelete = item("PMQGridDelete", "Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete), 0,
                       &TDbExplorerForm::GridDeleteClick);
  MQueryHotKey = QueryPopupMenu->addAction("HotKey");
  MQueryHotKey->setObjectName("MQueryHotKey");
  connect(MQueryHotKey, &QAction::triggered, this, [this] { HotKeyPopup(this, MQueryHotKey); });
  for (QAction* hidden : {PMQFilter, PMQGridEditorMode, PMQGridDelete}) hidden->setVisible(false);
  connect(QueryPopupMenu, &QMenu::aboutToShow, this,
          [this] { Guarded([this] { QueryMenuPopup(); }); });
}

void TDbExplorerForm::CreateSqlPage() {
  QuerySplitter = new QSplitter(Qt::Vertical, TabSQL);
  QuerySplitter->setObjectName("QuerySplitter");
  QuerySplitter->setHandleWidth(3);
  QuerySplitter->setChildrenCollapsible(false);
  TabSQL->layout()->addWidget(QuerySplitter);

  QueryPanel = new QWidget(QuerySplitter);
  QueryPanel->setObjectName("QueryPanel");
  auto* row = new QHBoxLayout(QueryPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QueryMemo = new TSqlEditor(QueryPanel);
  QueryMemo->setObjectName("QueryMemo");
  QueryMemo->OnGetDatabase = [this] { return TSqlEditor::DatabaseOf(shown_object_); };
  QueryMemo->OnError = [this] { HandleException(); };
  QueryMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QueryMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(QueryMemo, 1);
  QueryButtons = new QWidget(QueryPanel);
  QueryButtons->setObjectName("QueryButtons");
  QueryButtons->setFixedWidth(31);
  auto* column = new QVBoxLayout(QueryButtons);
  column->setContentsMargins(3, 0, 3, 0);
  column->setSpacing(0);
  auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap pixmap,
                    void (TDbExplorerForm::*handler)()) {
    auto* b = new QToolButton(QueryButtons);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(25, 25);
    b->setIcon(style()->standardIcon(pixmap));
    column->addWidget(b);
    connect(b, &QToolButton::clicked, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return b;
  };
  SBQExecQuery =
      button("SBQExecQuery", "Execute Query", QStyle::SP_MediaPlay, &TDbExplorerForm::PMQExecClick);
  SBQPrevQuery = button("SBQPrevQuery", "Previous Query", QStyle::SP_ArrowBack,
                        &TDbExplorerForm::PMQPrevQueryClick);
  SBQPrevQuery->setEnabled(false);
  SBQNextQuery = button("SBQNextQuery", "Next Query", QStyle::SP_ArrowForward,
                        &TDbExplorerForm::PMQNextQueryClick);
  column->addStretch(1);
  row->addWidget(QueryButtons);

  query_source_ = std::make_unique<TDataSourceModel>();
  DbQuerySource = query_source_.get();
  DbQuerySource->setObjectName("DbQuerySource");
  DbQuerySource->OnError = [this] { HandleException(); };
  DbQuerySource->SetDataSet(db_query_.get());
  auto* query_grid = new TDbGrid(QuerySplitter);
  QueryGrid = query_grid;
  QueryGrid->setObjectName("QueryGrid");
  query_grid->SetDataSource(DbQuerySource);
  QueryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  QueryGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  QueryGrid->verticalHeader()->setDefaultSectionSize(QueryGrid->fontMetrics().height() + 4);
  QueryGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QueryGrid->setVisible(false);
  QuerySplitter->addWidget(QueryPanel);
  QuerySplitter->addWidget(QueryGrid);
  QuerySplitter->setStretchFactor(0, 0);
  QuerySplitter->setStretchFactor(1, 1);
  connect(QuerySplitter, &QSplitter::splitterMoved, this, [this](int position) {
    if (QueryGrid->isVisible()) query_split_ = position;
  });
  // The query options start as a state store without them gives them (RestoreState), so that the
  // page cuts scripts alike with and without a store.
  TScanner& scanner = db_query_->Scanner();
  scanner.LineDelimit = "---";
  scanner.StmtDelimit = '\0';
  scanner.Escape = '\0';
  scanner.EscapeQuote = false;
  scanner.SetComments(TStringList{"--", "/*,*/"});
  db_query_->AfterOpen = [this](TDataSet&) { DbQueryAfterOpen(); };
  db_query_->BeforeClose = [this](TDataSet&) { DbQueryBeforeClose(); };

  for (QWidget* control : {static_cast<QWidget*>(QueryMemo), static_cast<QWidget*>(QueryGrid)}) {
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
      QWidget* surface = control == QueryGrid ? QueryGrid->viewport() : control;
      QueryPopupMenu->popup(surface->mapToGlobal(at));
    });
  }
  // The grid items take their keys only from a grid; the hot key always; other hidden items
  // (the filter until its add-on shows it) none.
  auto* shortcuts = new TPopupShortcuts(
      QueryPopupMenu,
      [this](QAction* action) {
        if (action == PMQGridEditorMode || action == PMQGridDelete) {
          return qobject_cast<QTableView*>(QApplication::focusWidget()) != nullptr;
        }
        return action == MQueryHotKey || action->isVisible();
      },
      [this] { QueryMenuPopup(); }, this);
  for (QWidget* control :
       {static_cast<QWidget*>(QueryMemo), static_cast<QWidget*>(QueryGrid), TabSQL}) {
    control->installEventFilter(shortcuts);
  }
}

// --- the page ---

void TDbExplorerForm::TabSQLShow() {
  ShowTabInfo(Format(SExecuteSQL, {db_query_->DatabaseName()}));
  QueryMemo->DatabaseChanged();
  if (db_query_->Active()) SetDataView(DbQuerySource, QueryGrid);
  // Only a page the user turned to takes the focus: a redisplay leaves it in the tree, so that
  // the tree can be walked from the keyboard while this page is shown.
  if (update_count_ == 0) QueryMemo->setFocus();
}

void TDbExplorerForm::DbQueryAfterOpen() {
  QueryGrid->setVisible(true);
  int total = QuerySplitter->height() - QuerySplitter->handleWidth();
  QuerySplitter->setSizes({query_split_, std::max(total - query_split_, 1)});
}

void TDbExplorerForm::DbQueryBeforeClose() {
  if (QueryGrid->isVisible()) query_split_ = QuerySplitter->sizes().value(0);
  QueryGrid->setVisible(false);
}

void TDbExplorerForm::SetDataView(TDataSourceModel* source, QTableView* grid) {
  data_grid_ = grid;
  DbNavigator->SetDataSource(source);
}

// --- running ---

void TDbExplorerForm::PMQExecClick() {
  StatusBar->clearMessage();
  CacheQuery(false);
  db_query_->Close();
  db_query_->SQL().SetText(QueryMemo->toPlainText().toStdString());
  db_query_->SetObjectView(object_view_);
  db_query_->OnException = saved_query_exception_;
  SetDataView(nullptr, nullptr);
  try {
    ExecuteOp([this](TExploreObject*) { db_query_->Open(); }, shown_object_);
    SetDataView(DbQuerySource, QueryGrid);
  } catch (const ENoResultSet&) {
    // The script's last statement gave no rows: its count is reported below.
  }
  std::int64_t rows = db_query_->RowsAffected();
  StatusBar->showMessage(
      QString::fromStdString(rows >= 0 ? Format(SRowsAffected, {rows}) : SExecutedOk));
}

// --- history ---

void TDbExplorerForm::CacheQuery(bool keep_position) {
  if (!QueryMemo->document()->isModified()) return;
  QString text = QueryMemo->toPlainText();
  bool empty = text.trimmed().isEmpty();
  int count = static_cast<int>(query_history_.size());
  if (keep_position && query_position_ < count) {
    if (empty) {
      query_history_.erase(query_history_.begin() + query_position_);
    } else {
      query_history_[query_position_] = text;
    }
  } else if (!empty) {
    query_history_.push_back(text);
    query_position_ = count;
    if (static_cast<int>(query_history_.size()) > kQueryHistorySize) {
      query_history_.erase(query_history_.begin());
      --query_position_;
    }
  }
  SetQueryHistoryState(false);
}

void TDbExplorerForm::LoadCachedQuery(int index) {
  int count = static_cast<int>(query_history_.size());
  query_position_ = std::clamp(index, 0, count);
  if (query_position_ == count) {
    QueryMemo->clear();
  } else {
    QueryMemo->setPlainText(query_history_[query_position_]);
  }
  SetQueryHistoryState(false);
}

void TDbExplorerForm::SetQueryHistoryState(bool modified) {
  bool previous = query_position_ >= 1;
  PMQPrevQuery->setEnabled(previous);
  SBQPrevQuery->setEnabled(previous);
  QueryMemo->document()->setModified(modified);
}

void TDbExplorerForm::PMQPrevQueryClick() {
  CacheQuery(true);
  LoadCachedQuery(query_position_ - 1);
}

void TDbExplorerForm::PMQNextQueryClick() {
  CacheQuery(true);
  LoadCachedQuery(query_position_ + 1);
}

// --- query files ---

QFileDialog* TDbExplorerForm::QueryFileDialog(QFileDialog::AcceptMode mode) {
  QFileDialog*& dialog = mode == QFileDialog::AcceptOpen ? LoadQueryDialog : SaveQueryDialog;
  if (dialog) return dialog;
  bool load = mode == QFileDialog::AcceptOpen;
  dialog = new QFileDialog(this, load ? "Load Query" : "Save Query");
  dialog->setObjectName(load ? "LoadQueryDialog" : "SaveQueryDialog");
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(load ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setNameFilters({load ? "SQL Files (*.sql)" : "SQL Files(*.sql)", "All Files (*)"});
  dialog->setDefaultSuffix("sql");
  dialog->setProperty("helpContext", load ? 2210 : 2200);
  return dialog;
}

QString TDbExplorerForm::ChooseFile(QFileDialog::AcceptMode mode) {
  QFileDialog* dialog = QueryFileDialog(mode);
  if (dialog->exec() != QDialog::Accepted) return QString();
  return dialog->selectedFiles().value(0);
}

void TDbExplorerForm::PMQLoadClick() {
  QString path = ChooseFile(QFileDialog::AcceptOpen);
  if (!path.isEmpty()) LoadQuery(path);
}

void TDbExplorerForm::PMQSaveClick() {
  QString path = ChooseFile(QFileDialog::AcceptSave);
  if (!path.isEmpty()) SaveQuery(path);
}

void TDbExplorerForm::LoadQuery(const QString& path) {
  std::string file = path.toStdString();
  auto refuse_size = [&](std::int64_t size) {
    if (size > kQueryFileLimit) {
      MrqErrorFmt(SQueryFileTooLarge, {file, size, static_cast<std::int64_t>(kQueryFileLimit)});
    }
  };
  // The size is checked before reading, so that a huge file is never read whole.
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error) refuse_size(static_cast<std::int64_t>(size));
  std::string bytes = ReadFileBytes(file);
  refuse_size(static_cast<std::int64_t>(bytes.size()));
  if (bytes.find('\0') != std::string::npos) MrqErrorFmt(SQueryFileNotText, {file, SHoldsNul});
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) MrqErrorFmt(SQueryFileNotText, {file, SNotUtf8});
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');

  CacheQuery(query_position_ < static_cast<int>(query_history_.size()));
  QueryMemo->setPlainText(text);
  query_position_ = static_cast<int>(query_history_.size());
  SetQueryHistoryState(true);
}

void TDbExplorerForm::WriteMemo(QPlainTextEdit* memo, const QString& path) {
  QString text = memo->toPlainText();
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  WriteFileBytes(path.toStdString(), text.toStdString());
}

void TDbExplorerForm::SaveQuery(const QString& path) {
  WriteMemo(QueryMemo, path);
}

// --- popup menu ---

void TDbExplorerForm::QueryMenuPopup() {
  EnableEditMenu(PMQUndo);
  bool transactions = SBTransaction->isEnabled();
  PMQBeginTran->setEnabled(transactions && !SBTransaction->isChecked());
  PMQCommitTran->setEnabled(transactions && SBTransaction->isChecked());
  PMQRollbackTran->setEnabled(SBRollbackTransaction->isEnabled());
  PMQFilter->setEnabled(db_query_->Active());
}
