/*
 * Implements objects whose behaviour comes from a kind (TEObjectDef): class name, category,
 * actions, references, property set and naming rules all come from object_def_, and each getter
 * falls back to TEObjects when no kind is set. A dataset row is loaded in one of two ways. Either
 * the field properties are filled at once and the name is built from the name properties, or, with
 * a lazy field map and no properties yet, the row is kept in kept_row_ and the name is built from
 * its slots; DoLoadProperties later moves the kept values into the properties. Edits keep the
 * pre-edit text through TextChanging, reset cached text up the tree, rename when name parts or
 * named targets change, save referenced objects first and refresh afterwards. TERefObject turns
 * most of this off and takes its name from a path read off the cursor.
 */
#include "explorer/engine/Eobject.h"

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eprops.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Regexpr.h"
#include "explorer/model/Scanner.h"
#include "explorer/model/Strutil.h"
#include "platform/Numbers.h"
#include "zde/data/DataSet.h"
#include "zde/data/Fields.h"

KVL_CLASS_IMPL(TEObject)
KVL_CLASS_IMPL(TERefObject)

// --- TEObject ---

TEObject::TEObject(const TCreation& creation) : TEObjects(creation) {
  // Only a set owner supplies a kind here; under any other owner object_def_ stays null until
  // SetObjectDef, and the `object_def_ ?` checks below then fall back to the base class.
  if (auto* set = NodeAs<TEObjectSet>(creation.Owner())) {
    SetObjectDef(set->ObjectRef()->GetTargetDef());
  }
}

void TEObject::SetObjectDef(TEObjectDef* definition) {
  object_def_ = definition;
  // `definition` must not be null, since it is dereferenced; the root always follows the kind.
  root_ = definition->Root();
  // PeekChildren does not create a list, so only a children list that already exists is given the
  // kind's name comparison now.
  if (TExploreList* children = PeekChildren()) InitChildren(*children);
}

// The kind's name comparison orders the object's children.
void TEObject::InitChildren(TExploreList& children) {
  // The list keeps its own comparison when the kind defines none.
  if (object_def_ && object_def_->CompareName) children.CompareName = object_def_->CompareName;
}

TEObjectSet* TEObject::OwnerSet() const {
  return dynamic_cast<TEObjectSet*>(Owner());
}

std::string TEObject::GetObjectClass() {
  return object_def_ ? object_def_->Name() : TEObjects::GetObjectClass();
}

TECategory TEObject::GetObjectCategory() {
  return object_def_ ? object_def_->Category() : TEObjects::GetObjectCategory();
}

TEActions* TEObject::GetActions() {
  return object_def_ ? &object_def_->Actions() : TEObjects::GetActions();
}

TEObjectRefs* TEObject::GetObjectRefs() {
  // Unlike the other getters there is no base fallback: an object without a kind has no
  // references.
  return object_def_ ? &object_def_->ObjectRefs() : nullptr;
}

// The base adjusts the mask to the new static attributes.
void TEObject::AdjustAttrs() {
  if (object_def_) static_attrs_ = object_def_->AttrsInCxt(this);
  TEObjects::AdjustAttrs();
}

// Each property definition's class creates its property into Properties(); a definition that is
// missing or has no class is reported as an internal error.
void TEObject::DoLoadProperties() {
  if (!object_def_) return;
  TEPropDefs& definitions = object_def_->PropDefs();
  for (int i = 0; i < definitions.GetCount(); ++i) {
    auto* definition = dynamic_cast<TEPropDef*>(definitions.GetItem(i));
    if (!definition || !definition->PropClass()) {
      MrqErrorCxt(SErrorInternal, "No prop class: " + definitions.GetItem(i)->Name());
    }
    definition->PropClass()->Create(&Properties(), definition);
  }
  // An empty kept row means no lazy load happened, so the new properties keep their defaults.
  if (kept_row_.Empty()) return;
  int index = 0;
  // Kept values are matched by position to the field properties that lack paGetValue, in the same
  // order LoadFromRow reads map.fields. For example, with three field properties where the second
  // has paGetValue, kept values 0 and 1 go to the first and third.
  for (TEPropertyDef* item : Properties().Items()) {
    auto* property = dynamic_cast<TEFieldProp*>(item);
    if (!property || property->Def()->StaticAttrs().Contains(paGetValue)) continue;
    if (index < kept_row_.Count()) property->ResetValue(kept_row_.Value(index++));
  }
  // Cleared so the kept values are applied once and a later eager load is not overwritten by them.
  kept_row_.Clear();
}

