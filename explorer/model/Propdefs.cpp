/*
 * Keeps property definitions in lists that own them, and the properties of one explore object with
 * their dirty states, values and editors. A definition joins its list only through Join, and its
 * destructor takes it out again. TEProperties loads its items lazily from the owning object under
 * an lsLoading lock. Each TEProperty reports additions, removals, value resets, attribute and
 * state changes to its set through Changed; the set keeps its dirty count from these reports and
 * passes them on to the object. Editors are looked up on first use, and registered editors sit in
 * a module-wide vector that is searched newest first. Variant and field-type helpers close the
 * file.
 */
#include "explorer/model/Propdefs.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "platform/Assert.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

KVL_CLASS_IMPL(TEPropertyDef)
KVL_CLASS_IMPL(TEPropertyDefs)
KVL_CLASS_IMPL(TEProperties)
KVL_CLASS_IMPL(TEProperty)
KVL_CLASS_IMPL(TEPropertyEditor)
KVL_CLASS_IMPL(TEStringValues)
KVL_CLASS_IMPL(TERegisteredPE)
KVL_CLASS_IMPL(TERegisteredEditor)
KVL_CLASS_IMPL(TERegisteredValues)

namespace {

// Every state except esOld counts as dirty, so esNew, esDeleted and esModified all count toward
// the set's dirty count.
bool IsDirty(TEDirtyState state) {
  return state != esOld;
}

// A state may only move forward in TEDirtyState's order, or fall back to esOld from any dirty
// state; asking for the current state is refused, so SetState then sends no notification.
bool StateChangeAllowed(TEDirtyState from, TEDirtyState to) {
  return to > from || (to == esOld && from != esOld);
}

// Change notifications are held back from the owner while it is loading, creating or destroying.
bool OwnerTakesChanges(TExploreObject* owner) {
  TELockState state = owner->LockState();
  return state != lsLoading && state != lsCreating && state != lsDestroying;
}

// The module-wide registered editors in registration order, owned; made on first use, freed by
// the explore unit's end.
std::vector<TERegisteredPE*>* registeredEditors = nullptr;

// Allocates on demand, so a registration made after FreeRegisteredPropertyEditors starts a fresh
// vector.
std::vector<TERegisteredPE*>& RegisteredEditors() {
  if (!registeredEditors) registeredEditors = new std::vector<TERegisteredPE*>;
  return *registeredEditors;
}

}  // namespace

// --- TEPropertyDef ---

TEPropertyDef::TEPropertyDef(const TCreation& creation) : owner_(creation.Definitions()) {}

TEPropertyDef::~TEPropertyDef() {
  // A definition whose Join was undone, or which never joined, has nothing to remove.
  if (!in_list_) return;
  auto& items = owner_->items_;
  // The search runs from the back because FreeItems deletes the last item, so it hits on the first
  // step there; std::next(at).base() turns the reverse iterator into the forward iterator of the
  // same element.
  auto at = std::find(items.rbegin(), items.rend(), this);
  KVL_ASSERT(at != items.rend(), "a definition is in its list until it is freed");
  items.erase(std::next(at).base());
}

void TEPropertyDef::Added() {}

// When Added raises, the definition is taken out of the list without notifications (the set
// recounts its dirty properties) and freed.
void TEPropertyDef::Join(TEPropertyDef* definition) {
  // If push_back itself raises, in_list_ is still false and the catch only frees the definition.
  try {
    definition->owner_->items_.push_back(definition);
    definition->in_list_ = true;
    definition->Added();
  } catch (...) {
    if (definition->in_list_) {
      definition->in_list_ = false;
      auto& items = definition->owner_->items_;
      items.erase(std::find(items.begin(), items.end(), definition));
      // The dynamic_cast skips plain definition lists; a set recounts because Added may already
      // have counted the property before raising, and its destructor will now send no removal.
      if (auto* properties = dynamic_cast<TEProperties*>(definition->owner_)) properties->Recount();
    }
    // The destructor finds in_list_ false, so it neither searches the list nor notifies the set.
    delete definition;
    throw;
  }
}

int TEPropertyDef::GetTitleLevel() {
  return title_level_;
}

