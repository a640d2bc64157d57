// The window's frame: components and menus, the command-line switches, binding a root, the saved
// state, the view options, the deferred redisplay, showing and closing. The trees and the list
// are in Explview.cpp, the pages in Infopages.cpp, the object commands in Objcmds.cpp.
#include "explorer/window/Dbexplfm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "explorer/databases/Queryscript.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "explorer/window/Busy.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Eoimages.h"
#include "explorer/window/Propexplbox.h"
#include "platform/Abort.h"
#include "platform/Format.h"
#include "platform/Settings.h"
#include "zde/data/Table.h"

KVL_CLASS_IMPL(TMrqForm)

namespace {

// The settings section under which RestoreState reads and SaveState writes every "Mrq." key of the
// window.
constexpr char kSection[] = "MrqForm";
// The tree panel's width before the user sets one: wide enough for nested names.
constexpr int kTreePanelWidth = 300;
// The window's smallest first size, and the share of the screen it takes before the user sizes
// it.
constexpr QSize kSmallestFirstSize(760, 480);
// With 0.8, an available area of 1920×1080 gives a first window size of 1536×864.
constexpr double kFirstScreenShare = 0.8;

// The window's size before a saved one applies: most of the screen, at least the smallest size.
QSize FirstWindowSize() {
  // Without a primary screen, the smallest first size is returned as it is.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return kSmallestFirstSize;
  QSize available = screen->availableGeometry().size();
  QSize share(static_cast<int>(available.width() * kFirstScreenShare),
              static_cast<int>(available.height() * kFirstScreenShare));
  // expandedTo raises each side to at least 760×480, and boundedTo then caps it at the available
  // area, so on a small screen the cap wins. For example, a 700×500 area gives 560×400, then
  // 760×480, then 700×480.
  return share.expandedTo(kSmallestFirstSize).boundedTo(available);
}

// A fixed-height panel with a one-line label, as above the tree and the pages.
QWidget* InfoLinePanel(QWidget* parent, const char* name, const char* label_name, QLabel*& label) {
  // The label goes back through the reference parameter, so the caller can keep it in its own
  // member while the panel goes into a layout. Panel, layout and label are all owned through Qt's
  // parent chain under `parent`.
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(2, 1, 2, 1);
  label = new QLabel(panel);
  label->setObjectName(label_name);
  label->setFrameShape(QFrame::StyledPanel);
  label->setFrameShadow(QFrame::Sunken);
  layout->addWidget(label);
  return panel;
}

// A fixed 4-pixel gap, used between an info line and the tree or pages below it.
QWidget* Spacer(QWidget* parent, const char* name) {
  auto* spacer = new QWidget(parent);
  spacer->setObjectName(name);
  spacer->setFixedHeight(4);
  return spacer;
}

// "%d:%s:%d:%d": character set, name, pitch, size in points.
std::string FontText(const QFont& font) {
  // The character set is always written as 1, and the pitch as 2 for a fixed-pitch font, else 0.
  // For example, a fixed 10-point Courier New gives "1:Courier New:2:10".
  int pitch = font.fixedPitch() ? 2 : 0;
  return Format("%d:%s:%d:%d", {1, font.family().toStdString(), pitch, font.pointSize()});
}

// Accepts only text that strtol reads to its end: "12" gives 12, while "", "12px" and "x" all give
// 0.
int NumberOr0(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' && !text.empty() ? static_cast<int>(value) : 0;
}

// Splits at the first three colons into character set, family, pitch and size; anything after a
// third colon stays in the size field. Missing fields are left empty by resize(4), so "1:Arial"
// gives family Arial with pitch 0 and QFont's default point size.
QFont FontOfText(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 3) {
    size_t colon = text.find(':', start);
    if (colon == std::string::npos) break;
    fields.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  // The last field is the rest after the last colon read, and is empty when the text ends in a
  // colon.
  fields.push_back(text.substr(std::min(start, text.size())));
  fields.resize(4);
  QFont font(QString::fromStdString(fields[1]));
  int pitch = NumberOr0(fields[2]);
  if (pitch == 2) font.setFixedPitch(true);
  // Courier New gets a monospace style hint even with a stored pitch of 0, as in the constructor's
  // default "1:Courier New:0:8". This way, a substitute font chosen where Courier New is missing
  // is still fixed-width.
  if (pitch == 2 || QString::fromStdString(fields[1]) == "Courier New") {
    font.setStyleHint(QFont::Monospace);
  }
  // A size of 0, or one that cannot be read, keeps QFont's default point size.
  int size = NumberOr0(fields[3]);
  if (size > 0) font.setPointSize(size);
  return font;
}

}  // namespace

// --- TMrqForm ---

TMrqForm::TMrqForm(const TCreation& creation) : TMrqRoot(creation) {}

// The window's destructor calls back SetForm(nullptr) on this root while form_ still points at it.
// That call clears form_ and makes the window save its state and remove its trees before it goes.
TMrqForm::~TMrqForm() {
  delete form_;
}

// form_ is cleared before the old window is unbound, so this root no longer refers to it while
// SetMrqRoot(nullptr) saves that window's state and removes its trees.
void TMrqForm::SetForm(TDbExplorerForm* window) {
  if (form_) {
    TDbExplorerForm* old = form_;
    form_ = nullptr;
    old->SetMrqRoot(nullptr);
  }
  form_ = window;
  // Binding makes the new window build one tree per child of this root and then read its saved
  // state (SetMrqRoot).
  if (form_) form_->SetMrqRoot(this);
}

// Walks up the QObject parent chain, starting with the sender itself, and returns the first
// explorer window found. For example, an action owned by a menu that the window owns finds the
// window two steps up.
TDbExplorerForm* MrqSenderForm(QObject* sender) {
  for (QObject* object = sender; object; object = object->parent()) {
    if (auto* form = qobject_cast<TDbExplorerForm*>(object)) return form;
  }
  // Reached only when no object in the chain is an explorer window; the call reports an internal
  // error.
  MrqErrorCxt(SErrorInternal, "No explorer window owns the sender");
}

// --- creation ---

