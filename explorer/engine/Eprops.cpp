/*
 * Implements the properties, references and value lists of definition-driven objects. TEProp
 * passes reads and writes through the definition's handlers, and TEFieldProp turns dataset fields
 * into property values. TERefProp holds the object a reference leads to and finds it lazily
 * through its TEObjectRef. A TEObjectRefs list is filled on first use by the root's CreateRefs.
 * Each TEObjectRef finds, loads, validates and writes out the set of its targets. TESimpleValues,
 * TEValueMap and TEValueSet translate between stored values and their definition and display
 * texts, and the functions at the end build these lists and keep them in the shared CachedValues
 * cache.
 */
#include "explorer/engine/Eprops.h"

#include <algorithm>

#include "explorer/engine/Eobject.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Strutil.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "zde/data/DataSet.h"
#include "zde/data/Fields.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TEProp)
KVL_CLASS_IMPL(TEFieldProp)
KVL_CLASS_IMPL(TERefProp)
KVL_CLASS_IMPL(TEObjectRef)
KVL_CLASS_IMPL(TESimpleValues)
KVL_CLASS_IMPL(TEValueMap)
KVL_CLASS_IMPL(TEValueSet)

namespace {

// An entry of the form "name=value"; bare entries carry no value and every map lookup below skips
// them.
bool HasValuePart(const std::string& entry) {
  return entry.find('=') != std::string::npos;
}

// Only the ASCII letters A to Z change; every other byte, including those of UTF-8 sequences, is
// kept.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// --- TEProp ---

TEProp::TEProp(const TCreation& creation, TEPropDef* definition)
    : TEProperty(creation), def_(definition) {
  Assign(definition);
}

TVariant TEProp::GetValue() {
  // The handler runs only while paGetValue is set, so it can fill the value before the base
  // returns it.
  if (StaticAttrs().Contains(paGetValue) && def_->OnGetValue) def_->OnGetValue(this);
  return TEProperty::GetValue();
}

void TEProp::SetValue(const TVariant& value) {
  // The handler runs after the base has stored the value, so it sees the new one.
  TEProperty::SetValue(value);
  if (def_->OnSetValue) def_->OnSetValue(this);
}

void TEProp::ResetText(int flag, const std::string& text) {
  // With a value map as editor, the text is first turned into the map's value, so a definition
  // text such as a type name is stored as its entry's value.
  if (auto* map = dynamic_cast<TEValueMap*>(GetEditor())) {
    ResetValue(map->TextToValue(flag, text));
  } else {
    TEProperty::ResetText(flag, text);
  }
}

// --- TEFieldProp ---

void TEFieldProp::SetFieldValue(TField& field) {
  ResetValue(ValueOfField(*this, field));
}

// ValueOfField and KeepOfField make the same case split and must stay in step: a non-blob field
// keeps its cell, a memo blob named COLUMN_NAME below title level 1 becomes text, a memo at title
// level 1 or more keeps its cell, and any other blob gives null.
TVariant TEFieldProp::ValueOfField(const TEPropertyDef& definition, TField& field) {
  if (!field.IsBlob()) return field.Value();
  bool memo = definition.FieldType() == ftMemo;
  if (memo && definition.TitleLevel() < 1 && SameText(field.FieldName(), "COLUMN_NAME")) {
    return TVariant(field.AsString());
  }
  return memo && definition.TitleLevel() >= 1 ? field.Value() : TVariant();
}

TEKeep TEFieldProp::KeepOfField(const TEPropertyDef& definition, const TField& field) {
  if (!field.IsBlob()) return TEKeep::kCell;
  bool memo = definition.FieldType() == ftMemo;
  if (memo && definition.TitleLevel() < 1 && SameText(field.FieldName(), "COLUMN_NAME")) {
    return TEKeep::kText;
  }
  return memo && definition.TitleLevel() >= 1 ? TEKeep::kCell : TEKeep::kNull;
}

// --- TERefProp ---

TEObjectRef* TERefProp::GetRef() const {
  auto* definition = dynamic_cast<TERefPropDef*>(Def());
  if (!definition) MrqErrorCxt(SErrorInternal, "No reference for the property " + Name());
  return definition->ObjectRef();
}

TEObject* TERefProp::GetSource() const {
  // nullptr when the owner of the property list is not an object.
  return dynamic_cast<TEObject*>(GetProperties()->Owner());
}

TEObjectSet* TERefProp::GetTargets() const {
  return GetRef()->GetTargets(GetSource());
}

TEObject* TERefProp::GetTarget() {
  // Goes through GetValue, so a target not yet looked up is found first.
  return dynamic_cast<TEObject*>(VToO(GetValue()));
}

void TERefProp::SetTarget(TEObject* object) {
  SetPropertyValue(OToV(object));
}

// Goes through this class's ResetValue, so the old target is dereferenced; Forget bypasses it and
// drops the value without that. Both set paGetValue so the next read looks the target up again.
void TERefProp::Reset() {
  ResetValue(TVariant());
  static_attrs_.Include(paGetValue);
}

void TERefProp::Forget() {
  TEProp::ResetValue(TVariant());
  static_attrs_.Include(paGetValue);
}

TVariant TERefProp::TextToValue(bool display, const std::string& text) {
  // Empty text, or at display kind the localized none text, means no target.
  if (text.empty() || (display && SameTextLocale(text, SNone))) return TVariant();
  // The name is qualified by the target definition's rules before it is sought among the target
  // set's children.
  std::string name = GetRef()->GetTargetDef()->GetQualifiedName(!display, false, text);
  return OToV(GetTargets()->Children().ByName(name));
}

int TERefProp::GetTitleLevel() {
  // A reference that is not valid for its source (an inverse containment) is never a title.
  return GetRef()->IsValid(GetSource()) ? title_level_ : 0;
}

TVariant TERefProp::GetValue() {
  if (StaticAttrs().Contains(paGetValue)) {
    // The flag is cleared before the lookup and restored if it throws, so a failed lookup is
    // retried on the next read.
    static_attrs_.Exclude(paGetValue);
    // A new object has no stored target, so its value stays as it was set.
    if (State() != esNew) {
      try {
        ResetValue(OToV(GetRef()->GetTarget(GetSource())));
      } catch (...) {
        static_attrs_.Include(paGetValue);
        throw;
      }
    }
  }
  return TEProp::GetValue();
}

void TERefProp::SetValue(const TVariant& value) {
  // Loading the current target first lets ResetValue dereference it before the new value replaces
  // it.
  GetValue();
  TEProp::SetValue(value);
  GetRef()->CheckReference(this);
}

std::string TERefProp::GetText(int kind) {
  TEObject* target = nullptr;
  try {
    // At kind 0 a mapping error gives empty definition text; every other kind passes the error on.
    target = GetTarget();
  } catch (const EMrqError&) {
    if (kind != 0) throw;
  }
  if (!target) return kind == 0 ? std::string() : std::string(SNone);
  // Display kinds use the bare name; the definition text uses the definition's qualified name.
  if (kind != 0) return target->Name();
  return target->ObjectDef() ? target->ObjectDef()->GetQualifiedName(false, true, target->Name())
                             : target->Name();
}

void TERefProp::SetText(int kind, const std::string& text) {
  SetPropertyValue(TextToValue(kind != 0, text));
}

void TERefProp::ResetValue(const TVariant& value) {
  TExploreObject* source = GetProperties()->Owner();
  // The owner drops its link to the old target before the value changes and links the new one
  // after, so each stored target is referenced once.
  if (auto* current = dynamic_cast<TExploreObject*>(VToO(value_))) source->Dereference(current);
  TEProp::ResetValue(value);
  if (auto* target = dynamic_cast<TExploreObject*>(VToO(value))) source->Reference(target);
}

void TERefProp::ResetText(int flag, const std::string& text) {
  ResetValue(TextToValue(flag != 0, text));
}

// Opens the target, else its set; an error while finding the set falls back to plain property
// editing.
void TERefProp::DoEdit() {
  if (TEObject* target = GetTarget()) {
    target->Select();
    return;
  }
  TEObjectSet* set = nullptr;
  try {
    set = GetTargets();
  } catch (const EMrqError&) {
    set = nullptr;
  }
  if (set) {
    set->Select();
  } else {
    TEProp::DoEdit();
  }
}

void TERefProp::DoSave() {
  GetRef()->NewReference(this);
}

void TERefProp::GetDisplayTexts(const TGetStrProc& procedure) {
  // The none choice is offered only when the property is not required.
  if (!StaticAttrs().Contains(paRequired)) procedure(SNone);
  TExploreList& targets = GetTargets()->Children();
  for (int i = 0; i < targets.GetCount(); ++i) procedure(targets.GetItem(i)->Name());
}

// --- TEObjectRefs ---

TEObjectRefs::~TEObjectRefs() {
  Clear();
}

void TEObjectRefs::Describe() {
  // Marked described before CreateRefs runs so that a nested GetCount during creation does not
  // start it again; on failure Clear unmarks it for a retry.
  if (described_) return;
  described_ = true;
  try {
    root_->CreateRefs(*this);
  } catch (...) {
    Clear();
    throw;
  }
}

int TEObjectRefs::GetCount() {
  Describe();
  return static_cast<int>(items_.size());
}

TEObjectRef* TEObjectRefs::GetItem(int index) {
  Describe();
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
  }
  return items_[index];
}

