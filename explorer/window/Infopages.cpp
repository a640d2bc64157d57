// The window's information pages: ShowCurrent, which decides which pages the selected object
// gets and which one is shown, the line above the pages and the status line, and the content of
// the Definition, Summary, Text and Data pages with the edits flowing back from the Text page.
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include "explorer/databases/Dbexplif.h"
#include "explorer/databases/Dbsql.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Propdefs.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Propexplbox.h"
#include "platform/Format.h"
#include "zde/LongCalls.h"
#include "zde/SqlNames.h"
#include "zde/data/Database.h"
#include "zde/data/Table.h"

namespace {

// The database `object` belongs to, or nullptr.
TDb* DatabaseOf(TExploreObject* object) {
  // Only a TEObjects node can reach a root; any other object, or a root that is not a TDb, yields
  // nullptr.
  auto* node = dynamic_cast<TEObjects*>(object);
  return node ? dynamic_cast<TDb*>(node->Root()) : nullptr;
}

// The alias of the database `object` belongs to; empty when it belongs to none.
std::string DatabaseNameOf(TExploreObject* object) {
  TDb* db = DatabaseOf(object);
  return db ? db->Name() : std::string();
}

// The name parts of `object`: the values of its kind's name properties (an empty last one
// left out), or its Name when it has no kind.
void AddNameParts(TExploreObject* object, std::vector<std::string>& parts) {
  auto* item = dynamic_cast<TEObject*>(object);
  if (!item || !item->ObjectDef() || item->ObjectDef()->Names().Count() == 0) {
    parts.push_back(object->Name());
    return;
  }
  const TStringList& names = item->ObjectDef()->Names();
  for (int i = 0; i < names.Count(); ++i) {
    std::string part = item->GetNameDisplayText(names[i]);
    // An empty part is dropped only when it is the last one, so inner parts keep their places; for
    // name properties yielding "S", "" and "T" all three are kept, while "S", "T" and "" give just
    // "S" and "T".
    if (!part.empty() || i < names.Count() - 1) parts.push_back(part);
  }
}

}  // namespace

// Names are data: a part is quoted whenever it holds a dot or starts with a quote, so that the
// engine reads it back whole.
std::string DatasetNameOf(TExploreObject* object) {
  // With no database, or one that is not a TDbSQL, the object's plain Name is used, unquoted and
  // without owner parts.
  if (!dynamic_cast<TDbSQL*>(DatabaseOf(object))) return object->Name();
  std::vector<TExploreObject*> chain;
  // Walks from the object up its owners, stopping before the TDb and skipping TEObjectSet grouping
  // nodes. For table T under a set under schema S, chain holds T then S, and the reversed walk
  // below gives "S.T".
  for (TExploreObject* node = object; node && !dynamic_cast<TDb*>(node); node = node->Owner()) {
    if (!dynamic_cast<TEObjectSet*>(node)) chain.push_back(node);
  }
  std::vector<std::string> parts;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) AddNameParts(*node, parts);
  std::string name;
  for (const std::string& part : parts) {
    if (!name.empty()) name += '.';
    name += zde::SqlNamePart(part);
  }
  return name;
}

namespace {

// Posts a record being edited or inserted, closes `dataset` and clears its filter.
void CloseForReset(TDBDataSet* dataset) {
  // The filter is cleared after closing, so the next open of this dataset starts unfiltered.
  if (dataset->State() == dsEdit || dataset->State() == dsInsert) dataset->Post();
  dataset->Close();
  dataset->SetFilter("");
}

}  // namespace

void TDbExplorerForm::SetPageVisible(QWidget* page, bool visible) {
  InfoPages->setTabVisible(InfoPages->indexOf(page), visible);
}

bool TDbExplorerForm::PageVisible(QWidget* page) const {
  return InfoPages->isTabVisible(InfoPages->indexOf(page));
}

void TDbExplorerForm::UpdateButtons(TExploreObject* object) {
  SetSBEnabled(object);
  DbNavigator->UpdateButtons();
}

