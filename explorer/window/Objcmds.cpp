// The object commands of the explorer window: the Object menu, the object items of the View and
// Help menus, the window's popup menu and the four object speed buttons; their enabling, the
// commands on the active object (open and close, refresh, new, delete, rename, apply, cancel,
// save as, the object's own actions, previous, switch view, text, exit), the confirmations and
// warnings they ask, and the in-place edit of a node's or a list item's caption.
//
// Command rules:
//   1. A command works on the active object (GetActiveObj) as it is when the command runs, and
//      does nothing without one.
//   2. A menu's items are enabled when it opens. A shortcut first runs the enabling of the menu
//      that holds its item (PrepareShortcut), so a key finds the item as the opened menu shows it.
//   3. Every command runs inside Guarded: what it raises is shown in a message box, EAbort
//      passes silently; BeginUpdate is always balanced by EndUpdate.
//   4. A question is formatted once, so a '%' in a name is shown as it is; every box shows plain
//      text, never markup taken from a name.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "explorer/databases/Dbexplif.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/model/Actions.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/window/Aboutmrq.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Newalias.h"
#include "explorer/window/Objcmds.h"
#include "explorer/window/Propexplbox.h"
#include "explorer/window/Saveas.h"
#include "platform/Abort.h"
#include "platform/Format.h"

namespace {

// The object class of the data dictionary's node below the root.
constexpr char kDictionaryClass[] = "DATAREP";
// Item property: the object whose action list an action item was made from.
constexpr char kActionObject[] = "actionObject";

// One menu item of a command.
struct TCommandItem {
  const char* name;  // designer name
  const char* text;  // caption, & before the accelerator
  QKeySequence key;  // shortcut; empty for none
  int help;          // help context
  const char* hint;  // status tip; empty for none
};

// Runs the enabling of the window's menus before a shortcut of the window is looked up: a key
// pressed in the window reaches this filter (on the application) as ShortcutOverride first.
class TCommandKeys : public QObject {
 public:
  explicit TCommandKeys(TDbExplorerForm* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    bool in_form = widget ? widget->window() == form_ : watched == form_->windowHandle();
    if (in_form) {
      auto* key = static_cast<QKeyEvent*>(event);
      form_->PrepareShortcut(QKeySequence(key->keyCombination()));
    }
    return false;
  }

 private:
  TDbExplorerForm* form_;  // the window whose menus are enabled
};

}  // namespace

// The editor of a caption in a tree or the list: a stored edit renames the object instead of
// writing the model; the window sets the caption to the name the object then has.
class TNameEditDelegate : public QStyledItemDelegate {
 public:
  explicit TNameEditDelegate(TDbExplorerForm* form) : QStyledItemDelegate(form), form_(form) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor_ = editor;
    return editor;
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* view = qobject_cast<TEOTreeView*>(editor->parentWidget()->parentWidget());
    if (!line || !view) return;
    QTreeWidgetItem* item = view->itemFromIndex(index);
    QString text = line->text();
    form_->Guarded([&] { form_->CaptionEdited(view, item, text); });
  }

  // Whether a caption of `view` is being edited.
  bool EditingIn(QWidget* view) const { return editor_ && view->isAncestorOf(editor_); }

  // Ends the running edit; `store` stores what was typed, otherwise it is discarded.
  void End(bool store) {
    QPointer<QWidget> editor = editor_;
    if (!editor) return;
    editor_ = nullptr;
    if (store) emit commitData(editor);
    if (editor) emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 private:
  TDbExplorerForm* form_;             // the window that renames
  mutable QPointer<QWidget> editor_;  // the editor of the running edit, if any
};

QString HelpPage(int context) {
  QDir folder(QCoreApplication::applicationDirPath() + "/../share/schemascope/help");
  for (const QString& page : {QString("%1.html").arg(context), QString("index.html")}) {
    QFileInfo file(folder.filePath(page));
    if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
  }
  return QString();
}