void TEObjectRefs::Clear() {
  while (!owned_.empty()) delete owned_.back();
  // Also drops entries shared from another list by Assign, which this list does not own and so
  // never deletes.
  items_.clear();
  described_ = false;
}

void TEObjectRefs::Assign(TEObjectRefs& refs) {
  // The shared references stay owned by `refs`; only items_ gets them.
  Clear();
  refs.Describe();
  items_ = refs.items_;
  described_ = true;
}

TEObjectRef* TEObjectRefs::FindByCategory(TECategory category) {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i]->GetTargetDef()->Category() == category) return items_[i];
  }
  return nullptr;
}

TEObjectRef* TEObjectRefs::FindByClass(const std::string& object_class) {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i]->TargetClass() == object_class) return items_[i];
  }
  return nullptr;
}

TEObjectRef* TEObjectRefs::ByClass(const std::string& object_class) {
  TEObjectRef* ref = FindByClass(object_class);
  if (!ref) MrqErrorFmt(SErrorNoObject, {object_class});
  return ref;
}

TEObjectRef* TEObjectRefs::ByTitle(const std::string& title) {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i]->Title() == title) return items_[i];
  }
  MrqErrorFmt(SErrorNoObject, {title});
}

std::string TEObjectRefs::GetSourceClass() {
  // Without a source definition the references start at the root.
  return source_def_ ? source_def_->Name() : root_->GetObjectClass();
}