void TEObject::DoLoadChildren() {
  if (object_def_) LoadChildSets(object_def_->ObjectRefs());
}

void TEObject::GetPropertyEditor(TEPropertyDef* definition) {
  if (auto* property = dynamic_cast<TEProp*>(definition)) {
    property->SetEditor(property->Def()->GetEditor());
  } else {
    TEObjects::GetPropertyEditor(definition);
  }
}

std::string TEObject::GetValidName(const std::string& name, bool unique) {
  return object_def_ ? object_def_->GetValidName(this, name, unique)
                     : TEObjects::GetValidName(name, unique);
}

// Returns the error instead of raising it. A name such as "a.b.c" is rejected for a kind with two
// name properties because it splits into three parts.
TMrqErrorPtr TEObject::CheckValidName(const std::string& name) {
  if (name.empty()) return EMrq(SErrorInvalidName, {name});
  if (!object_def_) return TEObjects::CheckValidName(name);
  TStringList parts;
  if (TMrqErrorPtr error = object_def_->SplitName(false, name, parts)) return error;
  if (parts.Count() != object_def_->Names().Count()) return EMrq(SErrorInvalidName, {name});
  // Column references are checked against the referenced column set rather than for uniqueness,
  // and they pass when the kind has no column reference.
  if (GetObjectCategory() == ecColumnReference) {
    TEObjectRef* ref = object_def_->ObjectRefs().FindByCategory(ecColumn);
    if (ref && !ref->GetTargets(this)->Children().FindByName(name)) {
      return EMrq(SErrorNoDefine, {ref->TargetClass(), name});
    }
    return nullptr;
  }
  return CheckUniqueName(Owner(), this, name);
}

// Joins the display texts of the name properties with dots, but an empty last part adds no dot:
// texts "s", "t", "" give "s.t". Empty earlier parts keep their dot, so "", "t" give ".t".
std::string TEObject::GetNameFromProperties() {
  if (!object_def_) return Name();
  const TStringList& names = object_def_->Names();
  std::string name;
  for (int i = 0; i < names.Count(); ++i) {
    std::string part = GetNameDisplayText(names[i]);
    if (i > 0 && !(i == names.Count() - 1 && part.empty())) name += '.';
    name += part;
  }
  return name;
}

// With a lazy field map and properties not yet made, the row's values are kept and the name is
// made from them; the properties are made on first use (DoLoadProperties).
void TEObject::LoadFromCursor(TDataSet& dataset) {
  // A reading under way (such as TEReadingRows in DoRefresh) shares one map across its rows;
  // otherwise a map is built for this row alone.
  if (const TEFieldMap* reading = object_def_->ReadingMap(dataset)) {
    LoadFromRow(dataset, *reading);
  } else {
    // Made only when no reading is under way, and in a call of its own: a map is large, and
    // the reading's path runs once per row.
    LoadWithOwnMap(dataset);
  }
}

void TEObject::LoadWithOwnMap(TDataSet& dataset) {
  LoadFromRow(dataset, object_def_->MapFields(dataset));
}

