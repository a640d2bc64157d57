// What connects the objects of definition-driven trees with values and with each other: their
// properties (TEProp; TEFieldProp, read from a dataset field; TERefProp, whose value is another
// object), the references between kinds (TEObjectRef in TEObjectRefs: target kind, title,
// cardinality, type and direction; loading a set, checking its count, finding a target and
// assembling a set's text), and the value lists (TESimpleValues, TEValueMap, TEValueSet; the
// static lists of the definitions file and the lists read from a dataset).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/model/Propdefs.h"

class TDataSet;
class TField;

// How many targets a reference has.
enum TCardinality { cyUnknown, cy0M, cy1M, cy01, cy11 };
// What a reference means.
enum TRefType { rfUnknown, rfContains, rfOwns, rfHasPart, rfRefers, rfIsA };
using TRefTypes = TEnumSet<TRefType>;
// Whether the targets of a reference of this type belong to its source (listed, owned or parts).
inline bool IsContainment(TRefType type) {
  return type == rfContains || type == rfOwns || type == rfHasPart;
}
enum TCharCase { ccAsIs, ccIgnore, ccUpperCase, ccLowerCase };

// A property made from a property definition of a kind, with the definition's handlers.
class TEProp : public TEProperty {
 public:
  using TMeta = TClassRef<TEProp, TEProperties*, TEPropDef*>;
  KVL_CLASS(TEProp, TEProperty)

 public:
  TEProp(const TCreation& creation, TEPropDef* definition);

  // The virtual constructor of the property classes.
  template <class T>
  requires std::is_constructible_v<T, const TCreation&, TEPropDef*>
  static TEProp* Construct(TEProperties* properties, TEPropDef* definition) {
    return TEPropertyDef::Create<T>(properties, definition);
  }

  TEPropDef* Def() const { return def_; }

  TVariant GetValue() override;
  void SetValue(const TVariant& value) override;
  void ResetText(int flag, const std::string& text) override;

 private:
  TEPropDef* def_;  // the definition it was made from; not owned
};

// A property whose value comes from a field of its set's dataset.
class TEFieldProp : public TEProp {
  KVL_CLASS(TEFieldProp, TEProp)

 public:
  using TEProp::TEProp;

  // Stores the field's value without a change of state.
  void SetFieldValue(TField& field);
  // The value a property of `definition` takes from `field`: a blob gives null, unless the
  // property is a memo shown as a title (level 1 or more); a blob COLUMN_NAME gives its text to
  // a memo property below that level.
  static TVariant ValueOfField(const TEPropertyDef& definition, TField& field);
  // How an object keeps that value of `field` for a property of `definition` (the same rules).
  static TEKeep KeepOfField(const TEPropertyDef& definition, const TField& field);
};

// A property whose value is the one target of a reference, fetched on first read.
class TERefProp : public TEProp {
  KVL_CLASS(TERefProp, TEProp)

 public:
  using TEProp::TEProp;

  TEObjectRef* GetRef() const;
  TEObject* GetSource() const;
  TEObjectSet* GetTargets() const;
  TEObject* GetTarget();
  void SetTarget(TEObject* object);
  // Null; the target is fetched again on the next read.
  void Reset();
  // As Reset, for a link to the target that is already gone: drops no reference.
  void Forget();
  // The object `text` names in the target set; null for "" (and "<none>" in display form).
  TVariant TextToValue(bool display, const std::string& text);

  int GetTitleLevel() override;
  TVariant GetValue() override;
  void SetValue(const TVariant& value) override;
  std::string GetText(int kind) override;
  void SetText(int kind, const std::string& text) override;
  void ResetValue(const TVariant& value) override;
  void ResetText(int flag, const std::string& text) override;
  void DoEdit() override;
  void DoSave() override;
  void GetDisplayTexts(const TGetStrProc& procedure) override;
};

// The references that lead from one kind (or from the root itself).
class TEObjectRefs {
 public:
  TEObjectRefs(TERoot* root, TEBaseObjectDef* source_def) : root_(root), source_def_(source_def) {}
  TEObjectRefs(const TEObjectRefs&) = delete;
  TEObjectRefs& operator=(const TEObjectRefs&) = delete;
  ~TEObjectRefs();

  TERoot* Root() const { return root_; }
  TEBaseObjectDef* SourceDef() const { return source_def_; }
  bool Described() const { return described_; }

  // Has the root make the references, once; a failure leaves the list empty and undescribed.
  void Describe();
  int GetCount();
  TEObjectRef* GetItem(int index);
  void Clear();
  // Shares the references of `refs` (which keeps owning them).
  void Assign(TEObjectRefs& refs);
  TEObjectRef* FindByCategory(TECategory category);
  TEObjectRef* FindByClass(const std::string& object_class);
  TEObjectRef* ByClass(const std::string& object_class);
  TEObjectRef* ByTitle(const std::string& title);
  std::string GetSourceClass();

 private:
  friend class TEObjectRef;

  TERoot* root_;                     // the root of the tree
  TEBaseObjectDef* source_def_;      // whose references; nullptr for the root's own
  std::vector<TEObjectRef*> items_;  // in order
  std::vector<TEObjectRef*> owned_;  // those made for this list
  bool described_ = false;           // CreateRefs has run
};

// A reference from one kind to another.
class TEObjectRef : public TObject {
  KVL_CLASS(TEObjectRef, TObject)