// --- TEObjectRef ---

TEObjectRef::TEObjectRef(TEObjectRefs* refs, const std::string& title, std::string target_class)
    : owner_(refs), title_(DeDQuote(title)), target_class_(std::move(target_class)) {
  // Joining both lists makes the list own it; the destructor undoes both.
  refs->items_.push_back(this);
  refs->owned_.push_back(this);
}

TEObjectRef::~TEObjectRef() {
  auto drop = [this](std::vector<TEObjectRef*>& list) {
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  };
  drop(owner_->items_);
  drop(owner_->owned_);
}

TEObjectDef* TEObjectRef::GetTargetDef() {
  // Looked up once, then cached.
  if (!target_def_) target_def_ = owner_->Root()->ObjectDefs().GetObjectDef(target_class_);
  return target_def_;
}

void TEObjectRef::Describe() {
  if (described_) return;
  described_ = true;
  try {
    DescribeRef();
  } catch (...) {
    // Unlike the list, the reference keeps what DescribeRef made and only unmarks itself for a
    // retry.
    described_ = false;
    throw;
  }
}

bool TEObjectRef::GetIsOneTarget() const {
  // One target for 0..1 and 1..1, and for the inverse of a to-many reference, where many sources
  // lead to one target.
  return cardinality_ == cy01 || cardinality_ == cy11 ||
         (inverse_ && (cardinality_ == cy0M || cardinality_ == cy1M));
}

