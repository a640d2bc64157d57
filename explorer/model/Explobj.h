// Explore objects and lists: TExploreObject, the node of the explorer's object tree (name and
// path, owner and children, lazy loading, attributes, dirty and validity state, lock count that
// is also its lifetime count, change notification, the edit cycle and the path language), and
// TExploreList, the ordered lazily loaded list of a node's children or references. Also the tree
// search, unique-name and attribute-letter functions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "explorer/model/Mrqerror.h"
#include "explorer/model/SparseText.h"
#include "platform/EnumSet.h"
#include "platform/Object.h"
#include "platform/Variant.h"

class TExploreList;
class TExploreObject;
class TEProperties;
class TEProperty;
class TEPropertyDef;
class TEActions;
class TScanner;
class TStringList;
class TCharSet;

// What kind of database thing a node is.
enum TECategory {
  ecNone,
  ecSystem,
  ecDatabase,
  ecDataset,
  ecPrimaryKey,
  ecForeignKey,
  ecUniqueConstraint,
  ecIndex,
  ecColumn,
  ecColumnReference,
  ecType,
  ecExecutable,
  ecExpression,
};

// An operation or facet that a node offers; the letter that definition texts use follows.
enum TExploreAttribute {
  eaCustom,    // (none) reserved for node kinds
  eaData,      // A: rows can be browsed
  eaText,      // T: has a text that can be set
  eaOpen,      // O: can be opened and closed
  eaRefresh,   // F: can be refreshed
  eaEditText,  // E: the text can be edited now
  eaNew,       // N: a new child can be created
  eaDelete,    // D: can be deleted
  eaModify,    // M: properties can be edited
  eaRename,    // R: can be renamed
  eaSave,      // S: pending edits can be saved
  eaCancel,    // C: pending edits can be cancelled
};
using TExploreAttributes = TEnumSet<TExploreAttribute>;

// Dirty state, ordered: a state only climbs, or drops straight back to esOld.
enum TEDirtyState { esOld, esChildModified, esModified, esNew, esDeleted };
using TEDirtyStates = TEnumSet<TEDirtyState>;

enum TEValidState { vsValid, vsPending, vsInvalid };

// What the innermost running operation on a node is.
enum TELockState {
  lsNone,
  lsUsing,
  lsLoading,
  lsModifying,
  lsCreating,
  lsDestroying,
  lsSaving,
  lsCanceling,
  lsValidating,
  lsPropagating,
};

// Kinds of change notification; see TExploreObject::Changed for the meaning of Info.
enum TEChangeType {
  exAttributes,
  exProperties,
  exActiveChanging,
  exActiveChanged,
  exDirtyState,
  exValid,
  exConnect,
  exDisconnect,
  exName,
  exOrder,
  exSelect,
  exWarning,
  exDestroy,
};

enum TEAcceptType { atCopy, atMove, atLink };
using TEAcceptTypes = TEnumSet<TEAcceptType>;
enum TEWarning { ewNone, ewMetadataLoss, ewDataLoss };
enum TEReference { erReference, erReferenceBy };

// Change listener: (sender, type, info). Info is an integer or an address (64-bit here).
using TEChangeEvent = std::function<void(TObject* sender, TEChangeType type, intptr_t info)>;
using TNiladicEvent = std::function<void()>;
// Orders two nodes: negative, zero or positive.
using TECompareFn = std::function<int(TExploreObject* sender, TExploreObject* current)>;
// Compares two names: negative, zero or positive.
using TNameCompare = int (*)(std::string_view a, std::string_view b);

// The order of a list by its items' names through the list's CompareName: the order every
// children list starts with.
struct TNameOrder {
  TExploreList* list;  // the list whose CompareName compares
  int operator()(TExploreObject* a, TExploreObject* b) const;
};

// The ordered list of a node's children or references. It does not own its items: children are
// held through their lock count.
class TExploreList : public TObject {
  KVL_CLASS(TExploreList, TObject)

 public:
  explicit TExploreList(TExploreObject* owner);
  TExploreList(const TExploreList&) = delete;
  TExploreList& operator=(const TExploreList&) = delete;
  // The item storage goes to the module-wide retired storage (see RetiredStorageCount), where a
  // growing list may take it up again.
  ~TExploreList() override;

