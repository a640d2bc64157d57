// Object and property definitions of definition-driven trees: TEBaseObjectDef and TEObjectDef
// (one object kind: category, property definitions, references, name, key and order properties,
// name splitting and joining, operations, handlers, described from the definitions file),
// TEObjectDefs (the kinds a root has described), TEPropDefs, TEPropDef (a property definition
// with its property class, its handlers and its value list, described from a colon-separated
// text) and TERefPropDef (a property that holds the one target of a reference). Also the field
// maps, row stores and kept rows through which the objects of a kind read their set's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "explorer/engine/Eobjects.h"
#include "explorer/model/Actions.h"
#include "explorer/model/Propdefs.h"
#include "explorer/model/Regexpr.h"
#include "platform/StringList.h"
#include "zde/Value.h"

class TDataSet;
class TField;
class TEProp;
class TEPropDef;
class TEPropDefs;

// One object kind, as far as the base description goes.
class TEBaseObjectDef : public TObject {
  KVL_CLASS(TEBaseObjectDef, TObject)

 public:
  TEBaseObjectDef(TERoot* root, std::string name);
  TEBaseObjectDef(const TEBaseObjectDef&) = delete;
  TEBaseObjectDef& operator=(const TEBaseObjectDef&) = delete;
  ~TEBaseObjectDef() override;

  TERoot* Root() const { return root_; }
  TECategory Category() const { return category_; }
  void SetCategory(TECategory category) { category_ = category; }
  const std::string& Name() const { return name_; }
  TEPropDefs& PropDefs() const { return *prop_defs_; }
  TEObjectRefs& ObjectRefs() const { return *object_refs_; }
  const TStringList& Names() const { return names_; }
  const TStringList& Keys() const { return keys_; }
  const TStringList& Orders() const { return orders_; }
  TRegularExpression* NameRE() const { return name_re_.get(); }

  TEObjectEvent OnBeforeNew;   // before a new object of the kind is finished
  TEObjectEvent OnAfterNew;    // after a new object of the kind is finished
  TEObjectsEvent OnAfterLoad;  // after an object was loaded; the dataset is the sender
  TEObjectsEvent OnCopyFrom;   // copies an object from the sender
  TEObjectsEvent OnValidate;   // validates an object; the message list is the sender

  // Reads the kind's category, name, key and order properties, handlers, name expression and
  // property descriptions from the definitions.
  virtual void Describe();
  virtual void Assign(TEBaseObjectDef* definition);

  void SetNames(const TStringList& list) { names_.Assign(list); }
  void SetKeys(const TStringList& list) { keys_.Assign(list); }
  void SetOrders(const TStringList& list) { orders_.Assign(list); }
  void SetNameRE(std::unique_ptr<TRegularExpression> expression);
  void SetObjectRefs(TEObjectRefs& refs);
  // Keys, or Names when there are no keys.
  const TStringList& GetKeyNames() const;
  // The list `key` of the kind from the definitions; `list` stays as it is when there is none.
  void GetDescs(const std::string& key, TStringList& list);
  void GetPropDescs(TStringList& list) { GetDescs("Attrs", list); }
  // Describes the named property definitions from `list` (name "=" description); with `reorder`
  // they move to the front in the list's order. The number of entries.
  int DescribeProps(const TStringList& list, bool reorder);
  // The handler the item "<kind>:<event_name>" names; unset without an item.
  std::string GetEventName(const std::string& event_name);
  TEObjectEvent GetObjectEvent(const std::string& event_name);
  TEObjectsEvent GetObjectsEvent(const std::string& event_name);

 protected:
  TERoot* root_;                                 // the root whose kind this is
  TECategory category_ = ecNone;                 // what kind of database thing
  std::string name_;                             // the kind's name: its objects' object class
  std::unique_ptr<TEPropDefs> prop_defs_;        // the property definitions in display order
  std::unique_ptr<TEObjectRefs> object_refs_;    // references from the kind, made on first use
  TStringList names_;                            // properties whose values make the name
  TStringList keys_;                             // key properties; empty: the name properties
  TStringList orders_;                           // properties that sort the objects of a set
  std::unique_ptr<TRegularExpression> name_re_;  // splits a name into its parts, or nullptr
};