TDbExplorerForm::TDbExplorerForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("DbExplorerForm");
  // Qt deletes the window once a close is accepted in closeEvent, which runs the destructor that
  // unbinds the root.
  setAttribute(Qt::WA_DeleteOnClose);
  // ExecuteOp finds this runner by type among the window's direct children only, so it has to stay
  // a direct child of the window.
  new TBusyRunner(this);
  setWindowTitle("Schemascope");
  resize(FirstWindowSize());
  setProperty("helpContext", 1000);
  images_ = std::make_unique<TEOImages>();
  // Order matters. CreateComponents makes the widgets that CreateMenus' options use, and
  // ApplySwitches needs SBShowAllAttrs and MRefreshAll. SetTextFont further down needs QueryMemo,
  // which CreateSqlPage makes.
  CreateComponents();
  CreateMenus();
  ApplySwitches();
  // The caption is read from the metadata manager's Version section; an empty value keeps the
  // default title.
  std::string caption = DeDQuote(RequiresMDManager().ReadString("Version", "MrqName", ""));
  if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
  db_query_ = std::make_unique<TQueryScript>();
  db_query_->SetName("DbQuery");
  CreateSqlPage();
  // The default text font is Courier New at 8 points; RestoreState later reads Mrq.TextFont with
  // the current font as its fallback.
  SetTextFont(FontOfText("1:Courier New:0:8"));
  // Details (3) is the default style. SetViewStyle also checks the matching items in the View menu
  // and the popup, so it has to run after CreateMenus.
  SetViewStyle(3);
  MrqCreate(this);
  // Keeps a copy of the query's OnException handler as MrqCreate left it.
  saved_query_exception_ = db_query_->OnException;
  // Connected last: a window whose creation fails must not hear its grid's model as it goes.
  connect(DbTableSource, &QAbstractItemModel::modelReset, this, [this] { ShowDataRows(); });
  // Both a reset and inserted rows (a fetched batch or a new record) update the shown row count.
  connect(DbTableSource, &QAbstractItemModel::rowsInserted, this, [this] { ShowDataRows(); });
}

TDbExplorerForm::~TDbExplorerForm() {
  // Set first, so that SetObjectView and SetViewingBlobs do nothing while the root is unbound
  // below.
  destroying_ = true;
  // Signals from the grid's model are cut before its dataset is detached. Detaching may change the
  // model's rows, and ShowDataRows must not run on a window being destroyed.
  disconnect(DbTableSource, nullptr, this, nullptr);
  DbTableSource->SetDataSet(nullptr);
  // The query's open and close callbacks are cleared, so no callback reaches this window when the
  // query goes with the window's members after this body.
  db_query_->AfterOpen = nullptr;
  db_query_->BeforeClose = nullptr;
  // Unbinding runs SetForm(nullptr), which calls back SetMrqRoot(nullptr) on this window: the
  // state is saved and the trees are removed.
  if (mrq_root_) mrq_root_->SetForm(nullptr);
}