bool OpenHelp(int context) {
  QString page = HelpPage(context);
  return !page.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

TDialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* column, int help_context) {
  auto button = [dialog](const char* text, const char* name) {
    auto* b = new QPushButton(text, dialog);
    b->setObjectName(name);
    return b;
  };
  TDialogButtons buttons{button("Help", "HelpBtn"), button("OK", "OKBtn"),
                         button("Cancel", "CancelBtn")};
  buttons.ok->setDefault(true);
  auto* row = new QHBoxLayout();
  row->addWidget(buttons.help);
  row->addStretch(1);
  row->addWidget(buttons.ok);
  row->addWidget(buttons.cancel);
  column->addLayout(row);
  QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(buttons.help, &QPushButton::clicked, dialog,
                   [help_context] { OpenHelp(help_context); });
  return buttons;
}

// --- menus and buttons ---

namespace {

// Adds the item of `c` to `menu`, before `before` (nullptr: at the end).
QAction* AddCommand(QMenu* menu, const TCommandItem& c, QAction* before = nullptr) {
  auto* item = new QAction(c.text, menu);
  item->setObjectName(c.name);
  if (!c.key.isEmpty()) item->setShortcut(c.key);
  item->setProperty("helpContext", c.help);
  if (*c.hint) item->setStatusTip(c.hint);
  menu->insertAction(before, item);
  return item;
}

QAction* AddSeparator(QMenu* menu, const char* name, QAction* before = nullptr) {
  QAction* separator = menu->insertSeparator(before);
  separator->setObjectName(name);
  return separator;
}

}  // namespace

void TDbExplorerForm::CreateObjectMenu(QMenu* menu) {
  const QKeySequence none;
  MOpen = AddCommand(menu, {"MOpen", "&Open", none, 2300, "Open the selected object"});
  MClose = AddCommand(menu, {"MClose", "&Close", none, 2310, "Close the selected object"});
  MNew = AddCommand(menu, {"MNew", "&New...", QKeySequence(Qt::CTRL | Qt::Key_N), 2320,
                           "Create a new object of the selected type"});
  MDelete = AddCommand(menu, {"MDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_D), 2330,
                              "Delete the selected object"});
  MRename = AddCommand(menu, {"MRename", "Rena&me", QKeySequence(Qt::CTRL | Qt::Key_M), 2340,
                              "Rename the selected object"});
  MSave = AddCommand(menu, {"MSave", "&Apply", QKeySequence(Qt::CTRL | Qt::Key_A), 2350,
                            "Apply current changes to the selected objects"});
  MCancel = AddCommand(menu, {"MCancel", "Cance&l", QKeySequence(Qt::ALT | Qt::Key_Backspace), 2360,
                              "Cancel pending changes to the selected objects"});
  MSaveAs = AddCommand(menu, {"MSaveAs", "&Save As...", QKeySequence(Qt::CTRL | Qt::Key_S), 2370,
                              "Save a copy of the selected object"});
  MActions = AddSeparator(menu, "MActions");
  MActions->setVisible(false);
  MExitBreak = AddSeparator(menu, "MExitBreak");
  MExit = AddCommand(menu, {"MExit", "E&xit", none, 2380, "Close the Explorer"});
  auto run = [this](QAction* item, void (TDbExplorerForm::*command)()) {
    connect(item, &QAction::triggered, this,
            [this, command] { Guarded([&] { (this->*command)(); }); });
  };
  run(MOpen, &TDbExplorerForm::PMOpenCloseClick);
  run(MClose, &TDbExplorerForm::PMOpenCloseClick);
  run(MNew, &TDbExplorerForm::PMNewClick);
  run(MDelete, &TDbExplorerForm::PMDeleteClick);
  run(MRename, &TDbExplorerForm::PMRenameClick);
  run(MSave, &TDbExplorerForm::PMSaveClick);
  run(MCancel, &TDbExplorerForm::PMCancelClick);
  run(MSaveAs, &TDbExplorerForm::PMSaveAsClick);
  run(MExit, &TDbExplorerForm::MExitClick);
  connect(menu, &QMenu::aboutToShow, this, [this] { Guarded([this] { MObjectClick(); }); });
  // Keys reach the shortcuts through the application: the filter enables the items first.
  qApp->installEventFilter(new TCommandKeys(this));
}