// The kinds a root has described; owns them.
class TEObjectDefs {
 public:
  explicit TEObjectDefs(TERoot* root) : root_(root) {}
  TEObjectDefs(const TEObjectDefs&) = delete;
  TEObjectDefs& operator=(const TEObjectDefs&) = delete;
  ~TEObjectDefs();

  TERoot* Root() const { return root_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TEObjectDef* Item(int index) const { return items_.at(index); }
  void Clear();
  // The kind of that exact name, or nullptr; creates nothing.
  TEObjectDef* Find(const std::string& name) const;
  // Find, or else the root creates and describes the kind.
  TEObjectDef* GetObjectDef(const std::string& name);

 private:
  friend class TEObjectDef;

  TERoot* root_;                     // the root whose kinds these are
  std::vector<TEObjectDef*> items_;  // owned; a kind adds and removes itself
  int describing_ = 0;               // nesting of GetObjectDef calls creating kinds
};

// How an object that keeps a row keeps the value of one field: its cell as the field's type
// reads it, its text (a blob COLUMN_NAME), or nothing (a blob the property does not show). Fixed
// by the field and the property definition, so a field map decides it once per cursor.
enum class TEKeep : std::uint8_t { kCell, kText, kNull };

// The storage that the rows kept from one dataset share: blocks (growing up to 64 KiB) handed out
// in order, each freed when the last row kept in it is gone, so that keeping a row costs no
// allocation of its own. Blocks count their holders without atomics: like the tree, the rows
// are used by one thread at a time.
class TERowStore {
 public:
  // A block: its count of holders, then the pieces.
  struct TBlock {
    std::uint32_t holders;
  };

  TERowStore() = default;
  TERowStore(TERowStore&& other) noexcept;
  ~TERowStore();

  // `size` bytes, aligned for any scalar, in a block that the caller now holds (Release it).
  std::byte* Allocate(std::size_t size, TBlock*& block);
  static void Release(TBlock* block);

 private:
  TBlock* block_ = nullptr;  // the block being filled, held by the store
  std::size_t used_ = 0;     // bytes of it handed out, its header included
  std::size_t capacity_ = 0; // its size
};

// How the rows of one dataset fill the objects of a kind: the field of every field property (in
// the order of the property definitions) and whether an object can keep the values until its
// properties are first used, its name made from them directly.
struct TEFieldMap {
  TDataSet* dataset = nullptr;          // the dataset whose fields these are
  std::vector<TEPropDef*> definitions;  // the field properties that a row fills, in order
  std::vector<TField*> fields;          // the field of each
  std::vector<TEKeep> keeps;            // how an object keeps the value of each
  std::vector<int> name_slots;          // per name property, its index in `definitions`
  bool lazy = false;                    // objects may keep the values and make no properties
  mutable TERowStore store;             // where the objects keep the rows
};

// The values of one row that an object keeps until its properties are made, in one piece of its
// map's store: a fixed-size entry per value, then the bytes of the texts.
class TEKeptRow {
 public:
  TEKeptRow() = default;
  TEKeptRow(const TEKeptRow&) = delete;
  TEKeptRow& operator=(const TEKeptRow&) = delete;
  ~TEKeptRow() { Clear(); }

  bool Empty() const { return count_ == 0; }
  int Count() const { return static_cast<int>(count_); }
  void Clear();
  // Keeps the current row of the fields of `map`, each as the map keeps it, instead of what was
  // kept.
  void Keep(const TEFieldMap& map);
  // Value `index` as its property takes it.
  TVariant Value(int index) const;
  // The text of value `index` (that of Value, a text cell read as a string as it is) appended
  // to `text`.
  void AppendText(int index, std::string& text) const;