  TExploreObject* Owner() const { return owner_; }
  bool Loaded() const { return loaded_; }
  int DirtyCount() const { return dirty_count_; }
  // The items as they are, without loading.
  const std::vector<TExploreObject*>& Items() const { return items_; }

  TNameCompare CompareName;  // name comparison; ordinal and case-sensitive at first
  TECompareFn CompareFn;     // when set, the items are kept in its order

  // These load the list first.
  int GetCount();
  TExploreObject* GetItem(int index);  // EListError for a bad index
  TEValidState GetValid();
  int IndexOf(TExploreObject* node);
  TExploreObject* FindByName(const std::string& name);
  // FindByName; EMrqError "Object %s does not exist" when there is none.
  TExploreObject* ByName(const std::string& name);
  // First item of `cls` (any when nullptr) with the category / with GetObjectClass objectClass
  // (any when empty).
  TExploreObject* FindByCategory(const TMetaClass* cls, TECategory category);
  TExploreObject* FindByClass(const TMetaClass* cls, const std::string& object_class);
  int StateCount(TEDirtyStates states);
  // Number of items whose property `name` equals `value` (VarEqual; no property: null).
  int PropertiesEqual(const std::string& name, const TVariant& value);
  void Sort();

  void Load() { SetLoaded(true); }
  void Clear() { SetLoaded(false); }
  // Loads or unloads through the owner, under the owner's lsLoading lock.
  void SetLoaded(bool loaded);

  // These work on the items as they are.
  void Validate(TStringList* messages);
  void SetStates(TEDirtyState state);
  // Moves `node` to its sorted place, after the items that compare equal to it.
  void SortObject(TExploreObject* node, bool notify);
  // A change of an item (or of the list); see the source.
  void Changed(TExploreObject* node, TEChangeType change_type, intptr_t info);
  int CompareObjectNames(TExploreObject* a, TExploreObject* b);

 private:
  friend class TExploreObject;

  void Append(TExploreObject* node);
  // Makes room for at least twice the present capacity, in a retired storage when one fits.
  void Grow();
  // Puts the items in the CompareFn order (stable) unless they are in it already.
  void SortItems();
  // The ordinal name order: the list's own name order with CompareStr. Its sort works on keys.
  struct TNameKey;
  static TNameKey NameKey(TExploreObject* node);
  bool SortsByOrdinalName() const;
  void SortByNameKeys(std::vector<TNameKey>& keys);
  // Whether the node was there.
  bool Remove(TExploreObject* node);
  // Counts the dirty items again (after an attachment that was undone).
  void Recount();

  TExploreObject* owner_;               // node whose children or references these are
  bool loaded_ = false;                 // DoLoadChildren has run (or a reference list exists)
  int dirty_count_ = 0;                 // items whose State is not esOld
  std::vector<TExploreObject*> items_;  // not owned
};

// A node of the object tree. Every node is made by Create<T>(owner, ...), or by its class's
// virtual constructor (StaticClass().Create(owner), ClassType().Create(owner)), which uses
// Create: the node is constructed whole, with a creation lock (lock count 1, lsCreating), then
// AfterConstruction runs, then it joins its owner. So the owner, its list and the listener only
// ever see the complete node, with its own class, category and overrides. A node with an owner
// keeps the creation lock, which its creator ends; a node without owner (a root) ends it at once.
// Released by Unlock below 0 (or Free for a node without owner); never delete a node directly.
class TExploreObject : public TObject {
 public:
  // What a node's constructor receives: the owner that the node joins once it is complete. Only
  // Create makes one, so no node can be made another way.
  class TCreation {
   public:
    TCreation(const TCreation&) = delete;
    TCreation& operator=(const TCreation&) = delete;
    TExploreObject* Owner() const { return owner_; }

   private:
    friend class TExploreObject;
    explicit TCreation(TExploreObject* owner) : owner_(owner) {}

    TExploreObject* owner_;  // the owner to join; nullptr for a root
  };

  using TMeta = TClassRef<TExploreObject, TExploreObject*>;
  KVL_CLASS(TExploreObject, TObject)

 public:
  explicit TExploreObject(const TCreation& creation);
  // The same with the initial name, which the node has when it joins its owner's children, so
  // that it takes its sorted place at once.
  TExploreObject(const TCreation& creation, std::string name);
  TExploreObject(const TExploreObject&) = delete;
  TExploreObject& operator=(const TExploreObject&) = delete;
  ~TExploreObject() override;

