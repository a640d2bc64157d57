/*
 * Provides the shared explorer base TEObjects, the root TERoot, object sets (TEObjectSet), a
 * name-keyed handler table and a few module helpers. TERoot owns the registries of kinds and
 * references, binds event names to its handlers and decides ordering: only column-like sets with a
 * single numeric order property are renumbered 1 to n. A set loads its members through its
 * TEObjectRef, then sorts and renumbers them. A dropped object is accepted either by reordering it
 * or by duplicating it together with its owned parts. Cached-text resets spread to the owner,
 * referrers and contained children under an lsUsing lock; a node already under that lock only
 * stores its own text, which ends the spreading.
 */
#include "explorer/engine/Eobjects.h"

#include <chrono>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"
#include "explorer/engine/Expander.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Scanner.h"
#include "explorer/model/Strutil.h"
#include "zde/data/DataSet.h"

KVL_CLASS_IMPL(TEObjects)
KVL_CLASS_IMPL(TERoot)
KVL_CLASS_IMPL(TEObjectSet)

namespace {

// Template handlers receive the sender as a plain TObject; anything other than an expander is an
// internal error.
TExpander& ExpanderOf(TObject* sender) {
  auto* expander = dynamic_cast<TExpander*>(sender);
  if (!expander) MrqErrorCxt(SErrorInternal, "A template handler runs without an expander");
  return *expander;
}

// The set `node` stands for in reordering: the node when it is a set, the set that holds it when
// it is an object; nullptr otherwise.
TEObjectSet* ReorderSet(TEObjects* node) {
  if (auto* set = dynamic_cast<TEObjectSet*>(node)) return set;
  if (dynamic_cast<TEObject*>(node)) return dynamic_cast<TEObjectSet*>(node->Owner());
  return nullptr;
}

}  // namespace

// --- TEObjects ---

TEObjects::TEObjects(const TCreation& creation) : TExploreObject(creation) {
  // Every node starts with eaRefresh among its static attributes.
  ChangeStaticAttrs({eaRefresh}, {});
}

TEObjects::TEObjects(const TCreation& creation, std::string name)
    : TExploreObject(creation, std::move(name)) {
  ChangeStaticAttrs({eaRefresh}, {});
}

bool TEObjects::CanCopy() {
  return Properties().GetCount() == 0 || Properties().HasAttributes(1, 2, {paEditable}, true) > 0;
}

// Copies text by property name, and only into editable own properties; source properties with no
// match are ignored.
void TEObjects::CopyFrom(TEObjects* node) {
  TEProperties& from = node->Properties();
  for (int i = 0; i < from.GetCount(); ++i) {
    auto* source = static_cast<TEProperty*>(from.GetItem(i));
    TEProperty* own = Properties().FindProperty(source->Name());
    if (own && own->GetAttributes().Contains(paEditable)) own->SetText(1, source->GetText(1));
  }
}

// One path step. ' ' is the node itself, '<' is the owner (skipping a set level, so a column's '<'
// reaches its table), '>' follows a reference by quoted title or class name, and '^' is the root.
// Any other character is pushed back for the base parser.
TExploreObject* TEObjects::DoFind(TScanner& scanner) {
  char c = scanner.GetChar(true);
  switch (c) {
    case ' ':
      return this;
    case '<': {
      TExploreObject* owner = Owner();
      if (dynamic_cast<TEObjectSet*>(owner)) owner = owner->Owner();
      return owner;
    }
    case '>': {
      TEObjectRefs* refs = nullptr;
      if (this == root_) {
        refs = &root_->ObjectRefs();
      } else if (TEObject* object = GetAsObject()) {
        refs = object->GetObjectRefs();
      }
      if (!refs) MrqErrorCxt(SErrorInternal, "No references lead from " + GetPathName());
      TEObjectRef* ref = scanner.IsQuoted() ? refs->ByTitle(scanner.GetQuoted())
                                            : refs->ByClass(scanner.GetText(TokenStopSet()));
      return ref->GetTarget(this);
    }
    case '^':
      return root_;
    default:
      scanner.Previous();
      return TExploreObject::DoFind(scanner);
  }
}

void TEObjects::DoRefresh() {
  // Children and properties are cleared so they load again after the base refresh.
  Children().Clear();
  Properties().Clear();
  TExploreObject::DoRefresh();
}

