#include "explorer/model/Explobj.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "explorer/model/Actions.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/NodePool.h"
#include "explorer/model/Propdefs.h"
#include "explorer/model/Scanner.h"
#include "explorer/model/Strutil.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/StringList.h"

// Lifetime of a node
//  1. A node is alive while its lock count is 0 or more. Its owner keeps it at 0; every running
//     operation adds one; the Unlock that brings the count to -1 destroys it.
//  2. A node is made by Create: constructed whole with the creation lock (count 1, lsCreating),
//     finished by AfterConstruction, and only then attached to its owner, so that everything the
//     attachment reaches (DoReference on both ends, the owner's list, the listener) sees the
//     complete node. When any of that fails, the attachment is undone and the node freed: the
//     owner is as before. A root ends its creation lock at once; for any other node its creator
//     ends it: SetChildrenLoaded for the children that DoLoadChildren made, EndModifying for a
//     node made by New.
//  3. The owner's hold on a child is given up once, by DisconnectChildren or by the child leaving
//     the tree (a deleted node saved, a new node cancelled or deleted): a child that no operation
//     holds is destroyed at once; a held one stays until its last Unlock.
//  4. Destroying sets the count to -16383, so that no later Unlock reaches -1 again: a node is
//     destroyed once.
//  5. While the node is still whole, its destruction drops the references from and to it,
//     releases its children, detaches the children still held by an operation (they live on
//     without owner), clears its properties and detaches it from its owner. Only then is its
//     memory freed.
//  6. A node is in its owner's Children exactly while its Owner is that owner. Lists own no
//     items.

KVL_CLASS_IMPL(TExploreList)
KVL_CLASS_IMPL(TExploreObject)

namespace {

constexpr int16_t kDestroyedLockCount = -16383;

// Item storage of destroyed lists by capacity, kept until the explore unit's end. A growing
// list takes a retired storage that fits instead of fresh memory (see TExploreList::Grow), so
// that reloading a set reuses the storage of the list it replaced instead of keeping more.
using TRetiredStorage = std::multimap<std::size_t, std::vector<TExploreObject*>>;
TRetiredStorage* retiredStorage = nullptr;

TRetiredStorage& RetiredStorage() {
  if (!retiredStorage) retiredStorage = new TRetiredStorage;
  return *retiredStorage;
}

// A retired storage of at least `least` items and at most four times that, or an empty one.
std::vector<TExploreObject*> TakeRetiredStorage(std::size_t least) {
  TRetiredStorage& retired = RetiredStorage();
  auto fit = retired.lower_bound(least);
  if (fit == retired.end() || fit->first / 4 > least) return {};
  std::vector<TExploreObject*> storage = std::move(fit->second);
  retired.erase(fit);
  return storage;
}

// The explore unit: its start makes the module-wide lists (registered actions, registered
// property editors, retired list storage), its end frees them with what they hold.
void StartExplore() {
  RegisteredActions();
  GetRegisteredPropertyEditor(nullptr, std::string(), std::string());
  RetiredStorage();
}

void EndExplore() {
  FreeRegisteredActions();
  FreeRegisteredPropertyEditors();
  delete retiredStorage;
  retiredStorage = nullptr;
}

// Characters that start a name step of a path (besides the double quote).
bool IsNameStart(char c) {
  auto code = static_cast<unsigned char>(c);
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || code >= 128;
}

bool IsDirty(TEDirtyState state) {
  return state != esOld;
}

// A transition is allowed when the state climbs, or drops straight back to esOld.
bool StateChangeAllowed(TEDirtyState from, TEDirtyState to) {
  return to > from || (to == esOld && from != esOld);
}

// The lock count up to which SetValid(v) validates at once instead of storing v.
int ValidationLimit(TEValidState valid) {
  switch (valid) {
    case vsValid:
      return 32767;
    case vsPending:
      return 0;
    default:
      return -1;
  }
}

bool HoldsNoOperation(TELockState state) {
  return state != lsLoading && state != lsCreating && state != lsDestroying;
}

// The first eight bytes of a name, the first one most significant, padded with zero bytes. Where
// the prefixes of two names differ they order the names as the byte-wise comparison does; where
// they are equal that comparison decides.
std::uint64_t NamePrefix(const std::string& name) {
  std::uint64_t prefix = 0;
  std::size_t count = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < count; ++i) {
    prefix |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * i);
  }
  return prefix;
}

// Sorts nodes by name, byte-wise and stable, comparing the names' prefixes first: most
// comparisons of a large list then touch neither the nodes nor their names.
}  // namespace

const TCharSet& PathSpecials() {
  static const TCharSet specials = TCharSet::Range(0, 0) + TCharSet::Range(33, 35) +
                                   TCharSet::Range(37, 45) + TCharSet::Range(47, 47) +
                                   TCharSet::Range(58, 64);
  return specials;
}

MRQ_UNIT(Explobj, uoExplore, StartExplore, EndExplore);

size_t RetiredStorageCount() {
  return retiredStorage ? retiredStorage->size() : 0;
}

// --- TExploreList ---

TExploreList::TExploreList(TExploreObject* owner) : CompareName(CompareStr), owner_(owner) {}

TExploreList::~TExploreList() {
  std::size_t capacity = items_.capacity();
  if (capacity > 0) RetiredStorage().emplace(capacity, std::move(items_));
}

void TExploreList::Append(TExploreObject* node) {
  if (items_.size() == items_.capacity()) Grow();
  items_.push_back(node);
}

void TExploreList::Grow() {
  std::size_t wanted = std::max<std::size_t>(8, 2 * items_.capacity());
  std::vector<TExploreObject*> storage = TakeRetiredStorage(wanted);
  if (storage.capacity() < wanted) {
    items_.reserve(wanted);
    return;
  }
  storage.assign(items_.begin(), items_.end());
  items_.swap(storage);
}

// Searches from the end: a node that releases its children releases the last one first.
bool TExploreList::Remove(TExploreObject* node) {
  auto at = std::find(items_.rbegin(), items_.rend(), node);
  if (at == items_.rend()) return false;
  items_.erase(std::next(at).base());
  return true;
}

void TExploreList::Recount() {
  dirty_count_ = static_cast<int>(std::count_if(
      items_.begin(), items_.end(), [](TExploreObject* item) { return IsDirty(item->State()); }));
}

int TExploreList::GetCount() {
  Load();
  return static_cast<int>(items_.size());
}

TExploreObject* TExploreList::GetItem(int index) {
  Load();
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
  }
  return items_[index];
}

TEValidState TExploreList::GetValid() {
  Load();
  if (dirty_count_ == 0) return vsValid;
  TEValidState result = vsValid;
  for (TExploreObject* item : items_) {
    result = std::max(result, item->Valid());
    if (result == vsInvalid) break;
  }
  return result;
}

