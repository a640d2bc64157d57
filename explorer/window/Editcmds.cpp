// The window's edit commands and transactions: the Edit menu, its enabling for the control that
// has the focus and the commands on that control; the transaction isolation submenu, the
// transaction buttons and commands on the shown object's connection; and saving a memo's text.
//
// Enabling of the edit items by the focused control:
//   | control                     | Undo, Select All | Cut, Copy, Delete | Paste               |
//   | edit control (line, memo)   | yes              | with a selection  | clipboard has text  |
//   | grid (a table view)         | no               | yes               | yes                 |
//   | any other                   | yes              | no                | no                  |
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

#include "explorer/databases/Dbexplif.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "zde/data/Database.h"

namespace {

// The edit operations of the platform's edit controls.
enum TEditCommand { edUndo, edCut, edCopy, edPaste, edClear, edSelectAll };

// The confirmation before a grid deletes its current record.
constexpr char SDeleteRecordQuestion[] = "Delete record?";

bool IsEditControl(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
         qobject_cast<QTextEdit*>(control);
}

bool HasSelection(QWidget* control) {
  if (auto* line = qobject_cast<QLineEdit*>(control)) return line->hasSelectedText();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->textCursor().hasSelection();
  if (auto* rich = qobject_cast<QTextEdit*>(control)) return rich->textCursor().hasSelection();
  return false;
}

bool ClipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

// Runs `command` on a memo (QPlainTextEdit or QTextEdit); a read-only memo only copies and
// selects.
template <typename TMemo>
void MemoCommand(TMemo* memo, TEditCommand command) {
  switch (command) {
    case edUndo:
      memo->undo();
      break;
    case edCut:
      memo->cut();
      break;
    case edCopy:
      memo->copy();
      break;
    case edPaste:
      memo->paste();
      break;
    case edClear:
      if (!memo->isReadOnly()) memo->textCursor().removeSelectedText();
      break;
    case edSelectAll:
      memo->selectAll();
      break;
  }
}

void LineCommand(QLineEdit* line, TEditCommand command) {
  switch (command) {
    case edUndo:
      line->undo();
      break;
    case edCut:
      line->cut();
      break;
    case edCopy:
      line->copy();
      break;
    case edPaste:
      line->paste();
      break;
    case edClear:
      if (!line->isReadOnly() && line->hasSelectedText()) line->del();
      break;
    case edSelectAll:
      line->selectAll();
      break;
  }
}

// Writes `text` into `cell` of `grid`: the value of a row that was not being edited is stored at
// once; a row being edited or inserted takes it along with its other values, stored when the row
// is posted.
void WriteCell(QTableView* grid, const QModelIndex& cell, const QString& text) {
  auto* source = qobject_cast<TDataSourceModel*>(grid->model());
  bool joins = source && source->EditedRow() == cell.row();
  if (!grid->model()->setData(cell, text, Qt::EditRole) || !source || joins) return;
  source->DataSet()->Post();
}

// A grid's commands work on its current cell: copy its text, write the clipboard's text into it,
// or empty it; an editable cell only is written.
void GridCommand(QTableView* grid, TEditCommand command) {
  QModelIndex cell = grid->currentIndex();
  if (!cell.isValid()) return;
  bool editable = cell.flags().testFlag(Qt::ItemIsEditable);
  switch (command) {
    case edCut:
    case edCopy:
      QApplication::clipboard()->setText(cell.data(Qt::DisplayRole).toString());
      if (command == edCut && editable) WriteCell(grid, cell, QString());
      break;
    case edPaste:
      if (editable && ClipboardHasText()) WriteCell(grid, cell, QApplication::clipboard()->text());
      break;
    case edClear:
      if (editable) WriteCell(grid, cell, QString());
      break;
    case edUndo:
    case edSelectAll:
      break;
  }
}

void EditFocused(TEditCommand command) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    LineCommand(line, command);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus)) {
    MemoCommand(memo, command);
  } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
    MemoCommand(rich, command);
  } else if (auto* grid = qobject_cast<QTableView*>(focus)) {
    GridCommand(grid, command);
  }
}

// Runs `operation` on the connection of `object` (nothing without one); `done` runs afterwards,
// also when the operation raises.
void OnConnection(TExploreObject* object, const std::function<void(TDatabase&)>& operation,
                  const std::function<void()>& done) {
  try {
    if (TDatabase* database = DbOf(object)) operation(*database);
  } catch (...) {
    done();
    throw;
  }
  done();
}

// The menu that holds `item`, or nullptr.
QMenu* MenuOf(QAction* item) {
  for (QObject* holder : item->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(holder)) return menu;
  }
  return nullptr;
}

}  // namespace