TEAcceptTypes TEObjects::CanAccept(TExploreObject* node) {
  auto* object = dynamic_cast<TEObject*>(node);
  // A move is offered only for a live, modifiable object that the root allows to be reordered
  // within this node's set.
  if (object && object->State() != esDeleted && object->Attributes().Contains(eaModify) && root_ &&
      root_->CanReorder(this, object)) {
    return {atMove};
  }
  return {};
}

void TEObjects::DoAccept(TExploreObject*& node, TEAcceptType) {
  root_->Reorder(this, dynamic_cast<TEObject*>(node));
}

TEObject* TEObjects::GetAsObject() {
  return dynamic_cast<TEObject*>(this);
}

TEObjectRef* TEObjects::GetObjectRef() {
  if (auto* set = dynamic_cast<TEObjectSet*>(this)) return set->ObjectRef();
  if (GetAsObject()) {
    if (auto* set = dynamic_cast<TEObjectSet*>(Owner())) return set->ObjectRef();
  }
  return nullptr;
}

TEObjectSet* TEObjects::GetOSet(const std::string& object_class) {
  return static_cast<TEObjectSet*>(
      Children().FindByClass(&TEObjectSet::StaticClass(), object_class));
}

// Creates a set for each titled, non-inverse reference; for objects, only references valid for
// this object count. Objects then load the members of each set whose target kind is registered;
// the root leaves its sets unloaded.
void TEObjects::LoadChildSets(TEObjectRefs& refs) {
  bool is_object = GetAsObject() != nullptr;
  for (int i = 0; i < refs.GetCount(); ++i) {
    TEObjectRef* ref = refs.GetItem(i);
    if (ref->Title().empty() || ref->GetIsInverseReferral()) continue;
    if (is_object && !ref->IsValid(this)) continue;
    Create<TEObjectSet>(this, ref)->SetObjectRef(ref);
  }
  if (!is_object) return;
  // Runs over a copy of the children, since loading can add to the list.
  std::vector<TExploreObject*> sets = Children().Items();
  for (TExploreObject* child : sets) {
    auto* set = dynamic_cast<TEObjectSet*>(child);
    if (set && root_->ObjectDefs().Find(set->ObjectRef()->TargetClass())) set->Children().Load();
  }
}

void TEObjects::ResetCachedText(TRCacheS which, bool force, const std::string& text) {
  // The lock is taken only when not already held, so a reset that comes back to this node stops
  // here.
  if (LockState() != lsUsing) {
    TELockState previous = Lock(lsUsing);
    auto pass = [](TExploreObject* node, TRCacheT kind) {
      auto* objects = dynamic_cast<TEObjects*>(node);
      if (objects && !objects->TextEdited()) objects->ResetCachedText({kind}, false, std::string());
    };
    try {
      if (which.Contains(reOwner)) pass(Owner(), reOwner);
      if (which.Contains(reReferencedBy)) {
        if (TExploreList* by = PeekReferenceList(erReferenceBy)) {
          std::vector<TExploreObject*> nodes = by->Items();
          for (TExploreObject* node : nodes) pass(node, reReferencedBy);
        }
      }
      if (which.Contains(reChildren) && Children().Loaded()) {
        std::vector<TExploreObject*> children = Children().Items();
        for (TExploreObject* child : children) {
          auto* objects = dynamic_cast<TEObjects*>(child);
          TEObjectRef* ref = objects ? objects->GetObjectRef() : nullptr;
          // Only contained children are told, never referred-to sets.
          if (ref && IsContainment(ref->RefType())) pass(child, reChildren);
        }
      }
    } catch (...) {
      Unlock(previous);
      throw;
    }
    Unlock(previous);
  }
  StoreResetText(force, text);
}

void TEObjects::StoreResetText(bool force, const std::string& text) {
  // Text the user edited survives non-forced resets; a forced reset clears the edit mark.
  if (!force && text_edited_) return;
  text_edited_ = false;
  cached_text_ = text;
}

// Finds, in this node's child set of `category`, the member whose inverse reference to the node's
// class leads back to `node`; returns nullptr if no such set, reference or member exists.
TEObjects* TEObjects::FindCatRefTo(TECategory category, TEObjects* node) {
  auto* set =
      dynamic_cast<TEObjectSet*>(Children().FindByCategory(&TEObjectSet::StaticClass(), category));
  if (!set) return nullptr;
  TEObjectRef* ref =
      set->ObjectRef()->GetTargetDef()->ObjectRefs().FindByClass(node->GetObjectClass());
  if (!ref || !ref->GetIsInverseReferral()) return nullptr;
  for (int i = 0; i < set->Children().GetCount(); ++i) {
    auto* candidate = static_cast<TEObjects*>(set->Children().GetItem(i));
    if (ref->GetTarget(candidate) == node) return candidate;
  }
  return nullptr;
}