 public:
  // Joins `refs`, which owns it.
  TEObjectRef(TEObjectRefs* refs, const std::string& title, std::string target_class);
  TEObjectRef(const TEObjectRef&) = delete;
  TEObjectRef& operator=(const TEObjectRef&) = delete;
  ~TEObjectRef() override;

  TEObjectRefs* Owner() const { return owner_; }
  const std::string& Title() const { return title_; }
  const std::string& TargetClass() const { return target_class_; }
  TCardinality Cardinality() const { return cardinality_; }
  void SetCardinality(TCardinality cardinality) { cardinality_ = cardinality; }
  TRefType RefType() const { return ref_type_; }
  void SetRefType(TRefType ref_type) { ref_type_ = ref_type; }
  bool Inverse() const { return inverse_; }
  void SetInverse(bool inverse) { inverse_ = inverse; }
  TExploreAttributes DisallowedAttrs() const { return disallowed_attrs_; }
  void SetDisallowedAttrs(TExploreAttributes attrs) { disallowed_attrs_ = attrs; }

  // The target kind, found (and described) on first use.
  TEObjectDef* GetTargetDef();
  bool GetHaveTargetDef() const { return target_def_ != nullptr; }
  // DescribeRef, once.
  void Describe();
  bool GetIsOneTarget() const;
  bool GetIsInverseReferral() const;
  bool IsValid(TExploreObject* node) const;
  // A new object of the reference's kind in `set`, holding its creation lock.
  TEObject* CreateInstance(TEObjectSet* set);

  virtual bool IsNil(TExploreObject* node);
  virtual bool IsTarget(TExploreObject* node, TEObject* object);
  // The child set of `node` that holds the targets.
  virtual TEObjectSet* GetTargets(TExploreObject* node);
  // The one target of a one-target reference, else the set of targets.
  virtual TEObjects* GetTarget(TExploreObject* node);
  virtual void DoLoadChildren(TEObjectSet* set);
  virtual void DoValidate(TStringList* messages, TEObjectSet* set);
  virtual void CheckReference(TERefProp* property);
  virtual void NewReference(TERefProp* property);
  virtual void DescribeRef();
  virtual std::string GetText(int kind, TEObjectSet* set);
  virtual void SetText(TEObjectSet* set, const std::string& text);

 private:
  TEObjectRefs* owner_;                // the list that made it
  TEObjectDef* target_def_ = nullptr;  // found on first use
  std::string title_;                  // the title of the set of targets; empty: no set
  std::string target_class_;           // the name of the target kind
  TCardinality cardinality_ = cyUnknown;
  TRefType ref_type_ = rfUnknown;
  bool inverse_ = false;                 // the targets hold the source
  bool described_ = false;               // DescribeRef has run
  TExploreAttributes disallowed_attrs_;  // never offered by objects reached through it
};

// A plain value list; closed unless Open.
class TESimpleValues : public TEStringValues {
  KVL_CLASS(TESimpleValues, TEStringValues)

 public:
  TESimpleValues() = default;

  bool Open = false;  // values outside the list are accepted

  // The entry equal to `text`, ignoring case; -1 when none.
  virtual int ValueIndex(const std::string& text);
  TMrqErrorPtr CheckValid(TEProperty* property) override;
};

// Entries value "=" definition text [":" display text].
class TEValueMap : public TESimpleValues {
  KVL_CLASS(TEValueMap, TESimpleValues)

 public:
  TEValueMap() = default;

  virtual TVariant TextToValue(int kind, const std::string& text);
  TVariant GetValue(int index) override;
  std::string GetDefinitionText(int index) const;
  std::string GetDisplayText(int index) const;
  int ValueIndex(const std::string& text) override;
  std::string ValueToText(int kind, const TVariant& value) override;
  std::string GetText(TEProperty* property, int kind) override;
  void SetText(TEProperty* property, int kind, const std::string& text) override;
  void GetDisplayTexts(TEProperty* property, const TGetStrProc& procedure) override;

 protected:
  // The entry whose value part equals `text` (ignoring case in the user's locale), or -1.
  int EntryOfValue(const std::string& text) const;
};

// A value map of bits: a value shows as the list of the entries whose bits it holds.
class TEValueSet : public TEValueMap {
  KVL_CLASS(TEValueSet, TEValueMap)

 public:
  TEValueSet() = default;

  int32_t Mask = 0;  // the bits values may hold

  std::string ValueToText(int kind, const TVariant& value) override;
  TVariant TextToValue(int kind, const std::string& text) override;
  TMrqErrorPtr CheckValid(TEProperty* property) override;
};

template <class T>
TESimpleValues* MakeValues() {
  return new T;
}

// The value list `name` of the root's kind from the definitions, cached per kind and name (also
// when there is none); nullptr when the definitions have no such list.
TESimpleValues* GetStaticValues(TERoot* root, const std::string& name, TEValuesClass editor_class);
// The value set `name` of the root's kind (GetStaticValues) whose values may hold the bits of
// `mask`: an editor of its own per mask, cached beside the list, so that properties that read
// the list with other masks never share one; nullptr when the definitions have no such list and
// the list itself when it is no value set.
TESimpleValues* GetMaskedValues(TERoot* root, const std::string& name, int32_t mask);
// A list made from the rows of `dataset` from the current one on: the text of `name_field`,
// with "=" and the text of `value_field` when one is named. The caller owns it.
std::unique_ptr<TESimpleValues> GetDatasetValues(TDataSet& dataset, const std::string& name_field,
                                                 const std::string& value_field,
                                                 TCharCase char_case, TEValuesClass editor_class);