void TDbExplorerForm::ShowCurrent() {
  // The call is put off while updates are batched, the summary view is active, the window is
  // hidden or being destroyed; show_pending_ records that the display is stale.
  if (update_count_ > 0 || GetIsSummaryViewActive() || !isVisible() || destroying_) {
    show_pending_ = true;
    return;
  }
  BeginUpdate();
  try {
    TEOTreeView* tree = CurrentTree();
    TExploreObject* object = tree ? NodeToEO(tree->currentItem()) : nullptr;
    // The current page is kept only when the new object has the same class as the one shown last;
    // otherwise a page is chosen afresh further down.
    QWidget* keep =
        object && &object->ClassType() == last_shown_class_ ? InfoPages->currentWidget() : nullptr;
    if (PropList->GetCount() > 0) PropList->Reset();
    {
      // With signals blocked, clearing the memo raises no text-change signal for an object that is
      // being replaced.
      QSignalBlocker block(DefinitionMemo);
      DefinitionMemo->clear();
    }
    StatusBar->clearMessage();
    DataInfoLine->clear();
    UpdateButtons(object);

    // Any TEObject gets a Definition page even with no properties; other objects need at least one
    // property.
    bool definition = object && (object->Properties().GetCount() > 0 ||
                                 dynamic_cast<TEObject*>(object) != nullptr);
    bool summary = dynamic_cast<TEObjectSet*>(object) != nullptr;
    bool text = object && object->Attributes().Contains(eaText);
    bool data =
        object && object->GetObjectCategory() == ecDataset && object->Attributes().Contains(eaData);
    TDb* database = DatabaseOf(object);
    // Desktop tables and other databases whose driver takes no SQL have no Enter SQL page.
    bool sql = database && database->GetActive() && database->Children().GetCount() > 0 &&
               database->Database() && database->Database()->IsSQLBased();
    {
      // Hiding the current tab can move the tab widget's selection; blocking signals keeps that
      // from showing a page before the choice below is made.
      QSignalBlocker block(InfoPages);
      SetPageVisible(TabDefinition, definition);
      SetPageVisible(TabSummary, summary);
      SetPageVisible(TabText, text);
      SetPageVisible(TabData, data);
      SetPageVisible(TabSQL, sql);
    }
    // The table is reset only when its database or table name differs from the object's, so
    // selecting the same table again keeps its open data.
    if (data && (DbTable->DatabaseName() != DatabaseNameOf(object) ||
                 DbTable->TableName() != DatasetNameOf(object))) {
      ResetDataset(DbTable, object);
    }
    // The query is only re-pointed when the database changes; it is not reset for every object in
    // the same database.
    if (sql && db_query_->DatabaseName() != database->Name()) ResetDataset(db_query_.get(), object);
    SetSBDataEnabled(object);
    last_shown_class_ = object ? &object->ClassType() : nullptr;
    previous_object_ = shown_object_;
    shown_object_ = object;
    if (object) {
      QTreeWidgetItem* node = EOToNode(object);
      if (node) tree->scrollToItem(node);
      // The tree's root object never uses its own hint. A hint is built when none exists and the
      // object is active or does not open on load.
      std::string hint = object == tree->RootObject() ? std::string() : object->GetHint();
      if (hint.empty() && (object->GetActive() || !object->GetLoadOpens())) {
        int count = object->Children().GetCount();
        if (summary) {
          std::string owner = object->Owner() ? object->Owner()->Name() : std::string();
          // For a set named "Tables" with 12 children owned by "Sales", this gives "12 Tables in
          // Sales.". Any other object gives "12 items in <its name>.".
          hint = Format("%d %s in %s.", {count, object->Name(), owner});
        } else {
          hint = Format("%d %s in %s.", {count, std::string("items"), object->Name()});
        }
      }
      StatusBar->showMessage(QString::fromStdString(hint));
    }
    // When the kept page is gone or hidden, the first visible page in pages_ order is used; with
    // none visible, the tab widget itself is hidden.
    if (!keep || !PageVisible(keep)) {
      keep = nullptr;
      for (QWidget* page : pages_) {
        if (PageVisible(page)) {
          keep = page;
          break;
        }
      }
    }
    if (keep) ShowPage(keep);
    InfoPages->setVisible(keep != nullptr);
    show_pending_ = false;
  } catch (...) {
    show_pending_ = false;
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDbExplorerForm::ShowPage(QWidget* page) {
  {
    QSignalBlocker block(InfoPages);
    InfoPages->setCurrentWidget(page);
  }
  if (!shown_object_) return;
  if (page == TabDefinition) {
    TabDefinitionShow();
  } else if (page == TabSummary) {
    TabSummaryShow();
  } else if (page == TabText) {
    TabTextShow();
  } else if (page == TabData) {
    TabDataShow();
  } else if (page == TabSQL) {
    TabSQLShow();
  }
}

void TDbExplorerForm::ShowActivePage() {
  // Skipped during a batched update; ShowCurrent picks and fills a page when it runs.
  if (update_count_ > 0) return;
  ShowPage(InfoPages->currentWidget());
}

void TDbExplorerForm::ShowTabInfo(const std::string& text) {
  DataInfoLine->setText(QString::fromStdString(text));
}

void TDbExplorerForm::TabDefinitionShow() {
  ShowTabInfo(Format(SDefinitionOf, {shown_object_->Name()}));
  TabDefinition->setProperty("helpContext", definition_help_context_);
  GetProperties(shown_object_);
  // An object with no listed properties whose text can be edited goes to the Text page instead of
  // showing an empty Definition page.
  if (PropList->GetCount() == 0 && PageVisible(TabText) &&
      shown_object_->Attributes().Contains(eaEditText)) {
    ShowPage(TabText);
  }
}

void TDbExplorerForm::GetProperties(TExploreObject* object) {
  BeginUpdate();
  try {
    std::vector<TEProperty*> chosen;
    TEProperties& properties = object->Properties();
    // Mode 0 is used when all_attrs_ is set, otherwise mode 2, and PropertyShownInMode decides
    // each property's inclusion.
    int mode = all_attrs_ ? 0 : 2;
    for (int i = 0; i < properties.GetCount(); ++i) {
      auto* property = dynamic_cast<TEProperty*>(properties.GetItem(i));
      if (property && PropertyShownInMode(property, mode)) chosen.push_back(property);
    }
    for (TEProperty* property : chosen) {
      TEPropertyAttributes attributes = property->GetAttributes();
      if (attributes.Contains(paGetEditor) || attributes.Contains(paGetValue)) {
        property->GetText(1);
      }
    }
    // The selected property is remembered by name and selected again after the list is rebuilt; if
    // no item of that name remains, nothing is selected.
    TPropItem* selected = PropList->GetSelectedItem();
    std::string kept = selected ? selected->Property->Name() : std::string();
    if (PropList->GetCount() > 0) PropList->Reset();
    PropList->BeginUpdate();
    for (TEProperty* property : chosen) PropList->AddProperty(property, all_attrs_);
    PropList->EndUpdate();
    if (!kept.empty()) {
      int index = PropList->FindItem(kept);
      if (index >= 0) PropList->SelectItem(index);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDbExplorerForm::TabSummaryShow() {
  ShowTabInfo(Format(SSummaryOf, {shown_object_->Name()}));
  if (GetIsSummaryViewActive()) SummaryView->clearSelection();
  // Children not yet loaded are loaded through ExecuteOp before the summary is built from them.
  if (!shown_object_->Children().Loaded()) {
    ExecuteOp([](TExploreObject* o) { o->Load(); }, shown_object_);
  }
  if (auto* set = dynamic_cast<TEObjectSet*>(shown_object_)) GetSummary(set);
}

void TDbExplorerForm::TabTextShow() {
  ShowTabInfo(Format(view_complete_text_ ? SCompleteTextOf : STextOf, {shown_object_->Name()}));
  // When OnExternalEdit takes the object, the memo is read-only and on_edit_ is called once the
  // text is shown.
  bool external = OnExternalEdit && OnExternalEdit(shown_object_);
  if (view_edit_text_) {
    EditsMemo->setPlainText(QString::fromStdString(shown_object_->GetObjectText(2)));
  }
  // filling_memo_ makes DefinitionMemoChange ignore the text set here; it is reset on both the
  // normal and the exception path.
  filling_memo_ = true;
  try {
    bool read_only =
        external || view_complete_text_ || !shown_object_->Attributes().Contains(eaEditText);
    DefinitionMemo->setReadOnly(read_only);
    QPalette palette = DefinitionMemo->palette();
    palette.setColor(QPalette::Text,
                     read_only ? this->palette().color(QPalette::Dark) : QColor(Qt::black));
    DefinitionMemo->setPalette(palette);
    DefinitionMemo->setPlainText(
        QString::fromStdString(shown_object_->GetObjectText(view_complete_text_ ? 1 : 0)));
    // The modified flag is cleared so that DefinitionMemoExit writes back only what the user typed
    // afterwards.
    DefinitionMemo->document()->setModified(false);
  } catch (...) {
    filling_memo_ = false;
    throw;
  }
  filling_memo_ = false;
  if (external && on_edit_) on_edit_(shown_object_);
}

void TDbExplorerForm::DefinitionMemoChange() {
  // Ignores programmatic fills, a missing object and read-only text.
  if (filling_memo_ || !shown_object_ || DefinitionMemo->isReadOnly()) return;
  // The first user edit of an object in state esOld calls BeginModifying before the text is
  // written back.
  if (shown_object_->State() == esOld) {
    shown_object_->BeginModifying();
    ExceptionHint([](TExploreObject* o) { o->EndModifying(); }, shown_object_);
  }
}

void TDbExplorerForm::DefinitionMemoExit() {
  if (!shown_object_ || !DefinitionMemo->document()->isModified()) return;
  // The flag is cleared before SetObjectText, so the same edit is written back at most once, even
  // if writing fails or the handler runs again.
  DefinitionMemo->document()->setModified(false);
  shown_object_->SetObjectText(0, DefinitionMemo->toPlainText().toStdString());
  if (view_edit_text_) {
    // The edits view is refreshed because setting the object text can change what text variant 2
    // returns.
    EditsMemo->setPlainText(QString::fromStdString(shown_object_->GetObjectText(2)));
  }
}

bool TDbExplorerForm::eventFilter(QObject* watched, QEvent* event) {
  // The busy indicator taking the focus while a long call runs is no leaving of the memo.
  if (watched == DefinitionMemo && event->type() == QEvent::FocusOut && !zde::LongCallRunning()) {
    Guarded([this] { DefinitionMemoExit(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TDbExplorerForm::TabDataShow() {
  ShowTabInfo(Format(SContentsOf, {shown_object_->Name()}));
  SetDataView(DbTableSource, TableGrid);
  // A changed object view closes the table first, so the new view takes effect when it is reopened
  // below.
  if (DbTable->ObjectView() != object_view_) {
    DbTable->Close();
    DbTable->SetObjectView(object_view_);
  }
  if (!DbTable->Active()) {
    ExecuteOp([this](TExploreObject*) { DbTable->Open(); }, shown_object_);
  }
  UpdateButtons(shown_object_);
  ShowDataRows();
}

void TDbExplorerForm::ShowDataRows() {
  // The row count is shown only while the Data page is current and the table is open.
  if (InfoPages->currentWidget() != TabData || !shown_object_ || !DbTable->Active()) return;
  int rows = DbTableSource->FetchedRows();
  const std::string& table = shown_object_->Name();
  std::string noun = rows == 1 ? "row" : "rows";
  // 1 fetched row with nothing more gives "1 row in T."; 50 rows with more to fetch give "50 rows
  // of T read so far.".
  std::string text = DbTableSource->canFetchMore(QModelIndex())
                         ? Format("%d %s of %s read so far.", {rows, noun, table})
                         : Format("%d %s in %s.", {rows, noun, table});
  StatusBar->showMessage(QString::fromStdString(text));
}

void TDbExplorerForm::ResetDataset(TTable* dataset, TExploreObject* object) {
  CloseForReset(dataset);
  // The grid is detached before the dataset is re-pointed and is attached again when the Data page
  // is shown.
  SetDataView(nullptr, nullptr);
  std::string database = DatabaseNameOf(object);
  // An object outside any database leaves the closed dataset's names unchanged, though it is still
  // set as the source's dataset. Otherwise the index field names and index files from the last
  // table are cleared.
  if (!database.empty()) {
    dataset->SetDatabaseName(database);
    dataset->SetTableName(DatasetNameOf(object));
    dataset->SetIndexFieldNames("");
    dataset->IndexFiles().Clear();
  }
  DbTableSource->SetDataSet(dataset);
}

void TDbExplorerForm::ResetDataset(TQueryScript* dataset, TExploreObject* object) {
  CloseForReset(dataset);
  SetDataView(nullptr, nullptr);
  std::string database = DatabaseNameOf(object);
  // Only the database name is changed for the query; its SQL and other settings stay as they were.
  if (!database.empty()) dataset->SetDatabaseName(database);
}