bool TEObjectRef::GetIsInverseReferral() const {
  return inverse_ && (ref_type_ == rfRefers || ref_type_ == rfIsA);
}

bool TEObjectRef::IsValid(TExploreObject*) const {
  return !(inverse_ && IsContainment(ref_type_));
}

TEObject* TEObjectRef::CreateInstance(TEObjectSet* set) {
  // Referral and is-a references make reference objects; other kinds use the target definition's
  // class.
  TEObjectClass object_class = ref_type_ == rfRefers || ref_type_ == rfIsA
                                   ? &TERefObject::StaticClass()
                                   : GetTargetDef()->ObjectClass();
  if (!object_class) NotSupported();
  return static_cast<TEObject*>(object_class->Create(set));
}

bool TEObjectRef::IsNil(TExploreObject* node) {
  // A new node has nothing stored to point to, except its own parts under a containment.
  return node->State() == esNew && !IsContainment(ref_type_);
}

bool TEObjectRef::IsTarget(TExploreObject*, TEObject*) {
  return true;
}

TEObjectSet* TEObjectRef::GetTargets(TExploreObject* node) {
  auto* objects = dynamic_cast<TEObjects*>(node);
  TEObjectSet* set = objects ? objects->GetOSet(target_class_) : nullptr;
  if (!set) MrqErrorCxt(SErrorMapping, "No set for " + node->Name());
  return set;
}

TEObjects* TEObjectRef::GetTarget(TExploreObject* node) {
  if (IsNil(node)) return nullptr;
  TEObjectSet* set = GetTargets(node);
  // A to-many reference answers with the whole set.
  if (!GetIsOneTarget()) return set;
  auto find = [&]() -> TEObject* {
    TExploreList& members = set->Children();
    for (int i = 0; i < members.GetCount(); ++i) {
      auto* object = dynamic_cast<TEObject*>(members.GetItem(i));
      if (object && IsTarget(node, object)) return object;
    }
    return nullptr;
  };
  TEObject* found = find();
  // A missing target triggers one reload, only for a refreshable set that does not own the node
  // and was last loaded over 1000 ms ago: loaded at tick 5000, a miss at 5800 reloads nothing, a
  // miss at 6200 reloads.
  if (!found && !set->IsOwnerOf(node) && set->Attributes().Contains(eaRefresh) &&
      TickCount() - set->LastRefresh() > 1000) {
    set->Refresh();
    found = find();
  }
  // Only mandatory cardinalities fail; a set not yet in its stored state reports the definition as
  // missing, a stored one the object as missing from the set.
  if (!found && cardinality_ != cy0M && cardinality_ != cy01) {
    if (set->State() != esOld) {
      MrqErrorFmt(SErrorNoDefine, {set->Name(), set->Owner() ? set->Owner()->Name() : ""});
    }
    MrqErrorFmt(SErrorNoObjectInSet, {set->Name()});
  }
  return found;
}

void TEObjectRef::DoLoadChildren(TEObjectSet* set) {
  // A new owner has nothing stored, so its set stays empty.
  if (set->Owner() && set->Owner()->State() == esNew) return;
  std::unique_ptr<TDataSet> dataset = owner_->Root()->CreateDataset(set);
  // Every row is read once, in order: the dataset keeps none of them.
  dataset->SetUniDirectional(true);
  dataset->Open();
  std::unique_ptr<TEReadingRows> reading;
  if (ref_type_ != rfRefers && ref_type_ != rfIsA) {
    // Only object kinds get a TEReadingRows, which lives across the whole read loop.
    reading = std::make_unique<TEReadingRows>(GetTargetDef(), *dataset);
  }
  while (!dataset->Eof()) {
    CreateInstance(set)->LoadFromCursor(*dataset);
    dataset->Next();
  }
}