void TEPropertyDef::SetStaticAttrs(TEPropertyAttributes attrs) {
  static_attrs_ = attrs;
}

// GetTitleLevel is virtual, so copying from a TEProperty takes the level it shows, which can be 0
// for an empty read-only property. SetStaticAttrs is also virtual; on a TEProperty it reports
// exProperties 3.
void TEPropertyDef::Assign(TEPropertyDef* source) {
  title_ = source->title_;
  title_level_ = static_cast<int8_t>(source->GetTitleLevel());
  name_ = source->name_;
  field_type_ = source->field_type_;
  size_ = source->size_;
  SetStaticAttrs(source->static_attrs_);
  // When the source has not yet looked up its editor, paGetEditor was copied with the attributes,
  // and this definition looks its own editor up later.
  if (!source->static_attrs_.Contains(paGetEditor)) SetEditor(source->GetEditor());
}

std::string TEPropertyDef::GetHint() {
  return std::string();
}

std::string TEPropertyDef::GetTitleName() const {
  return title_.empty() ? name_ : title_;
}

void TEPropertyDef::GetFieldInfoText(std::string& text) {
  name_ = NameOf(text);
  text = ValueOf(text);
  field_type_ = FieldTypeOf(NextArgOf(text));
  std::string size = NextArgOf(text);
  // An empty size argument leaves size_ at 0, meaning "not given".
  size_ = size.empty() ? 0 : static_cast<uint16_t>(StrToInt(size));
}

void TEPropertyDef::GetFieldInfo(const TEFieldDesc& field_def) {
  name_ = field_def.FieldName();
  field_type_ = field_def.FieldDataType();
  size_ = static_cast<uint16_t>(field_def.FieldSize());
}

bool TEPropertyDef::IsFieldCompatible(const TEFieldDesc& field) const {
  int field_size = field.FieldSize();
  // A size of 0 on either side is ignored; for example size_ 10 against a field of size 20 fails,
  // but size_ 0 against 20 leaves the decision to the types.
  if (size_ != 0 && field_size != 0 && size_ != field_size) return false;
  return FieldTypesFit(field_type_, field.FieldDataType());
}

void TEPropertyDef::CheckField(const TEFieldDesc& field) const {
  if (IsFieldCompatible(field)) return;
  MrqErrorFmt(SErrorFieldMismatch,
              {GetTitleName(), FieldTypeStrOf(field_type_), static_cast<int>(size_),
               field.FieldName(), FieldTypeStrOf(field.FieldDataType()), field.FieldSize()});
}

TValueClass TEPropertyDef::GetDataClass() const {
  return FieldClass(field_type_);
}

int TEPropertyDef::GetSize() const {
  // The declared size wins; 0 falls back to the size of the field type.
  return size_ != 0 ? size_ : FieldTypeSize(field_type_);
}

int TEPropertyDef::GetIndex() const {
  const auto& items = owner_->items_;
  auto at = std::find(items.begin(), items.end(), this);
  // -1 when the definition is not in its list.
  return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

TEPropertyEditor* TEPropertyDef::GetEditor() {
  // paGetEditor is cleared before asking the owner, so the lookup runs only once even when it
  // finds no editor, and a GetEditor call made during the lookup does not recurse. The owner is
  // expected to install the editor through SetEditor.
  if (static_attrs_.Contains(paGetEditor)) {
    static_attrs_.Exclude(paGetEditor);
    owner_->GetPropertyEditor(this);
  }
  return editor_;
}

void TEPropertyDef::SetEditor(TEPropertyEditor* editor) {
  static_attrs_.Exclude(paGetEditor);
  // The old editor's Attrs are taken away before the new editor's are added. Switching from a
  // {paValues} editor to a {paEditor} one therefore leaves paEditor without paValues, even if
  // paValues was also set on its own.
  if (editor_) SetStaticAttrs(static_attrs_ - editor_->Attrs);
  editor_ = editor;
  if (editor_) SetStaticAttrs(static_attrs_ + editor_->Attrs);
}

// --- TEPropertyDefs ---

TEPropertyDefs::TEPropertyDefs() : CompareName(CompareStr) {}

TEPropertyDefs::~TEPropertyDefs() {
  FreeItems();
}

void TEPropertyDefs::FreeItems() {
  while (!items_.empty()) delete items_.back();  // each definition removes itself
}

// The plain count, without loading; TEProperties overrides it to load first.
int TEPropertyDefs::GetCount() {
  return static_cast<int>(items_.size());
}

// A plain list looks up no editor, so its definitions keep a null editor unless SetEditor gives
// them one.
void TEPropertyDefs::GetPropertyEditor(TEPropertyDef*) {}

void TEPropertyDefs::Clear() {
  FreeItems();
}

TEPropertyDef* TEPropertyDefs::GetItem(int index) {
  if (index < 0 || index >= GetCount()) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
  }
  return items_[index];
}

