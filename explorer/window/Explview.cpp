// The window's trees and object list: building and tearing down the trees, node images and marks,
// turning every change notification of a shown object into an update of the tree, the list and
// the pages, the active object, the tree events and drag and drop.
//
// Node rules:
//   1. A node exists only for an object whose owner has loaded its children (or for a tree's root
//      object); its item data (kObjectRole) holds the object, and the object's view data holds the
//      node. While the node exists, the object's OnChange is the window's ObjectChanged.
//   2. A node is freed (FreeNode) only after the object's view data and listener of it and of all
//      nodes below it are cleared (DisconnectTree).
//   3. The list is rebuilt as a whole by GetSummary; only captions and marks change item by item.
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/engine/Eprops.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Propdefs.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Eoimages.h"
#include "explorer/window/Propexplbox.h"
#include "platform/Abort.h"
#include "platform/Format.h"
#include "zde/data/Session.h"

namespace {

// These item-data roles are shared by tree nodes and list items; the image, overlay and state
// roles hold exactly the ints passed to TEOImages::Icon, so an icon can be rebuilt or copied from
// them.
constexpr int kObjectRole = TDbExplorerForm::kObjectRole;
constexpr int kImageRole = TDbExplorerForm::kImageRole;
constexpr int kOverlayRole = TDbExplorerForm::kOverlayRole;
constexpr int kStateRole = TDbExplorerForm::kStateRole;

// The drag format: the dragged object stays in the window (DragObject); the data only says that
// an explore object is on its way.
constexpr char kDragFormat[] = "application/x-mrq-explore-object";

// A role that was never set reads as -1, the same value that Icon treats as "none".
int Role(QTreeWidgetItem* item, int role) {
  QVariant value = item->data(0, role);
  return value.isValid() ? value.toInt() : -1;
}

}  // namespace

// Decides whether a property gets a list column. A title level from 1 to mode always shows. Mode 0
// also shows every type except blob, memo and graphic, and a negative mode shows everything. With
// mode 1, level 2 gives false, while level 1 gives true. With mode 0, a memo at level 0 gives
// false.
bool PropertyShownInMode(TEPropertyDef* definition, int mode) {
  int level = definition->GetTitleLevel();
  if (level > 0 && level <= mode) return true;
  if (mode == 0) {
    TFieldType type = definition->FieldType();
    return type != ftBlob && type != ftMemo && type != ftGraphic;
  }
  return mode < 0;
}

// --- TEOTreeView ---

TEOTreeView::TEOTreeView(TDbExplorerForm* form, QWidget* parent)
    : QTreeWidget(parent), form_(form) {
  setHeaderHidden(true);
  setColumnCount(1);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Captions are never edited in place from the tree's own triggers.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  // Names are never cut short: a tree scrolls sideways instead.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// The class name is what SetViewRoot matches to find the tree for a node.
void TEOTreeView::SetRootObject(TExploreObject* object, const std::string& class_name) {
  root_object_ = object;
  root_class_name_ = class_name;
}

// The form decides what may be dragged. The mime data carries only the format as a marker, and the
// object itself stays in drag_object_. exec blocks until the drop or the cancel, and MrqEndDrag
// then clears the object in both cases.
void TEOTreeView::startDrag(Qt::DropActions) {
  TExploreObject* object = nullptr;
  form_->Guarded([&] { object = form_->MrqStartDrag(this); });
  if (!object) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData();
  data->setData(kDragFormat, QByteArray());
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  form_->MrqEndDrag();
}

void TEOTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Entry checks only the format; whether this target accepts the object is decided per position
  // in dragMoveEvent.
  if (event->mimeData()->hasFormat(kDragFormat)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TEOTreeView::dragMoveEvent(QDragMoveEvent* event) {
  bool accepted = false;
  form_->Guarded([&] { accepted = form_->MrqDragOver(this, event->position().toPoint()); });
  if (accepted) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TEOTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  // A point with a negative x makes MrqDragOver use no node, which removes the highlight of the
  // previous target.
  form_->MrqDragOver(this, QPoint(-1, -1));
  QTreeWidget::dragLeaveEvent(event);
}

void TEOTreeView::dropEvent(QDropEvent* event) {
  QPoint point = event->position().toPoint();
  form_->Guarded([&] { form_->MrqDragDrop(this, point); });
  // The drop is accepted even when MrqDragDrop found no target or object and did nothing.
  event->acceptProposedAction();
}

void TEOTreeView::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  // The list is a TEOTreeView too; its focus flag feeds GetIsSummaryViewActive, and UpdateButtons
  // is rerun through SetListFocused.
  if (this == form_->SummaryView) form_->SetListFocused(true);
}

void TEOTreeView::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  // The in-place editor of a caption is part of the list: the list stays the active view.
  if (this == form_->SummaryView && !isAncestorOf(QApplication::focusWidget())) {
    form_->SetListFocused(false);
  }
}