// --- TEHandlerTable ---

TEHandlerTable::TEHandlerTable(const TEHandlerTable& parent,
                               std::initializer_list<std::pair<const char*, TEHandler>> handlers)
    : handlers_(parent.handlers_) {
  // Starts from the parent's table and adds or replaces entries; upper-cased keys make lookups
  // case-insensitive.
  for (const auto& [name, handler] : handlers) handlers_[UpperCase(name)] = handler;
}

const TEHandler* TEHandlerTable::Find(const std::string& name) const {
  // Names longer than 255 characters never match.
  if (name.size() > 255) return nullptr;
  auto at = handlers_.find(UpperCase(name));
  return at == handlers_.end() ? nullptr : &at->second;
}

// --- TERoot ---

TERoot::TERoot(const TCreation& creation) : TEObjects(creation) {
  // The root is its own root, so nodes below can copy root_ from their owner.
  root_ = this;
  object_defs_ = std::make_unique<TEObjectDefs>(this);
  object_refs_ = std::make_unique<TEObjectRefs>(this, nullptr);
  CopyFlags();
}

TERoot::TERoot(const TCreation& creation, std::string name) : TEObjects(creation, std::move(name)) {
  root_ = this;
  object_defs_ = std::make_unique<TEObjectDefs>(this);
  object_refs_ = std::make_unique<TEObjectRefs>(this, nullptr);
  CopyFlags();
}

TERoot::~TERoot() {
  object_refs_->Clear();
  object_defs_->Clear();
}

void TERoot::CopyFlags() {
  // Without a top-level root the defaults of system_objects_ and enable_edits_ stay.
  if (TMrqRoot* top = MrqRoot()) {
    system_objects_ = top->SystemObjects();
    enable_edits_ = top->EnableEdits();
  }
}

// The base root supports none of these three factories; a concrete root must override them.
void TERoot::CreateRefs(TEObjectRefs&) {
  NotSupported();
}

TEObjectDef* TERoot::CreateDef(const std::string&) {
  NotSupported();
}

std::unique_ptr<TDataSet> TERoot::CreateDataset(TEObjectSet*) {
  NotSupported();
}

// Only string-like types are quoted, with inner quotes doubled: it's becomes 'it''s'. Other values
// return VToS text unquoted.
std::string TERoot::ValueText(TFieldType field_type, const TVariant& value) {
  std::string text = VToS(value);
  if (field_type != ftString && field_type != ftMemo && field_type != ftFixedChar) return text;
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string TERoot::DelimitText(bool end, TEObjects*) {
  return end ? std::string() : std::string("\n\n");
}

bool TERoot::GetIsSystemObject(TEObject*) {
  return false;
}

// Reordering needs a column or column-reference set whose kind has exactly one order property of
// number class, and an object, if given, must belong to that set.
bool TERoot::CanReorder(TEObjects* set, TEObject* object) {
  TEObjectSet* owner_set = ReorderSet(set);
  if (!owner_set || set == object) return false;
  TEObjectDef* def = owner_set->ObjectRef()->GetTargetDef();
  if (def->Category() != ecColumn && def->Category() != ecColumnReference) return false;
  if (object && object->Owner() != owner_set) return false;
  if (def->Orders().Count() != 1) return false;
  TEPropertyDef* order = def->PropDefs().FindByName(def->Orders()[0]);
  return order && order->GetDataClass() == vcNumber;
}

std::string TERoot::RootId(bool) const {
  return const_cast<TERoot*>(this)->GetObjectClass();
}

// With an object, only its order value is set, to the target's index plus one (0 when the target
// is the set). Without an object, members are numbered 1 to n in their current order and
// re-sorted.
void TERoot::Reorder(TEObjects* set, TEObject* object) {
  TEObjectSet* owner_set = ReorderSet(set);
  if (!owner_set) return;
  std::string name = owner_set->ObjectRef()->GetTargetDef()->Orders()[0];
  if (object) {
    int index = set == owner_set ? -1 : owner_set->Children().IndexOf(set);
    object->SetNameValue(name, TVariant(index + 1));
    return;
  }
  TExploreList& children = owner_set->Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    children.GetItem(i)->ResetValue(name, TVariant(i + 1), false);
  }
  children.Sort();
}