void TDbExplorerForm::CreateViewCommands(QMenu* menu) {
  menu->addSeparator();
  MPrevious = AddCommand(menu, {"MPrevious", "&Previous", QKeySequence(Qt::CTRL | Qt::Key_P), 2502,
                                "Show the object shown before"});
  MRefresh = AddCommand(menu, {"MRefresh", "&Refresh", QKeySequence(Qt::CTRL | Qt::Key_R), 2500,
                               "Refresh the selected object"});
  MRefreshAll = AddCommand(
      menu, {"MRefreshAll", "Refres&h All", QKeySequence(), 2500, "Refresh all objects"});
  MRefreshAll->setVisible(false);
  MSwitchView = AddCommand(menu, {"MSwitchView", "Switch View", QKeySequence(Qt::Key_F12), 0,
                                  "Switch the focus between the tree and the page"});
  MSwitchView->setVisible(false);
  connect(MPrevious, &QAction::triggered, this, [this] { Guarded([this] { MPreviousClick(); }); });
  connect(MRefresh, &QAction::triggered, this, [this] { Guarded([this] { PMRefreshClick(); }); });
  connect(MRefreshAll, &QAction::triggered, this,
          [this] { Guarded([this] { MRefreshAllClick(); }); });
  connect(MSwitchView, &QAction::triggered, this,
          [this] { Guarded([this] { MSwitchViewClick(); }); });
  // A hidden item's shortcut is off; the window's copy carries it while the item is hidden.
  auto* switch_key = new QAction(this);
  switch_key->setObjectName("MSwitchViewShortcut");
  switch_key->setShortcut(MSwitchView->shortcut());
  connect(MSwitchView, &QAction::visibleChanged, switch_key,
          [this, switch_key] { switch_key->setEnabled(!MSwitchView->isVisible()); });
  connect(switch_key, &QAction::triggered, this,
          [this] { Guarded([this] { MSwitchViewClick(); }); });
  addAction(switch_key);
  connect(menu, &QMenu::aboutToShow, this, [this] { Guarded([this] { MViewClick(); }); });
}