// --- building and tearing down ---

void TDbExplorerForm::AddRoot(QWidget* parent, TExploreObject* object) {
  // Builds one root tree. Trees are appended to trees_ in the same order as the tabs are added,
  // which TabIndexToTreeView relies on to map a tab index to its tree.
  auto* tree = new TEOTreeView(this, parent);
  tree->setObjectName(QString::fromStdString("Tree_" + object->GetObjectClass()));
  tree->SetRootObject(object, object->ClassType().ClassName());
  tree->setIconSize(QSize(16, 16));
  static_cast<QStackedLayout*>(parent->layout())->addWidget(tree);
  trees_.push_back(tree);
  {
    // Signals are blocked so that adding the tab does not report a tab change while the new tree
    // is not yet connected.
    QSignalBlocker block(Trees);
    Trees->addTab(QString::fromStdString(object->Name()));
  }
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& point) {
    // A right click first makes the item under the pointer current, so the popup's commands act on
    // that item.
    if (QTreeWidgetItem* item = tree->itemAt(point)) tree->setCurrentItem(item);
    BasePopupMenu->popup(tree->viewport()->mapToGlobal(point));
  });
  connect(tree, &QTreeWidget::itemSelectionChanged, this,
          [this, tree] { Guarded([&] { ExplorerTreeSelect(tree); }); });
  connect(tree, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* node) { Guarded([&] { ExplorerTreeExpanding(node); }); });
  connect(tree, &QTreeWidget::itemDoubleClicked, this,
          [this] { Guarded([this] { ExplorerTreeDblClick(); }); });
  // ConnectEO creates the root node and, through ConnectTree, the nodes of every child that is
  // already loaded.
  ConnectEO(tree, object);
  // last_tab_index_ is kept in step, because TreesChange reads it to find the tree being left.
  last_tab_index_ = Trees->currentIndex();
  if (trees_.size() == 1) {
    // Only the first tree sets the info line here; later trees get theirs from TreesChange when
    // they are shown.
    TreeInfoLine->setText(QString::fromStdString(object->GetHint()));
  }
}

QTreeWidgetItem* TDbExplorerForm::ConnectEO(TEOTreeView* tree, TExploreObject* object) {
  auto* node = new QTreeWidgetItem();
  node->setText(0, QString::fromStdString(object->Name()));
  node->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(object)));
  // A node hangs under its owner's node when the owner has one; otherwise it is top-level, as a
  // root is.
  QTreeWidgetItem* parent = object->Owner() ? EOToNode(object->Owner()) : nullptr;
  if (parent) {
    parent->addChild(node);
  } else {
    tree->addTopLevelItem(node);
  }
  // The view data must be set before ConnectTree at the end of this method: the children find
  // their parent node through their owner's view data.
  object->SetViewData(reinterpret_cast<intptr_t>(node));
  object->OnChange = [this](TObject* sender, TEChangeType change_type, intptr_t info) {
    ObjectChanged(sender, change_type, info);
  };
  // SetHasChildren reads the object back from kObjectRole, so it must come after that role is set.
  SetHasChildren(node);
  node->setData(0, kImageRole, images_->ImageIndexOf(object));
  SetNodeMarks(node, OverlayIndex(object), StateIndex(object->Valid(), object->State()));
  ConnectTree(node);
  return node;
}

void TDbExplorerForm::ConnectTree(QTreeWidgetItem* node) {
  TExploreObject* object = NodeToEO(node);
  // Unloaded children get no nodes now; ExplorerTreeExpanding connects them after loading.
  if (!object->Children().Loaded()) return;
  auto* tree = static_cast<TEOTreeView*>(node->treeWidget());
  for (TExploreObject* child : object->Children().Items()) {
    // Children that already have a node are skipped, so repeated calls, for example after
    // exConnect, never add duplicates.
    if (!EOToNode(child)) ConnectEO(tree, child);
  }
}