void TERoot::DoLoadChildren() {
  // The root is opened before its child sets are made.
  Open();
  LoadChildSets(*object_refs_);
}

void TERoot::DoRefresh() {
  // The registries are cleared after the base refresh and the flags are read again.
  TEObjects::DoRefresh();
  object_refs_->Clear();
  object_defs_->Clear();
  CopyFlags();
}

TEPropertyEditor* TERoot::GetEditor(const std::string& name, TEValuesClass editor_class) {
  TESimpleValues* values = GetStaticValues(this, name, editor_class);
  if (!values) MrqErrorFmt(SErrorNoDefine, {"editor", name});
  return values;
}

const TEHandlerTable& TERoot::Handlers() const {
  // Built once and shared by every TERoot; entries bind names to member-function handlers.
  static const TEHandlerTable table(
      TEHandlerTable(), {{"EDefaultName", TEHandlerTable::Objects(&TERoot::EDefaultName)},
                         {"EType", TEHandlerTable::Objects(&TERoot::EType)},
                         {"ETemplates", TEHandlerTable::Objects(&TERoot::ETemplates)},
                         {"PTrim", TEHandlerTable::Property(&TERoot::PTrim)}});
  return table;
}

const TEHandler* TERoot::FindEvent(const std::string& name) const {
  return Handlers().Find(name);
}

const TEHandler& TERoot::GetHandler(const std::string& name, std::size_t kind) {
  const TEHandler* handler = FindEvent(name);
  // The variant's alternative must match the requested kind: 0 for object handlers, 1 for objects
  // handlers, 2 for property handlers.
  if (!handler || handler->index() != kind) {
    MrqErrorCxt(SErrorInternal, "Method " + name + " not found in " + Name());
  }
  return *handler;
}

TEObjectEvent TERoot::GetObjectEvent(const std::string& name) {
  TEObjectHandler handler = std::get<TEObjectHandler>(GetHandler(name, 0));
  // The event captures `this`, so the root must outlive the kind that keeps it.
  return [this, handler](TEObject* object) { handler(*this, object); };
}

TEObjectsEvent TERoot::GetObjectsEvent(const std::string& name) {
  TEObjectsHandler handler = std::get<TEObjectsHandler>(GetHandler(name, 1));
  return [this, handler](TObject* sender, TEObjects* object) { handler(*this, sender, object); };
}

TEPropertyEvent TERoot::GetPropertyEvent(const std::string& name) {
  TEPropertyHandler handler = std::get<TEPropertyHandler>(GetHandler(name, 2));
  return [this, handler](TEPropertyDef* property) { handler(*this, property); };
}

void TERoot::EDefaultName(TObject* expander, TEObjects* object) {
  std::string name = object->Name();
  // An unnamed object expands to its class followed by "1".
  ExpanderOf(expander).SetExpansion(name.empty() ? object->GetObjectClass() + "1" : name);
}

void TERoot::EType(TObject* expander, TEObjects* object) {
  ExpanderOf(expander).SetExpansion(object->GetNameDefinitionText("Type"));
}

void TERoot::ETemplates(TObject* sender, TEObjects* object) {
  TExpander& expander = ExpanderOf(sender);
  // The template name is the next token; its text comes from the metadata manager and is expanded
  // against the object.
  std::string name = expander.GetToken(TokenStopSet());
  std::string text = RequiresMDManager().GetItem(this, MDKey({"Template", name}));
  expander.SetExpansion(Trim(object->ExpandTemplates(text)));
}

void TERoot::PTrim(TEPropertyDef* definition) {
  auto* property = dynamic_cast<TEProperty*>(definition);
  // Computed properties are left as they are.
  if (!property || property->StaticAttrs().Contains(paGetValue)) return;
  property->ResetText(0, Trim(property->GetText(0)));
}

// --- TEObjectSet ---

TEObjectSet::TEObjectSet(const TCreation& creation) : TEObjects(creation) {
  // A set takes its root from its owner; under any other owner root_ stays as the base left it.
  if (auto* owner = dynamic_cast<TEObjects*>(creation.Owner())) root_ = owner->Root();
}