void TEObjectRef::DoValidate(TStringList* messages, TEObjectSet* set) {
  // Only forward mandatory references are checked, and deleted members do not count: 3 members
  // with 1 deleted count 2, which is too many for 1..1.
  if (inverse_ || (cardinality_ != cy1M && cardinality_ != cy11)) return;
  TExploreList& members = set->Children();
  int count = members.GetCount() - members.StateCount({esDeleted});
  std::string owner = set->Owner() ? set->Owner()->Name() : std::string();
  if (count == 0) {
    LogEMrq(messages, set, EMrq(SErrorNoDefine, {title_, owner}));
  } else if (count >= 2 && cardinality_ == cy11) {
    LogEMrq(messages, set, EMrq(SErrorTooMany, {1, title_, SItems}));
  }
}

void TEObjectRef::CheckReference(TERefProp*) {}

void TEObjectRef::NewReference(TERefProp*) {}

void TEObjectRef::DescribeRef() {}

std::string TEObjectRef::GetText(int kind, TEObjectSet* set) {
  // Kinds 2 and up give nothing for part sets or for sets still in their stored state; kind 1 of a
  // part set uses the definition text.
  if (kind >= 2 && (ref_type_ == rfHasPart || set->State() == esOld)) return std::string();
  int text_kind = kind == 1 && ref_type_ == rfHasPart ? 0 : kind;
  TERoot* root = owner_->Root();
  std::string text;
  TEObjects* previous = nullptr;
  TExploreList& members = set->Children();
  for (int i = 0; i < members.GetCount(); ++i) {
    auto* member = static_cast<TEObjects*>(members.GetItem(i));
    auto* object = dynamic_cast<TEObject*>(member);
    // At kinds above 0 system objects add nothing.
    bool skipped = text_kind > 0 && object && object->GetIsSystemObject();
    std::string piece = skipped ? std::string() : member->GetObjectText(text_kind);
    if (!piece.empty()) {
      if (ref_type_ == rfHasPart) {
        // Parts are joined line by line, each followed by a line feed.
        text += piece + "\n";
      } else {
        // With the base DelimitText, kind 0 members A and B give "\n\nA" + "" + "\n\nB": each
        // piece gets the opening delimiter and, after the first, the previous member's closing
        // one.
        if (previous && !text.empty()) text += root->DelimitText(true, previous);
        if (text_kind == 0) text += root->DelimitText(false, member);
        text += piece;
      }
    }
    // Moves on for empty pieces as well, so the closing delimiter is that of the member just
    // before, text or not.
    previous = member;
  }
  return text;
}

void TEObjectRef::SetText(TEObjectSet*, const std::string&) {
  NotSupported();
}

// --- TESimpleValues ---

int TESimpleValues::ValueIndex(const std::string& text) {
  return Values().IndexOf(text);
}

TMrqErrorPtr TESimpleValues::CheckValid(TEProperty* property) {
  // An open list accepts any value; a closed one rejects any non-empty text it does not hold.
  if (Open) return nullptr;
  std::string text = VToS(property->GetValue());
  if (!text.empty() && ValueIndex(text) == -1) {
    return EMrq(SErrorBadValue, {property->GetTitleName(), text});
  }
  return nullptr;
}

// --- TEValueMap ---

TVariant TEValueMap::GetValue(int index) {
  // The stored value is the entry's name part.
  return SToV(NameOf(Values()[index]));
}

std::string TEValueMap::GetDefinitionText(int index) const {
  // For the entry 1=INT:"Integer" the value is "1", the definition text "INT" and the display text
  // "Integer"; without a colon both texts are the whole value part.
  return LeftOfFirst(ValueOf(Values()[index]), ':');
}

std::string TEValueMap::GetDisplayText(int index) const {
  std::string texts = ValueOf(Values()[index]);
  if (texts.find(':') == std::string::npos) return texts;
  return DeDQuote(RightOfFirst(texts, ':'));
}

int TEValueMap::ValueIndex(const std::string& text) {
  for (int i = 0; i < Values().Count(); ++i) {
    if (HasValuePart(Values()[i]) && SameText(NameOf(Values()[i]), text)) return i;
  }
  return -1;
}