void TDbExplorerForm::DisconnectTree(QTreeWidgetItem* node) {
  // Children are handled first, so the whole subtree is disconnected before the caller frees the
  // top.
  for (int i = node->childCount() - 1; i >= 0; --i) DisconnectTree(node->child(i));
  TExploreObject* object = NodeToEO(node);
  // Only a link that points at this node is cleared; an object whose view data names another node
  // keeps it.
  if (object && EOToNode(object) == node) {
    object->OnChange = nullptr;
    object->SetViewData(0);
  }
  // After this, NodeToEO of the node gives null, so late events on it find no object.
  node->setData(0, kObjectRole, QVariant());
}

void TDbExplorerForm::FreeNode(QTreeWidgetItem* node) {
  if (!node) return;
  // drop_node_ is cleared so that the drag handlers never touch a freed item.
  if (drop_node_ == node) drop_node_ = nullptr;
  DisconnectTree(node);
  // Deleting a QTreeWidgetItem also deletes its child items, whose links DisconnectTree has
  // already cleared.
  delete node;
}

void TDbExplorerForm::SetHasChildren(QTreeWidgetItem* node) {
  TExploreObject* object = NodeToEO(node);
  // The indicator stays while the children are unloaded, so the user can expand the node to load
  // them; it is hidden only once they are loaded and there are none.
  bool none = object->Children().Loaded() && object->Children().Items().empty();
  node->setChildIndicatorPolicy(none ? QTreeWidgetItem::DontShowIndicator
                                     : QTreeWidgetItem::ShowIndicator);
}

// Moves a node to its object's position among the owner's children. For an object that is third in
// Items but whose node is fifth, child 4 is taken out and inserted at 2. The min keeps the insert
// in range when fewer nodes than objects exist. Expansion and selection are saved first and
// restored after the take and insert.
void TDbExplorerForm::SetNodeOrder(QTreeWidgetItem* node) {
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return;
  TExploreObject* object = NodeToEO(node);
  const std::vector<TExploreObject*>& siblings = object->Owner()->Children().Items();
  auto found = std::find(siblings.begin(), siblings.end(), object);
  if (found == siblings.end()) return;
  int wanted = static_cast<int>(found - siblings.begin());
  int current = parent->indexOfChild(node);
  if (wanted == current) return;
  bool expanded = node->isExpanded();
  bool selected = node->isSelected();
  parent->takeChild(current);
  parent->insertChild(std::min(wanted, parent->childCount()), node);
  node->setExpanded(expanded);
  if (selected) node->treeWidget()->setCurrentItem(node);
}

void TDbExplorerForm::SetNodeMarks(QTreeWidgetItem* node, int overlay, int state) {
  node->setData(0, kOverlayRole, overlay);
  node->setData(0, kStateRole, state);
  // Only the list in view style 0 uses 32-pixel icons; every tree node uses 16.
  bool large = node->treeWidget() == SummaryView && view_style_ == 0;
  node->setIcon(0, images_->Icon(Role(node, kImageRole), overlay, state, large));
}

// Tears down every tree. The list is cleared first because its items point at the objects too.
// Each tree's objects are disconnected before the items are deleted, with signals blocked so that
// no selection handler runs halfway. The pointers to shown and previous objects are then dropped,
// since they would outlive the nodes.
void TDbExplorerForm::RemoveTrees() {
  {
    QSignalBlocker block(SummaryView);
    SummaryView->clear();
  }
  for (TEOTreeView* tree : trees_) {
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* node = tree->topLevelItem(i);
      DisconnectTree(node);
    }
    {
      QSignalBlocker block(tree);
      tree->clear();
    }
    delete tree;
  }
  trees_.clear();
  QSignalBlocker block(Trees);
  while (Trees->count() > 0) Trees->removeTab(0);
  shown_object_ = previous_object_ = nullptr;
  last_shown_class_ = nullptr;
}

// --- lookups ---

QTreeWidgetItem* TDbExplorerForm::EOToNode(TExploreObject* object) {
  // The view data holds the node's address as an integer, and 0 gives null.
  return object ? reinterpret_cast<QTreeWidgetItem*>(object->ViewData()) : nullptr;
}

TExploreObject* TDbExplorerForm::NodeToEO(QTreeWidgetItem* node) {
  return node ? static_cast<TExploreObject*>(node->data(0, kObjectRole).value<void*>()) : nullptr;
}