TEObjectSet::TEObjectSet(const TCreation& creation, TEObjectRef* ref)
    : TEObjects(creation, ref->Title()), object_ref_(ref) {
  if (auto* owner = dynamic_cast<TEObjects*>(creation.Owner())) root_ = owner->Root();
}

void TEObjectSet::AfterConstruction() {
  TEObjects::AfterConstruction();
  // Runs after construction, so the handler sees a complete set.
  if (root_ && root_->OnNewSet) root_->OnNewSet(this);
}

void TEObjectSet::SetObjectRef(TEObjectRef* ref) {
  object_ref_ = ref;
  SetName(ref->Title());
  // A containment set takes its owner's state, so the sets of a new object are new too.
  if (IsContainment(ref->RefType()) && Owner()) SetState(Owner()->State());
}

void TEObjectSet::AdjustAttrs() {
  if (object_ref_ && object_ref_->GetHaveTargetDef()) {
    TExploreAttributes offered = object_ref_->GetTargetDef()->AttrsInCxt(this);
    TExploreAttributes added;
    // Only these four attributes are taken from the target kind.
    for (TExploreAttribute attr : {eaText, eaNew, eaSave, eaCancel}) {
      if (offered.Contains(attr)) added.Include(attr);
    }
    ChangeStaticAttrs(added, {});
  }
  TEObjects::AdjustAttrs();
}

void TEObjectSet::DoLoadChildren() {
  object_ref_->DoLoadChildren(this);
  TEObjectDef* def = object_ref_->GetTargetDef();
  if (def->CompareName) Children().CompareName = def->CompareName;
  TRefType type = object_ref_->RefType();
  // Referring and is-a sets keep the list's own order function.
  if (type != rfRefers && type != rfIsA && def->CompareFn) Children().CompareFn = def->CompareFn;
  // The loading sorts the children once this returns; renumbering the order properties needs
  // them sorted first.
  if (root_->CanReorder(this, nullptr)) {
    Children().Sort();
    root_->Reorder(this, nullptr);
  }
  // Records when the members were read; SaveReferences sets this to zero.
  last_refresh_ = TickCount();
  // The target kind is known now: the set offers what its kind offers.
  AdjustAttrs();
}

void TEObjectSet::DoValidate(TStringList* messages) {
  object_ref_->DoValidate(messages, this);
  // Set properties are validated only when the set itself is dirty beyond child changes.
  if (State() > esChildModified) Properties().Validate(messages);
  Children().Validate(messages);
}

TEAcceptTypes TEObjectSet::CanAccept(TExploreObject* node) {
  TEAcceptTypes result = TEObjects::CanAccept(node);
  auto* object = dynamic_cast<TEObject*>(node);
  if (!object || object->State() == esDeleted || !object->Root()) return result;
  if (object->GetObjectClass() != GetObjectClass()) return result;
  if (object->Root()->GetObjectClass() != root_->GetObjectClass()) return result;
  if (!Attributes().Contains(eaNew)) return result;
  // A copy needs the same class and root class, a set that offers new, and an object whose text
  // can be edited or copied; a move also needs the object to be deletable.
  if (object->Attributes().Contains(eaEditText) || object->CanCopy()) {
    result.Include(atCopy);
    if (object->Attributes().Contains(eaDelete)) result.Include(atMove);
  }
  return result;
}

void TEObjectSet::DoAccept(TExploreObject*& node, TEAcceptType accept_type) {
  // A drop the base accepts is a reorder; anything else is copied, and a move then deletes the
  // source and saves it when it is savable.
  if (TEObjects::CanAccept(node).Contains(accept_type)) {
    TEObjects::DoAccept(node, accept_type);
    return;
  }
  TExploreObject* source = node;
  try {
    DuplicateObjectTree(node);
  } catch (...) {
    // The copy made so far stays in the set; its modification ends here, since no caller gets
    // it to end it.
    if (node != source) EndCopy(node);
    throw;
  }
  if (accept_type == atMove) {
    source->Delete();
    if (source->StaticAttrs().Contains(eaSave)) source->Save();
  }
}