void TDbExplorerForm::CreateComponents() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  MenuBevel = new QFrame(central);
  MenuBevel->setObjectName("MenuBevel");
  MenuBevel->setFrameShape(QFrame::HLine);
  MenuBevel->setFixedHeight(2);
  column->addWidget(MenuBevel);

  SpeedBar = new QWidget(central);
  SpeedBar->setObjectName("SpeedBar");
  // The speed bar is 26 pixels high; SetShowToolBar shows or hides it as a whole, the data panel
  // included.
  SpeedBar->setFixedHeight(26);
  SpeedBar->setProperty("helpContext", 1080);
  auto* bar = new QHBoxLayout(SpeedBar);
  bar->setContentsMargins(2, 0, 2, 0);
  bar->setSpacing(1);
  // Makes a flat tool button with a standard style icon. `toggle` makes it checkable, as for
  // Open/Close, blob viewing and raw attributes.
  auto button = [&](QWidget* parent, const char* name, const char* hint, bool toggle,
                    QStyle::StandardPixmap pixmap) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCheckable(toggle);
    b->setIcon(style()->standardIcon(pixmap));
    return b;
  };
  SBOpen = button(SpeedBar, "SBOpen", "Open or Close", true, QStyle::SP_DialogOpenButton);
  SBDelete = button(SpeedBar, "SBDelete", "Delete", false, QStyle::SP_TrashIcon);
  SBCancel = button(SpeedBar, "SBCancel", "Cancel", false, QStyle::SP_DialogCancelButton);
  SBSave = button(SpeedBar, "SBSave", "Apply", false, QStyle::SP_DialogApplyButton);
  SBViewBlobs =
      button(SpeedBar, "SBViewBlobs", "Explore Blobs", true, QStyle::SP_FileDialogInfoView);
  SBShowAllAttrs =
      button(SpeedBar, "SBShowAllAttrs", "Show Raw Attrs", true, QStyle::SP_FileDialogDetailedView);
  // Stays hidden until ApplySwitches finds the Mrq switch.
  SBShowAllAttrs->setVisible(false);
  // The object commands' buttons follow the active object (SetSBEnabled). The blob viewer is not
  // part of the window yet.
  for (QToolButton* b : {SBOpen, SBDelete, SBCancel, SBSave, SBViewBlobs}) {
    b->setEnabled(false);
    bar->addWidget(b);
  }
  ConnectSpeedButtons();
  bar->addWidget(SBShowAllAttrs);
  // A click sets the raw-attributes flag to the button's new checked state and then shows the
  // current object again.
  connect(SBShowAllAttrs, &QToolButton::clicked, this, [this](bool on) {
    Guarded([&] {
      SetAllAttrs(on);
      ShowCurrent();
    });
  });
  // The stretch pushes the data panel, with its transaction buttons and navigator, to the right
  // end of the bar.
  bar->addStretch(1);
  DbDataPanel = new QWidget(SpeedBar);
  DbDataPanel->setObjectName("DbDataPanel");
  auto* data_bar = new QHBoxLayout(DbDataPanel);
  data_bar->setContentsMargins(0, 0, 0, 0);
  data_bar->setSpacing(1);
  SBTransaction = button(DbDataPanel, "SBTransaction", "Begin or Commit Transaction", true,
                         QStyle::SP_DialogSaveButton);
  SBRollbackTransaction = button(DbDataPanel, "SBRollbackTransaction", "Rollback Transaction",
                                 false, QStyle::SP_DialogResetButton);
  SBTransaction->setEnabled(false);
  SBRollbackTransaction->setEnabled(false);
  connect(SBTransaction, &QToolButton::clicked, this,
          [this] { Guarded([this] { SBTransactionClick(); }); });
  connect(SBRollbackTransaction, &QToolButton::clicked, this,
          [this] { Guarded([this] { PMRollbackTranClick(); }); });
  DbNavigator = new TDbNavigator(DbDataPanel);
  DbNavigator->setObjectName("DbNavigator");
  // Navigator errors go to HandleException, which rethrows the active exception, so OnError must
  // only be called from inside a catch block.
  DbNavigator->OnError = [this] { HandleException(); };
  data_bar->addWidget(SBTransaction);
  data_bar->addWidget(SBRollbackTransaction);
  data_bar->addWidget(DbNavigator);
  // The data panel starts hidden.
  DbDataPanel->setVisible(false);
  bar->addWidget(DbDataPanel);
  column->addWidget(SpeedBar);

  MainSplitter = new QSplitter(Qt::Horizontal, central);
  MainSplitter->setObjectName("MainSplitter");
  column->addWidget(MainSplitter, 1);

  TreePanel = new QWidget(MainSplitter);
  TreePanel->setObjectName("TreePanel");
  TreePanel->resize(kTreePanelWidth, TreePanel->height());
  auto* tree_column = new QVBoxLayout(TreePanel);
  tree_column->setContentsMargins(0, 0, 0, 0);
  tree_column->setSpacing(0);
  TreeInfoPanel = InfoLinePanel(TreePanel, "TreeInfoPanel", "TreeInfoLine", TreeInfoLine);
  TreeDeltaPanel = Spacer(TreePanel, "TreeDeltaPanel");
  Trees = new QTabBar(TreePanel);
  Trees->setObjectName("Trees");
  Trees->setVisible(false);
  // The tab bar is shown only when the bound root has more than one child (SetMrqRoot).
  Trees->setExpanding(false);
  TreeHolder = new QWidget(TreePanel);
  TreeHolder->setObjectName("TreeHolder");
  // The stacked layout shows one tree at a time inside TreeHolder.
  new QStackedLayout(TreeHolder);
  tree_column->addWidget(TreeInfoPanel);
  tree_column->addWidget(TreeDeltaPanel);
  tree_column->addWidget(Trees);
  tree_column->addWidget(TreeHolder, 1);
  connect(Trees, &QTabBar::currentChanged, this, [this] { Guarded([this] { TreesChange(); }); });

  InfoPanel = new QWidget(MainSplitter);
  InfoPanel->setObjectName("InfoPanel");
  auto* info_column = new QVBoxLayout(InfoPanel);
  info_column->setContentsMargins(0, 0, 0, 0);
  info_column->setSpacing(0);
  DataInfoPanel = InfoLinePanel(InfoPanel, "DataInfoPanel", "DataInfoLine", DataInfoLine);
  PageDeltaPanel = Spacer(InfoPanel, "PageDeltaPanel");
  InfoPages = new QTabWidget(InfoPanel);
  InfoPages->setObjectName("InfoPages");
  info_column->addWidget(DataInfoPanel);
  info_column->addWidget(PageDeltaPanel);
  info_column->addWidget(InfoPages, 1);
  MainSplitter->addWidget(TreePanel);
  MainSplitter->addWidget(InfoPanel);
  // A wider window widens the pages; the tree panel keeps its width.
  MainSplitter->setStretchFactor(0, 0);
  MainSplitter->setStretchFactor(1, 1);
  // The pages get the rest of the window's current width, at least 1 pixel. With a first width of
  // 1536, the tree panel starts at 300 and the pages at 1236.
  MainSplitter->setSizes({kTreePanelWidth, std::max(width() - kTreePanelWidth, 1)});

  // Pages are only collected here and become tabs together after the last one, so pages_ and
  // page_titles_ stay parallel: the same index gives a page and its title.
  auto page = [&](const char* name, const QString& title, int help) {
    auto* p = new QWidget(InfoPages);
    p->setObjectName(name);
    p->setProperty("helpContext", help);
    auto* layout = new QVBoxLayout(p);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_.push_back(p);
    page_titles_.push_back(title);
    return p;
  };
  TabDefinition = page("TabDefinition", "Definition", 1020);
  PropList = new TPropExplBox(TabDefinition);
  PropList->setObjectName("PropList");
  PropList->setFocusPolicy(Qt::StrongFocus);
  TabDefinition->layout()->addWidget(PropList);
  // The chosen property's hint goes to the status bar; a null definition clears the message.
  PropList->OnSelectProperty = [this](TEPropertyDef* definition) {
    StatusBar->showMessage(definition ? QString::fromStdString(definition->GetHint()) : QString());
  };

  TabSummary = page("TabSummary", "Summary", 1030);
  SummaryView = new TEOTreeView(this, TabSummary);
  SummaryView->setObjectName("SummaryView");
  // Without root decoration the tree view looks like a flat list; ApplyViewStyle hides its header
  // and extra columns outside the details style.
  SummaryView->setRootIsDecorated(false);
  SummaryView->header()->setSectionResizeMode(QHeaderView::Interactive);
  SummaryView->header()->setStretchLastSection(true);
  SummaryView->setSortingEnabled(false);
  TabSummary->layout()->addWidget(SummaryView);
  connect(SummaryView, &QTreeWidget::itemSelectionChanged, this, [this] {
    Guarded([this] {
      // The buttons follow the list's selection only while the list holds the focus.
      if (list_focused_) UpdateButtons(GetActiveObj());
    });
  });
  connect(SummaryView, &QTreeWidget::itemDoubleClicked, this,
          [this] { Guarded([this] { SummaryViewShowInTree(); }); });

  TabText = page("TabText", "Text", 1040);
  EditsSplitter = new QSplitter(Qt::Vertical, TabText);
  EditsSplitter->setObjectName("EditsSplitter");
  DefinitionMemo = new QPlainTextEdit(EditsSplitter);
  DefinitionMemo->setObjectName("DefinitionMemo");
  DefinitionMemo->setReadOnly(true);
  EditsMemo = new QPlainTextEdit(EditsSplitter);
  EditsMemo->setObjectName("EditsMemo");
  EditsMemo->setReadOnly(true);
  // The changes memo takes the button colour as its base, which sets it apart from the definition
  // memo above it.
  EditsMemo->setBackgroundRole(QPalette::Button);
  QPalette button_face = EditsMemo->palette();
  button_face.setColor(QPalette::Base, button_face.color(QPalette::Button));
  EditsMemo->setPalette(button_face);
  EditsSplitter->addWidget(DefinitionMemo);
  EditsSplitter->addWidget(EditsMemo);
  // Extra height is split three to one between the definition memo and the changes memo.
  EditsSplitter->setStretchFactor(0, 3);
  EditsSplitter->setStretchFactor(1, 1);
  TabText->layout()->addWidget(EditsSplitter);
  connect(DefinitionMemo, &QPlainTextEdit::textChanged, this,
          [this] { Guarded([this] { DefinitionMemoChange(); }); });
  // Events of the definition memo go to this window's eventFilter first.
  DefinitionMemo->installEventFilter(this);

  TabData = page("TabData", "Data", 1060);
  // The window owns the table through db_table_; DbTable is a plain pointer to the same object.
  db_table_ = std::make_unique<TTable>();
  DbTable = db_table_.get();
  DbTable->SetName("DbTable");
  // The model is a child of the window; the grid shows it but does not own it.
  DbTableSource = new TDataSourceModel(this);
  DbTableSource->setObjectName("DbTableSource");
  DbTableSource->OnError = [this] { HandleException(); };
  // Removed rows, such as a cancelled insert, update the shown row count at once. Resets and
  // insertions are connected only at the end of the constructor.
  connect(DbTableSource, &QAbstractItemModel::rowsRemoved, this, [this] { ShowDataRows(); });
  auto* table_grid = new TDbGrid(TabData);
  TableGrid = table_grid;
  TableGrid->setObjectName("TableGrid");
  table_grid->SetDataSource(DbTableSource);
  TableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row is as tall as one line of the grid's font plus 4 pixels.
  TableGrid->verticalHeader()->setDefaultSectionSize(TableGrid->fontMetrics().height() + 4);
  TableGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  TabData->layout()->addWidget(TableGrid);
  // The table popup opens at the click point, mapped from viewport coordinates to the screen.
  connect(TableGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    TablePopupMenu->popup(TableGrid->viewport()->mapToGlobal(point));
  });

  // The Enter SQL page's components are made with DbQuery (CreateSqlPage).
  TabSQL = page("TabSQL", "Enter SQL", 1070);
  // The pages become tabs in the order they were made: Definition, Summary, Text, Data, Enter SQL.
  for (size_t i = 0; i < pages_.size(); ++i) InfoPages->addTab(pages_[i], page_titles_[i]);
  SetPageVisible(TabSQL, false);
  connect(InfoPages, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { ShowActivePage(); }); });

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  setStatusBar(StatusBar);
}