// This is a linear search over the list's top-level items, where each child of the shown set has
// one item.
QTreeWidgetItem* TDbExplorerForm::EOToItem(TExploreObject* object) const {
  if (!object) return nullptr;
  for (int i = 0; i < SummaryView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = SummaryView->topLevelItem(i);
    if (NodeToEO(item) == object) return item;
  }
  return nullptr;
}

TEOTreeView* TDbExplorerForm::TabIndexToTreeView(int index) const {
  if (index < 0 || index >= static_cast<int>(trees_.size())) return nullptr;
  return trees_[index];
}

TEOTreeView* TDbExplorerForm::CurrentTree() const {
  // With a single tree, index 0 is used whatever the tab bar reports.
  return TabIndexToTreeView(trees_.size() == 1 ? 0 : Trees->currentIndex());
}

// Row 0 is for valid objects and row 1 for every other state; the dirty state picks the column.
// State 0 gives -1, no mark. Column 3 gives 5 when valid and 2 otherwise, and both are drawn with
// the same symbol. The state must be in 0..4.
int TDbExplorerForm::StateIndex(TEValidState valid, TEDirtyState state) {
  static const int kMarks[2][5] = {{-1, 4, 4, 5, 6}, {-1, 1, 1, 2, 3}};
  return kMarks[valid == vsValid ? 0 : 1][state];
}

int TDbExplorerForm::OverlayIndex(TExploreObject* object) {
  // The open mark needs both the eaOpen static attribute and an active object; every other object
  // gets -1.
  return object->StaticAttrs().Contains(eaOpen) && object->GetActive() ? 0 : -1;
}

// --- the active object ---

bool TDbExplorerForm::GetIsSummaryViewActive() const {
  // The list counts as active only while it has the focus flag and its current item is also
  // selected.
  return list_focused_ && SummaryView->currentItem() && SummaryView->currentItem()->isSelected();
}

TExploreObject* TDbExplorerForm::GetActiveObj() {
  if (GetIsSummaryViewActive()) return NodeToEO(SummaryView->currentItem());
  TEOTreeView* tree = CurrentTree();
  return tree ? NodeToEO(tree->currentItem()) : nullptr;
}

void TDbExplorerForm::SetActiveObj(TExploreObject* object) {
  TEOTreeView* tree = CurrentTree();
  // When the list page shows the children of the tree's current node and the object is one of
  // them, the list item is selected instead of moving the tree.
  if (object && InfoPages->currentWidget() == TabSummary && tree &&
      object->Owner() == NodeToEO(tree->currentItem())) {
    if (QTreeWidgetItem* item = EOToItem(object)) {
      SummaryView->setCurrentItem(item);
      return;
    }
  }
  SetShowingObj(object);
}

void TDbExplorerForm::SetShowingObj(TExploreObject* object) {
  TEOTreeView* tree = CurrentTree();
  if (!tree) return;
  QTreeWidgetItem* node = EOToNode(object);
  // A node in another tree clears the selection rather than switching tabs; Select is the method
  // that switches.
  if (node && node->treeWidget() == tree) {
    tree->setCurrentItem(node);
  } else {
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
  }
}

void TDbExplorerForm::Select(TExploreObject* object) {
  QTreeWidgetItem* node = EOToNode(object);
  if (!node) {
    if (TEOTreeView* tree = CurrentTree()) {
      tree->setCurrentItem(nullptr);
      tree->clearSelection();
    }
    return;
  }
  auto* tree = static_cast<TEOTreeView*>(node->treeWidget());
  // SetViewRoot brings the node's tree to the front before the node is scrolled to and selected.
  SetViewRoot(tree->RootClassName());
  tree->scrollToItem(node);
  tree->setCurrentItem(node);
}

void TDbExplorerForm::Collapse(TExploreObject* object) {
  if (QTreeWidgetItem* node = EOToNode(object)) node->setExpanded(false);
}

void TDbExplorerForm::SetListFocused(bool focused) {
  list_focused_ = focused;
  UpdateButtons(GetActiveObj());
}

// --- tree switching ---

void TDbExplorerForm::SetViewRoot(const std::string& class_name) {
  // The search runs from the back, so the last tree with that root class wins; an unknown class
  // falls back to tab 0.
  int index = 0;
  for (int i = static_cast<int>(trees_.size()) - 1; i >= 0; --i) {
    if (trees_[i]->RootClassName() == class_name) {
      index = i;
      break;
    }
  }
  if (trees_.empty()) return;
  if (Trees->currentIndex() != index) {
    Trees->setCurrentIndex(index);  // runs TreesChange
  } else {
    // When the tab is already current, TreesChange is called directly so that the pages are still
    // refreshed.
    TreesChange();
  }
}

