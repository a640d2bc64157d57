// Properties of explore objects: definitions (TEPropertyDef) and their lists (TEPropertyDefs),
// the properties of one object (TEProperty in TEProperties), the shared property editors and
// value lists (TEPropertyEditor, TEStringValues), the registry of editors (TERegisteredPE,
// TERegisteredEditor, TERegisteredValues), the value and field-type functions (VToS, SToV,
// VarEqual, CheckValidRange ...) and the small field interface (TEFieldDesc, TEField) through
// which dataset fields reach definitions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "explorer/model/Explobj.h"
#include "explorer/model/Mrqerror.h"
#include "platform/EnumSet.h"
#include "platform/FieldTypes.h"
#include "platform/Object.h"
#include "platform/StringList.h"
#include "platform/Variant.h"

class TEPropertyDefs;
class TEProperties;
class TEPropertyEditor;

// Property attributes; the letter that definition texts use follows.
enum TEPropertyAttribute {
  paEditable,       // E: the user can set the value
  paEditNew,        // N: the value can be set while the object is new
  paRequired,       // R: a value must be present
  paSubProperties,  // P: shown expandable into sub-properties
  paLiveUpdate,     // A: every keystroke applies at once
  paSortList,       // S: the value list is sorted
  paEditor,         // D: an editor dialog exists
  paValues,         // V: a value list exists
  paCompare,        // C: carried from the definitions only
  paGetEditor,      // d: the editor is still to be looked up
  paGetValue,       // v: the value is still to be fetched
};
using TEPropertyAttributes = TEnumSet<TEPropertyAttribute>;

enum TValueClass { vcUnknown, vcOther, vcNumber, vcString, vcDate };

using TEPropertyEvent = std::function<void(TEPropertyDef* property)>;
// Receives each text of a value list.
using TGetStrProc = std::function<void(const std::string& text)>;

// A dataset field definition as definitions read it: name, type and size. The engine's field
// definitions and fields satisfy it through a thin adapter.
class TEFieldDesc {
 public:
  virtual ~TEFieldDesc() = default;
  virtual std::string FieldName() const = 0;
  virtual TFieldType FieldDataType() const = 0;
  virtual int FieldSize() const = 0;
};

// A dataset field with a value.
class TEField : public TEFieldDesc {
 public:
  virtual TVariant GetFieldValue() const = 0;
  virtual void SetFieldValue(const TVariant& value) = 0;
};

// A definition: name, title, field type, size, attributes and editor. Owned by its list. Every
// definition is made by Create<T>(list, ...): constructed whole, then appended to its list, then
// told so (Added); a property tells its set there, so that the set, the object and its listener
// only ever see the complete property.
class TEPropertyDef : public TObject {
  KVL_CLASS(TEPropertyDef, TObject)

 public:
  // What a definition's constructor receives: the list that it joins once it is complete. Only
  // Create makes one, so no definition can be made another way.
  class TCreation {
   public:
    TCreation(const TCreation&) = delete;
    TCreation& operator=(const TCreation&) = delete;
    TEPropertyDefs* Definitions() const { return definitions_; }

   private:
    friend class TEPropertyDef;
    explicit TCreation(TEPropertyDefs* definitions) : definitions_(definitions) {}

    TEPropertyDefs* definitions_;  // the list to join
  };

  // StaticAttrs = {paGetEditor}; not yet in the list.
  explicit TEPropertyDef(const TCreation& creation);
  TEPropertyDef(const TEPropertyDef&) = delete;
  TEPropertyDef& operator=(const TEPropertyDef&) = delete;
  // Removes itself from its list.
  ~TEPropertyDef() override;

  // Makes a T from `args`, appends it to `definitions` and calls its Added. When Added raises,
  // the definition leaves the list again and is freed, and the error goes on. Properties
  // (TEProperty) go into the properties of an object (TEProperties).
  template <class T, class Definitions, class... A>
  static T* Create(Definitions* definitions, A&&... args) {
    static_assert(std::is_base_of_v<TEPropertyDef, T>, "not a definition class");
    static_assert(std::is_base_of_v<TEPropertyDefs, Definitions>, "not a list of definitions");
    static_assert(!std::is_base_of_v<TEProperty, T> || std::is_base_of_v<TEProperties, Definitions>,
                  "a property belongs to the properties of an object");
    T* definition = new T(TCreation(definitions), std::forward<A>(args)...);
    Join(definition);
    return definition;
  }