TEPropertyDef* TEPropertyDefs::FindByName(const std::string& name) {
  // Linear search that returns the first match in list order; CompareName can be replaced to
  // change how names compare.
  for (int i = 0; i < GetCount(); ++i) {
    if (CompareName(items_[i]->Name(), name) == 0) return items_[i];
  }
  return nullptr;
}

TEPropertyDef* TEPropertyDefs::ByName(const std::string& name) {
  TEPropertyDef* definition = FindByName(name);
  // MrqErrorFmt raises the EMrqError, so a null definition is not returned.
  if (!definition) MrqErrorFmt(SErrorNoProperty, {name});
  return definition;
}

TEPropertyDef* TEPropertyDefs::FindByTitle(const std::string& title) {
  for (int i = 0; i < GetCount(); ++i) {
    if (SameTextLocale(items_[i]->GetTitleName(), title)) return items_[i];
  }
  return nullptr;
}

TEPropertyDef* TEPropertyDefs::ByTitle(const std::string& title) {
  TEPropertyDef* definition = FindByTitle(title);
  if (!definition) MrqErrorFmt(SErrorNoProperty, {title});
  return definition;
}

TEPropertyDef* TEPropertyDefs::ByTitleName(const std::string& text) {
  // For example, the text "\"Total\"" is looked up by the title Total, while Total without quotes
  // is looked up by name.
  if (!text.empty() && text[0] == '"') return ByTitle(DeDQuote(text));
  return ByName(text);
}

void TEPropertyDefs::MoveTo(TEPropertyDef* definition, int index) {
  auto at = std::find(items_.begin(), items_.end(), definition);
  // A definition that is not in this list is ignored.
  if (at == items_.end()) return;
  items_.erase(at);
  // The index is clamped after the removal: moving the first of three items to 10 leaves two
  // items, so the index becomes 2 and the item goes to the end.
  index = std::clamp(index, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + index, definition);
}

// --- TEProperties ---

TEProperties::TEProperties(TExploreObject* owner) : owner_(owner) {}

TEProperties::~TEProperties() {
  // Set first, so properties freed below still keep the dirty count but no longer notify the
  // owner.
  closing_ = true;
  FreeItems();
}

int TEProperties::GetCount() {
  // Loading happens here, so GetItem loops, Validate and HasAttributes all load first, while
  // Items() does not.
  Load();
  return TEPropertyDefs::GetCount();
}

void TEProperties::GetPropertyEditor(TEPropertyDef* definition) {
  owner_->GetPropertyEditor(definition);
}

void TEProperties::Clear() {
  // Freeing goes through SetLoaded, so it runs under the lsLoading lock and the owner is told; the
  // next GetCount loads again.
  SetLoaded(false);
}

// Loads (DoLoadProperties of the owner) or frees the properties under the owner's lsLoading
// lock; a failing load leaves the set empty and unloaded.
void TEProperties::SetLoaded(bool loaded) {
  if (loaded == loaded_) return;
  TExploreObject* owner = owner_;
  // While lsLoading is held, OwnerTakesChanges is false, so the per-property Changed calls do not
  // reach the owner; one exProperties notification follows the unlock instead.
  TELockState previous = owner->Lock(lsLoading);
  try {
    // loaded_ is set before DoLoadProperties runs, so a GetCount made during loading does not
    // start a second load.
    loaded_ = loaded;
    if (loaded) {
      owner->DoLoadProperties();
    } else {
      FreeItems();
    }
  } catch (...) {
    FreeItems();
    loaded_ = false;
    owner->CheckUnlock(previous, true);
    throw;
  }
  owner->CheckUnlock(previous);
  // Info 1 means loaded and 0 means freed. It is sent only when the owner is no longer in a
  // loading, creating or destroying state after the unlock, which is not the case inside an outer
  // load, for example.
  if (OwnerTakesChanges(owner)) owner->Changed(this, exProperties, loaded ? 1 : 0);
}