std::string TDbExplorerForm::GetViewRoot() const {
  TEOTreeView* tree = CurrentTree();
  return tree ? tree->RootClassName() : std::string();
}

void TDbExplorerForm::TreesChange() {
  // The old tree is read before last_tab_index_ is overwritten.
  TEOTreeView* old_tree = TabIndexToTreeView(last_tab_index_);
  TEOTreeView* new_tree = CurrentTree();
  last_tab_index_ = Trees->currentIndex();
  if (!new_tree) return;
  for (TEOTreeView* tree : trees_)
    tree->setFocusPolicy(tree == new_tree ? Qt::StrongFocus : Qt::NoFocus);
  static_cast<QStackedLayout*>(TreeHolder->layout())->setCurrentWidget(new_tree);
  TreeInfoLine->setText(QString::fromStdString(new_tree->RootObject()->GetHint()));
  if (old_tree && old_tree != new_tree && OnTreeChange) {
    TExploreObject* selected = NodeToEO(old_tree->currentItem());
    // The listener gets the old tree's selected object, or its root when nothing was selected.
    OnTreeChange(this, selected ? selected : old_tree->RootObject());
  }
  ShowCurrent();
}

// --- tree events ---

void TDbExplorerForm::ExplorerTreeSelect(TEOTreeView* tree) {
  if (tree == CurrentTree()) ShowCurrent();
}

void TDbExplorerForm::ExplorerTreeExpanding(QTreeWidgetItem* node) {
  TExploreObject* object = NodeToEO(node);
  if (!object) return;
  if (object->State() == esDeleted) {
    QApplication::beep();
    // Signals are blocked so that the forced collapse does not re-enter the tree handlers.
    QSignalBlocker block(node->treeWidget());
    node->setExpanded(false);
    return;
  }
  if (!object->Properties().Loaded() || !object->Children().Loaded()) {
    try {
      SelectOp(
          false, [](TExploreObject* o) { o->Load(); }, object);
    } catch (...) {
      // A failed load is reported and the node is still tidied below.
      HandleException();
    }
    // The load may have failed or found nothing: the node stays expandable only with children.
    if (EOToNode(object) == node) {
      // The node is used only if it still belongs to the object; notifications during the load may
      // have freed or replaced it.
      ConnectTree(node);
      SetHasChildren(node);
      if (node->childCount() == 0) {
        QSignalBlocker block(node->treeWidget());
        node->setExpanded(false);
      }
    }
    if (object == shown_object_) ShowCurrent();
  }
}

void TDbExplorerForm::ExplorerTreeDblClick() {
  TEOTreeView* tree = CurrentTree();
  if (!tree || !shown_object_) return;
  QTreeWidgetItem* before = tree->currentItem();
  // The object is looked up again by its own path name, and its node becomes current; the node is
  // expanded only if the current item actually changed.
  TExploreObject* found = shown_object_->Find(shown_object_->GetPathName());
  QTreeWidgetItem* node = EOToNode(found);
  if (node && node->treeWidget() == tree) tree->setCurrentItem(node);
  if (tree->currentItem() && tree->currentItem() != before) tree->currentItem()->setExpanded(true);
}

void TDbExplorerForm::SummaryViewShowInTree() {
  TExploreObject* object = GetActiveObj();
  // Clearing the list's selection and focus flag makes GetActiveObj fall back to the tree's
  // current node.
  SummaryView->clearSelection();
  list_focused_ = false;
  SetShowingObj(object);
  ShowCurrent();
}

// --- the list ---