  TEPropertyDefs* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  int8_t TitleLevel() const { return title_level_; }
  void SetTitleLevel(int8_t level) { title_level_ = level; }
  TFieldType FieldType() const { return field_type_; }
  void SetFieldType(TFieldType type) { field_type_ = type; }
  uint16_t Size() const { return size_; }
  void SetSize(uint16_t size) { size_ = size; }
  TEPropertyAttributes StaticAttrs() const { return static_attrs_; }
  TEPropertyEditor* Editor() const { return editor_; }

  virtual int GetTitleLevel();
  virtual void SetStaticAttrs(TEPropertyAttributes attrs);
  virtual void Assign(TEPropertyDef* source);
  virtual std::string GetHint();

  // Title, or Name when the title is empty.
  std::string GetTitleName() const;
  // Reads name "=" type name ":" size [":" more]; `text` keeps what follows the size.
  void GetFieldInfoText(std::string& text);
  void GetFieldInfo(const TEFieldDesc& field_def);
  bool IsFieldCompatible(const TEFieldDesc& field) const;
  // EMrqError "Field mismatch between ..." when the field does not fit.
  void CheckField(const TEFieldDesc& field) const;
  TValueClass GetDataClass() const;
  int GetSize() const;
  int GetIndex() const;
  // Looks the editor up on first use (paGetEditor), then returns it.
  TEPropertyEditor* GetEditor();
  void SetEditor(TEPropertyEditor* editor);

 protected:
  TEPropertyDefs* owner_;              // list that holds it
  std::string name_;                   // internal name
  std::string title_;                  // shown to the user; empty: the name
  int8_t title_level_ = 0;             // rank shown as a title (0: not shown)
  TFieldType field_type_ = ftUnknown;  // dataset field type of the value
  uint16_t size_ = 0;                  // declared size (0: not given)
  TEPropertyAttributes static_attrs_{paGetEditor};
  TEPropertyEditor* editor_ = nullptr;  // shared, not owned

  // Whether the definition is in its list.
  bool InList() const { return in_list_; }
  // Runs once the complete definition is in its list; the base does nothing.
  virtual void Added();

 private:
  static void Join(TEPropertyDef* definition);

  bool in_list_ = false;  // appended to owner_'s items and not yet removed
};

// A list of definitions; owns them.
class TEPropertyDefs : public TObject {
  KVL_CLASS(TEPropertyDefs, TObject)

 public:
  TEPropertyDefs();
  TEPropertyDefs(const TEPropertyDefs&) = delete;
  TEPropertyDefs& operator=(const TEPropertyDefs&) = delete;
  ~TEPropertyDefs() override;

  TNameCompare CompareName;  // ordinal and case-sensitive at first

  virtual int GetCount();
  virtual void GetPropertyEditor(TEPropertyDef* definition);
  // Frees all definitions.
  virtual void Clear();

  TEPropertyDef* GetItem(int index);  // EListError for a bad index
  TEPropertyDef* FindByName(const std::string& name);
  TEPropertyDef* ByName(const std::string& name);
  // By title name, ignoring case as the user's locale folds it.
  TEPropertyDef* FindByTitle(const std::string& title);
  TEPropertyDef* ByTitle(const std::string& title);
  // A double-quoted text: ByTitle of the unquoted text; otherwise ByName.
  TEPropertyDef* ByTitleName(const std::string& text);
  void MoveTo(TEPropertyDef* definition, int index);
  // The definitions as they are, without loading.
  const std::vector<TEPropertyDef*>& Items() const { return items_; }

 protected:
  void FreeItems();

 private:
  friend class TEPropertyDef;

  std::vector<TEPropertyDef*> items_;  // owned
};

// The properties of one explore object, loaded on first use through its DoLoadProperties.
class TEProperties : public TEPropertyDefs {
  KVL_CLASS(TEProperties, TEPropertyDefs)