// Each toggle reads the current value through `getter` and passes its negation to `setter`, so the
// setter sets the check mark, not the action. For example, with word wrap on, a click calls
// SetWordWrap(false), which unchecks MWordWrap.
QAction* TDbExplorerForm::AddOption(QMenu* menu, const char* name, const QString& text,
                                    void (TDbExplorerForm::*setter)(bool),
                                    bool (TDbExplorerForm::*getter)() const) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setCheckable(true);
  connect(action, &QAction::triggered, this,
          [this, setter, getter] { Guarded([&] { (this->*setter)(!(this->*getter)()); }); });
  return action;
}

void TDbExplorerForm::CreateMenus() {
  MainMenu = menuBar();
  MainMenu->setObjectName("MainMenu");
  // Adds an item that stays invisible but still carries its object name.
  auto hidden = [](QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setVisible(false);
    return action;
  };

  QMenu* object_menu = MainMenu->addMenu("&Object");
  object_menu->setObjectName("MObject");
  CreateObjectMenu(object_menu);

  QMenu* dictionary = MainMenu->addMenu("&Dictionary");
  dictionary->setObjectName("MRepository");
  // The whole Dictionary menu is hidden; its items are still made, and only the database import
  // gets a command here.
  dictionary->menuAction()->setVisible(false);
  hidden(dictionary, "MDRSelect", "&Select...");
  hidden(dictionary, "MDRRegister", "&Register...");
  hidden(dictionary, "MDRUnregister", "&Unregister...");
  hidden(dictionary, "MDRNew", "&New...");
  hidden(dictionary, "MDRDelete", "&Delete...");
  MDRImportDb = dictionary->addAction("I&mport from Database...");
  MDRImportDb->setObjectName("MDRImportDb");
  MDRImportDb->setProperty("helpContext", 2850);
  connect(MDRImportDb, &QAction::triggered, this,
          [this] { Guarded([this] { MDRImportDbClick(); }); });
  // The dictionary add-on gives this item its command.
  MDRImport = dictionary->addAction("&Import from File...");
  MDRImport->setObjectName("MDRImport");
  MDRImport->setProperty("helpContext", 2860);
  hidden(dictionary, "MDRExport", "&Export to File...");

  CreateEditMenu();
  // The separator and the Text item stay hidden until SetOnEdit installs a handler.
  MTextBreak = MEdit->addSeparator();
  MTextBreak->setObjectName("MTextBreak");
  MTextBreak->setVisible(false);
  MText = hidden(MEdit, "MText", "&Text");
  connect(MText, &QAction::triggered, this, [this] {
    Guarded([this] {
      // Runs only when an edit handler is installed and there is an active object.
      if (on_edit_ && GetActiveObj()) on_edit_(GetActiveObj());
    });
  });

  QMenu* view = MainMenu->addMenu("&View");
  view->setObjectName("MView");
  MToolbar = AddOption(view, "MToolbar", "&Toolbar", &TDbExplorerForm::SetShowToolBar,
                       &TDbExplorerForm::ShowToolBar);
  MStatusBar = AddOption(view, "MStatusBar", "Status &Bar", &TDbExplorerForm::SetShowStatusBar,
                         &TDbExplorerForm::ShowStatusBar);
  MViewBlobs = view->addAction("Blob &Explorer");
  MViewBlobs->setObjectName("MViewBlobs");
  MViewBlobs->setCheckable(true);
  MViewBlobs->setEnabled(false);
  MObjectView = AddOption(view, "MObjectView", "&Object View", &TDbExplorerForm::SetObjectView,
                          &TDbExplorerForm::ObjectView);
  MViewSystemData =
      AddOption(view, "MViewSystemData", "&System Data", &TDbExplorerForm::SetViewSystemData,
                &TDbExplorerForm::GetViewSystemData);
  MViewCompleteText =
      AddOption(view, "MViewCompleteText", "&Complete Text", &TDbExplorerForm::SetViewCompleteText,
                &TDbExplorerForm::ViewCompleteText);
  MViewEditText = AddOption(view, "MViewEditText", "Cha&nge Text",
                            &TDbExplorerForm::SetViewEditText, &TDbExplorerForm::ViewEditText);
  view->addSeparator();
  MFont = view->addAction("Text &Font...");
  MFont->setObjectName("MFont");
  // The chosen font goes to the definition, changes and SQL memos; a cancelled dialog leaves them
  // unchanged.
  connect(MFont, &QAction::triggered, this, [this] {
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, GetTextFont(), this);
    if (ok) SetTextFont(font);
  });
  view->addSeparator();

  BasePopupMenu = new QMenu(this);
  BasePopupMenu->setObjectName("BasePopupMenu");
  QMenu* popup_view = BasePopupMenu->addMenu("&View");
  popup_view->setObjectName("PMView");
  // Index i is the style number that SetViewStyle takes: 0 large icons, 1 small icons, 2 list, 3
  // details.
  static const char* const kStyleNames[] = {"MLargeIcons", "MSmallIcons", "MList", "MDetail"};
  static const char* const kStyleTexts[] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Detail"};
  // There are two exclusive groups, one for the View menu and one for the popup, so each shows one
  // checked style. SetViewStyle checks the item at the same index in both.
  auto* styles = new QActionGroup(this);
  auto* popup_styles = new QActionGroup(this);
  for (int i = 0; i < 4; ++i) {
    QAction* item = view->addAction(kStyleTexts[i]);
    item->setObjectName(kStyleNames[i]);
    QAction* popup_item = popup_view->addAction(kStyleTexts[i]);
    popup_item->setObjectName(QString("P") + kStyleNames[i]);
    for (QAction* a : {item, popup_item}) {
      a->setCheckable(true);
      // The style number is also kept as each action's data.
      a->setData(i);
      connect(a, &QAction::triggered, this, [this, i] { Guarded([&] { SetViewStyle(i); }); });
    }
    styles->addAction(item);
    popup_styles->addAction(popup_item);
    MViewStyles.push_back(item);
    PMViewStyles.push_back(popup_item);
  }
  MAutoArrange = AddOption(view, "MAutoArrange", "&Auto Arrange", &TDbExplorerForm::SetAutoArrange,
                           &TDbExplorerForm::AutoArrange);
  popup_view->addSeparator();
  // Both Auto Arrange items toggle the same flag, and SetAutoArrange checks both of them.
  PMAutoArrange = AddOption(popup_view, "PMAutoArrange", "&Auto Arrange",
                            &TDbExplorerForm::SetAutoArrange, &TDbExplorerForm::AutoArrange);
  CreateViewCommands(view);
  MHotKey = BasePopupMenu->addAction("HotKey");
  MHotKey->setObjectName("MHotKey");
  CreatePopupCommands();
  PMSaveText = new QAction("Save &Text to File...", BasePopupMenu);
  PMSaveText->setObjectName("PMSaveText");
  PMSaveText->setProperty("helpContext", 2390);
  // Save Text goes in front of the hot key item, which stays last in the popup.
  BasePopupMenu->insertAction(MHotKey, PMSaveText);
  connect(PMSaveText, &QAction::triggered, this, [this] { Guarded([this] { SaveTextClick(); }); });
  // Save Text is shown in the popup only while the Text page is the current page.
  connect(BasePopupMenu, &QMenu::aboutToShow, this,
          [this] { PMSaveText->setVisible(InfoPages->currentWidget() == TabText); });

  QMenu* options = MainMenu->addMenu("O&ptions");
  options->setObjectName("MOptions");
  hidden(options, "MQuery", "&Query...")->setProperty("helpContext", 2700);
  CreateIsolationMenu(options);
  MWordWrap = AddOption(options, "MWordWrap", "W&ord Wrap", &TDbExplorerForm::SetWordWrap,
                        &TDbExplorerForm::WordWrap);
  MShowConfirms = AddOption(options, "MShowConfirms", "Show &Confirmations",
                            &TDbExplorerForm::SetShowConfirms, &TDbExplorerForm::ShowConfirms);
  MShowWarnings = AddOption(options, "MShowWarnings", "Show &Warnings",
                            &TDbExplorerForm::SetShowWarnings, &TDbExplorerForm::ShowWarnings);
  MKeepTreeSync = AddOption(options, "MKeepTreeSync", "&Sync Pages",
                            &TDbExplorerForm::SetKeepTreeSync, &TDbExplorerForm::KeepTreeSync);
  MKeepTreeSync->setVisible(false);

  QMenu* help = MainMenu->addMenu("&Help");
  help->setObjectName("MHelp");
  MContents = help->addAction("&Contents");
  MContents->setObjectName("MContents");
  MContents->setProperty("helpContext", 2750);
  connect(MContents, &QAction::triggered, this, [this] { Guarded([this] { MContentsClick(); }); });
  MAbout = help->addAction("&About...");
  MAbout->setObjectName("MAbout");
  MAbout->setProperty("helpContext", 2760);
  connect(MAbout, &QAction::triggered, this, [this] { Guarded([this] { MAboutClick(); }); });

  CreateQueryPopupMenu();

  TablePopupMenu = new QMenu(this);
  TablePopupMenu->setObjectName("TablePopupMenu");
  hidden(TablePopupMenu, "PMTOrder", "&Order...");
  hidden(TablePopupMenu, "PMTRange", "&Range...");
  hidden(TablePopupMenu, "PMTFilter", "&Filter...");
  MTableHotKey = TablePopupMenu->addAction("HotKey");
  MTableHotKey->setObjectName("MTableHotKey");

  // The hot key items are invisible; the shortcut works through the window's copies.
  for (QAction* item : {MHotKey, MQueryHotKey, MTableHotKey}) {
    item->setVisible(false);
    // The hidden items keep Alt+F10 only in the widget-with-children context; the window-level
    // action below is the one that receives the key.
    item->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F10));
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  auto* hot_key = new QAction(this);
  hot_key->setObjectName("HotKeyShortcut");
  hot_key->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F10));
  // Alt+F10 opens the table popup's hot key menu when the grid has the focus, and the base popup's
  // hot key menu otherwise.
  connect(hot_key, &QAction::triggered, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    if (focus == TableGrid) {
      HotKeyPopup(this, MTableHotKey);
    } else {
      HotKeyPopup(this, MHotKey);
    }
  });
  addAction(hot_key);
  // Only the summary list is given the base popup here.
  for (TEOTreeView* view_widget : {SummaryView}) {
    view_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_widget, &QWidget::customContextMenuRequested, this,
            [this, view_widget](const QPoint& point) {
              BasePopupMenu->popup(view_widget->viewport()->mapToGlobal(point));
            });
  }
}