// Both paths must yield the name GetNameFromProperties would give. The lazy path applies the same
// trailing-dot rule to the kept slots; for example, slots "s", "t", "" first build "s.t.", and
// since the last step grew the name by one character it is cut back to "s.t".
void TEObject::LoadFromRow(TDataSet& dataset, const TEFieldMap& map) {
  if (map.lazy && !PropertiesLoaded()) {
    kept_row_.Keep(map);
    std::string name;
    int count = static_cast<int>(map.name_slots.size());
    for (int i = 0; i < count; ++i) {
      std::size_t before = name.size();
      if (i > 0) name += '.';
      kept_row_.AppendText(map.name_slots[i], name);
      // An empty last part adds no dot.
      if (i > 0 && i == count - 1 && name.size() == before + 1) name.resize(before);
    }
    SetName(name);
  } else {
    // A stale kept row is dropped so DoLoadProperties cannot later overwrite the values set here.
    kept_row_.Clear();
    size_t index = 0;
    TEProperties& properties = Properties();
    for (int i = 0; i < properties.GetCount(); ++i) {
      auto* property = dynamic_cast<TEFieldProp*>(properties.GetItem(i));
      if (!property || property->Def()->StaticAttrs().Contains(paGetValue)) continue;
      // map.fields must hold one field per non-computed field property in property order; `at`
      // throws std::out_of_range when the map is shorter.
      property->SetFieldValue(*map.fields.at(index++));
    }
    SetName(GetNameFromProperties());
    // OnAfterLoad runs only on the eager path, where the properties exist.
    if (object_def_->OnAfterLoad) object_def_->OnAfterLoad(&dataset, this);
  }
  // A kind without references has no child sets, so the children count as loaded without a load
  // pass.
  if (object_def_->ObjectRefs().GetCount() == 0) MarkChildrenLoaded();
}

void TEObject::DoNew(TExploreObject*& node, const TVariant& data) {
  // Creating from an object makes a new sibling through the owner set.
  node = Owner()->New(data);
}

void TEObject::DoBeforeNew() {
  if (object_def_->OnBeforeNew) object_def_->OnBeforeNew(this);
  // A new unnamed column reference is pointed at a free column before the base creation runs.
  if (Name().empty() && GetObjectCategory() == ecColumnReference) SetInitialRef(ecColumn);
}

void TEObject::DoAfterNew() {
  if (object_def_->OnAfterNew) object_def_->OnAfterNew(this);
  TECategory category = GetObjectCategory();
  if (category == ecColumn || category == ecColumnReference) SetInitialOrder();
}

TERefProp* TEObject::RefPropOf(TECategory category) {
  TEObjectRef* ref = object_def_ ? object_def_->ObjectRefs().FindByCategory(category) : nullptr;
  if (!ref) return nullptr;
  TEProperties& properties = Properties();
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = dynamic_cast<TERefProp*>(properties.GetItem(i));
    if (property && property->GetRef() == ref) return property;
  }
  return nullptr;
}

// Takes the first target whose name no sibling in the owner already uses. For example, with
// columns A, B, C and a sibling named A, it picks B. When the targets cannot be read, or every
// name is taken, it reports that the object cannot be created.
void TEObject::SetInitialRef(TECategory category) {
  TERefProp* property = RefPropOf(category);
  if (!property) return;
  TEObjectSet* targets = nullptr;
  try {
    targets = property->GetTargets();
  } catch (const EMrqError&) {
    targets = nullptr;
  }
  if (targets) {
    TExploreList& candidates = targets->Children();
    for (int i = 0; i < candidates.GetCount(); ++i) {
      const std::string& name = candidates.GetItem(i)->Name();
      if (!Owner()->Children().FindByName(name)) {
        property->SetText(1, name);
        return;
      }
    }
  }
  MrqErrorFmt(SErrorCannotCreate, {GetObjectClass()});
}

// Acts only where the root allows reordering this set, which needs a single numeric order
// property.
void TEObject::SetInitialOrder() {
  TEObjectSet* set = OwnerSet();
  if (!set || !root_->CanReorder(set, nullptr)) return;
  TExploreList& members = set->Children();
  const std::string& name = object_def_->Orders()[0];
  TEProperty* order = Properties().FindProperty(name);
  if (order && !order->GetAttributes().Contains(paEditable)) {
    // The server numbers the members itself and the order is not edited: the new member only
    // takes the number after the last one.
    ResetValue(name, TVariant(members.GetCount()), false);
    Sort();
    return;
  }
  // Root::Reorder gives the value 0 when the set itself is the target, and n when the target is
  // the member at index n-1.
  TEObjects* target = members.GetCount() > 1
                          ? static_cast<TEObjects*>(members.GetItem(members.GetCount() - 1))
                          : static_cast<TEObjects*>(set);
  root_->Reorder(target, this);
}

void TEObject::SetRef(TECategory category, const std::string& name) {
  if (TERefProp* property = RefPropOf(category)) property->SetText(1, name);
}