 public:
  explicit TEProperties(TExploreObject* owner);
  ~TEProperties() override;

  TExploreObject* Owner() const { return owner_; }
  bool Loaded() const { return loaded_; }
  int DirtyCount() const { return dirty_count_; }

  int GetCount() override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  void Clear() override;

  void Load() { SetLoaded(true); }
  void SetLoaded(bool loaded);
  // The property of that name, nullptr when there is none.
  TEProperty* FindProperty(const std::string& name);
  // EMrqError "Property %s does not exist" unless a property of that name / title exists.
  TEProperty* ByName(const std::string& name);
  TEProperty* ByTitle(const std::string& title);
  // Keeps the dirty count, then tells the owner unless it is loading, creating or destroying.
  void Changed(TEProperty* property, TEChangeType change_type, intptr_t info);
  void SetStates(TEDirtyState state);
  TEValidState GetValid();
  void Validate(TStringList* messages);
  int HasAttributes(int low_level, int high_level, TEPropertyAttributes attributes, bool all);

 private:
  friend class TEPropertyDef;

  // Counts the dirty properties again (after an addition that was undone).
  void Recount();

  bool loaded_ = false;    // DoLoadProperties has run
  int dirty_count_ = 0;    // properties whose state is not esOld
  TExploreObject* owner_;  // object whose properties these are
  bool closing_ = false;   // being destroyed: changes no longer reach the owner
};

// One property of an object: a definition with a dirty state and a value.
class TEProperty : public TEPropertyDef {
  KVL_CLASS(TEProperty, TEPropertyDef)

 public:
  // Starts esNew / esDeleted when the object is, esOld otherwise, with a null value.
  explicit TEProperty(const TCreation& creation);
  // Tells its set that it is removed, when it was added.
  ~TEProperty() override;

  TEDirtyState State() const { return state_; }
  TEProperties* GetProperties() const;
  // StaticAttrs adjusted for the object: no paEditable when it lacks eaModify; paEditable with
  // paEditNew while it is new.
  TEPropertyAttributes GetAttributes();
  void SetState(TEDirtyState state);
  void Saved() { SetState(esOld); }
  // Sets the value with checks, under the object's modification lock, then raises the
  // property's validation error when the object is no longer held.
  void SetPropertyValue(const TVariant& value);
  void Edit() { DoEdit(); }
  TEValidState GetValid();

  int GetTitleLevel() override;
  void SetStaticAttrs(TEPropertyAttributes attrs) override;

  virtual TVariant GetValue();
  virtual void SetValue(const TVariant& value);
  virtual std::string GetText(int kind);
  virtual void SetText(int kind, const std::string& text);
  virtual TMrqErrorPtr CheckValid();
  virtual int GetDisplayLimit();
  // Stores the value without checks or state change.
  virtual void ResetValue(const TVariant& value);
  virtual void ResetText(int flag, const std::string& text);
  virtual void DoEdit();
  virtual void DoSave();
  virtual void GetDisplayTexts(const TGetStrProc& procedure);

 protected:
  // Tells its set that it was added (exProperties, 1).
  void Added() override;

  TEDirtyState state_ = esOld;
  TVariant value_;  // null at first
};

// Turns values into texts, checks them, offers value lists and edits; shared by all properties
// that use it and without state of its own.
class TEPropertyEditor : public TObject {
  KVL_CLASS(TEPropertyEditor, TObject)

 public:
  TEPropertyEditor() = default;
  TEPropertyEditor(const TEPropertyEditor&) = delete;
  TEPropertyEditor& operator=(const TEPropertyEditor&) = delete;

  TEPropertyAttributes Attrs;  // attributes a definition gains while this editor is installed

  virtual std::string GetText(TEProperty* property, int kind);
  virtual std::string ValueToText(int kind, const TVariant& value);
  virtual TMrqErrorPtr CheckValid(TEProperty* property);
  virtual void SetText(TEProperty* property, int kind, const std::string& text);
  virtual void GetDisplayTexts(TEProperty* property, const TGetStrProc& procedure);
  virtual void Edit(TEProperty* property);
};

// A fixed value list.
class TEStringValues : public TEPropertyEditor {
  KVL_CLASS(TEStringValues, TEPropertyEditor)