 private:
  // One kept value: a number in place, a text by its place in the row's piece.
  struct TEntry {
    zde::TValueKind kind;  // what the cell held
    std::uint8_t type;     // the TFieldType the cell is read as (ftUnknown: as it is)
    std::uint32_t size;    // bytes of a text
    union {
      std::int64_t i;        // kInt
      double f;              // kFloat, kDateTime
      std::uint64_t offset;  // kText, kBytes: where the bytes start in the row's piece
    };
  };

  const std::byte* Data() const { return reinterpret_cast<const std::byte*>(block_) + offset_; }
  const TEntry& Entry(int index) const;
  zde::TValue Cell(int index) const;

  TERowStore::TBlock* block_ = nullptr;  // the store's block that holds the values
  std::uint32_t offset_ = 0;             // where the row's piece starts in it
  std::uint32_t count_ = 0;              // values kept
};

// The class of the objects of a kind.
using TEObjectClass = const TExploreObject::TMeta*;
// The class of the properties made from a property definition.
using TEPropClass = const TClassRef<TEProp, TEProperties*, TEPropDef*>*;
// Makes a property definition of one class in a list (MakePropDef<T>).
using TEPropDefClass = TEPropDef* (*)(TEPropDefs* definitions);
template <class T>
TEPropDef* MakePropDef(TEPropDefs* definitions) {
  return TEPropertyDef::Create<T>(definitions);
}

// One object kind with its operations, actions and the rules of its names.
class TEObjectDef : public TEBaseObjectDef {
  KVL_CLASS(TEObjectDef, TEBaseObjectDef)

 public:
  // Joins root->ObjectDefs().
  TEObjectDef(TERoot* root, std::string name);
  // Leaves its root's list.
  ~TEObjectDef() override;

  TEObjectClass ObjectClass() const { return object_class_; }
  void SetObjectClass(TEObjectClass object_class) { object_class_ = object_class; }
  TExploreAttributes ObjAttrs() const { return obj_attrs_; }
  void SetObjAttrs(TExploreAttributes attrs) { obj_attrs_ = attrs; }
  TEActions& Actions() { return actions_; }
  bool FieldsByIndex() const { return fields_by_index_; }
  void SetFieldsByIndex(bool by_index) { fields_by_index_ = by_index; }
  TEWarning Warning() const { return warning_; }
  void SetWarning(TEWarning warning) { warning_ = warning; }
  TNameCompare CompareName = nullptr;  // when set, the kind's sets and objects compare names so
  TECompareFn CompareFn;               // when set, the kind's sets keep this order

  // The path of the object the current row of `dataset` describes in `set`.
  virtual std::string GetPathNameFromCursor(TEObjectSet* set, TDataSet& dataset);
  // The name of the object the current row describes.
  virtual std::string GetNameFromCursor(TDataSet& dataset);
  // Cuts `name` into its parts (at dots, or by NameRE); the error for a name that does not fit.
  virtual TMrqErrorPtr SplitName(bool definition_form, const std::string& name, TStringList& parts);
  // The parts joined with ".".
  virtual std::string QualifyName(bool definition_form, const TStringList& parts);
  // What objects of the kind offer in the context of `node` (a set, or an object in a set).
  virtual TExploreAttributes AttrsInCxt(TExploreObject* node);
  void Describe() override;
  // Changes the last part so that the name is free in the set of `node`.
  virtual void MakeUniqueName(TExploreObject* node, TStringList& parts);
  // The object's name without the qualifiers that come from its owner.
  virtual std::string GetBaseObjectName(TEObject* object);