TEProperty* TEProperties::FindProperty(const std::string& name) {
  return dynamic_cast<TEProperty*>(FindByName(name));
}

TEProperty* TEProperties::ByName(const std::string& name) {
  TEProperty* property = FindProperty(name);
  if (!property) MrqErrorFmt(SErrorNoProperty, {name});
  return property;
}

TEProperty* TEProperties::ByTitle(const std::string& title) {
  auto* property = dynamic_cast<TEProperty*>(FindByTitle(title));
  if (!property) MrqErrorFmt(SErrorNoProperty, {title});
  return property;
}

// The dirty count follows properties added (info 1) or removed (info 0) while dirty, and state
// changes that leave or reach esOld (the property still has its old state here).
void TEProperties::Changed(TEProperty* property, TEChangeType change_type, intptr_t info) {
  // Info codes used in this file are 1 for added, 0 for removed, 2 for a value reset and 3 for
  // changed static attributes; only 0 and 1 move the count. For exDirtyState the info is the new
  // state; for example esOld to esModified adds 1, esModified to esOld subtracts 1, and esNew to
  // esModified leaves the count alone.
  if (change_type == exProperties && (info == 0 || info == 1) && IsDirty(property->State())) {
    dirty_count_ += info == 1 ? 1 : -1;
  } else if (change_type == exDirtyState &&
             IsDirty(property->State()) != IsDirty(static_cast<TEDirtyState>(info))) {
    dirty_count_ += IsDirty(static_cast<TEDirtyState>(info)) ? 1 : -1;
  }
  // Notifications are passed on only when the set is not closing and the owner is not loading,
  // creating or destroying.
  if (!closing_ && OwnerTakesChanges(owner_)) owner_->Changed(property, change_type, info);
}

void TEProperties::Recount() {
  dirty_count_ = 0;
  // Uses Items() so that recounting never triggers a load.
  for (TEPropertyDef* item : Items()) {
    auto* property = dynamic_cast<TEProperty*>(item);
    if (property && IsDirty(property->State())) ++dirty_count_;
  }
}

void TEProperties::SetStates(TEDirtyState state) {
  // The loop runs over a copy, so a notification that changes the list does not disturb it.
  std::vector<TEPropertyDef*> items = Items();
  for (TEPropertyDef* item : items) {
    if (auto* property = dynamic_cast<TEProperty*>(item)) property->SetState(state);
  }
}

TEValidState TEProperties::GetValid() {
  // With no dirty property the set is valid, because CheckValid never fails for an esOld property.
  if (dirty_count_ == 0) return vsValid;
  TEValidState result = vsValid;
  for (TEPropertyDef* item : Items()) {
    auto* property = dynamic_cast<TEProperty*>(item);
    if (!property) continue;
    // std::max keeps the worst state seen so far; the loop stops at vsInvalid because nothing is
    // worse.
    result = std::max(result, property->GetValid());
    if (result == vsInvalid) break;
  }
  return result;
}

void TEProperties::Validate(TStringList* messages) {
  for (int i = 0; i < GetCount(); ++i) {
    if (auto* property = dynamic_cast<TEProperty*>(GetItem(i))) {
      LogEMrq(messages, property, property->CheckValid());
    }
  }
}

int TEProperties::HasAttributes(int low_level, int high_level, TEPropertyAttributes attributes,
                                bool all) {
  int count = 0;
  for (int i = 0; i < GetCount(); ++i) {
    auto* property = dynamic_cast<TEProperty*>(GetItem(i));
    // The bounds are inclusive and use the raw TitleLevel, not the GetTitleLevel override; with
    // all set, a property must have every one of the attributes, otherwise any one is enough.
    if (!property || property->TitleLevel() < low_level || property->TitleLevel() > high_level) {
      continue;
    }
    TEPropertyAttributes attrs = property->GetAttributes();
    if (all ? attrs.ContainsAll(attributes) : attrs.ContainsAny(attributes)) ++count;
  }
  return count;
}