// The pre-rename text is kept first; a renamed column reference also repoints its column reference
// to the new name.
void TEObject::DoRename(const std::string& name) {
  TextChanging();
  TEObjects::DoRename(name);
  if (GetObjectCategory() == ecColumnReference) SetRef(ecColumn, name);
  ResetCachedText({reOwner, reChildren}, false, std::string());
}

// A changed name part rebuilds the name. A changed order property re-sorts the object and
// renumbers the owner's members 1 to n through Reorder with no object. The base call comes last.
void TEObject::SetPropertyValue(TEProperty* property) {
  TextChanging();
  ResetCachedText({reOwner}, false, std::string());
  if (object_def_ && object_def_->Names().IndexOf(property->Name()) >= 0) {
    ForceRename(GetNameFromProperties());
  }
  if (object_def_ && object_def_->Orders().IndexOf(property->Name()) >= 0) {
    Sort();
    if (auto* owner = dynamic_cast<TEObjects*>(Owner())) root_->Reorder(owner, nullptr);
  }
  TEObjects::SetPropertyValue(property);
}

void TEObject::DoReferenceSetName(TExploreObject* node) {
  // Only loaded properties are scanned, so a rename elsewhere never forces this object's
  // properties to load.
  if (object_def_ && PropertiesLoaded()) {
    for (TEPropertyDef* item : Properties().Items()) {
      auto* property = dynamic_cast<TERefProp*>(item);
      if (!property || property->StaticAttrs().Contains(paGetValue)) continue;
      if (VToO(property->GetValue()) != node) continue;
      if (object_def_->Names().IndexOf(property->Name()) >= 0) {
        ForceRename(GetNameFromProperties());
        // One rebuild covers all name parts, so the scan stops at the first match.
        break;
      }
    }
  }
  TEObjects::DoReferenceSetName(node);
}

void TEObject::DoReference(TExploreObject* node, bool is_child, bool is_target, bool connect) {
  // For a plain reference being disconnected, reference properties that hold the node forget it.
  if (!is_child && !is_target && !connect && PropertiesLoaded()) {
    for (TEPropertyDef* item : Properties().Items()) {
      auto* property = dynamic_cast<TERefProp*>(item);
      if (!property || property->StaticAttrs().Contains(paGetValue)) continue;
      if (VToO(property->GetValue()) == node) property->Forget();
    }
  }
  TEObjects::DoReference(node, is_child, is_target, connect);
}

void TEObject::SetText(const std::string& text) {
  TextChanging();
  ResetCachedText({reOwner}, false, text);
}

void TEObject::DoDelete() {
  // Forced, so a deleted object's cached text is cleared even when it was edited.
  ResetCachedText({reOwner}, true, std::string());
  TEObjects::DoDelete();
}

// Only modified, new or deleted objects need saving, and not when their set is itself marked
// deleted.
bool TEObject::SaveRequired() {
  TEDirtyState state = State();
  if (state != esModified && state != esNew && state != esDeleted) return false;
  TEObjectSet* set = OwnerSet();
  return !(set && set->State() == esDeleted);
}

void TEObject::DoSave() {
  // The state is read before the base save, so DoAfterSave is skipped based on the state the save
  // started from. System objects skip both hooks. EAbortOp ends the save quietly, without
  // DoAfterSave.
  TEDirtyState state = State();
  bool required = !GetIsSystemObject() && SaveRequired();
  try {
    if (required) DoBeforeSave();
    TEObjects::DoSave();
    if (required && state != esDeleted) DoAfterSave();
  } catch (const EAbortOp&) {
    return;
  }
}

void TEObject::DoBeforeSave() {
  SaveReferences();
}

void TEObject::DoAfterSave() {
  RefreshIfNeeded();
}

// Computed (paGetValue) properties are read first so their values are fetched before the save.
// Each savable referenced object is then saved, unless this object is deleted, the target is
// already saving, or the target owns this object. The set holding each target gets a zero refresh
// tick.
void TEObject::SaveReferences() {
  TEProperties& properties = Properties();
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = static_cast<TEProperty*>(properties.GetItem(i));
    if (property->StaticAttrs().Contains(paGetValue)) property->GetValue();
  }
  TExploreList* references = PeekReferenceList(erReference);
  if (!references) return;
  // The loop runs over a copy, so saves that change the reference list do not disturb it.
  std::vector<TExploreObject*> targets = references->Items();
  for (TExploreObject* target : targets) {
    if (State() != esDeleted && target->LockState() != lsSaving &&
        target->Attributes().Contains(eaSave) && !target->IsOwnerOf(this)) {
      target->Save();
    }
    auto* set = dynamic_cast<TEObjectSet*>(target);
    if (!set) set = dynamic_cast<TEObjectSet*>(target->Owner());
    if (set) set->SetLastRefresh(0);
  }
}