int TExploreList::IndexOf(TExploreObject* node) {
  Load();
  auto at = std::find(items_.begin(), items_.end(), node);
  return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
}

TExploreObject* TExploreList::FindByName(const std::string& name) {
  Load();
  for (TExploreObject* item : items_) {
    if (CompareName(item->Name(), name) == 0) return item;
  }
  return nullptr;
}

TExploreObject* TExploreList::ByName(const std::string& name) {
  TExploreObject* node = FindByName(name);
  if (!node) MrqErrorFmt(SErrorNoObject, {name});
  return node;
}

TExploreObject* TExploreList::FindByCategory(const TMetaClass* cls, TECategory category) {
  Load();
  for (TExploreObject* item : items_) {
    if (item->GetObjectCategory() == category && (!cls || item->InheritsFrom(*cls))) return item;
  }
  return nullptr;
}

TExploreObject* TExploreList::FindByClass(const TMetaClass* cls, const std::string& object_class) {
  Load();
  for (TExploreObject* item : items_) {
    if ((!cls || item->InheritsFrom(*cls)) &&
        (object_class.empty() || item->GetObjectClass() == object_class)) {
      return item;
    }
  }
  return nullptr;
}

int TExploreList::StateCount(TEDirtyStates states) {
  Load();
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [&](TExploreObject* item) {
    return states.Contains(item->State());
  }));
}

int TExploreList::PropertiesEqual(const std::string& name, const TVariant& value) {
  Load();
  int count = 0;
  for (TExploreObject* item : items_) {
    TEProperty* property = item->Properties().FindProperty(name);
    if (VarEqual(property ? property->GetValue() : TVariant(), value)) ++count;
  }
  return count;
}

int TNameOrder::operator()(TExploreObject* a, TExploreObject* b) const {
  return list->CompareObjectNames(a, b);
}

void TExploreList::Sort() {
  Load();
  SortItems();
}

// --- the ordinal name order ---

// A node with the first eight bytes of its name (NamePrefix): sorting these compares names only
// where two prefixes are equal.
struct TExploreList::TNameKey {
  std::uint64_t prefix;
  TExploreObject* node;
};

TExploreList::TNameKey TExploreList::NameKey(TExploreObject* node) {
  return {NamePrefix(node->Name()), node};
}

bool TExploreList::SortsByOrdinalName() const {
  const TNameOrder* by_name = CompareFn.target<TNameOrder>();
  return by_name && by_name->list == this && CompareName == CompareStr;
}

// Sorts by name, byte-wise and stable, unless the items are in that order already. `keys` are
// the items' keys in the items' order.
void TExploreList::SortByNameKeys(std::vector<TNameKey>& keys) {
  auto before = [](const TNameKey& a, const TNameKey& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.node->Name() < b.node->Name();
  };
  if (std::is_sorted(keys.begin(), keys.end(), before)) return;
  std::stable_sort(keys.begin(), keys.end(), before);
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i] = keys[i].node;
}

// The list's own name order is sorted by direct calls of CompareName, the ordinal one by name
// prefixes and the string comparison itself; any other order through CompareFn.
void TExploreList::SortItems() {
  if (!CompareFn) return;
  auto sort = [this](auto before) {
    if (!std::is_sorted(items_.begin(), items_.end(), before)) {
      std::stable_sort(items_.begin(), items_.end(), before);
    }
  };
  const TNameOrder* by_name = CompareFn.target<TNameOrder>();
  if (SortsByOrdinalName()) {
    std::vector<TNameKey> keys;
    keys.reserve(items_.size());
    for (TExploreObject* item : items_) keys.push_back(NameKey(item));
    SortByNameKeys(keys);
  } else if (by_name && by_name->list == this) {
    TNameCompare compare = CompareName;
    sort([compare](TExploreObject* a, TExploreObject* b) {
      return compare(a->Name(), b->Name()) < 0;
    });
  } else {
    sort([this](TExploreObject* a, TExploreObject* b) { return CompareFn(a, b) < 0; });
  }
}

void TExploreList::SetLoaded(bool loaded) {
  if (loaded == loaded_) return;
  TExploreObject* owner = owner_;
  TELockState previous = owner->Lock(lsLoading);
  try {
    owner->Changed(this, loaded ? exConnect : exDisconnect, 0);
  } catch (...) {
    owner->CheckUnlock(previous, true);
    throw;
  }
  owner->CheckUnlock(previous);
}

void TExploreList::Validate(TStringList* messages) {
  std::vector<TExploreObject*> items = items_;
  for (TExploreObject* item : items) item->Validate(messages);
}

void TExploreList::SetStates(TEDirtyState state) {
  std::vector<TExploreObject*> items = items_;
  for (TExploreObject* item : items) item->SetState(state);
}

void TExploreList::SortObject(TExploreObject* node, bool notify) {
  auto at = std::find(items_.begin(), items_.end(), node);
  if (at == items_.end()) return;
  items_.erase(at);
  int place = static_cast<int>(items_.size()) - 1;
  while (place >= 0 && CompareFn(node, items_[place]) < 0) --place;
  items_.insert(items_.begin() + place + 1, node);
  if (notify && owner_->LockState() != lsLoading) {
    owner_->Changed(this, exOrder, reinterpret_cast<intptr_t>(node));
  }
}

// Keeps the dirty count and the order, then tells the owner unless it is loading, being created
// or being destroyed. The count changes only when the item's state leaves or reaches esOld; an
// exDirtyState arrives while the item still has its old state.
void TExploreList::Changed(TExploreObject* node, TEChangeType change_type, intptr_t info) {
  switch (change_type) {
    case exDirtyState:
      if (IsDirty(node->State()) != IsDirty(static_cast<TEDirtyState>(info))) {
        dirty_count_ += IsDirty(static_cast<TEDirtyState>(info)) ? 1 : -1;
      }
      break;
    case exConnect:
      // Children made while the owner loads are sorted once when the loading ends.
      if (CompareFn && owner_->LockState() != lsCreating && owner_->LockState() != lsLoading) {
        SortObject(node, false);
      }
      if (IsDirty(node->State())) ++dirty_count_;
      break;
    case exDisconnect:
      if (IsDirty(node->State())) --dirty_count_;
      break;
    case exName:
      if (CompareFn && owner_->LockState() != lsCreating) SortObject(node, true);
      break;
    default:
      break;
  }
  if (HoldsNoOperation(owner_->LockState())) owner_->Changed(node, change_type, info);
}

int TExploreList::CompareObjectNames(TExploreObject* a, TExploreObject* b) {
  return CompareName(a->Name(), b->Name());
}

// --- TExploreObject: creation and destruction ---

TExploreObject::TExploreObject(const TCreation& creation)
    : TExploreObject(creation, std::string()) {}