void TDbExplorerForm::GetSummary(TEObjectSet* set) {
  std::vector<TEPropertyDef*> columns;
  TEObjectRef* ref = set->ObjectRef();
  // Columns come only from a reference's target definition, and never for rfRefers or rfIsA
  // references; otherwise the list has just the Name column.
  if (ref && ref->RefType() != rfRefers && ref->RefType() != rfIsA && ref->GetTargetDef()) {
    TEPropDefs& definitions = ref->GetTargetDef()->PropDefs();
    // With all_attrs_, mode 0 shows all non-blob types; otherwise mode 1 shows only properties
    // titled at level 1.
    int mode = all_attrs_ ? 0 : 1;
    for (int i = 0; i < definitions.GetCount(); ++i) {
      TEPropertyDef* definition = definitions.GetItem(i);
      // The first column holds the name: a property titled so would repeat it.
      if (PropertyShownInMode(definition, mode) &&
          QString::fromStdString(definition->GetTitleName()).compare("Name", Qt::CaseInsensitive))
        columns.push_back(definition);
    }
  }
  // The blocker and disabled updates cover the whole rebuild, so clearing and refilling emit no
  // selection events and cause no repaints.
  QSignalBlocker block(SummaryView);
  SummaryView->setUpdatesEnabled(false);
  SummaryView->clear();
  QStringList headers{"Name"};
  std::vector<int> widths;
  for (TEPropertyDef* definition : columns) {
    headers << QString::fromStdString(definition->GetTitleName());
    // Widths are counted in characters and start at the title's length; the longest cell text can
    // widen them.
    widths.push_back(static_cast<int>(definition->GetTitleName().size()));
  }
  SummaryView->setColumnCount(static_cast<int>(headers.size()));
  SummaryView->setHeaderLabels(headers);
  QList<QTreeWidgetItem*> items;
  TExploreList& children = set->Children();
  for (TExploreObject* child : children.Items()) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(child->Name()));
    item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(child)));
    QTreeWidgetItem* node = EOToNode(child);
    // A child that has a tree node reuses that node's image and marks, so the list matches the
    // tree; any other child computes them here.
    item->setData(0, kImageRole, node ? Role(node, kImageRole) : images_->ImageIndexOf(child));
    int overlay = node ? Role(node, kOverlayRole) : OverlayIndex(child);
    int state = node ? Role(node, kStateRole) : StateIndex(child->Valid(), child->State());
    item->setData(0, kOverlayRole, overlay);
    item->setData(0, kStateRole, state);
    item->setIcon(0, images_->Icon(Role(item, kImageRole), overlay, state, view_style_ == 0));
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string text;
      TEProperties& properties = child->Properties();
      int index = columns[c]->GetIndex();
      // A column whose index is past the child's properties, or that is not a TEProperty, gets
      // empty text.
      if (index < properties.GetCount()) {
        if (auto* property = dynamic_cast<TEProperty*>(properties.GetItem(index))) {
          text = property->GetText(1);
        }
      }
      item->setText(static_cast<int>(c) + 1, QString::fromStdString(text));
      widths[c] = std::max(widths[c], static_cast<int>(text.size()));
    }
    items.push_back(item);
  }
  SummaryView->addTopLevelItems(items);
  SummaryView->resizeColumnToContents(0);
  int m_width = SummaryView->fontMetrics().horizontalAdvance('M');
  for (size_t c = 0; c < columns.size(); ++c) {
    // A column is as wide as its longest text in 'M' widths plus 15 pixels: 10 characters at 8
    // pixels gives 95.
    SummaryView->setColumnWidth(static_cast<int>(c) + 1, widths[c] * m_width + 15);
  }
  ApplyViewStyle();
  SummaryView->setUpdatesEnabled(true);
}

// --- change notifications ---

void TDbExplorerForm::RefreshPage(bool reset) {
  // The property list is reset on request; the definition and text pages are reshown only while
  // update_count_ is above 0.
  if (reset) PropList->Reset();
  QWidget* page = InfoPages->currentWidget();
  if ((page == TabDefinition || page == TabText) && update_count_ > 0) ShowCurrent();
}

// Reshows the pages when a change concerns what is displayed. If the list was active, its
// selection is dropped and the tree's current object decides. Otherwise only the active object's
// list or text page is reshown.
void TDbExplorerForm::RecheckView(TExploreObject* sender, bool destroyed) {
  TExploreObject* active = GetActiveObj();
  if (GetIsSummaryViewActive()) {
    SummaryView->clearSelection();
    TEOTreeView* tree = CurrentTree();
    TExploreObject* selected = tree ? NodeToEO(tree->currentItem()) : nullptr;
    if (selected == sender || (destroyed && active == sender)) ShowCurrent();
  } else {
    QWidget* page = InfoPages->currentWidget();
    if (active == sender && (page == TabSummary || page == TabText)) ShowCurrent();
  }
}