// Skips argument 0 and accepts a switch that starts with -, / or --, compared without regard to
// case. For example, "-mrq", "/MRQ" and "--EnableEdits" all count, while other arguments and
// anything shorter than two characters are ignored.
TMrqSwitches MrqSwitches(const QStringList& arguments) {
  TMrqSwitches switches;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) continue;
    QString rest = argument.mid(argument.startsWith("--") ? 2 : 1);
    if (rest.compare("EnableEdits", Qt::CaseInsensitive) == 0) {
      switches.enable_edits = true;
    } else if (rest.compare("Mrq", Qt::CaseInsensitive) == 0) {
      switches.mrq = true;
    }
  }
  return switches;
}

// Switches are read once at creation; edits_enabled_ is passed to each root as it is bound.
void TDbExplorerForm::ApplySwitches() {
  TMrqSwitches switches = MrqSwitches(QApplication::arguments());
  edits_enabled_ = switches.enable_edits;
  SBShowAllAttrs->setVisible(switches.mrq);
  // The refresh-all item, like the raw-attributes button, appears only with the Mrq switch.
  MRefreshAll->setVisible(switches.mrq);
}

// --- binding ---

void TDbExplorerForm::SetMrqRoot(TMrqForm* root) {
  // Unbinding saves the state first, while the old root, its trees and its options such as system
  // data still stand.
  if (!root) SaveState();
  // The previous root's trees are removed only when a different root comes in.
  if (mrq_root_ && mrq_root_ != root) RemoveTrees();
  mrq_root_ = root;
  if (!root) return;
  root->SetEnableEdits(edits_enabled_);
  TExploreList& children = root->Children();
  int count = children.GetCount();
  // With a single child there is nothing to choose, so the tabs stay hidden; two or more children
  // show them.
  Trees->setVisible(count > 1);
  for (int i = 0; i < count; ++i) AddRoot(TreeHolder, children.GetItem(i));
  // Restoring comes after the trees exist, since options such as system data and the view root act
  // on the bound root.
  RestoreState();
}