void TDbExplorerForm::CreatePopupCommands() {
  QMenu* menu = BasePopupMenu;
  // The items go between the View submenu and the hot key item.
  const QKeySequence none;
  QAction* at = MHotKey;
  NView = AddSeparator(menu, "NView", at);
  PMOpen = AddCommand(menu, {"PMOpen", "&Open", none, 2300, "Open the selected object"}, at);
  PMClose = AddCommand(menu, {"PMClose", "&Close", none, 2310, "Close the selected object"}, at);
  PMRefresh = AddCommand(menu,
                         {"PMRefresh", "&Refresh", QKeySequence(Qt::CTRL | Qt::Key_R), 2500,
                          "Refresh the selected object"},
                         at);
  menu->insertSeparator(at);
  PMNew = AddCommand(menu,
                     {"PMNew", "&New...", QKeySequence(Qt::CTRL | Qt::Key_N), 2320,
                      "Create a new object of the selected type"},
                     at);
  PMDelete = AddCommand(menu,
                        {"PMDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_D), 2330,
                         "Delete the selected object"},
                        at);
  PMRename = AddCommand(menu,
                        {"PMRename", "Rena&me", QKeySequence(Qt::CTRL | Qt::Key_M), 2340,
                         "Rename the selected object"},
                        at);
  PMSave = AddCommand(menu,
                      {"PMSave", "&Apply", QKeySequence(Qt::CTRL | Qt::Key_A), 2350,
                       "Apply current changes to the selected objects"},
                      at);
  PMCancel = AddCommand(menu,
                        {"PMCancel", "Cance&l", QKeySequence(Qt::ALT | Qt::Key_Backspace), 2360,
                         "Cancel pending changes to the selected objects"},
                        at);
  PMSaveAs = AddCommand(menu,
                        {"PMSaveAs", "&Save As...", QKeySequence(Qt::CTRL | Qt::Key_S), 2370,
                         "Save a copy of the selected object"},
                        at);
  // The main menu's items carry these keys in the window; these only while the menu is open.
  for (QAction* item : {PMRefresh, PMNew, PMDelete, PMRename, PMSave, PMCancel, PMSaveAs}) {
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  PMRenameKey = AddCommand(menu, {"PMRenameKey", "_Rename", QKeySequence(Qt::Key_F2), 2340, ""});
  PMRenameKey->setShortcutContext(Qt::WidgetShortcut);
  PMRenameKey->setVisible(false);
  PMActions = AddSeparator(menu, "PMActions");
  PMActions->setVisible(false);
  auto run = [this](QAction* item, void (TDbExplorerForm::*command)()) {
    connect(item, &QAction::triggered, this,
            [this, command] { Guarded([&] { (this->*command)(); }); });
  };
  run(PMOpen, &TDbExplorerForm::PMOpenCloseClick);
  run(PMClose, &TDbExplorerForm::PMOpenCloseClick);
  run(PMRefresh, &TDbExplorerForm::PMRefreshClick);
  run(PMNew, &TDbExplorerForm::PMNewClick);
  run(PMDelete, &TDbExplorerForm::PMDeleteClick);
  run(PMRename, &TDbExplorerForm::PMRenameClick);
  run(PMRenameKey, &TDbExplorerForm::PMRenameClick);
  run(PMSave, &TDbExplorerForm::PMSaveClick);
  run(PMCancel, &TDbExplorerForm::PMCancelClick);
  run(PMSaveAs, &TDbExplorerForm::PMSaveAsClick);
  connect(menu, &QMenu::aboutToShow, this, [this] { Guarded([this] { BasePopupMenuPopup(); }); });
  // F2 renames in the trees and the list, where the popup menu belongs.
  auto* rename_key = new QAction(this);
  rename_key->setObjectName("PMRenameKeyShortcut");
  rename_key->setShortcut(PMRenameKey->shortcut());
  rename_key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(rename_key, &QAction::triggered, this, [this] { Guarded([this] { PMRenameClick(); }); });
  TreePanel->addAction(rename_key);
  SummaryView->addAction(rename_key);
}

void TDbExplorerForm::ConnectSpeedButtons() {
  auto run = [this](QToolButton* button, void (TDbExplorerForm::*command)()) {
    connect(button, &QToolButton::clicked, this, [this, command] {
      Guarded([&] { (this->*command)(); });
      // A toggle that the command refused shows the state again.
      Guarded([this] { SetSBEnabled(GetActiveObj()); });
    });
  };
  run(SBOpen, &TDbExplorerForm::PMOpenCloseClick);
  run(SBDelete, &TDbExplorerForm::PMDeleteClick);
  run(SBCancel, &TDbExplorerForm::PMCancelClick);
  run(SBSave, &TDbExplorerForm::PMSaveClick);
}

void TDbExplorerForm::PrepareShortcut(const QKeySequence& key) {
  auto holds = [&](QAction* item) {
    for (QAction* other : static_cast<QMenu*>(item->parent())->actions()) {
      if (!other->shortcut().isEmpty() && other->shortcut() == key) return true;
    }
    return false;
  };
  if (holds(MOpen)) Guarded([this] { MObjectClick(); });
  if (holds(MRefresh)) Guarded([this] { MViewClick(); });
}

// --- enabling ---

namespace {

TExploreAttributes AttributesOf(TExploreObject* object) {
  return object ? object->Attributes() : TExploreAttributes();
}

}  // namespace

void TDbExplorerForm::MObjectClick() {
  TExploreObject* object = GetActiveObj();
  if (object && !object->GetLoadOpens()) {
    ExecuteOp([](TExploreObject* o) { o->Load(); }, object);
  }
  TExploreAttributes attrs = AttributesOf(object);
  bool active = object && object->GetActive();
  MOpen->setEnabled(attrs.Contains(eaOpen) && !active);
  MClose->setEnabled(attrs.Contains(eaOpen) && active);
  MNew->setEnabled(attrs.Contains(eaNew));
  MDelete->setEnabled(attrs.Contains(eaDelete));
  MRename->setEnabled(attrs.Contains(eaRename));
  MSave->setEnabled(attrs.Contains(eaSave));
  MCancel->setEnabled(attrs.Contains(eaCancel));
  MSaveAs->setEnabled(CanSaveAs(object));
  AddMenuActions(object, MActions, MExitBreak);
}

void TDbExplorerForm::BasePopupMenuPopup() {
  TExploreObject* object = GetActiveObj();
  // A right click acts on the node it was made on.
  if (object && !GetIsSummaryViewActive()) SetShowingObj(object);
  BasePopupMenu->findChild<QMenu*>("PMView")->menuAction()->setVisible(list_focused_);
  NView->setVisible(list_focused_);
  if (object && !object->GetLoadOpens()) {
    ExecuteOp([](TExploreObject* o) { o->Load(); }, object);
  }
  TExploreAttributes attrs = AttributesOf(object);
  bool active = object && object->GetActive();
  PMOpen->setEnabled(attrs.Contains(eaOpen) && !active);
  PMClose->setEnabled(attrs.Contains(eaOpen) && active);
  PMRefresh->setEnabled(attrs.Contains(eaRefresh));
  PMNew->setEnabled(attrs.Contains(eaNew));
  PMDelete->setEnabled(attrs.Contains(eaDelete));
  PMRename->setEnabled(attrs.Contains(eaRename));
  PMRenameKey->setEnabled(attrs.Contains(eaRename));
  PMSave->setEnabled(attrs.Contains(eaSave));
  PMCancel->setEnabled(attrs.Contains(eaCancel));
  PMSaveAs->setEnabled(CanSaveAs(object));
  AddMenuActions(object, PMActions, nullptr);
}

void TDbExplorerForm::MViewClick() {
  TExploreObject* object = GetActiveObj();
  MRefresh->setEnabled(AttributesOf(object).Contains(eaRefresh));
  MPrevious->setEnabled(previous_object_ != nullptr);
  if (MRefreshAll->isVisible())
    MRefreshAll->setEnabled(AttributesOf(mrq_root_).Contains(eaRefresh));
}

void TDbExplorerForm::SetSBEnabled(TExploreObject* object) {
  TExploreAttributes attrs = AttributesOf(object);
  SBOpen->setEnabled(attrs.Contains(eaOpen));
  SBOpen->setChecked(attrs.Contains(eaOpen) && object->GetActive());
  SBSave->setEnabled(attrs.Contains(eaSave));
  SBCancel->setEnabled(attrs.Contains(eaCancel));
  SBDelete->setEnabled(attrs.Contains(eaDelete));
}

bool TDbExplorerForm::CanSaveAs(TExploreObject* object) {
  return object && object->Owner() && object->Owner()->CanAccept(object).Contains(atCopy);
}

// --- the object's actions ---

void TDbExplorerForm::AddMenuActions(TExploreObject* object, QAction* separator,
                                     QAction* end_item) {
  QMenu* menu = nullptr;
  for (QObject* holder : separator->associatedObjects()) {
    if ((menu = qobject_cast<QMenu*>(holder))) break;
  }
  if (!menu) return;
  QList<QAction*> items = menu->actions();
  qsizetype first = items.indexOf(separator) + 1;
  qsizetype end = end_item ? items.indexOf(end_item) : items.size();
  for (qsizetype i = first; i < end; ++i) {
    menu->removeAction(items[i]);
    delete items[i];
  }
  int inserted = 0;
  if (object) {
    TEActions* actions = object->GetActions();
    int count = actions ? actions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
      TEAction* action = actions->GetItem(i);
      TEnabledState state = action->EnabledState(object);
      if (state == enNotPresent) continue;
      auto* item = new QAction(QString::fromStdString(action->Text), menu);
      item->setEnabled(state == enEnabled);
      item->setProperty("helpContext", action->HelpContext);
      item->setData(i);
      item->setProperty(kActionObject, QVariant::fromValue(static_cast<void*>(object)));
      menu->insertAction(end_item, item);
      connect(item, &QAction::triggered, this,
              [this, item] { Guarded([&] { ExecuteAction(item); }); });
      ++inserted;
    }
  }
  separator->setVisible(inserted > 0);
}