  // Makes a T from `args`, lets it finish (AfterConstruction), then joins it to `owner` (none for
  // a root). When anything of that fails, the node is freed, `owner` is as it was before, and
  // the error goes on.
  template <class T, class... A>
  static T* Create(TExploreObject* owner, A&&... args) {
    static_assert(std::is_base_of_v<TExploreObject, T>, "not a node class");
    static_assert(alignof(T) <= 8, "the node pool aligns nodes to 8 bytes");
    T* node = new T(TCreation(owner), std::forward<A>(args)...);
    Finish(node, owner);
    return node;
  }
  // The virtual constructor of the class descriptors (TMeta::Create) makes nodes through this.
  template <class T>
  requires std::is_constructible_v<T, const TCreation&>
  static TExploreObject* Construct(TExploreObject* owner) { return Create<T>(owner); }

  // Nodes live in the node pool; under AddressSanitizer in the general heap, where a use of a
  // freed node is caught.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  // Destroys the node now: notifies exDestroy, drops references, releases children, clears the
  // properties, detaches from the owner, then frees it.
  void Free();

  // --- fields ---
  const std::string& Name() const { return name_; }
  const std::string& OriginalName() const { return original_name_; }
  TExploreAttributes StaticAttrs() const { return static_attrs_; }
  TExploreAttributes AttrMask() const { return attr_mask_; }
  TExploreAttributes Attributes() const { return attributes_; }
  TEDirtyState State() const { return state_; }
  TEValidState Valid() const { return valid_; }
  TELockState LockState() const { return lock_state_; }
  int LockCount() const { return lock_count_; }
  // The property list, made on first use.
  TEProperties& Properties() const { return properties_ ? *properties_ : MakeProperties(); }
  // The property list when it has been made, else nullptr (a node that never used its
  // properties has none loaded).
  TEProperties* PeekProperties() const { return properties_.get(); }
  // Whether the properties have been loaded (without making the list).
  bool PropertiesLoaded() const;
  TExploreObject* Owner() const { return owner_; }
  // The children, in order; the list is made on first use.
  TExploreList& Children() const { return children_ ? *children_ : MakeChildren(); }
  // The children's list when it has been made, else nullptr (the node has no children then).
  TExploreList* PeekChildren() const { return children_.get(); }
  // Whether the children are loaded, without making their list.
  bool ChildrenLoaded() const { return children_ ? children_->Loaded() : children_loaded_; }
  intptr_t ViewData() const { return view_data_; }
  void SetViewData(intptr_t data) { view_data_ = data; }

  // --- virtual operations ---
  // Stores a different name; propagates exName (unless creating) and notifies exName with the
  // address of the new name.
  virtual void SetName(const std::string& name);
  virtual std::string GetPathName();
  virtual TECategory GetObjectCategory();
  // The class name without its leading "T".
  virtual std::string GetObjectClass();
  virtual bool GetActive();
  virtual void SetActive(bool active);
  virtual void AdjustAttrs();
  // One step of the path language.
  virtual TExploreObject* DoFind(TScanner& scanner);
  virtual void DoReference(TExploreObject* node, bool is_child, bool is_target, bool connect);
  virtual void DoReferenceSetName(TExploreObject* node);
  virtual void DoLoadProperties();
  virtual void DoLoadChildren();
  virtual TEActions* GetActions();
  // The first validation message, or empty for a valid node.
  virtual std::string GetHint();
  virtual TEAcceptTypes CanAccept(TExploreObject* node);
  virtual void DoValidate(TStringList* messages);
  virtual void DoRefresh();
  virtual void DoAccept(TExploreObject*& node, TEAcceptType accept_type);
  virtual void DoNew(TExploreObject*& node, const TVariant& data);
  virtual void DoRename(const std::string& name);
  virtual void DoDelete();
  virtual void DoSave();
  virtual void DoCancel();
  virtual void Saved();
  // Errors are returned, not raised.
  virtual TMrqErrorPtr CheckValidName(const std::string& name);
  virtual TMrqErrorPtr CheckValidText(const std::string& text);
  virtual void GetPropertyEditor(TEPropertyDef* definition);
  virtual void SetPropertyValue(TEProperty* property);
  virtual std::string GetText(int kind);
  virtual void SetText(const std::string& text);
  virtual std::string GetValidName(const std::string& name, bool unique);
  // A change of a child, a referenced node, a property, the property set or the children list.
  virtual void Changed(TObject* sender, TEChangeType change_type, intptr_t info);