// --- saved state ---

void TDbExplorerForm::RestoreState() {
  // When ApplicationState gives no store, nothing is read and state_restored_ ends up false, so
  // SaveState will not write either.
  std::unique_ptr<TRegIniFile> store = ApplicationState();
  if (store) {
    const TRegIniFile& s = *store;
    QRect bounds = geometry();
    // Each key falls back to the value as it stands, so a missing key changes nothing.
    int left = s.ReadInteger(kSection, "Mrq.Left", bounds.left());
    int top = s.ReadInteger(kSection, "Mrq.Top", bounds.top());
    int width = s.ReadInteger(kSection, "Mrq.Width", bounds.width());
    int height = s.ReadInteger(kSection, "Mrq.Height", bounds.height());
    setGeometry(left, top, width, height);
    // Window states are stored as 0 normal, 1 minimized and 2 maximized; any other stored number
    // gives a normal window.
    int current_state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    int state = s.ReadInteger(kSection, "Mrq.WindowState", current_state);
    setWindowState(state == 2   ? Qt::WindowMaximized
                   : state == 1 ? Qt::WindowMinimized
                                : Qt::WindowNoState);
    // Before the window is shown, the fallback split is kTreePanelWidth rather than the size the
    // splitter reports.
    int current_split = isVisible() ? MainSplitter->sizes().value(0) : kTreePanelWidth;
    int main_split = s.ReadInteger(kSection, "Mrq.MainSplit", current_split);
    QList<int> sizes = MainSplitter->sizes();
    int total = sizes.value(0) + sizes.value(1);
    // The pages take what the tree panel leaves of the total, at least 1 pixel. For example, a
    // total of 1200 and a stored split of 250 give sizes of 250 and 950.
    MainSplitter->setSizes({main_split, std::max(total - main_split, 1)});
    QList<int> edit_sizes = EditsSplitter->sizes();
    // The stored edits split is the height of the lower changes memo; the definition memo takes
    // the rest of the height.
    int edits = s.ReadInteger(kSection, "Mrq.EditsSplit", edit_sizes.value(1));
    int edit_total = edit_sizes.value(0) + edit_sizes.value(1);
    EditsSplitter->setSizes({std::max(edit_total - edits, 1), edits});
    // The SQL text panel takes this height once a result shows (DbQueryAfterOpen).
    query_split_ = s.ReadInteger(kSection, "Mrq.QuerySplit", query_split_);
    PropList->SetMiddle(s.ReadInteger(kSection, "Mrq.PropertySplit", PropList->Middle()));
    SetShowToolBar(s.ReadBool(kSection, "Mrq.ToolBar", show_tool_bar_));
    SetShowStatusBar(s.ReadBool(kSection, "Mrq.StatusBar", show_status_bar_));
    SetViewStyle(s.ReadInteger(kSection, "Mrq.ViewStyle", view_style_));
    SetAutoArrange(s.ReadBool(kSection, "Mrq.AutoArrange", auto_arrange_));
    SetTextFont(FontOfText(s.ReadString(kSection, "Mrq.TextFont", FontText(GetTextFont()))));
    SetWordWrap(s.ReadBool(kSection, "Mrq.WordWrap", word_wrap_));
    SetShowConfirms(s.ReadBool(kSection, "Mrq.ShowConfirms", show_confirms_));
    SetShowWarnings(s.ReadBool(kSection, "Mrq.ShowWarnings", show_warnings_));
    db_query_->SetRequestLive(
        s.ReadBool(kSection, "Mrq.Query.RequestLive", db_query_->RequestLive()));
    TScanner& scanner = db_query_->Scanner();
    scanner.LineDelimit = s.ReadString(kSection, "Mrq.Query.LineDelimit", "---");
    // StrToChar reads the stored text as a single character, in the form that CharToStr writes in
    // SaveState.
    scanner.StmtDelimit = StrToChar(s.ReadString(kSection, "Mrq.Query.StmtDelimit", "#0"));
    scanner.Escape = StrToChar(s.ReadString(kSection, "Mrq.Query.Escape", "#0"));
    scanner.EscapeQuote = s.ReadBool(kSection, "Mrq.Query.EscapeQuote", false);
    TStringList comments;
    // Comment markers are stored as one list separated by ';'; DelimList splits it into the
    // scanner's comment list.
    DelimList(s.ReadString(kSection, "Mrq.Query.Comments", "--;/*,*/"), TCharSet(";"), comments);
    scanner.SetComments(comments);
    SetViewingBlobs(s.ReadBool(kSection, "Mrq.ViewingBlobs", viewing_blobs_));
    SetObjectView(s.ReadBool(kSection, "Mrq.ObjectView", object_view_));
    SetViewSystemData(s.ReadBool(kSection, "Mrq.ViewSystemData", GetViewSystemData()));
    SetViewEditText(s.ReadBool(kSection, "Mrq.ViewEditText", view_edit_text_));
    SetViewCompleteText(s.ReadBool(kSection, "Mrq.ViewCompleteText", view_complete_text_));
    SetViewRoot(s.ReadString(kSection, "Mrq.ViewRoot", GetViewRoot()));
    SetKeepTreeSync(s.ReadBool(kSection, "Mrq.KeepTreeSync", keep_tree_sync_));
  }
  // Only a state that was read may be written back: a key set after binding is not written to
  // until the window is bound again.
  state_restored_ = store != nullptr;
}