// --- TEProperty ---

TEProperty::TEProperty(const TCreation& creation) : TEPropertyDef(creation) {
  TEDirtyState owner_state = GetProperties()->Owner()->State();
  // The property is not in its list yet, so no notification goes out here. A property that starts
  // esNew is counted dirty when Added reports it.
  if (owner_state == esNew || owner_state == esDeleted) state_ = owner_state;
}

TEProperty::~TEProperty() {
  // When Join undid the addition, InList is false and the set recounts instead.
  if (InList()) GetProperties()->Changed(this, exProperties, 0);
}

void TEProperty::Added() {
  GetProperties()->Changed(this, exProperties, 1);
}

TEProperties* TEProperty::GetProperties() const {
  return static_cast<TEProperties*>(owner_);
}

TEPropertyAttributes TEProperty::GetAttributes() {
  TEPropertyAttributes attrs = static_attrs_;
  TExploreObject* object = GetProperties()->Owner();
  // Without eaModify on the object the property is read-only even if paEditable is static;
  // paEditNew grants paEditable only to a modifiable object in state esNew.
  if (!object->Attributes().Contains(eaModify)) {
    attrs.Exclude(paEditable);
  } else if (attrs.Contains(paEditNew) && object->State() == esNew) {
    attrs.Include(paEditable);
  }
  return attrs;
}

// An empty read-only property without editor is not shown as a title.
int TEProperty::GetTitleLevel() {
  if (title_level_ > 0 &&
      !GetAttributes().ContainsAny({paEditable, paRequired, paSubProperties, paGetValue}) &&
      GetValue().IsNull() && !GetEditor()) {
    return 0;
  }
  return title_level_;
}

void TEProperty::SetStaticAttrs(TEPropertyAttributes attrs) {
  TEPropertyDef::SetStaticAttrs(attrs);
  // Reports exProperties with info 3, which leaves the dirty count alone.
  GetProperties()->Changed(this, exProperties, 3);
}

void TEProperty::SetState(TEDirtyState state) {
  if (!StateChangeAllowed(state_, state)) return;
  // The set is told before state_ changes, so Changed still reads the old state to compare with
  // the new one.
  GetProperties()->Changed(this, exDirtyState, state);
  state_ = state;
}

// The path of the inspector, SetText and SetNameValue: the object holds lsModifying while the
// value is set; once the object is free again, the property's validation error is raised.
void TEProperty::SetPropertyValue(const TVariant& value) {
  TExploreObject* object = GetProperties()->Owner();
  TELockState previous = object->Lock(lsModifying);
  try {
    SetValue(value);
  } catch (...) {
    object->CheckUnlock(previous, true);
    throw;
  }
  if (object->CheckUnlock(previous) == 0) LogEMrq(nullptr, this, CheckValid());
}

TEValidState TEProperty::GetValid() {
  return CheckValid() ? vsInvalid : vsValid;
}

TVariant TEProperty::GetValue() {
  return value_;
}

// A different value of an editable property is converted to the kind of FieldType (null stays
// null), stored, and reported to the object; the property becomes esModified.
void TEProperty::SetValue(const TVariant& value) {
  // An equal value returns before the editable check, so setting the unchanged value of a
  // read-only property raises nothing; VarEqual also treats null and "" as equal.
  if (VarEqual(GetValue(), value)) return;
  if (!GetAttributes().Contains(paEditable)) MrqErrorFmt(SErrorCannotEdit, {GetTitleName()});
  // A failing conversion raises before any state change, leaving the property untouched.
  TVariant stored = value.IsNull() ? value : value.ChangeType(FieldTypeToVarType(field_type_));
  // The state change is reported before the value reset (exProperties 2) and before the object's
  // SetPropertyValue.
  SetState(esModified);
  ResetValue(stored);
  GetProperties()->Owner()->SetPropertyValue(this);
}

std::string TEProperty::GetText(int kind) {
  if (TEPropertyEditor* editor = GetEditor()) return editor->GetText(this, kind);
  return VToS(GetValue());
}