TExploreObject::TExploreObject(const TCreation&, std::string name)
    : name_(std::move(name)), attr_mask_{eaRefresh, eaSave, eaCancel} {
  attributes_ = static_attrs_ - attr_mask_;
  Lock(lsCreating);
}

TEProperties& TExploreObject::MakeProperties() const {
  properties_ = std::make_unique<TEProperties>(const_cast<TExploreObject*>(this));
  return *properties_;
}

TExploreList& TExploreObject::MakeChildren() const {
  auto* self = const_cast<TExploreObject*>(this);
  children_ = std::make_unique<TExploreList>(self);
  children_->CompareFn = TNameOrder{children_.get()};
  children_->loaded_ = children_loaded_;
  self->InitChildren(*children_);
  return *children_;
}

void TExploreObject::InitChildren(TExploreList&) {}

bool TExploreObject::PropertiesLoaded() const {
  return properties_ && properties_->Loaded();
}

#if defined(__SANITIZE_ADDRESS__)
void* TExploreObject::operator new(std::size_t size) {
  return ::operator new(size);
}

void TExploreObject::operator delete(void* memory, std::size_t) {
  ::operator delete(memory);
}
#else
void* TExploreObject::operator new(std::size_t size) {
  return NodePool().Allocate(size);
}

void TExploreObject::operator delete(void* memory, std::size_t size) {
  NodePool().Deallocate(memory, size);
}
#endif

// Only a constructor that raised leaves a node to its destructor without Free: the node never
// joined anything.
TExploreObject::~TExploreObject() {
  if (!dying_) {
    KVL_ASSERT(lock_state_ == lsCreating && !owner_,
               "a node is freed by Free or Unlock, never deleted directly");
    dying_ = true;
    Destroying();
    Teardown();
  }
  KVL_ASSERT(!owner_ && (!children_ || children_->items_.empty()),
             "a node is out of the tree before its memory is freed");
}

void TExploreObject::AfterConstruction() {}

void TExploreObject::Finish(TExploreObject* node, TExploreObject* owner) {
  try {
    node->AfterConstruction();
    if (owner) {
      node->Join(owner);
    } else {
      node->Unlock(lsNone);
    }
  } catch (...) {
    node->Free();
    throw;
  }
}

// Attaches the new node as Link does. When an end of the link raises, the node is taken out of
// the owner's children again, the owner's dirty count is recounted, and each end that heard of
// the connection hears of the disconnection; an error of that second round is dropped, since the
// first error is the one that goes on.
void TExploreObject::Join(TExploreObject* owner) {
  KVL_ASSERT(lock_count_ == 1 && lock_state_ == lsCreating && !owner_,
             "a node joins its owner once, holding its creation lock");
  TExploreList& siblings = owner->Children();
  siblings.Append(this);
  owner_ = owner;
  bool child_told = false;
  bool owner_told = false;
  try {
    child_told = true;
    DoReference(owner, true, false, true);
    owner_told = true;
    owner->DoReference(this, true, true, true);
  } catch (...) {
    owner_ = nullptr;
    siblings.Remove(this);
    try {
      if (child_told) DoReference(owner, true, false, false);
      if (owner_told) owner->DoReference(this, true, true, false);
    } catch (...) {
    }
    siblings.Recount();
    throw;
  }
}

void TExploreObject::Free() {
  if (dying_) return;  // already on its way out (a listener unlocked it while it was dying)
  dying_ = true;
  Destroying();
  Teardown();
  delete this;
}

void TExploreObject::Destroying() {
  if (lock_count_ < -1) return;
  Notify(exDestroy, 0);
  lock_state_ = lsDestroying;
  lock_count_ = kDestroyedLockCount;
  valid_ = vsValid;
}

void TExploreObject::Teardown() {
  DisconnectReferencedBy();
  DisconnectReferences();
  DisconnectChildren();
  while (children_ && !children_->items_.empty()) children_->items_.back()->SetOwner(nullptr);
  if (properties_) properties_->Clear();
  SetOwner(nullptr);
}

void TExploreObject::DisconnectReferencedBy() {
  TExploreList* by = PeekReferenceList(erReferenceBy);
  if (!by) return;
  for (int i = static_cast<int>(by->items_.size()) - 1; i >= 0; --i) {
    if (i < static_cast<int>(by->items_.size())) by->items_[i]->Dereference(this);
  }
}

void TExploreObject::DisconnectReferences() {
  TExploreList* to = PeekReferenceList(erReference);
  if (!to) return;
  for (int i = static_cast<int>(to->items_.size()) - 1; i >= 0; --i) {
    if (i < static_cast<int>(to->items_.size())) Dereference(to->items_[i]);
  }
}

void TExploreObject::DisconnectChildren() {
  if (!children_) return;
  std::vector<TExploreObject*>& items = children_->items_;
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    if (i < static_cast<int>(items.size())) items[i]->ReleaseOwnerHold();
  }
}

void TExploreObject::ReleaseOwnerHold() {
  if (released_by_owner_) return;
  KVL_ASSERT(lock_count_ >= 0 || dying_, "the owner releases a live child");
  released_by_owner_ = true;
  Unlock(lsDestroying);
}

void TExploreObject::LeaveOwner() {
  SetOwner(nullptr);
  ReleaseOwnerHold();
}

// --- lock count ---

TELockState TExploreObject::Lock(TELockState lock_state) {
  TELockState previous = lock_state_;
  lock_state_ = lock_state;
  ++lock_count_;
  return previous;
}

int TExploreObject::Unlock(TELockState lock_state) {
  lock_state_ = lock_state;
  --lock_count_;
  if (lock_count_ == -1) {
    KVL_ASSERT(!dying_, "a node is destroyed once");
    Free();
    return -1;
  }
  return lock_count_;
}

int TExploreObject::CheckUnlock(TELockState lock_state, bool failed) {
  int count = Unlock(lock_state);
  if (count == 0) SetValid(failed ? vsInvalid : vsValid);
  return count;
}

int TExploreObject::Locked(TELockState lock_state, const std::function<void()>& procedure) {
  TELockState previous = Lock(lock_state);
  try {
    procedure();
  } catch (...) {
    CheckUnlock(previous, true);
    throw;
  }
  return CheckUnlock(previous);
}

// --- owner, children and references ---

void TExploreObject::Link(TExploreObject* child, TExploreObject* target, bool is_child) {
  if (is_child) {
    target->Children().Append(child);
  } else {
    target->GetReferenceList(erReferenceBy).Append(child);
  }
  child->DoReference(target, is_child, false, true);
  target->DoReference(child, is_child, true, true);
}