void TDbExplorerForm::SaveState() {
  // Nothing is written unless RestoreState read a store when the window was bound.
  if (!state_restored_) return;
  std::unique_ptr<TRegIniFile> store = ApplicationState();
  if (!store) return;
  TRegIniFile& s = *store;
  int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  // Bounds are written only for a normal window, so a maximized or minimized window keeps the last
  // normal bounds for the next start.
  if (state == 0) {
    QRect bounds = geometry();
    s.WriteInteger(kSection, "Mrq.Left", bounds.left());
    s.WriteInteger(kSection, "Mrq.Top", bounds.top());
    s.WriteInteger(kSection, "Mrq.Width", bounds.width());
    s.WriteInteger(kSection, "Mrq.Height", bounds.height());
  }
  s.WriteInteger(kSection, "Mrq.WindowState", state);
  int main_split = MainSplitter->sizes().value(0);
  // A collapsed tree panel (split 0) is not saved, so the next start does not open with the tree
  // hidden.
  if (main_split > 0) s.WriteInteger(kSection, "Mrq.MainSplit", main_split);
  s.WriteInteger(kSection, "Mrq.QuerySplit", query_split_);
  s.WriteInteger(kSection, "Mrq.EditsSplit", EditsSplitter->sizes().value(1));
  s.WriteInteger(kSection, "Mrq.PropertySplit", PropList->Middle());
  s.WriteBool(kSection, "Mrq.ToolBar", show_tool_bar_);
  s.WriteBool(kSection, "Mrq.StatusBar", show_status_bar_);
  s.WriteInteger(kSection, "Mrq.ViewStyle", view_style_);
  s.WriteBool(kSection, "Mrq.AutoArrange", auto_arrange_);
  s.WriteString(kSection, "Mrq.TextFont", FontText(GetTextFont()));
  s.WriteBool(kSection, "Mrq.WordWrap", word_wrap_);
  s.WriteBool(kSection, "Mrq.ShowConfirms", show_confirms_);
  s.WriteBool(kSection, "Mrq.ShowWarnings", show_warnings_);
  s.WriteBool(kSection, "Mrq.Query.RequestLive", db_query_->RequestLive());
  TScanner& scanner = db_query_->Scanner();
  s.WriteString(kSection, "Mrq.Query.LineDelimit", scanner.LineDelimit);
  s.WriteString(kSection, "Mrq.Query.StmtDelimit", CharToStr(scanner.StmtDelimit));
  s.WriteString(kSection, "Mrq.Query.Escape", CharToStr(scanner.Escape));
  s.WriteBool(kSection, "Mrq.Query.EscapeQuote", scanner.EscapeQuote);
  s.WriteString(kSection, "Mrq.Query.Comments", UnDelimList(scanner.Comments(), ';'));
  s.WriteBool(kSection, "Mrq.ViewingBlobs", viewing_blobs_);
  s.WriteBool(kSection, "Mrq.ObjectView", object_view_);
  s.WriteBool(kSection, "Mrq.ViewSystemData", GetViewSystemData());
  s.WriteBool(kSection, "Mrq.ViewEditText", view_edit_text_);
  s.WriteBool(kSection, "Mrq.ViewCompleteText", view_complete_text_);
  s.WriteString(kSection, "Mrq.ViewRoot", GetViewRoot());
  s.WriteBool(kSection, "Mrq.KeepTreeSync", keep_tree_sync_);
}

// --- view options ---

void TDbExplorerForm::SetWordWrap(bool on) {
  word_wrap_ = on;
  MWordWrap->setChecked(on);
  // The same setting applies to the definition, changes and SQL memos; wrapping at the widget
  // width leaves no need for a horizontal scroll bar.
  for (QPlainTextEdit* memo :
       {DefinitionMemo, EditsMemo, static_cast<QPlainTextEdit*>(QueryMemo)}) {
    memo->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  }
}

void TDbExplorerForm::SetShowConfirms(bool on) {
  show_confirms_ = on;
  MShowConfirms->setChecked(on);
}

void TDbExplorerForm::SetShowWarnings(bool on) {
  show_warnings_ = on;
  MShowWarnings->setChecked(on);
}

void TDbExplorerForm::SetKeepTreeSync(bool on) {
  keep_tree_sync_ = on;
  MKeepTreeSync->setChecked(on);
}

void TDbExplorerForm::SetShowToolBar(bool on) {
  show_tool_bar_ = on;
  MToolbar->setChecked(on);
  SpeedBar->setVisible(on);
}

void TDbExplorerForm::SetShowStatusBar(bool on) {
  show_status_bar_ = on;
  MStatusBar->setChecked(on);
  StatusBar->setVisible(on);
}

void TDbExplorerForm::SetViewStyle(int style) {
  // A style outside 0..3, such as a bad stored value, becomes details (3).
  if (style < 0 || style > 3) style = 3;
  // True only for a move into or out of large icons: 1 to 2 leaves it false, while 0 to 3 makes it
  // true.
  bool icons_changed = (style == 0) != (view_style_ == 0);
  view_style_ = style;
  MViewStyles[style]->setChecked(true);
  PMViewStyles[style]->setChecked(true);
  ApplyViewStyle();
  // The list's icons are drawn for their size: a change between large and small draws them anew.
  if (icons_changed) {
    for (int i = 0; i < SummaryView->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = SummaryView->topLevelItem(i);
      // Marks are drawn again from the overlay and state kept in each top-level item's data roles.
      SetNodeMarks(item, item->data(0, kOverlayRole).toInt(), item->data(0, kStateRole).toInt());
    }
  }
}

void TDbExplorerForm::ApplyViewStyle() {
  // Large icons, small icons, list, details: icon size, and columns only in details.
  SummaryView->setIconSize(view_style_ == 0 ? QSize(32, 32) : QSize(16, 16));
  SummaryView->setHeaderHidden(view_style_ != 3);
  // Column 0 always stays; the columns from 1 on are shown only in the details style.
  for (int column = 1; column < SummaryView->columnCount(); ++column) {
    SummaryView->setColumnHidden(column, view_style_ != 3);
  }
}

void TDbExplorerForm::SetAutoArrange(bool on) {
  auto_arrange_ = on;
  MAutoArrange->setChecked(on);
  PMAutoArrange->setChecked(on);
}

// GetTextFont reads the font back from the definition memo, so the font set here is the one that
// SaveState stores.
void TDbExplorerForm::SetTextFont(const QFont& font) {
  DefinitionMemo->setFont(font);
  EditsMemo->setFont(font);
  QueryMemo->setFont(font);
}

QFont TDbExplorerForm::GetTextFont() const {
  return DefinitionMemo->font();
}

void TDbExplorerForm::SetAllAttrs(bool on) {
  all_attrs_ = on;
  SBShowAllAttrs->setChecked(on);
}

void TDbExplorerForm::SetObjectView(bool on) {
  // Ignored while the window is being destroyed.
  if (destroying_) return;
  object_view_ = on;
  MObjectView->setChecked(on);
}

void TDbExplorerForm::SetViewingBlobs(bool on) {
  if (destroying_) return;
  viewing_blobs_ = on;
  MViewBlobs->setChecked(on);
  SBViewBlobs->setChecked(on);
}