int TEValueMap::EntryOfValue(const std::string& text) const {
  for (int i = 0; i < Values().Count(); ++i) {
    if (HasValuePart(Values()[i]) && SameTextLocale(NameOf(Values()[i]), text)) return i;
  }
  return -1;
}

std::string TEValueMap::ValueToText(int kind, const TVariant& value) {
  std::string text = VToS(value);
  int index = EntryOfValue(text);
  // A value with no entry falls back to the first entry when its name is empty, else it is shown
  // as it is.
  if (index < 0 && Values().Count() > 0 && NameOf(Values()[0]).empty()) index = 0;
  if (index < 0) return text;
  return kind != 0 ? GetDisplayText(index) : GetDefinitionText(index);
}

TVariant TEValueMap::TextToValue(int kind, const std::string& text) {
  // The first entry whose text matches wins; unmatched text is stored as given.
  for (int i = 0; i < Values().Count(); ++i) {
    if (!HasValuePart(Values()[i])) continue;
    if (SameTextLocale(kind != 0 ? GetDisplayText(i) : GetDefinitionText(i), text)) {
      return GetValue(i);
    }
  }
  return SToV(text);
}

std::string TEValueMap::GetText(TEProperty* property, int kind) {
  TVariant value = property->GetValue();
  std::string text = ValueToText(kind, value);
  // Only a text of the map's entries is a template; a value the map does not hold is data.
  if (!text.empty() && text[0] == '`' && text != VToS(value)) {
    if (auto* object = dynamic_cast<TEObjects*>(property->GetProperties()->Owner())) {
      text = object->ExpandTemplates(text);
    }
  }
  return text;
}

void TEValueMap::SetText(TEProperty* property, int kind, const std::string& text) {
  property->SetPropertyValue(TextToValue(kind, text));
}