// --- Edit menu ---

void TDbExplorerForm::CreateEditMenu() {
  MEdit = MainMenu->addMenu("&Edit");
  MEdit->setObjectName("MEdit");
  auto item = [this](const char* name, const QString& text, const QKeySequence& shortcut, int help,
                     const QString& hint, void (TDbExplorerForm::*handler)()) {
    QAction* action = MEdit->addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    if (help) action->setProperty("helpContext", help);
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
  };
  MUndo = item("MUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), 2450, "Undo last change",
               &TDbExplorerForm::MUndoClick);
  MEdit->addSeparator();
  MCut = item("MCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), 2400, "Cut to clipboard",
              &TDbExplorerForm::MCutClick);
  MCopy = item("MCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), 2410, "Copy to clipboard",
               &TDbExplorerForm::MCopyClick);
  MPaste = item("MPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), 2420,
                "Paste from clipboard", &TDbExplorerForm::MPasteClick);
  MDeleteText = item("MDeleteText", "&Delete", {}, 2430, "Delete selected text",
                     &TDbExplorerForm::MDeleteClick);
  MSelectAll = item("MSelectAll", "Se&lect All", {}, 2440, "Select all text",
                    &TDbExplorerForm::MSelectAllClick);
  MOldCut = item("MOldCut", "Cut", QKeySequence(Qt::SHIFT | Qt::Key_Delete), 0, {},
                 &TDbExplorerForm::MCutClick);
  MOtherCut = item("MOtherCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_Delete), 0, {},
                   &TDbExplorerForm::MCutClick);
  MOldCopy = item("MOldCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_Insert), 0, {},
                  &TDbExplorerForm::MCopyClick);
  MOldPaste = item("MOldPaste", "Paste", QKeySequence(Qt::SHIFT | Qt::Key_Insert), 0, {},
                   &TDbExplorerForm::MPasteClick);
  // Hidden items take no keys on this platform: the window's copies of them do.
  for (QAction* hidden : {MOldCut, MOtherCut, MOldCopy, MOldPaste}) {
    hidden->setVisible(false);
    auto* copy = new QAction(this);
    copy->setObjectName(hidden->objectName() + "Shortcut");
    copy->setShortcut(hidden->shortcut());
    connect(copy, &QAction::triggered, hidden, &QAction::trigger);
    addAction(copy);
  }
  connect(MEdit, &QMenu::aboutToShow, this, [this] { Guarded([this] { MEditClick(); }); });
  // The enabling holds while the menu is open; closed, every item takes its key and acts on what
  // has the focus then.
  connect(MEdit, &QMenu::aboutToHide, this, [this] {
    for (QAction* edit : {MUndo, MCut, MCopy, MPaste, MDeleteText, MSelectAll}) {
      edit->setEnabled(true);
    }
  });
}

void TDbExplorerForm::EnableEditMenu(QAction* first_item) {
  QMenu* menu = MenuOf(first_item);
  if (!menu) return;
  QList<QAction*> items = menu->actions();
  std::vector<QAction*> edits;  // undo, cut, copy, paste, delete, select all
  for (qsizetype i = items.indexOf(first_item); i >= 0 && i < items.size() && edits.size() < 6;
       ++i) {
    if (!items[i]->isSeparator()) edits.push_back(items[i]);
  }
  if (edits.size() < 6) return;
  QWidget* focus = QApplication::focusWidget();
  bool edit = IsEditControl(focus);
  bool grid = qobject_cast<QTableView*>(focus) != nullptr;
  bool selection = edit && HasSelection(focus);
  edits[0]->setEnabled(!grid);
  edits[1]->setEnabled(grid || selection);
  edits[2]->setEnabled(grid || selection);
  edits[3]->setEnabled(grid || (edit && ClipboardHasText()));
  edits[4]->setEnabled(grid || selection);
  edits[5]->setEnabled(!grid);
}

void TDbExplorerForm::MEditClick() {
  EnableEditMenu(MUndo);
  TExploreObject* object = GetActiveObj();
  MText->setEnabled(on_edit_ && object && object->Attributes().Contains(eaText));
}

void TDbExplorerForm::MUndoClick() {
  EditFocused(edUndo);
}

void TDbExplorerForm::MCutClick() {
  EditFocused(edCut);
}

void TDbExplorerForm::MCopyClick() {
  EditFocused(edCopy);
}

void TDbExplorerForm::MPasteClick() {
  EditFocused(edPaste);
}

void TDbExplorerForm::MDeleteClick() {
  EditFocused(edClear);
}