void TDbExplorerForm::ExecuteAction(QAction* item) {
  TExploreObject* object = GetActiveObj();
  // An item made for another object than the active one runs nothing.
  if (!object || item->property(kActionObject).value<void*>() != object) {
    MrqError(SErrorNotSupported);
  }
  BeginUpdate();
  try {
    object->GetActions()->GetItem(item->data().toInt())->Execute(object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// --- the commands ---

void TDbExplorerForm::PMOpenCloseClick() {
  TExploreObject* object = GetActiveObj();
  if (!object) return;
  if (object->GetActive()) {
    Collapse(object);
    SelectOp(
        true, [](TExploreObject* o) { o->Close(); }, object);
  } else {
    SelectOp(
        true, [](TExploreObject* o) { o->Open(); }, object);
  }
  TExploreObject* now = GetActiveObj();
  SBOpen->setChecked(now && now->GetActive());
  if (now != object) SetActiveObj(object);
}

void TDbExplorerForm::PMRefreshClick() {
  TExploreObject* object = GetActiveObj();
  if (!object) return;
  QTreeWidgetItem* node = EOToNode(object);
  bool expanded = node && node->isExpanded();
  Collapse(object);
  SelectOp(
      false, [](TExploreObject* o) { o->Refresh(); }, object);
  if (expanded && object == shown_object_) {
    ExecuteOp([](TExploreObject* o) { o->Load(); }, object);
    if (QTreeWidgetItem* again = EOToNode(object)) again->setExpanded(true);
  }
}

void TDbExplorerForm::MRefreshAllClick() {
  TEOTreeView* tree = CurrentTree();
  if (tree && tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
  if (mrq_root_)
    SelectOp(
        false, [](TExploreObject* o) { o->Refresh(); }, mrq_root_);
}

namespace {

// Expands `node` and every node below it; expanding loads the children it shows.
void ExpandFully(QTreeWidgetItem* node) {
  node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) ExpandFully(node->child(i));
}

}  // namespace

void TDbExplorerForm::PMNewClick() {
  EndViewEdit(false);
  TExploreObject* object = GetActiveObj();
  if (!object) return;
  if (object->Owner() && object->Owner() == mrq_root_ &&
      object->GetObjectClass() == kDictionaryClass) {
    if (auto* item = findChild<QAction*>("MDRNew")) item->trigger();
    return;
  }
  SetActiveObj(object);
  TVariant data{std::string()};
  if (dynamic_cast<TDatabases*>(object) || dynamic_cast<TDb*>(object)) {
    TNewAliasForm dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    data = TVariant(dialog.DriverList->currentText().toStdString());
  }
  BeginUpdate();
  try {
    New(object->New(data), std::string(), true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  TExploreObject* made = GetActiveObj();
  QTreeWidgetItem* node = EOToNode(made);
  if (!made || !node) return;
  if (!made->StaticAttrs().Contains(eaOpen)) ExpandFully(node);
  if (made->Attributes().Contains(eaRename)) {
    EditCaption(static_cast<TEOTreeView*>(node->treeWidget()), node);
  }
}

void TDbExplorerForm::PMDeleteClick() {
  EndViewEdit(true);
  TExploreObject* object = GetActiveObj();
  if (!object || !ConfirmAction(object, eaDelete)) return;
  Collapse(object);
  SelectOp(
      false, [](TExploreObject* o) { o->Delete(); }, object);
}

void TDbExplorerForm::PMRenameClick() {
  if (GetIsSummaryViewActive()) {
    EditCaption(SummaryView, SummaryView->currentItem());
  } else if (TEOTreeView* tree = CurrentTree()) {
    if (tree->currentItem()) EditCaption(tree, tree->currentItem());
  }
}

void TDbExplorerForm::PMSaveClick() {
  EndEdits(false);
  TExploreObject* object = GetActiveObj();
  if (!object || !ConfirmAction(object, eaSave)) return;
  SelectOp(
      true, [](TExploreObject* o) { o->Save(); }, object);
}

void TDbExplorerForm::PMCancelClick() {
  EndEdits(true);
  TExploreObject* object = GetActiveObj();
  if (!object || !ConfirmAction(object, eaCancel)) return;
  SelectOp(
      true, [](TExploreObject* o) { o->Cancel(); }, object);
}

void TDbExplorerForm::PMSaveAsClick() {
  EndEdits(false);
  TExploreObject* object = GetActiveObj();
  if (!object) return;
  TSaveAsForm dialog(this);
  dialog.Object = object;
  if (dialog.exec() != QDialog::Accepted) return;
  std::string name = dialog.SaveName->text().toStdString();
  BeginUpdate();
  try {
    // An unsaved change of name stays with the source: the copy takes the new name.
    if (object->GetOriginalName() != object->Name() && object->Attributes().Contains(eaRename)) {
      object->Rename(object->GetOriginalName());
    }
    bool copy = true;
    if (name == object->Name()) {
      if (object->State() == esOld) {
        copy = false;
      } else if (object->Attributes().Contains(eaSave)) {
        ExecuteOp([](TExploreObject* o) { o->Save(); }, object);
        copy = false;
      }
    }
    if (copy) {
      if (!object->Owner()) MrqError(SErrorNotSupported);
      New(object->Owner()->Accept(object, atCopy), name, false);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDbExplorerForm::MPreviousClick() {
  if (previous_object_) previous_object_->Select();
}

void TDbExplorerForm::MSwitchViewClick() {
  QWidget* focus = QApplication::focusWidget();
  bool in_trees = focus && (focus == TreePanel || TreePanel->isAncestorOf(focus));
  QWidget* page = InfoPages->isVisible() ? InfoPages->currentWidget() : nullptr;
  if (page && in_trees) {
    // The page's first control that takes the focus, else the page control itself.
    QWidget* target = InfoPages;
    for (QWidget* child : page->findChildren<QWidget*>()) {
      if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
        target = child;
        break;
      }
    }
    target->setFocus(Qt::ShortcutFocusReason);
  } else if (TEOTreeView* tree = CurrentTree()) {
    tree->setFocus(Qt::ShortcutFocusReason);
  }
}

void TDbExplorerForm::MTextClick() {
  if (on_edit_) on_edit_(GetActiveObj());
}

void TDbExplorerForm::MExitClick() {
  EndEdits(false);
  close();
}

void TDbExplorerForm::MContentsClick() {
  if (!OpenHelp(0)) StatusBar->showMessage("No help is installed");
}

void TDbExplorerForm::MAboutClick() {
  auto* about = new TAboutDbExplorer(this);
  about->exec();
}

void TDbExplorerForm::MDRImportDbClick() {
  if (!mrq_root_) return;
  BeginUpdate();
  try {
    mrq_root_->GetActions()->ByText(SImport)->Execute(nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// --- finishing, renaming, questions ---

void TDbExplorerForm::New(TExploreObject* object, const std::string& name, bool unique) {
  if (!object) return;
  if (!name.empty() || object->Attributes().Contains(eaRename)) {
    object->Rename(object->GetValidName(name.empty() ? object->Name() : name, unique));
  }
  if (object->LockState() == lsModifying) {
    ExceptionHint([](TExploreObject* o) { o->EndModifying(); }, object);
  }
  if (!name.empty() && object->Attributes().Contains(eaSave)) {
    ExecuteOp([](TExploreObject* o) { o->Save(); }, object);
  }
  SetActiveObj(object);
}

void TDbExplorerForm::Rename(TExploreObject* object, std::string& name) {
  BeginUpdate();
  try {
    object->ValidateName(name);
    if (ConfirmAction(object, eaRename, {name})) object->Rename(name);
    name = object->Name();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Asks only where the change takes effect at once: for delete and rename only on a clean root
// of a definition-driven tree that has nothing to save. Saving a deleted object and cancelling
// a new one ask the delete question.
bool TDbExplorerForm::ConfirmAction(TExploreObject* object, TExploreAttribute attribute,
                                    const std::vector<std::string>& arguments) {
  TEDirtyState state = object->State();
  if (attribute == eaDelete || attribute == eaRename) {
    bool at_once =
        state == esOld && dynamic_cast<TERoot*>(object) && !object->Attributes().Contains(eaSave);
    if (!at_once) return true;
  }
  const char* question = nullptr;
  if (attribute == eaDelete || (attribute == eaSave && state == esDeleted) ||
      (attribute == eaCancel && state == esNew)) {
    question = SConfirmDelete;
  } else if (attribute == eaRename) {
    question = SConfirmRename;
  } else if (attribute == eaSave) {
    question = SConfirmSave;
  } else if (attribute == eaCancel) {
    question = SConfirmCancel;
  } else {
    MrqError(SErrorInternal);
  }
  std::vector<TVariant> values{TVariant(object->Name())};
  for (const std::string& argument : arguments) values.emplace_back(argument);
  return Confirmation(question, values);
}

bool TDbExplorerForm::Confirmation(const char* format, const std::vector<TVariant>& arguments) {
  if (!show_confirms_) return true;
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  QString::fromStdString(Format(format, arguments)),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Ok;
}

int TDbExplorerForm::Warning(TExploreObject* object, TEWarning warning) {
  if (warning == ewNone || !show_warnings_) return QMessageBox::Yes;
  std::string text = Format(SWarningLoss, {object->GetObjectClass() + " " + object->Name()});
  if (warning == ewDataLoss) text += std::string(" ") + SWarningDataLoss;
  text += std::string(" ") + SWarningSave;
  QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

// --- in-place edits ---

void TDbExplorerForm::EditCaption(TEOTreeView* view, QTreeWidgetItem* item) {
  TExploreObject* object = NodeToEO(item);
  if (!object || !object->Attributes().Contains(eaRename)) {
    QApplication::beep();
    return;
  }
  if (!name_delegate_) name_delegate_ = new TNameEditDelegate(this);
  if (view->itemDelegate() != name_delegate_) view->setItemDelegate(name_delegate_);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  view->setCurrentItem(item);
  view->editItem(item, 0);
}

void TDbExplorerForm::CaptionEdited(TEOTreeView* view, QTreeWidgetItem* item, const QString& text) {
  TExploreObject* object = NodeToEO(item);
  if (!object) return;
  std::string name = text.toStdString();
  if (view == SummaryView) {
    Rename(object, name);
    if (QTreeWidgetItem* again = EOToItem(object)) again->setText(0, QString::fromStdString(name));
    return;
  }
  BeginUpdate();
  try {
    Rename(object, name);
    if (QTreeWidgetItem* node = EOToNode(object)) {
      node->setText(0, QString::fromStdString(name));
      view->setCurrentItem(node);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The list's edit is only ever discarded (a stored one runs on when the list is left); the
// current tree's edit is discarded or stored.
void TDbExplorerForm::EndViewEdit(bool cancel) {
  if (!name_delegate_) return;
  if (GetIsSummaryViewActive()) {
    if (cancel && name_delegate_->EditingIn(SummaryView)) name_delegate_->End(false);
    return;
  }
  TEOTreeView* tree = CurrentTree();
  if (tree && name_delegate_->EditingIn(tree)) name_delegate_->End(!cancel);
}

void TDbExplorerForm::EndEdits(bool cancel) {
  EndViewEdit(cancel);
  QWidget* focus = QApplication::focusWidget();
  bool in_inspector = focus && (focus == PropList || PropList->isAncestorOf(focus));
  if (in_inspector || focus == static_cast<QWidget*>(DefinitionMemo)) {
    if (TEOTreeView* tree = CurrentTree()) tree->setFocus(Qt::OtherFocusReason);
  }
}