 public:
  TEStringValues();

  const TStringList& Values() const { return values_; }
  void SetValues(const TStringList& strings);
  virtual TVariant GetValue(int index);
  int IndexOfValue(const TVariant& value);
  void GetDisplayTexts(TEProperty* property, const TGetStrProc& procedure) override;
  // Steps the property to the next value of the list (the first after the last or when the
  // value is not in the list); nothing for an empty list.
  void Edit(TEProperty* property) override;

 private:
  TStringList values_;
};

// An editor in the module-wide registry, for a node class (nullptr: any), an object class name
// and a property name (empty: any). The registry owns it from construction until unload.
class TERegisteredPE : public TEPropertyEditor {
 public:
  using TMeta = TClassRef<TERegisteredPE, const TMetaClass*, std::string, std::string>;
  KVL_CLASS(TERegisteredPE, TEPropertyEditor)

 public:
  TERegisteredPE(const TMetaClass* object_class, std::string object_class_name,
                 std::string property_name);
  ~TERegisteredPE() override;

  const TMetaClass* ObjectClass() const { return object_class_; }
  const std::string& ObjectClassName() const { return object_class_name_; }
  const std::string& PropertyName() const { return property_name_; }
  bool Matches(const TMetaClass* object_class, const std::string& object_class_name,
               const std::string& property_name) const;

 private:
  const TMetaClass* object_class_;  // node class or nullptr for any
  std::string object_class_name_;   // empty for any
  std::string property_name_;       // empty for any
};

// Registered editor with a dialog (Attrs {paEditor}).
class TERegisteredEditor : public TERegisteredPE {
  KVL_CLASS(TERegisteredEditor, TERegisteredPE)

 public:
  TERegisteredEditor(const TMetaClass* object_class, std::string object_class_name,
                     std::string property_name);
};

// Registered value list (Attrs {paValues}).
class TERegisteredValues : public TERegisteredPE {
  KVL_CLASS(TERegisteredValues, TERegisteredPE)

 public:
  TERegisteredValues(const TMetaClass* object_class, std::string object_class_name,
                     std::string property_name);
};

// The most recently registered editor that matches, or nullptr.
TERegisteredPE* GetRegisteredPropertyEditor(const TMetaClass* object_class,
                                            const std::string& object_class_name,
                                            const std::string& property_name);
// Frees every registered editor (the explore unit's end).
void FreeRegisteredPropertyEditors();

// --- value functions ---
// "" for null, the value as text, "????" when it has none.
std::string VToS(const TVariant& value);
// Null for "", otherwise the string.
TVariant SToV(const std::string& text);
// The object's address as a 64-bit integer value; null for nullptr. VToO reverses it.
TVariant OToV(const TObject* object);
TObject* VToO(const TVariant& value);
// Blank values (null, "") are equal; otherwise the variant comparison, false when it fails.
bool VarEqual(const TVariant& a, const TVariant& b);
TVariant VarDefault(const TVariant& value, const TVariant& fallback);
// A null array becomes [value]; otherwise the array grows by one element holding value.
void VarArrayAppend(TVariant& array, const TVariant& value);
TValueClass VarTypeClass(TVarType type);
TValueClass VarClass(const TVariant& value);
TValueClass FieldClass(TFieldType type);
// The field type of a property fills from a field of type `field` (same type or by the
// compatibility table).
bool FieldTypesFit(TFieldType property, TFieldType field);
void VarSetField(TVariant& value, const TEField& field);
void FSetValue(TEField& field, const TVariant& value);
// Property attribute letters: "+" adds, "-" removes; E N R P A S D V C d v.
TEPropertyAttributes GetPropertyAttrs(std::string_view letters, TEPropertyAttributes defaults);
// The letters of `attributes` ("ENRPASDVCdv" order).
std::string PropertyAttrLetters(TEPropertyAttributes attributes);
// Range checks of a property's value; see the source.
TMrqErrorPtr CheckValidRange(TEProperty* property, const TVariant& minimum,
                             const TVariant& maximum);
void SetValidRange(TEProperty* property, const TVariant& minimum, const TVariant& maximum);