void TDbExplorerForm::MSelectAllClick() {
  EditFocused(edSelectAll);
}

void TDbExplorerForm::GridEditorModeClick() {
  auto* grid = qobject_cast<QTableView*>(QApplication::focusWidget());
  if (grid && grid->currentIndex().isValid()) grid->edit(grid->currentIndex());
}

void TDbExplorerForm::GridDeleteClick() {
  auto* grid = qobject_cast<QTableView*>(QApplication::focusWidget());
  auto* source = grid ? qobject_cast<TDataSourceModel*>(grid->model()) : nullptr;
  TDataSet* dataset = source ? source->DataSet() : nullptr;
  QModelIndex cell = grid ? grid->currentIndex() : QModelIndex();
  if (!dataset || !dataset->Active() || !cell.isValid()) return;
  if (QMessageBox::question(this, windowTitle(), SDeleteRecordQuestion,
                            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
    return;
  }
  source->SetCurrentRow(cell.row());
  dataset->Delete();
}

// --- transaction isolation ---

void TDbExplorerForm::CreateIsolationMenu(QMenu* options) {
  MIsolation = options->addMenu("&Transaction Isolation");
  MIsolation->setObjectName("MIsolation");
  MIsolation->menuAction()->setProperty("helpContext", 2660);
  auto* group = new QActionGroup(this);
  static const char* const kNames[] = {"MDirtyRead", "MCommittedRead", "MRepeatableRead"};
  static const char* const kTexts[] = {"&Dirty Read", "&Committed Read", "&Repeatable Read"};
  for (int level = 0; level < 3; ++level) {
    QAction* item = MIsolation->addAction(kTexts[level]);
    item->setObjectName(kNames[level]);
    item->setCheckable(true);
    item->setProperty("helpContext", 2660);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, level] { SetIsolation(level); });
    MIsolations.push_back(item);
  }
  MIsolations[tiReadCommitted]->setChecked(true);
  connect(MIsolation, &QMenu::aboutToShow, this,
          [this] { Guarded([this] { MIsolationClick(); }); });
}

int TDbExplorerForm::GetIsolation() const {
  for (int level = 0; level < static_cast<int>(MIsolations.size()); ++level) {
    if (MIsolations[level]->isChecked()) return level;
  }
  return tiReadCommitted;
}

void TDbExplorerForm::SetIsolation(int level) {
  if (level >= 0 && level < static_cast<int>(MIsolations.size())) {
    MIsolations[level]->setChecked(true);
  }
}

void TDbExplorerForm::MIsolationClick() {
  TDatabase* database = DbOf(GetActiveObj());
  bool in_transaction = database && database->InTransaction();
  for (int level = 0; level < static_cast<int>(MIsolations.size()); ++level) {
    MIsolations[level]->setEnabled(!in_transaction || level == database->TransIsolation());
  }
}

// --- transactions ---

void TDbExplorerForm::SetSBDataEnabled(TExploreObject* object) {
  TDatabase* database = DbOf(object);
  bool available = database && PageVisible(TabSQL);
  bool in_transaction = available && database->InTransaction();
  DbDataPanel->setVisible(available);
  SBTransaction->setEnabled(available);
  SBTransaction->setChecked(in_transaction);
  SBRollbackTransaction->setEnabled(in_transaction);
}

void TDbExplorerForm::SBTransactionClick() {
  TDatabase* database = DbOf(GetActiveObj());
  if (database && database->InTransaction()) {
    PMCommitTranClick();
  } else {
    PMBeginTranClick();
  }
}

void TDbExplorerForm::PMBeginTranClick() {
  TExploreObject* object = GetActiveObj();
  OnConnection(
      object,
      [this](TDatabase& database) {
        database.SetTransIsolation(static_cast<TTransIsolation>(GetIsolation()));
        database.StartTransaction();
      },
      [this, object] { SetSBDataEnabled(object); });
}

void TDbExplorerForm::PMCommitTranClick() {
  TExploreObject* object = GetActiveObj();
  OnConnection(
      object, [](TDatabase& database) { database.Commit(); },
      [this, object] { SetSBDataEnabled(object); });
}

void TDbExplorerForm::PMRollbackTranClick() {
  TExploreObject* object = GetActiveObj();
  OnConnection(
      object, [](TDatabase& database) { database.Rollback(); },
      [this, object] { SetSBDataEnabled(object); });
}

// --- saving a text ---

void TDbExplorerForm::SaveTextClick() {
  auto* memo = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
  if (!memo) memo = DefinitionMemo;
  QString path = ChooseFile(QFileDialog::AcceptSave);
  if (!path.isEmpty()) WriteMemo(memo, path);
}