void TDbExplorerForm::ObjectChanged(TObject* sender_object, TEChangeType change_type,
                                    intptr_t info) {
  // OnChange is set only by ConnectEO, on explore objects, so the cast holds for every sender.
  auto* sender = static_cast<TExploreObject*>(sender_object);
  TExploreObject* active = GetActiveObj();
  QTreeWidgetItem* node = EOToNode(sender);
  // A list item is looked up only while the list page is shown.
  QTreeWidgetItem* item = InfoPages->currentWidget() == TabSummary ? EOToItem(sender) : nullptr;
  // Copies the node's marks onto the list item so that both show the same icon; nothing happens
  // unless both exist.
  auto copy_marks = [&] {
    if (!item || !node) return;
    item->setData(0, kOverlayRole, Role(node, kOverlayRole));
    item->setData(0, kStateRole, Role(node, kStateRole));
    item->setIcon(0, images_->Icon(Role(item, kImageRole), Role(node, kOverlayRole),
                                   Role(node, kStateRole), view_style_ == 0));
  };
  switch (change_type) {
    case exAttributes:
      if (sender == active) {
        UpdateButtons(sender);
        if (!GetIsSummaryViewActive()) {
          bool has_data =
              sender->GetObjectCategory() == ecDataset && sender->Attributes().Contains(eaData);
          // The data page and its dataset are reset only when the page's visibility actually
          // changes.
          if (has_data != PageVisible(TabData)) {
            ResetDataset(DbTable, sender);
            SetPageVisible(TabData, has_data);
          }
          SetPageVisible(TabText, sender->Attributes().Contains(eaText));
        }
      }
      break;
    case exProperties:
      // An info value below 2 also resets the property list; higher values only reshow the page.
      if (sender == active) RefreshPage(info < 2);
      break;
    case exActiveChanging:
      if (sender == active) RefreshPage(true);
      break;
    case exActiveChanged:
      // A change of the active flag affects only the open mark; the node's state mark is kept.
      if (node) SetNodeMarks(node, OverlayIndex(sender), Role(node, kStateRole));
      copy_marks();
      if (!GetIsSummaryViewActive() && sender == active) ShowCurrent();
      break;
    case exDirtyState:
      if (node) {
        SetNodeMarks(node, Role(node, kOverlayRole),
                     StateIndex(sender->Valid(), static_cast<TEDirtyState>(info)));
        SetHasChildren(node);
      }
      copy_marks();
      RefreshPage(false);
      break;
    case exValid:
      if (node) {
        SetNodeMarks(node, Role(node, kOverlayRole),
                     StateIndex(static_cast<TEValidState>(info), sender->State()));
      }
      copy_marks();
      break;
    case exConnect: {
      // info carries the connected child, or null when the whole child list was loaded.
      auto* child = reinterpret_cast<TExploreObject*>(info);
      if (sender == active || (child && child == active)) RefreshPage(true);
      if (node) {
        if (child) {
          if (!EOToNode(child)) {
            QTreeWidgetItem* child_node =
                ConnectEO(static_cast<TEOTreeView*>(node->treeWidget()), child);
            // A new node is added at the end of its parent, then moved to the owner's order.
            SetNodeOrder(child_node);
          }
          SetHasChildren(node);
        } else {
          SetHasChildren(node);
          ConnectTree(node);
        }
      }
      RecheckView(sender, false);
      break;
    }
    case exDisconnect: {
      auto* child = reinterpret_cast<TExploreObject*>(info);
      if (sender == active || (child && child == active)) RefreshPage(true);
      if (child) {
        // shown_object_ is dropped before the node is freed, so later showing never uses a
        // disconnected object.
        if (child == shown_object_) shown_object_ = nullptr;
        FreeNode(EOToNode(child));
      } else if (node) {
        // With no child named, the whole child list is gone: the node is collapsed and each child
        // node is freed, from the last one back.
        node->setExpanded(false);
        for (int i = node->childCount() - 1; i >= 0; --i) {
          if (NodeToEO(node->child(i)) == shown_object_) shown_object_ = nullptr;
          FreeNode(node->child(i));
        }
        SetHasChildren(node);
      }
      previous_object_ = nullptr;
      RecheckView(sender, false);
      break;
    }
    case exName: {
      // For exName, info points to the new name as a std::string.
      QString name = QString::fromStdString(*reinterpret_cast<const std::string*>(info));
      if (node) {
        node->setText(0, name);
        SetNodeOrder(node);
      }
      if (item) item->setText(0, name);
      break;
    }
    case exOrder: {
      auto* child = reinterpret_cast<TExploreObject*>(info);
      if (QTreeWidgetItem* child_node = EOToNode(child)) SetNodeOrder(child_node);
      // The list is rebuilt as a whole rather than reordered item by item.
      if (EOToItem(child)) ShowCurrent();
      break;
    }
    case exSelect:
      SetShowingObj(sender);
      break;
    case exWarning: {
      // No skips this object's save (a parent's save goes on with the others); Cancel ends the
      // whole command.
      int answer = Warning(sender, static_cast<TEWarning>(info));
      // No runs AbortOp; Abort follows for every answer other than Yes, and Yes returns normally.
      if (answer == QMessageBox::No) AbortOp();
      if (answer != QMessageBox::Yes) Abort();
      break;
    }
    case exDestroy:
      if (sender == active) RefreshPage(true);
      if (sender == shown_object_) shown_object_ = nullptr;
      // FreeNode accepts null, so a sender with no node is harmless.
      FreeNode(node);
      if (item) delete item;
      previous_object_ = nullptr;
      RecheckView(sender, true);
      break;
    default:
      // Any change type not handled above is reported as an internal error.
      MrqErrorCxt(SErrorInternal, "Unknown event");
  }
}