// Makes a new member, fills it from the source's properties or, failing that, its text, and
// renames it to a unique valid form of the base name. Then it duplicates the members of owned
// sets, and of has-part sets when properties were copied. System members are skipped.
void TEObjectSet::DuplicateObjectTree(TExploreObject*& node) {
  Children().Load();
  auto* source = dynamic_cast<TEObject*>(node);
  if (!source) NotSupported();
  auto* copy = static_cast<TEObject*>(New(TVariant()));
  node = copy;
  bool copied = copy->CanCopy();
  if (copied) {
    copy->CopyFrom(source);
  } else {
    copy->SetObjectText(0, source->GetObjectText(0));
  }
  copy->Rename(copy->GetValidName(source->GetBaseObjectName(), true));
  std::vector<TExploreObject*> sets = copy->Children().Items();
  for (TExploreObject* child : sets) {
    auto* target = dynamic_cast<TEObjectSet*>(child);
    if (!target) continue;
    TRefType type = target->ObjectRef()->RefType();
    if (type != rfOwns && !(type == rfHasPart && copied)) continue;
    auto* from = static_cast<TEObjectSet*>(source->Children().ByName(target->Name()));
    from->Children().Load();
    std::vector<TExploreObject*> members = from->Children().Items();
    // The target set is validated once its members are all there, not after each one.
    TELockState previous = target->Lock(lsModifying);
    try {
      for (TExploreObject* member : members) {
        auto* object = dynamic_cast<TEObject*>(member);
        if (!object || object->GetIsSystemObject()) continue;
        TExploreObject* made = object;
        try {
          target->DuplicateObjectTree(made);
        } catch (...) {
          if (made != object) EndCopy(made);
          throw;
        }
        // Each copied member's modification is ended at once; the top copy's is left to the
        // caller.
        made->EndModifying();
      }
    } catch (...) {
      target->Unlock(previous);
      throw;
    }
    // Unlocking through CheckUnlock lets the set be checked once all members are in.
    target->CheckUnlock(previous);
  }
}

void TEObjectSet::EndCopy(TExploreObject* copy) {
  try {
    copy->EndModifying();
  } catch (const EMrqError&) {
    // A half-made copy is invalid; the error that stopped the copy is the one to report.
    return;
  }
}

// Order matters: properties load, the state becomes new, a name from `data` is applied, then the
// before hook, the base and the after hook run. On any failure the object is freed and `node` is
// cleared.
void TEObjectSet::DoNew(TExploreObject*& node, const TVariant& data) {
  TEObject* object = object_ref_->CreateInstance(this);
  node = object;
  try {
    object->Properties().Load();
    object->SetState(esNew);
    if (!data.IsBlank() && !data.AsString().empty()) object->Rename(data.AsString());
    object->DoBeforeNew();
    TEObjects::DoNew(node, data);
    object->DoAfterNew();
  } catch (...) {
    node = nullptr;
    object->Free();
    throw;
  }
}

void TEObjectSet::DoCancel() {
  EndChildEdits();
  // A set under a new owner keeps its state, and so does a set with dirty members.
  if (Owner() && Owner()->State() == esNew) return;
  if (Children().DirtyCount() != 0) return;
  SetState(esOld);
}

void TEObjectSet::Saved() {
  std::vector<TExploreObject*> children = Children().Items();
  // Members are marked saved before the set.
  for (TExploreObject* child : children) child->Saved();
  TEObjects::Saved();
}

TECategory TEObjectSet::GetObjectCategory() {
  return object_ref_ ? object_ref_->GetTargetDef()->Category() : ecNone;
}

std::string TEObjectSet::GetObjectClass() {
  return object_ref_ ? object_ref_->TargetClass() : TEObjects::GetObjectClass();
}

std::string TEObjectSet::GetText(int kind) {
  return object_ref_->GetText(kind, this);
}

void TEObjectSet::SetText(const std::string& text) {
  object_ref_->SetText(this, text);
}

std::string TEObjectSet::GetValidName(const std::string& name, bool unique) {
  return object_ref_->GetTargetDef()->GetValidName(this, name, unique);
}

// --- module functions ---

int64_t TickCount() {
  using namespace std::chrono;
  // Milliseconds on a monotonic clock, so wall-clock changes do not affect refresh ticks.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsInSubTree(TExploreObject* node, const TMetaClass& root_class) {
  auto* objects = dynamic_cast<TEObjects*>(node);
  // True only for TEObjects nodes whose root inherits from `root_class`.
  return objects && objects->Root() && objects->Root()->InheritsFrom(root_class);
}

std::string ToAnsi(TLocale, const std::string& text) {
  // Both conversions return the text unchanged, whatever the locale.
  return text;
}

std::string ToNative(TLocale, const std::string& text) {
  return text;
}