void TExploreObject::Unlink(TExploreObject* child, TExploreObject* target, bool is_child) {
  if (is_child) {
    [[maybe_unused]] bool listed = target->children_ && target->children_->Remove(child);
    KVL_ASSERT(listed, "a node is in its owner's Children while its Owner is that owner");
  } else if (TExploreList* by = target->PeekReferenceList(erReferenceBy)) {
    by->Remove(child);
  }
  child->DoReference(target, is_child, false, false);
  target->DoReference(child, is_child, true, false);
}

void TExploreObject::SetOwner(TExploreObject* owner) {
  if (owner == owner_) return;
  if (TExploreObject* old = owner_) {
    owner_ = nullptr;
    Unlink(this, old, true);
  }
  if (owner) {
    owner_ = owner;
    Link(this, owner, true);
  }
}

void TExploreObject::Reference(TExploreObject* node) {
  GetReferenceList(erReference).Append(node);
  Link(this, node, false);
}

void TExploreObject::Dereference(TExploreObject* node) {
  if (TExploreList* to = PeekReferenceList(erReference)) to->Remove(node);
  Unlink(this, node, false);
}

TExploreList& TExploreObject::GetReferenceList(TEReference which) {
  std::unique_ptr<TExploreList>& list = references_[which];
  if (!list) {
    list = std::make_unique<TExploreList>(this);
    list->loaded_ = true;
  }
  return *list;
}

TExploreList* TExploreObject::PeekReferenceList(TEReference which) const {
  return references_[which].get();
}

bool TExploreObject::IsOwnerOf(TExploreObject* node) const {
  for (TExploreObject* up = node ? node->owner_ : nullptr; up; up = up->owner_) {
    if (up == this) return true;
  }
  return false;
}

void TExploreObject::Sort() {
  TExploreList* siblings = owner_ ? owner_->PeekChildren() : nullptr;
  if (siblings && siblings->CompareFn) siblings->SortObject(this, true);
}

// Loading children: the children that DoLoadChildren makes end their creation lock here. A
// failing load ends those locks too, releases what was made and leaves the list unloaded.
void TExploreObject::MarkChildrenLoaded() {
  if (children_) {
    children_->loaded_ = true;
  } else {
    children_loaded_ = true;
  }
}

void TExploreObject::SetChildrenLoaded(bool loaded) {
  TExploreList& children = Children();
  children.loaded_ = loaded;
  if (loaded) {
    std::unordered_set<TExploreObject*> before(children.items_.begin(), children.items_.end());
    // The children the load made: when the list held none before, the items themselves (a set
    // of many children is not copied); else a list of the new ones.
    std::vector<TExploreObject*> made_among_others;
    auto made = [&]() -> const std::vector<TExploreObject*>& {
      if (before.empty()) return children.items_;
      made_among_others.clear();
      for (TExploreObject* child : children.items_) {
        if (!before.count(child)) made_among_others.push_back(child);
      }
      return made_among_others;
    };
    try {
      DoLoadChildren();
    } catch (...) {
      const std::vector<TExploreObject*>& fresh = made();
      for (std::size_t i = 0; i < fresh.size(); ++i) fresh[i]->Unlock(lsNone);
      DisconnectChildren();
      children.loaded_ = false;
      throw;
    }
    // The new children end their creation in the order they were made, which is the order of
    // their memory, before the sort scatters it; when they are all the list holds and it is in
    // name order, the same pass takes their sort keys.
    bool keyed = before.empty() && children.SortsByOrdinalName();
    std::vector<TExploreList::TNameKey> keys;
    if (keyed) keys.reserve(children.items_.size());
    const std::vector<TExploreObject*>& fresh = made();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      TExploreObject* child = fresh[i];
      KVL_ASSERT(child->lock_count_ >= 1, "a loaded child holds its creation lock");
      child->AdjustAttrs();
      child->Unlock(lsNone);
      if (keyed) keys.push_back(TExploreList::NameKey(child));
    }
    try {
      if (keyed && keys.size() == children.items_.size()) {
        children.SortByNameKeys(keys);
      } else {
        children.SortItems();
      }
    } catch (...) {
      DisconnectChildren();
      children.loaded_ = false;
      throw;
    }
  } else {
    DisconnectChildren();
  }
  AdjustAttrs();
}

// --- notification ---

void TExploreObject::Notify(TEChangeType change_type, intptr_t info) {
  if (!OnChange) return;
  TEChangeEvent handler = OnChange;
  handler(this, change_type, info);
}

void TExploreObject::PropagateEvent(TEChangeType change_type, intptr_t info) {
  TELockState previous = Lock(lsPropagating);
  try {
    if (owner_ && owner_->lock_state_ != lsPropagating) {
      owner_->Children().Changed(this, change_type, info);
    }
    if (TExploreList* by = PeekReferenceList(erReferenceBy)) {
      std::vector<TExploreObject*> nodes = by->items_;
      for (TExploreObject* node : nodes) {
        if (node->lock_state_ != lsPropagating && !IsOwnerOf(node)) {
          node->Changed(this, change_type, info);
        }
      }
    }
  } catch (...) {
    Unlock(previous);
    throw;
  }
  Unlock(previous);
}

bool TExploreObject::AddedPropertiesDirty(TObject* sender) const {
  if (auto* property = dynamic_cast<TEProperty*>(sender)) return IsDirty(property->State());
  return properties_ && sender == properties_.get() && properties_->DirtyCount() > 0;
}

// The dirty cases of Changed below, judged before the change is handled.
bool TExploreObject::ChangeMakesDirty(TObject* sender, TEChangeType change_type,
                                      intptr_t info) const {
  switch (change_type) {
    case exProperties:
      return info == 1 && AddedPropertiesDirty(sender);
    case exDirtyState:
      return sender != this && IsDirty(static_cast<TEDirtyState>(info)) &&
             (dynamic_cast<TEProperty*>(sender) || dynamic_cast<TExploreObject*>(sender));
    case exConnect:
    case exDisconnect: {
      if (sender == children_.get()) return children_->dirty_count_ > 0;
      if (sender == references_[erReferenceBy].get()) return false;
      auto* node = dynamic_cast<TExploreObject*>(sender);
      return change_type == exConnect && node && IsDirty(node->State());
    }
    default:
      return false;
  }
}

void TExploreObject::MarkPending() {
  if (state_ != esOld && valid_ != vsPending) ForceValid(vsPending);
}

void TExploreObject::ChildRule(bool dirty) {
  if (dirty) {
    SetState(esChildModified);
  } else if ((state_ == esOld || state_ == esChildModified) && ChildDirtyCount() == 0) {
    SetState(esOld);
  } else {
    SetState(esChildModified);
  }
}