  // --- operations ---
  void Load();
  void Refresh();
  void Open() { CheckSetActive(true); }
  void Close() { CheckSetActive(false); }
  void CheckSetActive(bool active);
  TExploreObject* New(const TVariant& data);
  void BeginModifying();
  void EndModifying();
  void Rename(const std::string& name);
  void Delete();
  void Save();
  void Cancel();
  TExploreObject* Accept(TExploreObject* node, TEAcceptType accept_type);
  TExploreObject* Find(const std::string& path);
  void Select();
  void Validate(TStringList* messages);
  std::string GetObjectText(int kind);
  void SetObjectText(int kind, const std::string& text);

  // Named property access; EMrqError "Property %s does not exist" for an unknown name.
  TVariant GetNameValue(const std::string& name);
  void SetNameValue(const std::string& name, const TVariant& value);
  std::string GetNameDisplayText(const std::string& name);
  void SetNameDisplayText(const std::string& name, const std::string& text);
  std::string GetNameDefinitionText(const std::string& name);
  void SetNameDefinitionText(const std::string& name, const std::string& text);
  void ResetValue(const std::string& name, const TVariant& value, bool notify);
  void SetPropertyState(const std::string& name, TEDirtyState state);

  void ChangeStaticAttrs(TExploreAttributes add, TExploreAttributes remove);
  void SetStaticAttrs(TExploreAttributes attrs);
  void SetAttrMask(TExploreAttributes enable, TExploreAttributes disable);
  void SetState(TEDirtyState state);
  void ForceState(TEDirtyState state);
  void SetValid(TEValidState valid);
  void ForceValid(TEValidState valid);
  // `messages`: a list, nullptr, or ValidationMarker().
  void AttemptValidation(TStringList* messages);

  // Lock count: Lock returns the previous lock state; Unlock returns the new count and destroys
  // the node when it reaches -1 (the node must not be touched after a negative result).
  TELockState Lock(TELockState lock_state);
  int Unlock(TELockState lock_state);
  // Unlock; at count 0 the node is validated, or marked invalid when `failed` (an exception is
  // on its way).
  int CheckUnlock(TELockState lock_state, bool failed = false);
  // Lock, run, CheckUnlock (also on an exception); the resulting count, negative when the node
  // was destroyed.
  int Locked(TELockState lock_state, const std::function<void()>& procedure);

  void SetOwner(TExploreObject* owner);
  // Gives up the owner's hold (Unlock(lsDestroying)) unless it was given up already: a node that
  // no operation holds is destroyed at once, a held one when its last operation ends.
  void ReleaseOwnerHold();
  void Reference(TExploreObject* node);
  void Dereference(TExploreObject* node);
  TExploreList& GetReferenceList(TEReference which);
  TExploreList* PeekReferenceList(TEReference which) const;
  bool IsOwnerOf(TExploreObject* node) const;
  void Sort();
  void ValidateName(std::string& name);
  void ForceRename(const std::string& name);
  const std::string& GetOriginalName() const;
  void WarningEvent(TEWarning warning);
  bool GetLoadOpens();
  void EndEdits();
  void EndChildEdits();

 protected:
  // Notifies the listener.
  void Notify(TEChangeType change_type, intptr_t info);
  void PropagateEvent(TEChangeType change_type, intptr_t info);
  void AdjustStaticAttrs();
  void SetChildrenLoaded(bool loaded);
  // Marks the children loaded without loading them: the node has none to load.
  void MarkChildrenLoaded();
  // Sets up a children's list just made; the base does nothing.
  virtual void InitChildren(TExploreList& children);
  void DisconnectChildren();
  // Runs once the node is complete, before it joins its owner: the place for what needs the
  // node's own class (its overrides, its class name). The base does nothing.
  virtual void AfterConstruction();

  // The fields that a pass over many nodes reads (sorting, ending their creation) come first,
  // in the node's first cache line.
  std::string name_;                 // unique among siblings unless a kind says otherwise
  TELockState lock_state_ = lsNone;  // what the innermost running operation is
  int16_t lock_count_ = 0;           // operations holding the node; also its lifetime
  TEDirtyState state_ = esOld;
  TEValidState valid_ = vsValid;
  TExploreAttributes static_attrs_;  // what the kind offers at all
  TExploreAttributes attr_mask_;     // offered but switched off now
  TExploreAttributes attributes_;    // static_attrs_ minus attr_mask_
  TSparseText original_name_;        // name before the first rename of unsaved edits
  mutable std::unique_ptr<TEProperties> properties_;  // made by Properties on first use
  TExploreObject* owner_ = nullptr;                   // parent, not owned
  mutable std::unique_ptr<TExploreList> children_;    // made by Children on first use
  std::unique_ptr<TExploreList> references_[2];       // by TEReference, created on first use
  intptr_t view_data_ = 0;                            // kept for the window