// --- drag and drop ---

TExploreObject* TDbExplorerForm::MrqStartDrag(TEOTreeView* source) {
  drag_object_ = nullptr;
  TExploreObject* object = NodeToEO(source->currentItem());
  // Only objects in the esOld state can be dragged.
  if (!object || object->State() != esOld) return nullptr;
  TECategory category = object->GetObjectCategory();
  bool allowed = false;
  if (category == ecDatabase) {
    // A database can be dragged only while the session has no open database with that name.
    allowed = !Session.FindDatabase(object->Name());
  } else if (category == ecDataset || category == ecColumn || category == ecColumnReference ||
             (category == ecExecutable && object->Attributes().Contains(eaData))) {
    // Object sets and reference objects are excluded even within the allowed categories.
    allowed = !dynamic_cast<TEObjectSet*>(object) && !dynamic_cast<TERefObject*>(object);
  }
  if (allowed) drag_object_ = object;
  return drag_object_;
}

bool TDbExplorerForm::MrqDragOver(TEOTreeView* target, const QPoint& point) {
  // A negative x means the drag left the tree, so no node is used.
  QTreeWidgetItem* node = point.x() >= 0 ? target->itemAt(point) : nullptr;
  if (drop_node_ && drop_node_ != node) {
    drop_node_->setBackground(0, QBrush());
    drop_node_ = nullptr;
  }
  TExploreObject* target_object = NodeToEO(node);
  // CanAccept returns a set of accept types, and any non-empty set makes the node a valid target.
  bool accepted = target_object && drag_object_ && !target_object->CanAccept(drag_object_).Empty();
  if (accepted) {
    drop_node_ = node;
    drop_node_->setBackground(0, palette().highlight().color().lighter(160));
  }
  return accepted;
}

void TDbExplorerForm::MrqDragDrop(TEOTreeView* target, const QPoint& point) {
  if (drop_node_) {
    drop_node_->setBackground(0, QBrush());
    drop_node_ = nullptr;
  }
  TExploreObject* target_object = NodeToEO(target->itemAt(point));
  TExploreObject* dragged = drag_object_;
  if (!target_object || !dragged) return;
  BeginUpdate();
  try {
    TECategory category = dragged->GetObjectCategory();
    bool sibling_or_owner =
        target_object == dragged->Owner() || target_object->Owner() == dragged->Owner();
    // A move is chosen only for columns and column references dropped on their owner or on a
    // sibling that accepts moves; for example, a column dropped on another table is copied.
    TEAcceptType type = (category == ecColumn || category == ecColumnReference) &&
                                sibling_or_owner &&
                                target_object->CanAccept(dragged).Contains(atMove)
                            ? atMove
                            : atCopy;
    New(target_object->Accept(dragged, type), dragged->Name(), true);
    if (target == SummaryView) SummaryView->clearSelection();
  } catch (...) {
    // EndUpdate runs on both the failing and the normal path, so BeginUpdate is always balanced;
    // the error is rethrown afterwards.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDbExplorerForm::MrqEndDrag() {
  drag_object_ = nullptr;
}
