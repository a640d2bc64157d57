// The explorer window TDbExplorerForm and its root TMrqForm. The window shows one tree per child
// of the root, the list of the selected node's children and the pages that describe the selected
// object; it owns no data of its own: it shows nodes, runs their operations and listens to each
// shown node through the node's one change listener. Its components keep their designer names as
// object names, because add-ons find them by name.
//
// Life of a window:
//   | from    | to      | by                                                                 |
//   | created | bound   | SetMrqRoot(root): trees built, saved state applied, state restored |
//   | bound   | shown   | Show: the current tree's first node is expanded                    |
//   | bound   | created | SetMrqRoot(nullptr): state saved, trees freed                       |
//   | any     | freed   | closing (WA_DeleteOnClose) or the root's destructor                 |
//
// Redisplay rules:
//   1. Every change of a shown node arrives in ObjectChanged; the pages are rebuilt by
//      ShowCurrent only, and only when no command runs (UpdateCount 0), the list is not the active
//      view and the window is visible; otherwise ShowPending is set.
//   2. The outermost EndUpdate carries a pending redisplay out.
//   3. Nothing a node raises leaves a handler of the window: HandleException shows its message in
//      a message box (EAbort passes silently) and the window stays usable.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Queryscript.h"
#include "explorer/model/Explobj.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/window/Dbfmmisc.h"
#include "explorer/window/Sqleditor.h"

class QAction;
class QActionGroup;
class QFrame;
class QKeySequence;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TDataSourceModel;
class TDbExplorerForm;
class TDbNavigator;
class TEObjectSet;
class TEPropertyDef;
class TEOImages;
class TNameEditDelegate;
class TPropExplBox;
class TRegIniFile;
class TTable;

// The root explore object of one window.
class TMrqForm : public TMrqRoot {
  KVL_CLASS(TMrqForm, TMrqRoot)

 public:
  explicit TMrqForm(const TCreation& creation);
  // Frees the bound window.
  ~TMrqForm() override;

  TDbExplorerForm* Form() const { return form_; }
  // Unbinds the window bound now (which saves its state), then binds `window`.
  void SetForm(TDbExplorerForm* window);

 private:
  TDbExplorerForm* form_ = nullptr;  // the window bound to this root, or nullptr
};

// A tree or the object list: a tree widget whose drag and drop, and whose veto of a drag start,
// go to the window's handlers.
class TEOTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  TEOTreeView(TDbExplorerForm* form, QWidget* parent);

  TExploreObject* RootObject() const { return root_object_; }
  void SetRootObject(TExploreObject* object, const std::string& class_name);
  // The class name of the root object with its leading "T", kept for when the object is gone.
  const std::string& RootClassName() const { return root_class_name_; }

 protected:
  void startDrag(Qt::DropActions supported_actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TDbExplorerForm* form_;                  // the window whose handlers run
  TExploreObject* root_object_ = nullptr;  // the child of the root a tree shows; Tag
  std::string root_class_name_;            // "T" + the root object's class name
};

// The operations that commands run on an explore object.
using TEOperation = std::function<void(TExploreObject* object)>;
// A host's answer whether it edits an object's text itself.
using TNotifyFn = std::function<bool(TExploreObject* sender)>;
// Raised when another tree is brought to front: the object selected in the old tree.
using TTreeChangeEvent = std::function<void(TDbExplorerForm* sender, TExploreObject* object)>;

class TDbExplorerForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TDbExplorerForm(QWidget* parent = nullptr);
  ~TDbExplorerForm() override;

  // Item data roles of tree nodes and list items.
  static constexpr int kObjectRole = Qt::UserRole;       // the explore object
  static constexpr int kImageRole = Qt::UserRole + 1;    // image index, -1 none
  static constexpr int kOverlayRole = Qt::UserRole + 2;  // overlay index, -1 none
  static constexpr int kStateRole = Qt::UserRole + 3;    // state index, -1 none

  // --- components, by their designer names ---
  QMenuBar* MainMenu;
  QMenu* BasePopupMenu;
  QMenu* QueryPopupMenu;
  QMenu* TablePopupMenu;
  QFrame* MenuBevel;
  QWidget* SpeedBar;
  QToolButton* SBOpen;
  QToolButton* SBDelete;
  QToolButton* SBCancel;
  QToolButton* SBSave;
  QToolButton* SBViewBlobs;
  QToolButton* SBShowAllAttrs;
  QWidget* DbDataPanel;
  QToolButton* SBTransaction;
  QToolButton* SBRollbackTransaction;
  TDbNavigator* DbNavigator;
  QWidget* TreePanel;
  QWidget* TreeInfoPanel;
  QLabel* TreeInfoLine;
  QWidget* TreeDeltaPanel;
  QTabBar* Trees;
  QWidget* TreeHolder;
  QSplitter* MainSplitter;
  QWidget* InfoPanel;
  QWidget* DataInfoPanel;
  QLabel* DataInfoLine;
  QWidget* PageDeltaPanel;
  QTabWidget* InfoPages;
  QWidget* TabDefinition;
  QWidget* TabSummary;
  TEOTreeView* SummaryView;
  QWidget* TabText;
  QSplitter* EditsSplitter;
  QPlainTextEdit* DefinitionMemo;
  QPlainTextEdit* EditsMemo;
  QWidget* TabData;
  QTableView* TableGrid;
  QWidget* TabSQL;
  QStatusBar* StatusBar;
  TTable* DbTable;
  TDataSourceModel* DbTableSource;
  TPropExplBox* PropList;
  // Menu items that the window itself works with.
  QAction* MToolbar;
  QAction* MStatusBar;
  QAction* MWordWrap;
  QAction* MShowConfirms;
  QAction* MShowWarnings;
  QAction* MKeepTreeSync;
  QAction* MAutoArrange;
  QAction* PMAutoArrange;
  QAction* MObjectView;
  QAction* MViewSystemData;
  QAction* MViewEditText;
  QAction* MViewCompleteText;
  QAction* MViewBlobs;
  QAction* MFont;
  QAction* MRefreshAll;
  QAction* MAbout;
  QAction* MText;
  QAction* MTextBreak;
  QAction* MContents;
  QAction* MHotKey;
  QAction* MQueryHotKey;
  QAction* MTableHotKey;
  std::vector<QAction*> MViewStyles;   // MLargeIcons, MSmallIcons, MList, MDetail
  std::vector<QAction*> PMViewStyles;  // PMLargeIcons, PMSmallIcons, PMList, PMDetail

  // --- binding and showing ---
  TMrqForm* MrqRoot() const { return mrq_root_; }
  void SetMrqRoot(TMrqForm* root);
  TQueryScript* DbQuery() const { return db_query_.get(); }
  bool EditsEnabled() const { return edits_enabled_; }
  bool StateRestored() const { return state_restored_; }
  void Show();
  void RestoreState();
  void SaveState();

  // --- deferred redisplay and running operations ---
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }
  bool ShowPending() const { return show_pending_; }
  void ExecuteOp(const TEOperation& proc, TExploreObject* object);
  void SelectOp(bool show, const TEOperation& proc, TExploreObject* object);
  void ExceptionHint(const TEOperation& proc, TExploreObject* object);
  // Shows the exception being handled in a message box (EAbort passes silently); call only
  // inside a catch block.
  void HandleException();
  // Runs `body`; what it raises is shown by HandleException.
  void Guarded(const std::function<void()>& body);

  // --- host events ---
  TNotifyFn OnExternalEdit;
  TTreeChangeEvent OnTreeChange;
  void SetOnEdit(std::function<void(TExploreObject* sender)> handler);
  void ExploreList(const std::string& list);
  void ExplorePath(const std::string& path);

  // --- view options ---
  bool WordWrap() const { return word_wrap_; }
  bool ShowConfirms() const { return show_confirms_; }
  bool ShowWarnings() const { return show_warnings_; }
  bool KeepTreeSync() const { return keep_tree_sync_; }
  bool ShowToolBar() const { return show_tool_bar_; }
  bool ShowStatusBar() const { return show_status_bar_; }
  bool AutoArrange() const { return auto_arrange_; }
  bool ViewEditText() const { return view_edit_text_; }
  bool ViewCompleteText() const { return view_complete_text_; }
  bool ViewingBlobs() const { return viewing_blobs_; }
  bool AllAttrs() const { return all_attrs_; }
  bool ObjectView() const { return object_view_; }
  int ViewStyle() const { return view_style_; }
  void SetWordWrap(bool on);
  void SetShowConfirms(bool on);
  void SetShowWarnings(bool on);
  void SetKeepTreeSync(bool on);
  void SetShowToolBar(bool on);
  void SetShowStatusBar(bool on);
  void SetViewStyle(int style);
  void SetAutoArrange(bool on);
  void SetTextFont(const QFont& font);
  QFont GetTextFont() const;
  void SetAllAttrs(bool on);
  void SetObjectView(bool on);
  void SetViewingBlobs(bool on);
  void SetViewSystemData(bool on);
  bool GetViewSystemData() const;
  void SetViewEditText(bool on);
  void SetViewCompleteText(bool on);
  void SetViewRoot(const std::string& class_name);
  std::string GetViewRoot() const;

  // --- trees and list ---
  TEOTreeView* CurrentTree() const;
  TEOTreeView* TabIndexToTreeView(int index) const;
  int TreeCount() const { return static_cast<int>(trees_.size()); }
  TExploreObject* GetActiveObj();
  void SetActiveObj(TExploreObject* object);
  bool GetIsSummaryViewActive() const;
  void SetShowingObj(TExploreObject* object);
  void Select(TExploreObject* object);
  void Collapse(TExploreObject* object);
  void GetSummary(TEObjectSet* set);
  void ObjectChanged(TObject* sender, TEChangeType change_type, intptr_t info);
  static QTreeWidgetItem* EOToNode(TExploreObject* object);
  static TExploreObject* NodeToEO(QTreeWidgetItem* node);
  QTreeWidgetItem* EOToItem(TExploreObject* object) const;
  static int StateIndex(TEValidState valid, TEDirtyState state);
  static int OverlayIndex(TExploreObject* object);
  TEOImages& Images() const { return *images_; }

  // --- pages ---
  void ShowCurrent();
  void ShowPage(QWidget* page);
  void ShowTabInfo(const std::string& text);
  void GetProperties(TExploreObject* object);
  TExploreObject* ShownObject() const { return shown_object_; }
  TExploreObject* PreviousObject() const { return previous_object_; }
  void ResetDataset(TTable* dataset, TExploreObject* object);
  void ResetDataset(TQueryScript* dataset, TExploreObject* object);

  // --- SQL page ---
  // The "Enter SQL" page: free SQL typed into QueryMemo runs through DbQuery against the shown
  // object's database; its rows show in QueryGrid. The last kQueryHistorySize texts that were
  // run or stepped away from form the history, oldest first; QueryPosition is the entry the memo
  // shows or started from, and equals the count for a new text.
  static constexpr int kQueryHistorySize = 10;
  // The largest query file that loads; a larger one is refused with its size.
  static constexpr qint64 kQueryFileLimit = 16 * 1024 * 1024;
  QWidget* QueryPanel;
  TSqlEditor* QueryMemo;
  QWidget* QueryButtons;
  QToolButton* SBQExecQuery;
  QToolButton* SBQPrevQuery;
  QToolButton* SBQNextQuery;
  QSplitter* QuerySplitter;
  QTableView* QueryGrid;
  TDataSourceModel* DbQuerySource;
  QFileDialog* LoadQueryDialog = nullptr;  // made on first use
  QFileDialog* SaveQueryDialog = nullptr;  // made on first use
  QAction* PMQUndo;
  QAction* PMQCut;
  QAction* PMQCopy;
  QAction* PMQPaste;
  QAction* PMQDelete;
  QAction* PMQSelectAll;
  QAction* PMQLoad;
  QAction* PMQSave;
  QAction* PMQExecute;
  QAction* PMQPrevQuery;
  QAction* PMQNextQuery;
  QAction* PMQBeginTran;
  QAction* PMQCommitTran;
  QAction* PMQRollbackTran;
  QAction* PMQFilter;
  QAction* PMQGridEditorMode;
  QAction* PMQGridDelete;
  const std::vector<QString>& QueryHistory() const { return query_history_; }
  int QueryPosition() const { return query_position_; }
  // Runs the memo's text: the history takes a changed text, the grid shows the rows of the last
  // statement, the status bar the rows affected. A script that leaves no rows is no error.
  void PMQExecClick();
  void PMQPrevQueryClick();
  void PMQNextQueryClick();
  // Ask for a file in LoadQueryDialog / SaveQueryDialog, then LoadQuery / SaveQuery.
  void PMQLoadClick();
  void PMQSaveClick();
  // Loads the query file `path` into the memo as a new, modified text; the memo and the history
  // stay as they were when the file is not text (a NUL byte, not UTF-8) or is larger than
  // kQueryFileLimit (EMrqError), or cannot be read (EFOpenError).
  void LoadQuery(const QString& path);
  // Writes the memo's lines to `path`; the history is not touched. EFCreateError when it cannot.
  void SaveQuery(const QString& path);
  void QueryMenuPopup();
  // Adds a modified memo text to the history, or with `keep_position` stores it into the entry it
  // was loaded from (an empty text removes that entry).
  void CacheQuery(bool keep_position);
  // Shows history entry `index` (clamped; the count gives an empty memo for a new text).
  void LoadCachedQuery(int index);
  // Enables Previous for the position and sets the memo's modified flag.
  void SetQueryHistoryState(bool modified);
  // The grid whose dataset the navigator follows (`source` its model); nullptr for none.
  void SetDataView(TDataSourceModel* source, QTableView* grid);
  QTableView* DataGrid() const { return data_grid_; }

  // --- edit commands and transactions ---
  // The Edit menu and its copies in the page menus act on the control that has the focus: an
  // edit control (line edit, memo), a grid (a table view: its current cell) or another control.
  QMenu* MEdit;
  QAction* MUndo;
  QAction* MCut;
  QAction* MCopy;
  QAction* MPaste;
  QAction* MDeleteText;
  QAction* MSelectAll;
  QAction* MOldCut;
  QAction* MOtherCut;
  QAction* MOldCopy;
  QAction* MOldPaste;
  QMenu* MIsolation;
  std::vector<QAction*> MIsolations;  // dirty read, committed read, repeatable read
  QAction* PMSaveText;
  // Enables the six edit items that follow `first_item` in its menu (Undo first, then Cut, Copy,
  // Paste, Delete and Select All; separators between them are passed over) for the focus.
  void EnableEditMenu(QAction* first_item);
  void MEditClick();
  void MUndoClick();
  void MCutClick();
  void MCopyClick();
  void MPasteClick();
  void MDeleteClick();
  void MSelectAllClick();
  // Puts the focused grid into editor mode on its current cell.
  void GridEditorModeClick();
  // Deletes the focused grid's current record after a confirmation.
  void GridDeleteClick();
  // Transaction isolation: the position of the checked item (read committed when none is).
  int GetIsolation() const;
  void SetIsolation(int level);
  void MIsolationClick();
  // Shows the data panel and sets the transaction buttons for `object`'s connection.
  void SetSBDataEnabled(TExploreObject* object);
  void SBTransactionClick();
  void PMBeginTranClick();
  void PMCommitTranClick();
  void PMRollbackTranClick();
  // Writes the focused memo, or DefinitionMemo, to the file chosen in SaveQueryDialog.
  void SaveTextClick();

  // --- drag and drop (called by the trees and the list) ---
  TExploreObject* MrqStartDrag(TEOTreeView* source);
  bool MrqDragOver(TEOTreeView* target, const QPoint& point);
  void MrqDragDrop(TEOTreeView* target, const QPoint& point);
  void MrqEndDrag();
  void SetListFocused(bool focused);

  // --- object commands (Objcmds.cpp) ---
  // The Object menu's items, by their designer names; MActions and MExitBreak are the separators
  // around the active object's actions.
  QAction* MOpen;
  QAction* MClose;
  QAction* MNew;
  QAction* MDelete;
  QAction* MRename;
  QAction* MSave;
  QAction* MCancel;
  QAction* MSaveAs;
  QAction* MActions;
  QAction* MExitBreak;
  QAction* MExit;
  // The View menu's object commands (MRefreshAll above).
  QAction* MPrevious;
  QAction* MRefresh;
  QAction* MSwitchView;
  // The Dictionary menu's import items; the dictionary add-on enables them.
  QAction* MDRImportDb;
  QAction* MDRImport;
  // BasePopupMenu's items; NView follows the View submenu, PMActions precedes the actions.
  QAction* NView;
  QAction* PMOpen;
  QAction* PMClose;
  QAction* PMRefresh;
  QAction* PMNew;
  QAction* PMDelete;
  QAction* PMRename;
  QAction* PMSave;
  QAction* PMCancel;
  QAction* PMSaveAs;
  QAction* PMRenameKey;  // hidden "_Rename" (F2)
  QAction* PMActions;

  // Enabling when a menu opens (and before one of its shortcuts runs).
  void MObjectClick();
  void BasePopupMenuPopup();
  void MViewClick();
  // The commands.
  void PMOpenCloseClick();
  void PMRefreshClick();
  void MRefreshAllClick();
  void PMNewClick();
  void PMDeleteClick();
  void PMRenameClick();
  void PMSaveClick();
  void PMCancelClick();
  void PMSaveAsClick();
  void MPreviousClick();
  void MSwitchViewClick();
  void MTextClick();
  void MExitClick();
  void MContentsClick();
  void MAboutClick();
  void MDRImportDbClick();
  // Enables the four object speed buttons for `object` (nullptr disables them).
  void SetSBEnabled(TExploreObject* object);
  // Replaces the items after `separator` and before `end_item` (nullptr: to the end of the
  // menu) with an item per action of `object`; `separator` shows only when there is one.
  void AddMenuActions(TExploreObject* object, QAction* separator, QAction* end_item);
  // Runs the action of an item that AddMenuActions made.
  void ExecuteAction(QAction* item);
  // Finishes an object that a command created or copied: a valid name (`name`, or its own when
  // empty; unique among its siblings when `unique`), the end of its modification (a validation
  // error goes to the status bar), a save when a name was given and it can be saved, and the
  // selection. Nothing for nullptr.
  void New(TExploreObject* object, const std::string& name, bool unique);
  // Renames `object` after a confirmation; `name` returns the name the object has afterwards.
  void Rename(TExploreObject* object, std::string& name);
  // Whether `object` has an owner that takes a copy of it.
  bool CanSaveAs(TExploreObject* object);
  // Asks whether the command `attribute` may change `object` (see the source for when it asks);
  // `arguments` follow the object's name in the question.
  bool ConfirmAction(TExploreObject* object, TExploreAttribute attribute,
                     const std::vector<std::string>& arguments = {});
  // OK of a confirmation box with the question formatted once; true without asking when
  // ShowConfirms is off.
  bool Confirmation(const char* format, const std::vector<TVariant>& arguments);
  // The answer to a warning of `object` (Yes, No or Cancel of QMessageBox).
  int Warning(TExploreObject* object, TEWarning warning);
  // Ends the in-place edit of a node or list caption (see the source).
  void EndViewEdit(bool cancel);
  // EndViewEdit, then moves the focus out of the inspector and the Text page's memo so that
  // they store what was typed.
  void EndEdits(bool cancel);
  // Starts the in-place edit of the caption of `item` in `view` when its object can be renamed;
  // beeps otherwise.
  void EditCaption(TEOTreeView* view, QTreeWidgetItem* item);
  // The end of an in-place edit that is stored: renames the item's object to `text`.
  void CaptionEdited(TEOTreeView* view, QTreeWidgetItem* item, const QString& text);
  // Runs the enabling of the menu whose item has the shortcut `key`, so that the shortcut finds
  // the item enabled as the opened menu would show it.
  void PrepareShortcut(const QKeySequence& key);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TEOTreeView;

  // Layout and menus.
  void CreateComponents();
  void CreateMenus();
  QAction* AddOption(QMenu* menu, const char* name, const QString& text,
                     void (TDbExplorerForm::*setter)(bool),
                     bool (TDbExplorerForm::*getter)() const);
  void ApplySwitches();
  // Shows the list in the view style ViewStyle.
  void ApplyViewStyle();

  // Trees.
  void AddRoot(QWidget* parent, TExploreObject* object);
  QTreeWidgetItem* ConnectEO(TEOTreeView* tree, TExploreObject* object);
  void ConnectTree(QTreeWidgetItem* node);
  void DisconnectTree(QTreeWidgetItem* node);
  void FreeNode(QTreeWidgetItem* node);
  void SetHasChildren(QTreeWidgetItem* node);
  void SetNodeOrder(QTreeWidgetItem* node);
  void SetNodeMarks(QTreeWidgetItem* node, int overlay, int state);
  void RemoveTrees();
  void RefreshPage(bool reset);
  void RecheckView(TExploreObject* sender, bool destroyed);
  void ExplorerTreeSelect(TEOTreeView* tree);
  void ExplorerTreeExpanding(QTreeWidgetItem* node);
  void ExplorerTreeDblClick();
  void SummaryViewShowInTree();
  void TreesChange();

  // Pages.
  void TabDefinitionShow();
  void TabSummaryShow();
  void TabTextShow();
  void TabDataShow();
  // The status line of the Data page: the rows of the shown table read so far, or all of them.
  void ShowDataRows();
  void DefinitionMemoChange();
  void DefinitionMemoExit();
  void ShowActivePage();
  void SetPageVisible(QWidget* page, bool visible);
  bool PageVisible(QWidget* page) const;
  void UpdateButtons(TExploreObject* object);

  // SQL page.
  void CreateSqlPage();
  void CreateQueryPopupMenu();
  void TabSQLShow();
  // DbQuery's AfterOpen and BeforeClose: QueryGrid shows exactly while DbQuery is open.
  void DbQueryAfterOpen();
  void DbQueryBeforeClose();
  // LoadQueryDialog (AcceptOpen) or SaveQueryDialog (AcceptSave), made on first use: a file
  // dialog reads its folder as soon as it exists.
  QFileDialog* QueryFileDialog(QFileDialog::AcceptMode mode);
  // Runs that dialog; the chosen path, or empty when cancelled.
  QString ChooseFile(QFileDialog::AcceptMode mode);
  // Writes `memo`'s lines to `path`.
  static void WriteMemo(QPlainTextEdit* memo, const QString& path);

  // Edit commands and transactions.
  void CreateEditMenu();
  void CreateIsolationMenu(QMenu* options);

  // Object commands.
  void CreateObjectMenu(QMenu* menu);
  void CreateViewCommands(QMenu* menu);
  void CreatePopupCommands();
  void ConnectSpeedButtons();

  TMrqForm* mrq_root_ = nullptr;  // the root shown, or nullptr
  std::unique_ptr<TQueryScript> db_query_;
  std::unique_ptr<TTable> db_table_;  // DbTable
  std::unique_ptr<TEOImages> images_;
  std::vector<TEOTreeView*> trees_;               // one per child of the root, in child order
  std::vector<QWidget*> pages_;                   // the pages in design order
  std::vector<QString> page_titles_;              // their tab captions
  std::function<void(TExploreObject*)> on_edit_;  // OnEdit: a host's editor for a text
  const TMetaClass* last_shown_class_ = nullptr;
  TExploreObject* shown_object_ = nullptr;
  TExploreObject* previous_object_ = nullptr;
  TExploreObject* drag_object_ = nullptr;  // the object of a drag in progress
  QTreeWidgetItem* drop_node_ = nullptr;   // the node highlighted as drop target
  bool state_restored_ = false;
  bool edits_enabled_ = false;
  bool word_wrap_ = false;
  bool show_confirms_ = true;
  bool show_warnings_ = true;
  bool keep_tree_sync_ = true;
  bool show_tool_bar_ = true;
  bool show_status_bar_ = true;
  bool auto_arrange_ = false;
  bool view_edit_text_ = true;
  bool view_complete_text_ = false;
  bool viewing_blobs_ = false;
  bool all_attrs_ = false;
  bool list_focused_ = false;
  bool object_view_ = true;
  bool show_pending_ = false;
  bool destroying_ = false;
  bool filling_memo_ = false;  // DefinitionMemo is being filled: its changes are no edits
  int last_tab_index_ = -1;
  int update_count_ = 0;
  int view_style_ = 3;
  int definition_help_context_ = 1020;
  std::vector<QString> query_history_;        // QueryHistory, oldest first
  int query_position_ = 0;                    // QueryPosition
  int query_split_ = 77;                      // QueryPanel's height while rows show
  TExceptActionEvent saved_query_exception_;  // DbQuery's OnException as the add-ons left it
  QTableView* data_grid_ = nullptr;           // DataGrid
  // DbQuerySource; it follows db_query_, so it goes first, also when the constructor fails.
  std::unique_ptr<TDataSourceModel> query_source_;
  TNameEditDelegate* name_delegate_ = nullptr;  // in-place caption edits of the trees and list
};

// The command-line switches of the window.
struct TMrqSwitches {
  bool enable_edits = false;  // "EnableEdits": database objects may be edited
  bool mrq = false;           // "Mrq": the raw attributes button and Refresh All are shown
};
// The switches among `arguments` (the program's name first): each argument that begins with '-',
// "--" or '/' and whose rest is a switch name, compared ignoring case; others are ignored.
TMrqSwitches MrqSwitches(const QStringList& arguments);

// The column and property rule shared by the list and the Definition page: whether `definition`
// is shown in mode `mode` (2 the Definition page, 1 the list, 0 every plain value, negative all).
bool PropertyShownInMode(TEPropertyDef* definition, int mode);

// The explorer window that owns `sender` (a component of the window); EMrqError "Internal error"
// when no explorer window does.
TDbExplorerForm* MrqSenderForm(QObject* sender);

// The name under which the Data page opens the rows of `object` (a dataset object of a database):
// in an SQL server database its name parts, qualified by the objects that hold it below the
// database (a schema), each spelled as one part of a dotted name; in an engine-native database its
// name as the engine listed it.
std::string DatasetNameOf(TExploreObject* object);