void TEValueMap::GetDisplayTexts(TEProperty*, const TGetStrProc& procedure) {
  std::vector<std::string> texts;
  for (int i = 0; i < Values().Count(); ++i) {
    std::string text = GetDisplayText(i);
    // Templates and empty texts are not offered; duplicates appear once, sorted without regard to
    // case.
    if (text.empty() || text[0] == '`') continue;
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
  for (const std::string& text : texts) procedure(text);
}

// --- TEValueSet ---

std::string TEValueSet::ValueToText(int kind, const TVariant& value) {
  const char* separator = kind != 0 ? "%s, %s" : "%s %s";
  std::string number = VToS(value);
  // Only the bits of Mask count; empty text means no bits.
  int32_t bits = (number.empty() ? 0 : StrToInt(number)) & Mask;
  std::string text;
  auto append = [&](const std::string& piece) {
    if (piece.empty()) return;
    text = text.empty() ? piece : Format(separator, {text, piece});
  };
  for (int i = 0; i < Values().Count() && bits != 0; ++i) {
    if (!HasValuePart(Values()[i])) continue;
    int32_t entry = StrToInt(NameOf(Values()[i]));
    // An entry that shares any remaining bit is shown and its bits cleared, so later entries
    // covering them are skipped.
    if ((entry & bits) == 0) continue;
    bits &= ~entry;
    append(TEValueMap::ValueToText(kind, TVariant(entry)));
  }
  // Leftover bits appear as a number: entries 1=A and 2=B with value 7 give "[A, B, (4)]" at
  // display kind.
  if (bits != 0) append(Format("(%d)", {bits}));
  return kind != 0 ? "[" + text + "]" : text;
}

TVariant TEValueSet::TextToValue(int kind, const std::string& text) {
  // Only display text is parsed; definition text gives an empty value.
  if (kind == 0) return TVariant();
  std::string list = Trim(text);
  // Brackets are optional; "[A, B]" and "A, B" both give 3 with the entries above, and an unknown
  // piece is an error.
  if (list.size() >= 2 && list.front() == '[' && list.back() == ']') {
    list = list.substr(1, list.size() - 2);
  }
  TStringList pieces;
  DelimList(list, ",", pieces);
  if (pieces.Count() == 0) return TVariant();
  int32_t value = 0;
  for (int p = 0; p < pieces.Count(); ++p) {
    std::string piece = Trim(pieces[p]);
    int found = -1;
    for (int i = 0; i < Values().Count() && found < 0; ++i) {
      if (HasValuePart(Values()[i]) && SameTextLocale(GetDisplayText(i), piece)) found = i;
    }
    if (found < 0) MrqErrorFmt(SErrorCannotContain, {text, piece});
    value |= StrToInt(NameOf(Values()[found]));
  }
  return TVariant(value);
}

TMrqErrorPtr TEValueSet::CheckValid(TEProperty*) {
  return nullptr;
}

// --- module functions ---

TESimpleValues* GetStaticValues(TERoot* root, const std::string& name, TEValuesClass editor_class) {
  // The cache is shared; a root's lists are keyed by its object class, the name and "Values".
  TStringList* cache = CachedValues();
  if (!cache) MrqErrorCxt(SErrorInternal, "Value lists are read before the package started");
  std::string key = MDKey({root ? root->GetObjectClass() : std::string(), name, "Values"});
  int cached = cache->IndexOf(key);
  if (cached >= 0) return dynamic_cast<TESimpleValues*>(cache->GetObject(cached));
  TStringList entries;
  RequiresMDManager().GetItems(root, MDKey({name, "Values"}), entries);
  std::unique_ptr<TESimpleValues> editor;
  // No entries leaves the editor null, and that null is cached too, so later calls answer nullptr
  // without rereading.
  if (entries.Count() > 0) {
    // The first entry gives the mode; only "Open" makes the list open.
    int mode = StringOrd(entries[0], {"", "Closed", "Open"});
    TStringList values;
    for (int i = 1; i < entries.Count(); ++i) {
      const std::string& entry = entries[i];
      // Quotes are removed from value parts and from bare entries.
      values.Add(HasValuePart(entry) ? NameOf(entry) + "=" + DeDQuote(ValueOf(entry))
                                     : DeDQuote(entry));
    }
    editor.reset(editor_class());
    editor->Open = mode == 2;
    editor->SetValues(values);
  }
  TESimpleValues* result = editor.get();
  cache->AddObject(key, editor.release());
  return result;
}

TESimpleValues* GetMaskedValues(TERoot* root, const std::string& name, int32_t mask) {
  TESimpleValues* list = GetStaticValues(root, name, MakeValues<TEValueSet>);
  // A list that is not a value set, or none, is returned as it is.
  auto* values = dynamic_cast<TEValueSet*>(list);
  if (!values) return list;
  TStringList* cache = CachedValues();
  // Each mask gets its own cached copy of the entries under a key that adds the mask.
  std::string key = MDKey({root ? root->GetObjectClass() : std::string(), name, "Values",
                           std::to_string(mask)});
  int cached = cache->IndexOf(key);
  if (cached >= 0) return dynamic_cast<TESimpleValues*>(cache->GetObject(cached));
  auto masked = std::make_unique<TEValueSet>();
  masked->Open = values->Open;
  masked->SetValues(values->Values());
  masked->Mask = mask;
  TESimpleValues* result = masked.get();
  cache->AddObject(key, masked.release());
  return result;
}

std::unique_ptr<TESimpleValues> GetDatasetValues(TDataSet& dataset, const std::string& name_field,
                                                 const std::string& value_field,
                                                 TCharCase char_case, TEValuesClass editor_class) {
  // Reads from the current row to the end; the list is not cached and belongs to the caller.
  std::unique_ptr<TESimpleValues> editor(editor_class());
  TStringList values;
  while (!dataset.Eof()) {
    std::string entry = dataset.FieldByName(name_field)->AsString();
    if (!value_field.empty()) entry += "=" + dataset.FieldByName(value_field)->AsString();
    if (char_case == ccUpperCase) entry = UpperCase(entry);
    if (char_case == ccLowerCase) entry = LowerCase(entry);
    values.Add(entry);
    dataset.Next();
  }
  editor->SetValues(values);
  return editor;
}