// What a change of a child, a referenced node, a property, the property set or the children list
// does to this node:
//   exProperties   listener; info 1 (added / loaded): esModified when dirty; 2 (reset): pending
//   exDirtyState   from a property: esModified unless info is esOld; from another node: the
//                  child rule; then pending
//   exValid        SetValid(info)
//   exConnect,     the children list loaded / unloaded; or one node attached / detached: the
//   exDisconnect   listener, the child rule, pending
//   exName         DoReferenceSetName(sender)
//   exOrder        listener, pending
// While it works on a node with lock count 0 that is dirty or that the change makes dirty, it
// holds a lock, so that validation is not attempted in the middle; a clean node that stays clean
// is left at 0.
void TExploreObject::Changed(TObject* sender, TEChangeType change_type, intptr_t info) {
  bool hold = change_type != exValid && lock_count_ == 0 &&
              (IsDirty(state_) || ChangeMakesDirty(sender, change_type, info));
  TELockState previous = hold ? Lock(lock_state_) : lock_state_;
  try {
    switch (change_type) {
      case exProperties: {
        Notify(change_type, info);
        if (info == 1) {
          if (AddedPropertiesDirty(sender)) SetState(esModified);
        } else if (info == 2) {
          MarkPending();
        }
        break;
      }
      case exDirtyState:
        if (dynamic_cast<TEProperty*>(sender)) {
          if (IsDirty(static_cast<TEDirtyState>(info))) SetState(esModified);
        } else if (sender != this && dynamic_cast<TExploreObject*>(sender)) {
          ChildRule(IsDirty(static_cast<TEDirtyState>(info)));
        }
        MarkPending();
        break;
      case exValid:
        SetValid(static_cast<TEValidState>(info));
        break;
      case exConnect:
      case exDisconnect: {
        bool connect = change_type == exConnect;
        if (sender == children_.get()) {
          if (!connect) Notify(change_type, info);
          SetChildrenLoaded(connect);
          if (connect) Notify(change_type, info);
        } else if (sender == references_[erReferenceBy].get()) {
          break;
        } else if (info != 0) {
          Notify(change_type, info);
          if (!connect) MarkPending();
        }
        auto* node = dynamic_cast<TExploreObject*>(sender);
        bool dirty = (sender == children_.get() && children_->dirty_count_ > 0) ||
                     (connect && node && IsDirty(node->State()));
        ChildRule(dirty);
        if (connect) MarkPending();
        break;
      }
      case exName:
        DoReferenceSetName(dynamic_cast<TExploreObject*>(sender));
        break;
      case exOrder:
        Notify(change_type, info);
        MarkPending();
        break;
      default:
        break;
    }
  } catch (...) {
    if (hold) Unlock(previous);
    throw;
  }
  if (hold) Unlock(previous);
}

// --- attributes ---

void TExploreObject::ChangeStaticAttrs(TExploreAttributes add, TExploreAttributes remove) {
  SetStaticAttrs((static_attrs_ - remove) + add);
}

void TExploreObject::SetStaticAttrs(TExploreAttributes attrs) {
  static_attrs_ = attrs;
  AdjustStaticAttrs();
}

void TExploreObject::SetAttrMask(TExploreAttributes enable, TExploreAttributes disable) {
  attr_mask_ = (attr_mask_ - enable) + disable;
  TExploreAttributes previous = attributes_;
  attributes_ = static_attrs_ - attr_mask_;
  if (attributes_ != previous) Notify(exAttributes, reinterpret_cast<intptr_t>(&previous));
}

// The mask follows the state:
//   clean   enable data, open, refresh; when not active also delete, modify, rename, and new
//           while the children are not loaded; disable save, cancel
//   dirty   enable cancel, and save when valid or deleted; disable data, open, refresh, save
//           when not ready, and delete, modify, rename when deleted
//   then    edit-text follows modify
void TExploreObject::AdjustStaticAttrs() {
  static constexpr TExploreAttributes kBrowse = {eaData, eaOpen, eaRefresh};
  static constexpr TExploreAttributes kChange = {eaDelete, eaModify, eaRename};
  static constexpr TExploreAttributes kSaveCancel = {eaSave, eaCancel};
  static constexpr TExploreAttributes kCancel = {eaCancel};
  TExploreAttributes enable;
  TExploreAttributes disable;
  if (state_ == esOld) {
    enable = kBrowse;
    if (!GetActive()) {
      enable += kChange;
      if (!ChildrenLoaded()) enable.Include(eaNew);
    }
    disable = kSaveCancel;
  } else {
    bool ready = valid_ == vsValid || state_ == esDeleted;
    enable = kCancel;
    disable = kBrowse;
    if (ready) {
      enable.Include(eaSave);
    } else {
      disable.Include(eaSave);
    }
    if (state_ == esDeleted) disable += kChange;
  }
  TExploreAttributes result = static_attrs_ - ((attr_mask_ - enable) + disable);
  if (result.Contains(eaModify)) {
    enable.Include(eaEditText);
  } else {
    disable.Include(eaEditText);
  }
  SetAttrMask(enable, disable);
}

// --- dirty state and validity ---

void TExploreObject::SetState(TEDirtyState state) {
  if (StateChangeAllowed(state_, state)) ForceState(state);
}

// Dirty state changes (after propagating the change and notifying the listener):
//   to esOld                       clear OriginalName; dirty properties and children to esOld;
//                                  ForceValid(vsValid)
//   to esNew, esDeleted            restore OriginalName; properties and children to the same
//                                  state; esNew SetValid(vsPending), esDeleted ForceValid(vsValid)
//   to esChildModified, esModified SetValid(vsPending)
//   always                         AdjustAttrs
void TExploreObject::ForceState(TEDirtyState state) {
  PropagateEvent(exDirtyState, state);
  if (state != state_) Notify(exDirtyState, state);
  state_ = state;
  switch (state) {
    case esOld:
      original_name_.clear();
      if (properties_ && properties_->DirtyCount() > 0) properties_->SetStates(esOld);
      if (ChildDirtyCount() > 0) children_->SetStates(esOld);
      ForceValid(vsValid);
      break;
    case esNew:
    case esDeleted:
      if (!original_name_.empty()) {
        std::string original = original_name_;
        SetName(original);
        original_name_.clear();
      }
      Properties().SetStates(state);
      if (children_) children_->SetStates(state);
      if (state == esNew) {
        SetValid(vsPending);
      } else {
        ForceValid(vsValid);
      }
      break;
    default:
      SetValid(vsPending);
      break;
  }
  AdjustAttrs();
}

// Acts on a rise of validity, or on a return to vsValid, of a node with edits. A node that is
// not held beyond the limit for the new state is validated at once instead.
void TExploreObject::SetValid(TEValidState valid) {
  if (!(valid > valid_ || (valid == vsValid && valid_ != vsValid))) return;
  if (state_ != esChildModified && state_ != esModified && state_ != esNew) return;
  if (lock_count_ < 0) {
    valid = vsValid;
  } else if (lock_state_ != lsValidating && lock_count_ <= ValidationLimit(valid)) {
    AttemptValidation(ValidationMarker());
    return;
  }
  ForceValid(valid);
}