// There is no flag of its own: the value lives on the root. Without a bound root the item is
// checked, but GetViewSystemData still reports false.
void TDbExplorerForm::SetViewSystemData(bool on) {
  MViewSystemData->setChecked(on);
  if (mrq_root_) {
    // Runs as a select operation with show set, so the current object is shown again once the
    // outermost update ends.
    SelectOp(
        true, [on](TExploreObject* root) { static_cast<TMrqRoot*>(root)->SetSystemObjects(on); },
        mrq_root_);
  }
  ShowCurrent();
}

bool TDbExplorerForm::GetViewSystemData() const {
  return mrq_root_ && mrq_root_->SystemObjects();
}

void TDbExplorerForm::SetViewEditText(bool on) {
  view_edit_text_ = on;
  MViewEditText->setChecked(on);
  EditsMemo->setVisible(on);
}

void TDbExplorerForm::SetViewCompleteText(bool on) {
  view_complete_text_ = on;
  MViewCompleteText->setChecked(on);
  // Redraws the Text page only when it is the current page.
  if (InfoPages->currentWidget() == TabText) ShowPage(TabText);
}

// --- deferred redisplay ---

void TDbExplorerForm::BeginUpdate() {
  // Updates nest: only the outermost EndUpdate shows the current object, and only when an
  // operation asked for it.
  ++update_count_;
}

void TDbExplorerForm::EndUpdate() {
  // For example, with two nested SelectOp calls the count goes 1, 2, 1, 0, and ShowCurrent can run
  // only when it reaches 0.
  if (--update_count_ == 0 && show_pending_) ShowCurrent();
}

void TDbExplorerForm::ExecuteOp(const TEOperation& proc, TExploreObject* object) {
  QCursor* cursor = QApplication::overrideCursor();
  // A wait cursor already set means an outer operation is running, so this one runs at once,
  // without a second cursor or busy command.
  if (cursor && cursor->shape() == Qt::WaitCursor) {
    proc(object);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The busy command lasts as long as the operation; the runner it uses is the one made in the
    // constructor.
    TBusyCommand command(findChild<TBusyRunner*>(QString(), Qt::FindDirectChildrenOnly));
    proc(object);
  } catch (...) {
    // The cursor is restored on the failing path too, so Qt's stack of override cursors stays
    // balanced before the error goes on.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void TDbExplorerForm::SelectOp(bool show, const TEOperation& proc, TExploreObject* object) {
  BeginUpdate();
  // show_pending_ is only ever turned on here; a later operation with show false does not cancel a
  // redisplay asked for earlier.
  show_pending_ = show_pending_ || show;
  try {
    ExecuteOp(proc, object);
  } catch (...) {
    // EndUpdate also runs on failure, keeping the update count balanced, and then the error goes
    // on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Only EMrqError becomes a status-bar message; other exceptions go on to the caller.
void TDbExplorerForm::ExceptionHint(const TEOperation& proc, TExploreObject* object) {
  try {
    proc(object);
  } catch (const EMrqError& error) {
    StatusBar->showMessage(QString::fromStdString(error.Message()));
  }
}

// Must be called while an exception is being handled: `throw;` rethrows it so it can be sorted by
// type. An abort shows nothing; other errors show their message in a box with the window's title.
void TDbExplorerForm::HandleException() {
  QString message;
  try {
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const Exception& error) {
    message = QString::fromStdString(error.Message());
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  }
  QMessageBox::critical(this, windowTitle(), message);
}

// The handlers connected above run their bodies through this, so an error ends as a message box
// and does not reach the Qt event loop.
void TDbExplorerForm::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    HandleException();
  }
}

// --- host events ---

void TDbExplorerForm::SetOnEdit(std::function<void(TExploreObject* sender)> handler) {
  on_edit_ = std::move(handler);
  // An installed handler hides About in the Help menu and shows the Text item under Edit; clearing
  // the handler reverses both.
  bool set = static_cast<bool>(on_edit_);
  MAbout->setVisible(!set);
  MTextBreak->setVisible(set);
  MText->setVisible(set);
}

// Splits at ';', drops empty entries and explores the rest last first. For example, "a;;b"
// explores b and then a.
void TDbExplorerForm::ExploreList(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  // The `<=` lets a list that ends in ';' pass once more with an empty entry, and an empty list
  // gives one empty entry; both are dropped.
  while (start <= list.size()) {
    size_t semicolon = list.find(';', start);
    if (semicolon == std::string::npos) semicolon = list.size();
    std::string entry = list.substr(start, semicolon - start);
    if (!entry.empty()) entries.push_back(entry);
    start = semicolon + 1;
  }
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) ExplorePath(*entry);
}

void TDbExplorerForm::ExplorePath(const std::string&) {}

// --- showing and closing ---

void TDbExplorerForm::Show() {
  show();
  // A minimized window is restored before it is raised and activated.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  ShowCurrent();
}

void TDbExplorerForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system; only the application's own show() sets
  // the focus and expands the tree.
  if (event->spontaneous()) return;
  Guarded([this] {
    BeginUpdate();
    try {
      TEOTreeView* tree = CurrentTree();
      if (tree) {
        tree->setFocus();
        TExploreObject* root = tree->RootObject();
        // A root that must be opened and is not yet active is left collapsed, so showing the
        // window does not open it.
        bool must_open = root->StaticAttrs().Contains(eaOpen) && !root->GetActive();
        if (!must_open && tree->topLevelItemCount() > 0) tree->topLevelItem(0)->setExpanded(true);
      }
    } catch (...) {
      // On failure the update is ended before Guarded shows the error, keeping the count balanced.
      EndUpdate();
      throw;
    }
    EndUpdate();
  });
}

void TDbExplorerForm::closeEvent(QCloseEvent* event) {
  bool may_close = true;
  Guarded([&] {
    SetActiveObj(nullptr);
    BeginUpdate();
    // Only a root whose state is not esOld asks. Yes saves, No cancels the changes, and Cancel
    // keeps the window open.
    if (mrq_root_ && mrq_root_->State() != esOld) {
      QString question =
          QString::fromStdString(Format(SConfirmSave, {windowTitle().toStdString()}));
      auto answer = QMessageBox::warning(this, windowTitle(), question,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      try {
        if (answer == QMessageBox::Yes) {
          ExecuteOp([](TExploreObject* root) { root->Save(); }, mrq_root_);
        } else if (answer == QMessageBox::No) {
          ExecuteOp([](TExploreObject* root) { root->Cancel(); }, mrq_root_);
        } else {
          may_close = false;
        }
      } catch (...) {
        // A failed save or cancel also keeps the window open; Guarded then shows the error.
        may_close = false;
        EndUpdate();
        throw;
      }
    }
    if (!may_close) EndUpdate();
  });
  if (may_close) {
    // An accepted close makes Qt delete the window, since WA_DeleteOnClose is set.
    event->accept();
  } else {
    event->ignore();
  }
}