void TEProperty::SetText(int kind, const std::string& text) {
  if (TEPropertyEditor* editor = GetEditor()) {
    editor->SetText(this, kind, text);
  } else {
    // Without an editor, an empty text becomes a null value through SToV.
    SetPropertyValue(SToV(text));
  }
}

TMrqErrorPtr TEProperty::CheckValid() {
  if (state_ == esOld) return nullptr;
  if (GetAttributes().Contains(paRequired) && VToS(GetValue()).empty()) {
    return EMrq(SErrorNoValue, {GetTitleName()});
  }
  if (TEPropertyEditor* editor = GetEditor()) return editor->CheckValid(this);
  return nullptr;
}

int TEProperty::GetDisplayLimit() {
  return 0;
}

void TEProperty::ResetValue(const TVariant& value) {
  value_ = value;
  // The value is now present, so it will not be fetched again.
  static_attrs_.Exclude(paGetValue);
  GetProperties()->Changed(this, exProperties, 2);
}

void TEProperty::ResetText(int, const std::string& text) {
  // The flag is ignored, and the text is stored as a string even when it is empty, unlike SToV.
  ResetValue(TVariant(text));
}

void TEProperty::DoEdit() {
  if (TEPropertyEditor* editor = GetEditor()) editor->Edit(this);
}

void TEProperty::DoSave() {}

void TEProperty::GetDisplayTexts(const TGetStrProc& procedure) {
  if (TEPropertyEditor* editor = GetEditor()) editor->GetDisplayTexts(this, procedure);
}

// --- editors ---

std::string TEPropertyEditor::GetText(TEProperty* property, int) {
  return VToS(property->GetValue());
}

// The plain conversion: unlike VToS, a value without a text raises the conversion error.
std::string TEPropertyEditor::ValueToText(int, const TVariant& value) {
  return value.AsString();
}

TMrqErrorPtr TEPropertyEditor::CheckValid(TEProperty*) {
  return nullptr;
}

void TEPropertyEditor::SetText(TEProperty* property, int, const std::string& text) {
  property->SetPropertyValue(SToV(text));
}

void TEPropertyEditor::GetDisplayTexts(TEProperty*, const TGetStrProc&) {}

void TEPropertyEditor::Edit(TEProperty*) {}

TEStringValues::TEStringValues() {
  // The editor gives a definition paValues while it is installed.
  Attrs = {paValues};
}

void TEStringValues::SetValues(const TStringList& strings) {
  values_.Clear();
  values_.AddStrings(strings);
}

TVariant TEStringValues::GetValue(int index) {
  // An empty entry yields a null value.
  return SToV(values_[index]);
}

int TEStringValues::IndexOfValue(const TVariant& value) {
  for (int i = 0; i < values_.Count(); ++i) {
    if (VarEqual(GetValue(i), value)) return i;
  }
  return -1;
}

void TEStringValues::GetDisplayTexts(TEProperty*, const TGetStrProc& procedure) {
  for (int i = 0; i < values_.Count(); ++i) procedure(values_[i]);
}

void TEStringValues::Edit(TEProperty* property) {
  if (values_.Count() == 0) return;
  // With the values A, B, C: B is at index 1, so the next index is 2 and the value becomes C; C
  // gives 3, which wraps to 0 (A); a value not in the list gives -1 + 1 = 0 (A).
  int index = IndexOfValue(property->GetValue()) + 1;
  if (index >= values_.Count()) index = 0;
  property->SetPropertyValue(GetValue(index));
}

TERegisteredPE::TERegisteredPE(const TMetaClass* object_class, std::string object_class_name,
                               std::string property_name)
    : object_class_(object_class),
      object_class_name_(std::move(object_class_name)),
      property_name_(std::move(property_name)) {
  // Registration happens on construction, and the registry frees the editor at unload.
  RegisteredEditors().push_back(this);
}

TERegisteredPE::~TERegisteredPE() {
  // When FreeRegisteredPropertyEditors deletes an editor, the editor has already been popped, so
  // the search finds nothing; after the vector is freed, nothing is searched at all.
  if (!registeredEditors) return;
  auto at = std::find(registeredEditors->begin(), registeredEditors->end(), this);
  if (at != registeredEditors->end()) registeredEditors->erase(at);
}