// The attributes follow the new validity also when an owner's validation, reached through the
// propagation, raises.
void TExploreObject::ForceValid(TEValidState valid) {
  Notify(exValid, valid);
  valid_ = valid;
  try {
    PropagateEvent(exValid, valid);
  } catch (...) {
    if (lock_count_ >= 0) AdjustAttrs();
    throw;
  }
  if (lock_count_ >= 0) AdjustAttrs();
}

// Only an error of the node's own checks (DoValidate) makes it invalid; an error that comes
// back from another node validated on the way (its owner, through the propagated validity)
// passes on and leaves this node's validity as it was set.
void TExploreObject::AttemptValidation(TStringList* messages) {
  bool marker = messages == ValidationMarker();
  bool list = messages && !marker;
  TELockState previous = Lock(lsValidating);
  try {
    if (marker && lock_count_ != 1) {
      TEValidState summary = Properties().GetValid();
      if (summary == vsValid && !GetLoadOpens()) summary = Children().GetValid();
      SetValid(summary == vsInvalid ? vsInvalid : vsPending);
    } else {
      int before = list ? messages->Count() : 0;
      try {
        DoValidate(messages);
      } catch (const EMrqError&) {
        SetValid(vsInvalid);
        if (!list) throw;
        Unlock(previous);
        return;
      }
      if (list) {
        SetValid(messages->Count() == before ? vsValid : vsInvalid);
      } else if (!marker) {
        SetValid(vsValid);
      } else {
        SetValid(GetLoadOpens() ? vsValid : Children().GetValid());
      }
    }
  } catch (...) {
    Unlock(previous);
    throw;
  }
  Unlock(previous);
}

void TExploreObject::Validate(TStringList* messages) {
  if (valid_ != vsValid) AttemptValidation(messages);
}

// --- virtual operations: base behaviour ---

void TExploreObject::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  auto info = reinterpret_cast<intptr_t>(&name_);
  if (lock_state_ != lsCreating) PropagateEvent(exName, info);
  Notify(exName, info);
}

// The name, in double quotes when it holds a path special character or would not read back as
// a name step (empty, or not starting with a name character).
std::string TExploreObject::GetPathName() {
  bool quote = name_.empty() || !IsNameStart(name_[0]) || ContainsChars(name_, 1, PathSpecials());
  std::string part = quote ? DQuote(name_) : name_;
  return owner_ ? owner_->GetPathName() + "/" + part : part;
}

TECategory TExploreObject::GetObjectCategory() {
  return ecNone;
}

std::string TExploreObject::GetObjectClass() {
  std::string name = ClassName();
  return !name.empty() && name[0] == 'T' ? name.substr(1) : name;
}

bool TExploreObject::GetActive() {
  return false;
}

void TExploreObject::SetActive(bool active) {
  TExploreAttributes editing = {eaNew, eaDelete, eaModify, eaRename};
  if (active) {
    SetAttrMask({}, editing);
  } else {
    SetAttrMask(editing, {});
  }
  Notify(exActiveChanged, active ? 1 : 0);
}

void TExploreObject::AdjustAttrs() {
  AdjustStaticAttrs();
}

// One step: "." (and each further "." one owner up), "/", ":" object class, or a name (quoted,
// with doubled quotes, or up to the next special character).
TExploreObject* TExploreObject::DoFind(TScanner& scanner) {
  char c = scanner.GetChar(false);
  if (c == '.') {
    scanner.Next();
    TExploreObject* node = this;
    while (node && scanner.IsChar(0, '.')) {
      scanner.Next();
      node = node->owner_;
    }
    return node;
  }
  if (c == '/') {
    scanner.Next();
    return this;
  }
  if (c == ':') {
    scanner.Next();
    return Children().FindByClass(nullptr, scanner.GetText(PathSpecials()));
  }
  if (c == '"' || IsNameStart(c)) {
    std::string name =
        c == '"' ? DeDQuote('"' + scanner.GetQuoted() + '"') : scanner.GetText(PathSpecials());
    return Children().FindByName(name);
  }
  MrqErrorCxt(SErrorInternal, "Bad find path: " + scanner.Text);
}

void TExploreObject::DoReference(TExploreObject* node, bool is_child, bool is_target,
                                 bool connect) {
  if (is_target && is_child) {
    Children().Changed(node, connect ? exConnect : exDisconnect, reinterpret_cast<intptr_t>(node));
  }
}

void TExploreObject::DoReferenceSetName(TExploreObject*) {}

void TExploreObject::DoLoadProperties() {}

void TExploreObject::DoLoadChildren() {}

TEActions* TExploreObject::GetActions() {
  return RegisteredActions();
}

std::string TExploreObject::GetHint() {
  try {
    Validate(nullptr);
  } catch (const EMrqError& e) {
    return e.Message();
  }
  return std::string();
}

TEAcceptTypes TExploreObject::CanAccept(TExploreObject*) {
  return {};
}

void TExploreObject::DoValidate(TStringList* messages) {
  LogEMrq(messages, this, CheckValidName(name_));
  if (attributes_.Contains(eaEditText)) {
    LogEMrq(messages, this, CheckValidText(GetObjectText(0)));
  }
  if (state_ > esChildModified) Properties().Validate(messages);
  if (!GetLoadOpens() && children_) children_->Validate(messages);
}

void TExploreObject::DoRefresh() {}

void TExploreObject::DoAccept(TExploreObject*& node, TEAcceptType) {
  node = nullptr;
}

void TExploreObject::DoNew(TExploreObject*& node, const TVariant&) {
  if (node) node->SetState(esNew);
}

void TExploreObject::DoRename(const std::string& name) {
  if (state_ < esNew && original_name_.empty() && static_attrs_.ContainsAny({eaSave, eaCancel})) {
    original_name_ = name_;
  }
  SetName(name);
}

void TExploreObject::DoDelete() {
  if (state_ == esNew) {
    LeaveOwner();
  } else {
    SetState(esDeleted);
  }
}

void TExploreObject::DoSave() {
  EndChildEdits();
  EndEdits();
}

void TExploreObject::DoCancel() {
  EndChildEdits();
  EndEdits();
}

void TExploreObject::Saved() {
  original_name_.clear();
  if (state_ == esDeleted) return;
  if (ChildDirtyCount() >= 1) {
    ForceState(esChildModified);
    Properties().SetStates(esOld);
  } else {
    SetState(esOld);
  }
}

TMrqErrorPtr TExploreObject::CheckValidName(const std::string& name) {
  if (name.empty()) return EMrq(SErrorInvalidName, {name});
  if (owner_) return CheckUniqueName(owner_, this, name);
  return nullptr;
}

