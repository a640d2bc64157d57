// Definition-driven objects: TEObject, one object of a set (a table, a column, an index),
// which takes its properties, child sets, attributes, category and actions from its kind, is
// loaded from one row of its set's dataset and carries the generic edit cycle (names from name
// properties, renames that follow referenced objects, start values of new objects, saving what
// it refers to first, refreshing itself from its source); and TERefObject, a link member of a
// set that stands for another object known only by its path.
#pragma once

#include <string>
#include <vector>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobjects.h"
#include "platform/Variant.h"

class TDataSet;
class TEPropDef;
class TERefProp;
class TRegularExpression;

class TEObject : public TEObjects {
  KVL_CLASS(TEObject, TEObjects)

 public:
  // Under an object set, the object's kind is the set's target kind and its root the kind's.
  explicit TEObject(const TCreation& creation);

  const std::string& OriginalText() const { return original_text_; }
  TEObjectDef* ObjectDef() const { return object_def_; }
  // For node kinds made under another owner than a set.
  void SetObjectDef(TEObjectDef* definition);

  virtual std::string GetNameFromProperties();
  virtual void LoadFromCursor(TDataSet& dataset);
  virtual void DoBeforeNew();
  virtual void DoAfterNew();
  virtual bool SaveRequired();
  virtual void DoBeforeSave();
  virtual void DoAfterSave();

  std::string GetObjectClass() override;
  TECategory GetObjectCategory() override;
  TEActions* GetActions() override;
  TEObjectRefs* GetObjectRefs();
  void AdjustAttrs() override;
  void DoLoadProperties() override;
  void DoLoadChildren() override;
  void InitChildren(TExploreList& children) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  std::string GetValidName(const std::string& name, bool unique) override;
  TMrqErrorPtr CheckValidName(const std::string& name) override;
  void DoNew(TExploreObject*& node, const TVariant& data) override;
  void DoRename(const std::string& name) override;
  void SetPropertyValue(TEProperty* property) override;
  void DoReferenceSetName(TExploreObject* node) override;
  void DoReference(TExploreObject* node, bool is_child, bool is_target, bool connect) override;
  void SetText(const std::string& text) override;
  void DoDelete() override;
  void DoSave() override;
  void DoCancel() override;
  void DoRefresh() override;
  void DoValidate(TStringList* messages) override;
  bool CanCopy() override;
  void CopyFrom(TEObjects* node) override;

  void SetInitialRef(TECategory category);
  void SetInitialOrder();
  void SetRef(TECategory category, const std::string& name);
  void SaveReferences();
  void RefreshIfNeeded();
  // Keeps the definition text before the first change of the current edits.
  void TextChanging();
  bool CanValidate();
  bool GetIsSystemObject();
  TEObject* GetOwningObject();
  std::string GetBaseObjectName();
  static std::string GetNameQualifier(int index, const std::string& name);
  TEObject* GetPTarget(const std::string& name);
  // Takes a text that `expression` matched apart into the object (see the source).
  void ReplaceTemplates(TRegularExpression& expression, const TStringList& lines);

 protected:
  // The set that holds the object, or nullptr.
  TEObjectSet* OwnerSet() const;
  // The reference property of the kind's reference to `category`, or nullptr.
  TERefProp* RefPropOf(TECategory category);

  TSparseText original_text_;  // the text before the first change of the edits
  // The values of the field properties read from a row before the properties exist; they go
  // into the properties when these are made.
  TEKeptRow kept_row_;
  TEObjectDef* object_def_ = nullptr;  // the object's kind; not owned

 private:
  // Loads the current row of `dataset` as read through `map`.
  void LoadFromRow(TDataSet& dataset, const TEFieldMap& map);
  [[gnu::noinline]] void LoadWithOwnMap(TDataSet& dataset);

  enum class TSystemState { kUnknown, kYes, kNo };
  TSystemState system_state_ = TSystemState::kUnknown;  // cached GetIsSystemObject
};

// A link: stands for the object at PathName.
class TERefObject : public TEObject {
  KVL_CLASS(TERefObject, TEObject)

 public:
  explicit TERefObject(const TCreation& creation);

  const std::string& PathName() const { return path_name_; }

  std::string GetPathName() override;
  void DoLoadProperties() override;
  void DoLoadChildren() override;
  void DoRename(const std::string& name) override;
  void DoAfterNew() override;
  std::string GetNameFromProperties() override;
  void DoSave() override;
  void LoadFromCursor(TDataSet& dataset) override;

 private:
  std::string path_name_;  // the path of the object it stands for
};