  // Appends one property definition of class `prop_def_class` (TEPropDef when nullptr) per entry
  // of "<kind>:Dataset".
  void DescribeDataset(TEPropDefClass prop_def_class = nullptr);
  // The sort order of objects by the order (or name) properties.
  int OrderObject(TExploreObject* a, TExploreObject* b);
  // Converts a name between display form and definition form; raises a split error.
  std::string GetQualifiedName(bool split_form, bool qualify_form, const std::string& name);
  // A valid (with `unique`, a free) name in the set of `node` made from `name`.
  std::string GetValidName(TExploreObject* node, const std::string& name, bool unique);
  // The value of the field that holds the property `name` in the current row.
  TVariant GetDSetPropValue(TDataSet& dataset, const std::string& name);
  // Installs the registered editor for a property definition of the kind.
  void SetRegisteredPropertyEditor(TEPropertyDef* definition);

  // The field map of `dataset` for the kind's objects.
  TEFieldMap MapFields(TDataSet& dataset);
  // The map of the dataset whose rows are being read into objects of the kind (see
  // TEReadingRows), when it is `dataset`; else nullptr.
  const TEFieldMap* ReadingMap(const TDataSet& dataset) const {
    return reading_ && reading_->dataset == &dataset ? reading_ : nullptr;
  }

 private:
  TEObjectClass object_class_ = nullptr;     // nullptr: objects cannot be created
  TExploreAttributes obj_attrs_{eaRefresh};  // what objects offer at most
  TEActions actions_;                        // the kind's menu actions
  bool fields_by_index_ = false;             // field properties read by position
  TEWarning warning_ = ewNone;               // what saving a changed object may lose
  const TEFieldMap* reading_ = nullptr;      // the map of the rows being read, if any

  friend class TEReadingRows;
};

// While it lives, the rows of `dataset` are read into objects of `definition` through one field
// map made at the start.
class TEReadingRows {
 public:
  TEReadingRows(TEObjectDef* definition, TDataSet& dataset)
      : definition_(definition), map_(definition->MapFields(dataset)) {
    previous_ = definition_->reading_;
    definition_->reading_ = &map_;
  }
  TEReadingRows(const TEReadingRows&) = delete;
  TEReadingRows& operator=(const TEReadingRows&) = delete;
  ~TEReadingRows() { definition_->reading_ = previous_; }

 private:
  TEObjectDef* definition_;               // the kind whose objects read the rows
  TEFieldMap map_;                        // made once for all rows
  const TEFieldMap* previous_ = nullptr;  // an outer reading of the same kind
};

// The property definitions of a kind.
class TEPropDefs : public TEPropertyDefs {
  KVL_CLASS(TEPropDefs, TEPropertyDefs)

 public:
  TEPropDefs() = default;

  TEPropertyEvent OnGetEditor;  // looks up the editor of a definition

  void GetPropertyEditor(TEPropertyDef* definition) override;
};

// A property definition of a kind: the class of its properties and two handlers of the root.
class TEPropDef : public TEPropertyDef {
  KVL_CLASS(TEPropDef, TEPropertyDef)

 public:
  explicit TEPropDef(const TCreation& creation);

  TEPropClass PropClass() const { return prop_class_; }
  void SetPropClass(TEPropClass prop_class) { prop_class_ = prop_class; }
  TEPropertyEvent OnGetValue;  // fetches the value of a property that still has paGetValue
  TEPropertyEvent OnSetValue;  // runs after a property's value was set

  void Assign(TEPropertyDef* source) override;
  // Applies a property description (title, level, attributes, handlers, value map); `text`
  // keeps the parts after the value map.
  void Describe(TERoot* root, std::string& text);
  // Applies a re-description (title, position, level, attributes, handlers).
  void ReDescribe(TERoot* root, TEPropertyDefs& definitions, std::string& text);

 private:
  void DescribeHandlers(TERoot* root, std::string& text);

  TEPropClass prop_class_ = nullptr;  // nullptr until described
};

// A property definition that holds the one target of a reference.
class TERefPropDef : public TEPropDef {
  KVL_CLASS(TERefPropDef, TEPropDef)

 public:
  TERefPropDef(const TCreation& creation, TEObjectRef* ref);

  TEObjectRef* ObjectRef() const { return object_ref_; }

 private:
  TEObjectRef* object_ref_;  // the reference whose target the property holds
};