bool TERegisteredPE::Matches(const TMetaClass* object_class, const std::string& object_class_name,
                             const std::string& property_name) const {
  // A null class, an empty class name or an empty property name matches anything; a class
  // criterion never matches a null object_class argument.
  return (!object_class_ || (object_class && object_class->InheritsFrom(*object_class_))) &&
         (object_class_name_.empty() || object_class_name_ == object_class_name) &&
         (property_name_.empty() || property_name_ == property_name);
}

TERegisteredEditor::TERegisteredEditor(const TMetaClass* object_class,
                                       std::string object_class_name, std::string property_name)
    : TERegisteredPE(object_class, std::move(object_class_name), std::move(property_name)) {
  Attrs = {paEditor};
}

TERegisteredValues::TERegisteredValues(const TMetaClass* object_class,
                                       std::string object_class_name, std::string property_name)
    : TERegisteredPE(object_class, std::move(object_class_name), std::move(property_name)) {
  Attrs = {paValues};
}

TERegisteredPE* GetRegisteredPropertyEditor(const TMetaClass* object_class,
                                            const std::string& object_class_name,
                                            const std::string& property_name) {
  const auto& editors = RegisteredEditors();
  // The newest registration is searched first, so a later registration for the same criteria
  // overrides an earlier one.
  for (auto at = editors.rbegin(); at != editors.rend(); ++at) {
    if ((*at)->Matches(object_class, object_class_name, property_name)) return *at;
  }
  return nullptr;
}

void FreeRegisteredPropertyEditors() {
  if (!registeredEditors) return;
  while (!registeredEditors->empty()) {
    TERegisteredPE* editor = registeredEditors->back();
    // The editor is popped before it is deleted, so its destructor does not search the vector that
    // is being emptied.
    registeredEditors->pop_back();
    delete editor;
  }
  delete registeredEditors;
  registeredEditors = nullptr;
}

// --- value functions ---

std::string VToS(const TVariant& value) {
  if (value.IsNull()) return std::string();
  try {
    return value.AsString();
  } catch (const EVariantError&) {
    return "????";
  }
}

TVariant SToV(const std::string& text) {
  return text.empty() ? TVariant() : TVariant(text);
}

TVariant OToV(const TObject* object) {
  if (!object) return TVariant();
  // The pointer is stored as an integer, and VToO casts it back unchanged; the result is only
  // meaningful while the object lives.
  return TVariant(static_cast<int64_t>(reinterpret_cast<intptr_t>(object)));
}

TObject* VToO(const TVariant& value) {
  if (value.IsNull()) return nullptr;
  return reinterpret_cast<TObject*>(static_cast<intptr_t>(value.AsInt64()));
}

bool VarEqual(const TVariant& a, const TVariant& b) {
  // For example, null and "" compare equal here, while a comparison that raises EVariantError
  // counts as unequal.
  if (a.IsBlank() && b.IsBlank()) return true;
  try {
    return a == b;
  } catch (const EVariantError&) {
    return false;
  }
}

TVariant VarDefault(const TVariant& value, const TVariant& fallback) {
  return value.IsNull() ? fallback : value;
}

void VarArrayAppend(TVariant& array, const TVariant& value) {
  if (array.IsNull()) {
    array = VarArrayOf({value});
    return;
  }
  // For [x, y] the high bound is 1, so the array is redimensioned to high bound 2 and value is
  // written at index 2.
  int high = array.ArrayHighBound() + 1;
  array.ArrayRedim(high);
  array[high] = value;
}

TValueClass VarTypeClass(TVarType type) {
  switch (type) {
    case vtSmallint:
    case vtInteger:
    case vtSingle:
    case vtDouble:
    case vtCurrency:
    case vtByte:
      return vcNumber;
    case vtDate:
      return vcDate;
    case vtOleStr:
    case vtString:
      return vcString;
    case vtError:
    case vtBoolean:
    case vtVariant:
      return vcOther;
    default:
      // Types not listed here, for example the 64-bit or array types, are unknown.
      return vcUnknown;
  }
}