void TEObject::RefreshIfNeeded() {
  if (!Attributes().Contains(eaRefresh)) return;
  TEObjectSet* set = OwnerSet();
  auto* holder = set ? dynamic_cast<TEObject*>(set->Owner()) : nullptr;
  // No refresh while the object that holds the set is locked.
  if (holder && holder->LockCount() != 0) return;
  Refresh();
}

void TEObject::DoCancel() {
  bool was_new = State() == esNew;
  // The lock is held across the base cancel and released on both paths; a refresh follows only
  // when Unlock returns a non-negative value and the object was and still is stored.
  TELockState previous = Lock(LockState());
  try {
    TEObjects::DoCancel();
  } catch (...) {
    Unlock(previous);
    throw;
  }
  if (Unlock(previous) >= 0 && !was_new && State() != esNew) RefreshIfNeeded();
}

// After the base clears children and properties, the set's dataset is reopened and scanned for the
// row whose name equals this object's name; that row is loaded. If no row matches,
// ReleaseOwnerHold is called.
void TEObject::DoRefresh() {
  original_text_.clear();
  ResetCachedText({reOwner}, true, std::string());
  TEObjects::DoRefresh();
  TEObjectSet* set = OwnerSet();
  if (!set || !object_def_) return;
  std::unique_ptr<TDataSet> dataset = root_->CreateDataset(set);
  dataset->Open();
  // Kept alive during the scan so that LoadFromCursor reads through the shared map.
  TEReadingRows reading(object_def_, *dataset);
  while (!dataset->Eof()) {
    if (object_def_->GetNameFromCursor(*dataset) == Name()) {
      LoadFromCursor(*dataset);
      return;
    }
    dataset->Next();
  }
  ReleaseOwnerHold();
}

void TEObject::DoValidate(TStringList* messages) {
  if (object_def_ && object_def_->OnValidate) object_def_->OnValidate(messages, this);
  TEObjects::DoValidate(messages);
}

bool TEObject::CanCopy() {
  return (object_def_ && object_def_->OnCopyFrom) || TEObjects::CanCopy();
}

void TEObject::CopyFrom(TEObjects* node) {
  if (object_def_ && object_def_->OnCopyFrom) {
    object_def_->OnCopyFrom(node, this);
  } else {
    TEObjects::CopyFrom(node);
  }
}

void TEObject::TextChanging() {
  // Only the first change of an edit records the text; new objects have no earlier text.
  if (State() != esNew && original_text_.empty()) original_text_ = GetObjectText(0);
}

bool TEObject::CanValidate() {
  if (!object_def_) return false;
  // An unnamed object under a lock is still being made and is not validated.
  return !(Name().empty() && LockCount() != 0);
}

bool TEObject::GetIsSystemObject() {
  if (system_state_ == TSystemState::kUnknown) {
    // Only stored objects are asked of the root. The answer is cached once, even if the state
    // changes later.
    bool stored = State() == esOld || State() == esChildModified;
    system_state_ =
        stored && root_ && root_->GetIsSystemObject(this) ? TSystemState::kYes : TSystemState::kNo;
  }
  return system_state_ == TSystemState::kYes;
}

// Walks up through sets and returns the first object reached through an owns or has-part set;
// objects above referring sets are passed over and the walk continues upward.
TEObject* TEObject::GetOwningObject() {
  TExploreObject* node = this;
  while (auto* set = dynamic_cast<TEObjectSet*>(node->Owner())) {
    TExploreObject* owner = set->Owner();
    TRefType type = set->ObjectRef()->RefType();
    auto* object = dynamic_cast<TEObject*>(owner);
    if (object && (type == rfOwns || type == rfHasPart)) return object;
    if (!owner) return nullptr;
    node = owner;
  }
  return nullptr;
}