TMrqErrorPtr TExploreObject::CheckValidText(const std::string&) {
  return nullptr;
}

void TExploreObject::GetPropertyEditor(TEPropertyDef* definition) {
  definition->SetEditor(
      GetRegisteredPropertyEditor(&ClassType(), GetObjectClass(), definition->Name()));
}

void TExploreObject::SetPropertyValue(TEProperty*) {}

std::string TExploreObject::GetText(int) {
  return std::string();
}

void TExploreObject::SetText(const std::string&) {
  NotSupported();
}

std::string TExploreObject::GetValidName(const std::string& name, bool unique) {
  return unique ? MakeUniqueName(this, name) : name;
}

// --- operations ---

void TExploreObject::Load() {
  Properties().SetLoaded(true);
  Children().SetLoaded(true);
}

void TExploreObject::Refresh() {
  if (!attributes_.Contains(eaRefresh)) NotSupported();
  if (Locked(lsUsing, [this] { DoRefresh(); }) >= 0) AdjustAttrs();
}

void TExploreObject::CheckSetActive(bool active) {
  if (active == GetActive()) return;
  if (!attributes_.Contains(eaOpen)) NotSupported();
  Notify(exActiveChanging, active ? 1 : 0);
  SetActive(active);
}

TExploreObject* TExploreObject::New(const TVariant& data) {
  if (!GetLoadOpens()) Load();
  if (!attributes_.Contains(eaNew)) NotSupported();
  TExploreObject* node = nullptr;
  try {
    DoNew(node, data);
  } catch (...) {
    if (node && node->lock_count_ > 0) {
      node->SetValid(vsInvalid);
      node->Unlock(lsNone);
    }
    throw;
  }
  if (node && node->lock_count_ > 0) node->lock_state_ = lsModifying;
  return node;
}

void TExploreObject::BeginModifying() {
  if (!GetLoadOpens()) Load();
  if (!attributes_.Contains(eaModify) || (lock_state_ != lsNone && lock_state_ != lsModifying)) {
    NotSupported();
  }
  TELockState previous = Lock(lsModifying);
  try {
    SetState(esModified);
  } catch (...) {
    CheckUnlock(previous, true);
    throw;
  }
}

void TExploreObject::EndModifying() {
  if (lock_state_ != lsModifying) NotSupported();
  if (Unlock(lock_count_ < 2 ? lsNone : lsModifying) == 0) Validate(nullptr);
}

void TExploreObject::Rename(const std::string& name) {
  if (!GetLoadOpens()) Load();
  if (!attributes_.Contains(eaRename)) NotSupported();
  TELockState previous = Lock(lsModifying);
  try {
    ForceRename(name);
  } catch (...) {
    CheckUnlock(previous, true);
    throw;
  }
  if (CheckUnlock(previous) == 0 && valid_ != vsValid) {
    if (TMrqErrorPtr error = CheckValidName(name)) throw EMrqError(*error);
  }
}

void TExploreObject::Delete() {
  if (!GetLoadOpens()) Load();
  if (!attributes_.Contains(eaDelete)) NotSupported();
  Locked(lsModifying, [this] { DoDelete(); });
}

void TExploreObject::Save() {
  if (lock_count_ != 0 || (state_ != esOld && !attributes_.Contains(eaSave))) NotSupported();
  if (state_ != esOld) Locked(lsSaving, [this] { DoSave(); });
}

void TExploreObject::Cancel() {
  if (lock_count_ != 0 || (state_ != esOld && !attributes_.Contains(eaCancel))) NotSupported();
  if (state_ != esOld) Locked(lsCanceling, [this] { DoCancel(); });
}

TExploreObject* TExploreObject::Accept(TExploreObject* node, TEAcceptType accept_type) {
  if (!node->GetLoadOpens()) node->Load();
  if (!CanAccept(node).Contains(accept_type)) NotSupported();
  TExploreObject* result = node;
  DoAccept(result, accept_type);
  return result;
}

TExploreObject* TExploreObject::Find(const std::string& path) {
  TScanner scanner;
  scanner.EscapeQuote = true;
  scanner.SetText(path);
  TExploreObject* node = this;
  if (scanner.IsChar(0, '/')) {
    while (node->owner_) node = node->owner_;
    scanner.Next();
  }
  while (scanner.Within(0) && node) node = node->DoFind(scanner);
  return node;
}

void TExploreObject::Select() {
  Notify(exSelect, 0);
}

std::string TExploreObject::GetObjectText(int kind) {
  if ((kind == 0 || kind == 1) && state_ == esDeleted) return std::string();
  return GetText(kind);
}

void TExploreObject::SetObjectText(int, const std::string& text) {
  if (!GetLoadOpens()) Load();
  if (!attributes_.Contains(eaText)) NotSupported();
  TELockState previous = Lock(lsModifying);
  try {
    SetState(esModified);
    SetValid(vsPending);
    SetText(text);
  } catch (...) {
    CheckUnlock(previous, true);
    throw;
  }
  if (CheckUnlock(previous) == 0 && valid_ != vsValid) {
    LogEMrq(nullptr, this, CheckValidText(text));
  }
}

TVariant TExploreObject::GetNameValue(const std::string& name) {
  return Properties().ByName(name)->GetValue();
}

void TExploreObject::SetNameValue(const std::string& name, const TVariant& value) {
  Properties().ByName(name)->SetPropertyValue(value);
}

std::string TExploreObject::GetNameDisplayText(const std::string& name) {
  return Properties().ByName(name)->GetText(1);
}

void TExploreObject::SetNameDisplayText(const std::string& name, const std::string& text) {
  Properties().ByName(name)->SetText(1, text);
}

std::string TExploreObject::GetNameDefinitionText(const std::string& name) {
  return Properties().ByName(name)->GetText(0);
}

void TExploreObject::SetNameDefinitionText(const std::string& name, const std::string& text) {
  Properties().ByName(name)->SetText(0, text);
}

void TExploreObject::ResetValue(const std::string& name, const TVariant& value, bool notify) {
  TEProperty* property = Properties().ByName(name);
  property->ResetValue(value);
  if (notify) SetPropertyValue(property);
}

void TExploreObject::SetPropertyState(const std::string& name, TEDirtyState state) {
  Properties().ByName(name)->SetState(state);
}

void TExploreObject::ValidateName(std::string& name) {
  if (TMrqErrorPtr error = CheckValidName(name)) throw EMrqError(*error);
  name = GetValidName(name, false);
}

void TExploreObject::ForceRename(const std::string& name) {
  SetState(esModified);
  SetValid(vsPending);
  std::string valid_name = GetValidName(name, false);
  if (valid_name != name_) DoRename(valid_name);
}