TValueClass VarClass(const TVariant& value) {
  return VarTypeClass(value.VarType());
}

TValueClass FieldClass(TFieldType type) {
  return VarTypeClass(FieldTypeToVarType(type));
}

// Besides equal types: SmallInt and Word fit each other; Float, Currency and BCD fit each other;
// TimeStamp and OraTimeStamp accept DateTime; FixedWideChar accepts WideString; OraInterval
// accepts String.
bool FieldTypesFit(TFieldType property, TFieldType field) {
  // The relation is directed: a DateTime field fits a TimeStamp property, but not the other way
  // round.
  if (property == field) return true;
  auto in = [](TFieldType type, std::initializer_list<TFieldType> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
  };
  if (in(property, {ftSmallint, ftWord}) && in(field, {ftSmallint, ftWord})) return true;
  if (in(property, {ftFloat, ftCurrency, ftBCD}) && in(field, {ftFloat, ftCurrency, ftBCD})) {
    return true;
  }
  if (in(property, {ftTimeStamp, ftOraTimeStamp}) && field == ftDateTime) return true;
  if (property == ftFixedWideChar && field == ftWideString) return true;
  return property == ftOraInterval && field == ftString;
}

void VarSetField(TVariant& value, const TEField& field) {
  value = field.GetFieldValue();
}

void FSetValue(TEField& field, const TVariant& value) {
  field.SetFieldValue(value);
}

namespace {

// Parsing and printing share this one table, so PropertyAttrLetters output reads back through
// GetPropertyAttrs.
constexpr TEnumLetter<TEPropertyAttribute> kPropertyAttrLetters[] = {
    {'E', paEditable},   {'N', paEditNew},   {'R', paRequired}, {'P', paSubProperties},
    {'A', paLiveUpdate}, {'S', paSortList},  {'D', paEditor},   {'V', paValues},
    {'C', paCompare},    {'d', paGetEditor}, {'v', paGetValue}};

}  // namespace

TEPropertyAttributes GetPropertyAttrs(std::string_view letters, TEPropertyAttributes defaults) {
  return ApplyEnumLetters(letters, defaults, kPropertyAttrLetters);
}

std::string PropertyAttrLetters(TEPropertyAttributes attributes) {
  return EnumLetters(attributes, kPropertyAttrLetters);
}

// Null: "A value must be specified for %s". Below the minimum or above the maximum: the message
// names the bound. Values that cannot be compared: "%s cannot have a value of %s" with the value.
TMrqErrorPtr CheckValidRange(TEProperty* property, const TVariant& minimum,
                             const TVariant& maximum) {
  TVariant value = property->GetValue();
  // Null is reported before any comparison. For example, with a minimum of 1 and a maximum of 10,
  // the value 0 gives the below-minimum message naming 1.
  if (value.IsNull()) return EMrq(SErrorNoValue, {property->GetTitleName()});
  const char* message = nullptr;
  try {
    if (!minimum.IsNull() && value < minimum) {
      value = minimum;
      message = SErrorValueBelowMin;
    } else if (!maximum.IsNull() && value > maximum) {
      value = maximum;
      message = SErrorValueAboveMax;
    }
  } catch (const EVariantError&) {
    // On a failed comparison value is still the property's value, so the message quotes it.
    message = SErrorBadValue;
  }
  if (!message) return nullptr;
  return EMrq(message, {property->GetTitleName(), VToS(value)});
}

// Brings a null or out-of-range value to the nearest bound without checks or state change.
void SetValidRange(TEProperty* property, const TVariant& minimum, const TVariant& maximum) {
  TVariant value = property->GetValue();
  TVariant bound;
  try {
    // A null value is moved to the minimum when one is given, otherwise to the maximum.
    if (!minimum.IsNull() && (value.IsNull() || value < minimum)) {
      bound = minimum;
    } else if (!maximum.IsNull() && (value.IsNull() || value > maximum)) {
      bound = maximum;
    }
  } catch (const EVariantError&) {
    // Values that cannot be compared take the minimum when it is given, else the maximum.
    bound = minimum.IsNull() ? maximum : minimum;
  }
  // A null bound means the value is already in range, so nothing is stored.
  if (!bound.IsNull()) property->ResetValue(bound);
}