std::string TEObject::GetBaseObjectName() {
  return object_def_ ? object_def_->GetBaseObjectName(this) : Name();
}

std::string TEObject::GetNameQualifier(int index, const std::string& name) {
  std::string rest = name;
  // Drops `index` dot-separated leading parts, then keeps the part up to the next dot.
  for (int i = 0; i < index; ++i) rest = RightOfFirst(rest, '.');
  return LeftOfFirst(rest, '.');
}

TEObject* TEObject::GetPTarget(const std::string& name) {
  auto* property = dynamic_cast<TERefProp*>(Properties().ByName(name));
  if (!property) MrqErrorCxt(SErrorInternal, "Not a reference property: " + name);
  return property->GetTarget();
}

// Each line is either "n=value", which sets match group n (a value starting with a backquote is
// first expanded as a template), or "target=n", which routes group n's match by target. "*>Class"
// sets a child set's text, "*N" renames through the qualified name, "-name" sets trimmed
// name-definition text, any other "*" target is skipped, and a plain name sets the text as is.
// Group lines must come before the lines that read those groups.
void TEObject::ReplaceTemplates(TRegularExpression& expression, const TStringList& lines) {
  if (!expression.GetIsMatch()) MrqError(SErrorSyntax);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line[0] >= '0' && line[0] <= '9') {
      int group = StrToInt(NameOf(line));
      std::string text = ValueOf(line);
      expression.SetMatch(group, !text.empty() && text[0] == '`' ? ExpandTemplates(text) : text);
      continue;
    }
    // The split is at the last '=', so a target may itself contain '='.
    std::string target = LeftOfLast(line, '=');
    std::string text = expression.GetMatch(StrToInt(RightOfLast(line, '=')));
    if (target.rfind("*>", 0) == 0) {
      std::string object_class = target.substr(2);
      TEObjectSet* set = GetOSet(object_class);
      if (!set) MrqErrorCxt(SErrorMapping, "No link object found: " + object_class);
      set->SetObjectText(0, text);
    } else if (target == "*N") {
      ForceRename(object_def_->GetQualifiedName(true, false, Trim(text)));
    } else if (!target.empty() && target[0] == '-') {
      SetNameDefinitionText(target.substr(1), Trim(text));
    } else if (!target.empty() && target[0] == '*') {
      continue;
    } else {
      SetNameDefinitionText(target, text);
    }
  }
}

// --- TERefObject ---

TERefObject::TERefObject(const TCreation& creation) : TEObject(creation) {
  // A link has no children, so none are ever loaded.
  MarkChildrenLoaded();
}

std::string TERefObject::GetPathName() {
  return path_name_;
}

void TERefObject::DoLoadProperties() {}

void TERefObject::DoLoadChildren() {}

void TERefObject::DoRename(const std::string&) {}

void TERefObject::DoAfterNew() {}

std::string TERefObject::GetNameFromProperties() {
  return std::string();
}

// Only ends pending edits; nothing is written for a link.
void TERefObject::DoSave() {
  EndChildEdits();
  EndEdits();
}

// Leading '/' and ':' are skipped and the first element is dropped. After that, each "/x" adds x
// as a dotted part, each ":x" is ignored, and any other character is an internal error. For
// example, "/a/b:c/d" gives "b.d". Quoted elements are unquoted.
void TERefObject::LoadFromCursor(TDataSet& dataset) {
  path_name_ = object_def_->GetPathNameFromCursor(OwnerSet(), dataset);
  TScanner scanner;
  scanner.EscapeQuote = true;
  scanner.SetText(path_name_);
  auto element = [&scanner]() {
    if (scanner.IsQuoted()) return DeDQuote('"' + scanner.GetQuoted() + '"');
    return scanner.GetText(PathSpecials());
  };
  while (scanner.IsChar(0, '/') || scanner.IsChar(0, ':')) scanner.Next();
  element();
  std::string name;
  while (scanner.Within(0)) {
    char c = scanner.GetChar(true);
    if (c == '/') {
      if (!name.empty()) name += '.';
      name += element();
    } else if (c == ':') {
      element();
    } else {
      MrqErrorCxt(SErrorInternal, "Cannot find name in path " + path_name_);
    }
  }
  SetName(name);
}