const std::string& TExploreObject::GetOriginalName() const {
  return original_name_.empty() ? name_ : original_name_;
}

void TExploreObject::WarningEvent(TEWarning warning) {
  if (warning != ewNone) Notify(exWarning, warning);
}

bool TExploreObject::GetLoadOpens() {
  return GetActive() != static_attrs_.Contains(eaOpen);
}

// Saves or cancels each dirty child that is not itself saving or cancelling, in its own lock.
// An EAbortOp of a child only skips that child. The index stays when the child left the list.
void TExploreObject::EndChildEdits() {
  if (lock_state_ != lsSaving && lock_state_ != lsCanceling) NotSupported();
  TELockState mode = lock_state_;
  if (!ChildrenLoaded() || ChildDirtyCount() < 1) return;
  std::vector<TExploreObject*>& items = children_->items_;
  size_t index = 0;
  while (index < items.size()) {
    TExploreObject* child = items[index];
    bool gone = false;
    if (IsDirty(child->state_) && child->lock_state_ != lsSaving &&
        child->lock_state_ != lsCanceling) {
      try {
        gone = child->Locked(mode, [child, mode] {
          if (mode == lsSaving) {
            child->DoSave();
          } else {
            child->DoCancel();
          }
        }) < 0;
      } catch (const EAbortOp&) {
      }
    }
    if (!gone && index < items.size() && items[index] == child) ++index;
  }
}

// Ends the node's own edits: saves dirty properties (when saving), removes a deleted node (when
// saving) or a new one (when cancelling), otherwise returns a node without dirty children to
// esOld, restoring its name when cancelling.
void TExploreObject::EndEdits() {
  bool saving = lock_state_ == lsSaving;
  if (saving && properties_ && properties_->DirtyCount() > 0) {
    std::vector<TEPropertyDef*> items = Properties().Items();
    for (TEPropertyDef* item : items) {
      auto* property = dynamic_cast<TEProperty*>(item);
      if (property && IsDirty(property->State())) property->DoSave();
    }
  }
  if ((saving && state_ == esDeleted) || (!saving && state_ == esNew)) {
    LeaveOwner();
    return;
  }
  if (ChildDirtyCount() < 1) {
    if (!saving && !original_name_.empty()) {
      std::string original = original_name_;
      SetName(original);
    }
    original_name_.clear();
    SetState(esOld);
  }
}

// --- module functions ---

namespace {

using TNodeTest = std::function<bool(TExploreObject*)>;

TExploreObject* SearchTree(TExploreObject* start, const TNodeTest& matches, bool via_references,
                           bool upward, std::unordered_set<TExploreObject*>& visited) {
  if (!start) return nullptr;
  if (matches(start)) return start;
  if (upward && !via_references) {
    for (TExploreObject* up = start->Owner(); up; up = up->Owner()) {
      if (matches(up)) return up;
    }
    return nullptr;
  }
  if (!visited.insert(start).second) return nullptr;
  TExploreList& list = via_references ? start->GetReferenceList(erReferenceBy) : start->Children();
  std::vector<TExploreObject*> items;
  for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetItem(i));
  for (TExploreObject* item : items) {
    if (matches(item)) return item;
  }
  for (TExploreObject* item : items) {
    if (TExploreObject* found = SearchTree(item, matches, via_references, upward, visited)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

TExploreObject* FindByCategory(TECategory category, bool via_references, bool upward,
                               TExploreObject* start) {
  std::unordered_set<TExploreObject*> visited;
  return SearchTree(
      start, [category](TExploreObject* node) { return node->GetObjectCategory() == category; },
      via_references, upward, visited);
}

TExploreObject* FindByClassName(const TMetaClass* cls, const std::string& object_class,
                                const std::string& name, bool via_references, bool upward,
                                TExploreObject* start) {
  std::unordered_set<TExploreObject*> visited;
  return SearchTree(
      start,
      [&](TExploreObject* node) {
        return (!cls || node->InheritsFrom(*cls)) &&
               (object_class.empty() || node->GetObjectClass() == object_class) &&
               (name.empty() || node->Name() == name);
      },
      via_references, upward, visited);
}

namespace {

constexpr TEnumLetter<TExploreAttribute> kObjectAttrLetters[] = {
    {'A', eaData},     {'T', eaText}, {'O', eaOpen},   {'F', eaRefresh},
    {'E', eaEditText}, {'N', eaNew},  {'D', eaDelete}, {'M', eaModify},
    {'R', eaRename},   {'S', eaSave}, {'C', eaCancel}};

const std::vector<std::string>& CategoryNames() {
  static const std::vector<std::string> kNames = {
      "",           "System",           "Database",  "Dataset", "PrimaryKey",
      "ForeignKey", "UniqueConstraint", "Index",     "Column",  "ColumnReference",
      "Type",       "Executable",       "Expression"};
  return kNames;
}

}  // namespace

TExploreAttributes GetObjectAttrs(std::string_view letters, TExploreAttributes defaults) {
  return ApplyEnumLetters(letters, defaults, kObjectAttrLetters);
}

std::string ObjectAttrLetters(TExploreAttributes attributes) {
  return EnumLetters(attributes, kObjectAttrLetters);
}

std::string CategoryName(TECategory category) {
  return CategoryNames().at(static_cast<size_t>(category));
}

TECategory GetCategory(std::string_view text) {
  return static_cast<TECategory>(StringOrd(text, CategoryNames()));
}

void GetBaseName(std::string& name, int64_t& number) {
  size_t digits = 0;
  while (digits < 9 && digits < name.size()) {
    char c = name[name.size() - 1 - digits];
    if (c < '0' || c > '9') break;
    ++digits;
  }
  number = 0;
  for (size_t i = name.size() - digits; i < name.size(); ++i)
    number = number * 10 + (name[i] - '0');
  name.resize(name.size() - digits);
}

std::string MakeUniqueName(TExploreObject* node, const std::string& base) {
  constexpr int kLastCandidate = 4096;
  std::string stem = base.empty() ? node->GetObjectClass() + "1" : base;
  int64_t number = 0;
  GetBaseName(stem, number);
  for (int i = 0;; ++i) {
    int64_t n = number + i;
    std::string candidate = n == 0 ? stem : stem + std::to_string(n);
    TMrqErrorPtr error = node->CheckValidName(candidate);
    if (!error) return candidate;
    if (i >= kLastCandidate) throw EMrqError(*error);
  }
}

TMrqErrorPtr CheckUniqueName(TExploreObject* parent, TExploreObject* node,
                             const std::string& name) {
  TExploreList& children = parent->Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    TExploreObject* child = children.GetItem(i);
    if (child != node && children.CompareName(child->Name(), name) == 0) {
      return EMrq(SErrorNameNotUnique, {name});
    }
  }
  return nullptr;
}