 private:
  friend class TExploreList;

  TEProperties& MakeProperties() const;
  TExploreList& MakeChildren() const;
  int ChildDirtyCount() const { return children_ ? children_->dirty_count_ : 0; }
  // The second half of Create: AfterConstruction, then Join, or the end of the creation lock of
  // a root; frees the node and raises again when that fails.
  static void Finish(TExploreObject* node, TExploreObject* owner);
  // Attaches the new node to `owner`; undoes the attachment when it fails (see the source).
  void Join(TExploreObject* owner);
  static void Link(TExploreObject* child, TExploreObject* target, bool is_child);
  static void Unlink(TExploreObject* child, TExploreObject* target, bool is_child);
  // Whether a property (or the property set) reported as added is dirty.
  bool AddedPropertiesDirty(TObject* sender) const;
  // Whether handling the change in Changed makes the node dirty.
  bool ChangeMakesDirty(TObject* sender, TEChangeType change_type, intptr_t info) const;
  void MarkPending();
  void ChildRule(bool dirty);
  // Detaches from the owner and gives up the owner's hold: the node leaves the tree.
  void LeaveOwner();
  void Destroying();
  void Teardown();
  void DisconnectReferencedBy();
  void DisconnectReferences();

  bool children_loaded_ = false;    // the children are loaded, while they have no list
  bool released_by_owner_ = false;  // the owner's hold has been given up
  bool dying_ = false;              // Free or the destructor has begun

 public:
  // Declared after the fields, which keeps it out of the node's first cache line.
  TEChangeEvent OnChange;  // the one listener
};

// Deleter for a std::unique_ptr that holds a node without owner (a root): frees it with Free.
struct TFreeNode {
  void operator()(TExploreObject* node) const { node->Free(); }
};

// The node as a T when its class is T or descends from it, else nullptr: a look at the class
// descriptors, cheaper than dynamic_cast where it runs once per row.
template <class T>
T* NodeAs(TExploreObject* node) {
  if (!node) return nullptr;
  const TMetaClass& target = T::StaticClass();
  for (const TMetaClass* cls = &node->ClassType(); cls; cls = cls->ClassParent()) {
    if (cls == &target) return static_cast<T*>(node);
  }
  return nullptr;
}

// Tree search from `start` (see the source): the first node of the category, or of class `cls`
// (unless nullptr) with object class `objectClass` (unless empty) and name `name` (unless empty).
TExploreObject* FindByCategory(TECategory category, bool via_references, bool upward,
                               TExploreObject* start);
TExploreObject* FindByClassName(const TMetaClass* cls, const std::string& object_class,
                                const std::string& name, bool via_references, bool upward,
                                TExploreObject* start);
// Attribute letters: "+" adds (initial mode), "-" removes, letters as in TExploreAttribute.
TExploreAttributes GetObjectAttrs(std::string_view letters, TExploreAttributes defaults);
// The letters of `attributes` ("ATOFENDMRSC" order); eaCustom has none.
std::string ObjectAttrLetters(TExploreAttributes attributes);
// The category by text name, ignoring case; "" is ecNone; EMrqError for an unknown name.
TECategory GetCategory(std::string_view text);
// The text name of a category; "" for ecNone.
std::string CategoryName(TECategory category);
std::string MakeUniqueName(TExploreObject* node, const std::string& base);
TMrqErrorPtr CheckUniqueName(TExploreObject* parent, TExploreObject* node, const std::string& name);
// Characters that make a name quoted in a path and end an unquoted path step: #0, 33-35, 37-45,
// 47 and 58-64.
const TCharSet& PathSpecials();
// Strips up to 9 trailing decimal digits of `name` into `number` (0 when there are none).
void GetBaseName(std::string& name, int64_t& number);
// Number of item storages that destroyed lists have retired; the explore unit's end releases
// them.
size_t RetiredStorageCount();
