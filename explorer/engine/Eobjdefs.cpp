/*
 * Defines kinds of explorer objects and their properties from the metadata manager's items keyed
 * by a kind's name, and keeps copies of dataset rows. A TEObjectDef joins its root's TEObjectDefs
 * when constructed and leaves it when destroyed; GetObjectDef returns a registered kind or has the
 * root create one. Describe reads the kind's category, key, name and order lists, event handlers,
 * name pattern and property texts, each TEPropDef parsing its own. MapFields pairs field
 * properties with a dataset's fields, and TEKeptRow::Keep copies one mapped row into the map's
 * TERowStore, whose blocks live while the store or a row holds them.
 */
#include "explorer/engine/Eobjdefs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "platform/Assert.h"
#include "platform/Numbers.h"
#include "zde/data/DataSet.h"
#include "zde/data/Fields.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TEBaseObjectDef)
KVL_CLASS_IMPL(TEObjectDef)
KVL_CLASS_IMPL(TEPropDefs)
KVL_CLASS_IMPL(TEPropDef)
KVL_CLASS_IMPL(TERefPropDef)

namespace {

// The deepest nesting of kinds being created while another one is described.
constexpr int kMaxDescribeDepth = 64;

// An empty prefix never matches, so an owner with an empty base name adds nothing in
// MakeUniqueName and strips nothing in GetBaseObjectName.
bool StartsWithText(std::string_view text, std::string_view prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// --- TEBaseObjectDef ---

TEBaseObjectDef::TEBaseObjectDef(TERoot* root, std::string name)
    : root_(root),
      name_(std::move(name)),
      prop_defs_(std::make_unique<TEPropDefs>()),
      object_refs_(std::make_unique<TEObjectRefs>(root, this)) {}

TEBaseObjectDef::~TEBaseObjectDef() = default;

// Each item is read under the key (kind name, item name); an empty item or list leaves the value
// already in place, so defaults and values taken by Assign survive a description without them.
void TEBaseObjectDef::Describe() {
  TMDManager& definitions = RequiresMDManager();
  std::string category = definitions.GetItem(root_, MDKey({name_, "Category"}));
  if (!category.empty()) category_ = GetCategory(category);
  GetDescs("Key", keys_);
  GetDescs("Name", names_);
  GetDescs("Order", orders_);
  OnBeforeNew = GetObjectEvent("OnBeforeNew");
  OnAfterNew = GetObjectEvent("OnAfterNew");
  OnAfterLoad = GetObjectsEvent("OnAfterLoad");
  OnCopyFrom = GetObjectsEvent("OnCopyFrom");
  OnValidate = GetObjectsEvent("OnValidate");
  std::string pattern = definitions.GetItem(root_, MDKey({name_, "NameRE"}));
  if (!pattern.empty()) {
    // The pattern is compiled case-insensitive; SplitName uses it in place of splitting at dots.
    SetNameRE(std::make_unique<TRegularExpression>(pattern, TREOptions{reCaseInsensitive}));
  }
  // Property texts are applied only to definitions that already exist; DescribeProps raises for a
  // name without one.
  if (prop_defs_->GetCount() > 0) {
    TStringList entries;
    GetPropDescs(entries);
    DescribeProps(entries, true);
  }
}

// Copies the described state of another kind, not its name or its property definitions (only their
// editor lookup). The name pattern is compiled anew so each kind owns its expression; when the
// source has none, this kind keeps its own.
void TEBaseObjectDef::Assign(TEBaseObjectDef* definition) {
  category_ = definition->category_;
  keys_.Assign(definition->keys_);
  names_.Assign(definition->names_);
  orders_.Assign(definition->orders_);
  prop_defs_->OnGetEditor = definition->prop_defs_->OnGetEditor;
  if (definition->name_re_) {
    SetNameRE(std::make_unique<TRegularExpression>(definition->name_re_->Pattern(),
                                                   definition->name_re_->Options()));
  }
  object_refs_->Assign(*definition->object_refs_);
  OnBeforeNew = definition->OnBeforeNew;
  OnAfterNew = definition->OnAfterNew;
  OnAfterLoad = definition->OnAfterLoad;
  OnCopyFrom = definition->OnCopyFrom;
  OnValidate = definition->OnValidate;
}

void TEBaseObjectDef::SetNameRE(std::unique_ptr<TRegularExpression> expression) {
  name_re_ = std::move(expression);
}

void TEBaseObjectDef::SetObjectRefs(TEObjectRefs& refs) {
  object_refs_->Assign(refs);
}

// Keys identify objects; without a Key list the Name list serves.
const TStringList& TEBaseObjectDef::GetKeyNames() const {
  return keys_.Count() > 0 ? keys_ : names_;
}

// The list is replaced only when the manager has entries, never cleared by an absent item.
void TEBaseObjectDef::GetDescs(const std::string& key, TStringList& list) {
  TStringList entries;
  RequiresMDManager().GetItems(root_, MDKey({name_, key}), entries);
  if (entries.Count() > 0) list.Assign(entries);
}

// Each entry reads "name=text": the name picks an existing property definition and the text
// describes it. With `reorder`, entry i is moved to position i, so after the loop the described
// properties lead in the list's order. An unknown name raises after the earlier entries have
// already been applied. Returns the number of entries.
int TEBaseObjectDef::DescribeProps(const TStringList& list, bool reorder) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& entry = list[i];
    std::string name = NameOf(entry);
    auto* definition = dynamic_cast<TEPropDef*>(prop_defs_->ByName(name));
    if (!definition) {
      MrqErrorCxt(SErrorInternal, "Not a property definition of " + name_ + ": " + name);
    }
    if (reorder) prop_defs_->MoveTo(definition, i);
    std::string text = ValueOf(entry);
    definition->Describe(root_, text);
  }
  return list.Count();
}

std::string TEBaseObjectDef::GetEventName(const std::string& event_name) {
  return RequiresMDManager().GetItem(root_, MDKey({name_, event_name}));
}

// An empty handler name gives an empty event, which callers test before calling.
TEObjectEvent TEBaseObjectDef::GetObjectEvent(const std::string& event_name) {
  std::string handler = GetEventName(event_name);
  return handler.empty() ? TEObjectEvent() : root_->GetObjectEvent(handler);
}

TEObjectsEvent TEBaseObjectDef::GetObjectsEvent(const std::string& event_name) {
  std::string handler = GetEventName(event_name);
  return handler.empty() ? TEObjectsEvent() : root_->GetObjectsEvent(handler);
}

// --- TEObjectDefs ---

TEObjectDefs::~TEObjectDefs() {
  // Every kind in the list is deleted here; the list owns them.
  Clear();
}

// Each TEObjectDef's destructor erases itself from items_, so deleting the last item shrinks the
// vector and the loop ends.
void TEObjectDefs::Clear() {
  while (!items_.empty()) delete items_.back();
}

// A linear scan with exact, case-sensitive comparison of names.
TEObjectDef* TEObjectDefs::Find(const std::string& name) const {
  for (TEObjectDef* definition : items_) {
    if (definition->Name() == name) return definition;
  }
  return nullptr;
}

// Creating a kind describes it, and describing may ask for other kinds through this method;
// describing_ counts that nesting and stops it at 64 with a mapping error. The catch keeps the
// count balanced when creation throws, so later calls are not refused.
TEObjectDef* TEObjectDefs::GetObjectDef(const std::string& name) {
  if (TEObjectDef* definition = Find(name)) return definition;
  if (describing_ >= kMaxDescribeDepth) {
    MrqErrorCxt(SErrorMapping, "Object kinds nest too deeply at " + name);
  }
  ++describing_;
  try {
    TEObjectDef* definition = root_->CreateDef(name);
    --describing_;
    return definition;
  } catch (...) {
    --describing_;
    throw;
  }
}

// --- TEObjectDef ---

TEObjectDef::TEObjectDef(TERoot* root, std::string name) : TEBaseObjectDef(root, std::move(name)) {
  // Registration makes the kind findable by Find and owned by TEObjectDefs, which deletes it in
  // Clear.
  root->ObjectDefs().items_.push_back(this);
  // Property editors are looked up among the registered ones by object class, kind name and
  // property name.
  prop_defs_->OnGetEditor = [this](TEPropertyDef* definition) {
    SetRegisteredPropertyEditor(definition);
  };
}

TEObjectDef::~TEObjectDef() {
  std::vector<TEObjectDef*>& items = root_->ObjectDefs().items_;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

void TEObjectDef::SetRegisteredPropertyEditor(TEPropertyDef* definition) {
  definition->SetEditor(GetRegisteredPropertyEditor(object_class_, name_, definition->Name()));
}

// Runs the base description first, so names_, orders_ and object_refs_ are already read when the
// steps below use them.
void TEObjectDef::Describe() {
  TEBaseObjectDef::Describe();
  std::string warning = RequiresMDManager().GetItem(root_, MDKey({name_, "Warning"}));
  // The Warning item becomes the TEWarning at its position in the list as StringOrd gives it, e.g.
  // "Loss" is the second entry.
  warning_ = static_cast<TEWarning>(StringOrd(warning, {"", "Loss", "DataLoss"}));
  for (int i = 0; i < names_.Count(); ++i) {
    // A name part that is no property of the kind means objects cannot be refreshed by name.
    if (!prop_defs_->FindByName(names_[i])) obj_attrs_ -= {eaRefresh};
  }
  for (int i = 0; i < object_refs_->GetCount(); ++i) {
    TEObjectRef* ref = object_refs_->GetItem(i);
    // Only an inverse reference to one target with a title gets a property showing that target.
    if (!ref->Title().empty() && ref->GetIsInverseReferral() && ref->GetIsOneTarget()) {
      TEPropertyDef::Create<TERefPropDef>(prop_defs_.get(), ref);
    }
  }
  // Without an Order list no compare function is set; OrderObject itself would fall back to
  // names_.
  if (orders_.Count() > 0) {
    CompareFn = [this](TExploreObject* a, TExploreObject* b) { return OrderObject(a, b); };
  }
}

// Each Dataset entry makes a new field property, by the given factory or as a plain TEPropDef,
// described by its field text.
void TEObjectDef::DescribeDataset(TEPropDefClass prop_def_class) {
  TStringList entries;
  GetDescs("Dataset", entries);
  for (int i = 0; i < entries.Count(); ++i) {
    TEPropDef* definition = prop_def_class ? prop_def_class(prop_defs_.get())
                                           : MakePropDef<TEPropDef>(prop_defs_.get());
    std::string text = entries[i];
    definition->GetFieldInfoText(text);
    definition->SetPropClass(&TEFieldProp::StaticClass());
  }
}

// Compares by the Order keys, else by the Name keys, key by key; the first unequal pair decides,
// folded to -1 or 1, and 0 means equal on every key.
int TEObjectDef::OrderObject(TExploreObject* a, TExploreObject* b) {
  const TStringList& keys = orders_.Count() > 0 ? orders_ : names_;
  for (int i = 0; i < keys.Count(); ++i) {
    int order = VarCompare(a->GetNameValue(keys[i]), b->GetNameValue(keys[i]));
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

// Without a pattern the name is cut at each dot: "a.b.c" gives "a", "b", "c", and an empty name
// gives no parts. With one, a name it does not match is returned as an error (not raised) with
// parts empty; a pattern with groups gives one part per group, one without gives the whole match.
TMrqErrorPtr TEObjectDef::SplitName(bool, const std::string& name, TStringList& parts) {
  parts.Clear();
  if (!name_re_) {
    std::string rest = name;
    while (!rest.empty()) {
      parts.Add(LeftOfFirst(rest, '.'));
      rest = RightOfFirst(rest, '.');
    }
    return nullptr;
  }
  if (!name_re_->Match(name)) return EMrq(SErrorInvalidName, {name});
  int count = name_re_->GetMatchCount();
  if (count <= 1) {
    parts.Add(name_re_->GetMatch(0));
  } else {
    for (int i = 1; i < count; ++i) parts.Add(name_re_->GetMatch(i));
  }
  return nullptr;
}

// Joins the parts with dots: "a", "b" gives "a.b"; no parts give an empty name.
std::string TEObjectDef::QualifyName(bool, const TStringList& parts) {
  std::string name;
  for (int i = 0; i < parts.Count(); ++i) {
    if (i > 0) name += '.';
    name += parts[i];
  }
  return name;
}

std::string TEObjectDef::GetQualifiedName(bool split_form, bool qualify_form,
                                          const std::string& name) {
  TStringList parts;
  // A split error is logged, not raised; the parts are then empty and the result is an empty name.
  LogEMrq(nullptr, nullptr, SplitName(split_form, name, parts));
  return QualifyName(qualify_form, parts);
}

std::string TEObjectDef::GetValidName(TExploreObject* node, const std::string& name, bool unique) {
  std::string valid = name;
  // An empty name gets a default: the kind's name plus "1" when the last name property holds
  // strings (kind "Table" gives "Table1"), else "1".
  if (valid.empty()) {
    TEPropertyDef* last =
        names_.Count() > 0 ? prop_defs_->FindByName(names_[names_.Count() - 1]) : nullptr;
    valid = last && last->GetDataClass() == vcString ? name_ + "1" : "1";
  }
  TStringList parts;
  LogEMrq(nullptr, nullptr, SplitName(false, valid, parts));
  if (unique) MakeUniqueName(node, parts);
  return QualifyName(false, parts);
}

void TEObjectDef::MakeUniqueName(TExploreObject* node, TStringList& parts) {
  // The set is the node itself or, for an object, its owner; without one the parts are left as
  // they are.
  TExploreObject* set = dynamic_cast<TEObjectSet*>(node) ? node : node->Owner();
  if (!set) return;
  if (parts.Count() == 0) parts.Add("");
  int last = parts.Count() - 1;
  std::string base = parts[last];
  auto* object_set = dynamic_cast<TEObjectSet*>(set);
  TEPropertyDef* last_name =
      names_.Count() > 0 ? prop_defs_->FindByName(names_[names_.Count() - 1]) : nullptr;
  // Objects owned by an object and named by a string carry the owner's base name as prefix, unless
  // the base already starts with it; GetBaseObjectName strips it again.
  if (object_set && object_set->ObjectRef()->RefType() == rfOwns && last_name &&
      last_name->GetDataClass() == vcString) {
    if (auto* owner = dynamic_cast<TEObject*>(object_set->Owner())) {
      std::string prefix = owner->GetBaseObjectName();
      if (!StartsWithText(base, prefix)) base = prefix + base;
    }
  }
  int64_t number = 0;
  // GetBaseName may adjust the base and the number the search starts from.
  GetBaseName(base, number);
  // The set's children take finitely many names: the numbers run until one is free.
  while (true) {
    // With number 0 the base is tried alone, then base plus 1, 2 and so on: base "T" tries "T",
    // "T1", "T2". A match with the node itself counts as free, so renaming an object to its own
    // name keeps it.
    parts.SetStrings(last, number != 0 ? base + std::to_string(number) : base);
    ++number;
    TExploreObject* found = set->Children().FindByName(QualifyName(false, parts));
    if (!found || found == node) break;
  }
}

std::string TEObjectDef::GetBaseObjectName(TEObject* object) {
  std::string name = object->Name();
  // System objects keep their full name, with no qualifier taken and no prefix stripped.
  if (category_ == ecSystem) return name;
  // The index is that of the last name property, or 0 when the kind has none.
  name = TEObject::GetNameQualifier(std::max(0, names_.Count() - 1), name);
  auto* set = dynamic_cast<TEObjectSet*>(object->Owner());
  if (set && set->ObjectRef()->RefType() == rfOwns) {
    if (TEObject* owning = object->GetOwningObject()) {
      std::string prefix = owning->GetBaseObjectName();
      // Owner "Orders" and name "OrdersIdx" give "Idx", undoing MakeUniqueName's prefix.
      if (StartsWithText(name, prefix)) name.erase(0, prefix.size());
    }
  }
  return name;
}

TVariant TEObjectDef::GetDSetPropValue(TDataSet& dataset, const std::string& name) {
  // When fields are read by position, the dataset's fields follow the field properties that do not
  // compute their value, so the index counts only those definitions. Names are compared by
  // CompareName when set; a name matching none raises.
  if (!fields_by_index_) return dataset.FieldByName(name)->Value();
  int index = 0;
  for (TEPropertyDef* item : prop_defs_->Items()) {
    auto* definition = dynamic_cast<TEPropDef*>(item);
    if (!definition || definition->PropClass() != &TEFieldProp::StaticClass() ||
        definition->StaticAttrs().Contains(paGetValue)) {
      continue;
    }
    bool same = prop_defs_->CompareName ? prop_defs_->CompareName(definition->Name(), name) == 0
                                        : definition->Name() == name;
    if (same) return dataset.Fields()[index]->Value();
    ++index;
  }
  MrqErrorFmt(SErrorNoProperty, {name});
}

// One slot per property whose class inherits TEFieldProp and whose value is not computed
// (paGetValue), each with its field, found by position or by name, and how that field's value is
// kept.
TEFieldMap TEObjectDef::MapFields(TDataSet& dataset) {
  TEFieldMap map;
  map.dataset = &dataset;
  const TMetaClass& field_prop = TEFieldProp::StaticClass();
  for (int i = 0; i < prop_defs_->GetCount(); ++i) {
    auto* definition = dynamic_cast<TEPropDef*>(prop_defs_->GetItem(i));
    if (!definition || !definition->PropClass() ||
        !definition->PropClass()->InheritsFrom(field_prop) ||
        definition->StaticAttrs().Contains(paGetValue)) {
      continue;
    }
    int index = static_cast<int>(map.definitions.size());
    map.definitions.push_back(definition);
    TField* field =
        fields_by_index_ ? dataset.Fields()[index] : dataset.FieldByName(definition->Name());
    map.fields.push_back(field);
    map.keeps.push_back(TEFieldProp::KeepOfField(*definition, *field));
  }
  // A map is lazy only without an OnAfterLoad handler and when every name property has a slot and
  // no editor. name_slots holds each name's slot, or -1 for a missing one; the loop stops at the
  // first failure, so it may hold fewer slots than names_.
  map.lazy = !OnAfterLoad;
  for (int n = 0; n < names_.Count() && map.lazy; ++n) {
    int slot = -1;
    for (size_t i = 0; i < map.definitions.size() && slot < 0; ++i) {
      if (map.definitions[i]->Name() == names_[n]) slot = static_cast<int>(i);
    }
    map.lazy = slot >= 0 && !map.definitions[slot]->GetEditor();
    map.name_slots.push_back(slot);
  }
  return map;
}

// --- TERowStore ---

namespace {

// The size of the blocks of a row store; a larger row has a block of its own.
constexpr std::size_t kRowBlockSize = 64 * 1024;
// Each piece's size is rounded up to this alignment, so every piece starts aligned for any value
// kept in it.
constexpr std::size_t kRowAlign = alignof(std::max_align_t);
// Where a block's pieces start: after its header, aligned.
constexpr std::size_t kRowBlockHeader =
    (sizeof(TERowStore::TBlock) + kRowAlign - 1) / kRowAlign * kRowAlign;

// The header starts with one holder: the store's own hold for a shared block, or the single row's
// for an oversized one.
TERowStore::TBlock* NewRowBlock(std::size_t size) {
  void* memory = ::operator new(size);
  return new (memory) TERowStore::TBlock{1};
}

}  // namespace

// The source is left empty, so its destructor releases nothing and the block keeps its count.
TERowStore::TERowStore(TERowStore&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TERowStore::~TERowStore() {
  if (block_) Release(block_);
}

// The block is destroyed by its last holder; rows keep a block alive after the store has moved on
// or died.
void TERowStore::Release(TBlock* block) {
  if (--block->holders == 0) {
    block->~TBlock();
    ::operator delete(block);
  }
}

// A 40-byte row with 16-byte alignment takes 48. When the block is full, the new capacity is the
// larger of header plus size and double the old capacity capped at kRowBlockSize: a first row gets
// a block just its size, and with a 16-byte header, 48-byte rows get 64, then 128 bytes. Pieces
// are never freed one by one.
std::byte* TERowStore::Allocate(std::size_t size, TBlock*& block) {
  size = (size + kRowAlign - 1) / kRowAlign * kRowAlign;
  if (capacity_ - used_ < size) {
    // The blocks grow from the first row's size: a store that keeps one row holds just that.
    std::size_t capacity =
        std::max(kRowBlockHeader + size, std::min(capacity_ * 2, kRowBlockSize));
    // Only a row larger than a block less its header gets here; its block belongs to that row
    // alone and the store's current block stays.
    if (capacity > kRowBlockSize) {
      block = NewRowBlock(kRowBlockHeader + size);
      return reinterpret_cast<std::byte*>(block) + kRowBlockHeader;
    }
    TBlock* fresh = NewRowBlock(capacity);
    // The store drops its hold on the old block; rows still in it keep it alive.
    if (block_) Release(block_);
    block_ = fresh;
    used_ = kRowBlockHeader;
    capacity_ = capacity;
  }
  // Each row holds the block its piece is in; TEKeptRow::Clear releases that hold.
  ++block_->holders;
  block = block_;
  std::byte* piece = reinterpret_cast<std::byte*>(block_) + used_;
  used_ += size;
  return piece;
}

// --- TEKeptRow ---

void TEKeptRow::Keep(const TEFieldMap& map) {
  // Drops the hold on the previous row's block; with no fields nothing is allocated and block_
  // stays null.
  Clear();
  count_ = static_cast<std::uint32_t>(map.fields.size());
  if (count_ == 0) return;
  // Each cell is looked up once; a row's few cells fit the array on the stack.
  constexpr std::size_t kInlineCells = 16;
  const zde::TValue* inline_cells[kInlineCells];
  std::vector<const zde::TValue*> more_cells;
  const zde::TValue** cells = inline_cells;
  if (count_ > kInlineCells) {
    more_cells.resize(count_);
    cells = more_cells.data();
  }
  std::size_t text_size = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (map.keeps[i] == TEKeep::kText) {
      // The text is measured here and fetched again when stored, so both AsString calls must give
      // the same text.
      text_size += map.fields[i]->AsString().size();
    } else if (map.keeps[i] == TEKeep::kCell) {
      const zde::TValue& cell = map.fields[i]->Cell();
      cells[i] = &cell;
      if (cell.kind == zde::TValueKind::kText || cell.kind == zde::TValueKind::kBytes) {
        text_size += cell.s.size();
      }
    }
  }
  // The piece holds count_ entries followed by the texts; an entry's offset counts from the
  // piece's start, so with three 24-byte entries the first text starts at 72.
  std::size_t entries = count_ * sizeof(TEntry);
  std::byte* data = map.store.Allocate(entries + text_size, block_);
  // The piece is found again as block_ plus offset_, which needs no pointer of its own.
  offset_ = static_cast<std::uint32_t>(data - reinterpret_cast<std::byte*>(block_));
  std::uint64_t offset = entries;
  auto store_text = [&](TEntry& entry, std::string_view bytes) {
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.offset = offset;
    std::memcpy(data + offset, bytes.data(), bytes.size());
    offset += bytes.size();
  };
  for (std::size_t i = 0; i < count_; ++i) {
    // Entries are constructed in place in the raw piece; Entry reads them back through
    // std::launder.
    auto* entry = new (data + i * sizeof(TEntry)) TEntry{};
    TField& field = *map.fields[i];
    // A null keep stores no value, whatever the field holds.
    if (map.keeps[i] == TEKeep::kNull) {
      entry->kind = zde::TValueKind::kNull;
      entry->type = ftUnknown;
    } else if (map.keeps[i] == TEKeep::kText) {
      entry->kind = zde::TValueKind::kText;
      entry->type = ftString;
      store_text(*entry, field.AsString());
    } else {
      const zde::TValue& cell = *cells[i];
      entry->kind = cell.kind;
      // The field's type travels with the cell so Value can convert it back as the field would.
      entry->type = static_cast<std::uint8_t>(field.DataType());
      if (cell.kind == zde::TValueKind::kText || cell.kind == zde::TValueKind::kBytes) {
        store_text(*entry, cell.s);
      } else if (cell.kind == zde::TValueKind::kInt) {
        entry->i = cell.i;
      } else {
        entry->f = cell.f;
      }
    }
  }
}

void TEKeptRow::Clear() {
  if (block_) TERowStore::Release(block_);
  block_ = nullptr;
  offset_ = 0;
  count_ = 0;
}

// Indexes run from 0 to the number of kept fields less one.
const TEKeptRow::TEntry& TEKeptRow::Entry(int index) const {
  KVL_ASSERT(index >= 0 && static_cast<std::uint32_t>(index) < count_, "a kept value's index");
  return *std::launder(reinterpret_cast<const TEntry*>(Data() + index * sizeof(TEntry)));
}

// Copies the entry back into a value of its own kind; a null entry leaves the value's defaults.
zde::TValue TEKeptRow::Cell(int index) const {
  const TEntry& entry = Entry(index);
  zde::TValue cell;
  cell.kind = entry.kind;
  if (entry.kind == zde::TValueKind::kText || entry.kind == zde::TValueKind::kBytes) {
    cell.s.assign(reinterpret_cast<const char*>(Data() + entry.offset), entry.size);
  } else if (entry.kind == zde::TValueKind::kInt) {
    cell.i = entry.i;
  } else if (entry.kind != zde::TValueKind::kNull) {
    cell.f = entry.f;
  }
  return cell;
}

// Kept text entries carry ftString and null ones ftUnknown, so their variants come from those
// types.
TVariant TEKeptRow::Value(int index) const {
  return zde::ValueToVariant(Cell(index), static_cast<TFieldType>(Entry(index).type));
}

void TEKeptRow::AppendText(int index, std::string& text) const {
  const TEntry& entry = Entry(index);
  // Text cells are appended straight from the block when their type reads as text, without
  // building a variant; every other case goes through Value and VToS.
  if (entry.kind == zde::TValueKind::kText) {
    // A text cell read as it is, as a string (the usual name) or as a variant is taken as it
    // is; only other types need the type's variant kind.
    auto type = static_cast<TFieldType>(entry.type);
    bool as_text = type == ftUnknown || type == ftString;
    if (!as_text) {
      TVarType kind = FieldTypeToVarType(type);
      as_text = kind == vtString || kind == vtVariant;
    }
    if (as_text) {
      text.append(reinterpret_cast<const char*>(Data() + entry.offset), entry.size);
      return;
    }
  }
  text += VToS(Value(index));
}

std::string TEObjectDef::GetNameFromCursor(TDataSet& dataset) {
  std::string name;
  int count = names_.Count();
  for (int i = 0; i < count; ++i) {
    std::string part = VToS(GetDSetPropValue(dataset, names_[i]));
    // Parts are joined by dots, but an empty last part adds none: "db", "" gives "db" and "db",
    // "t" gives "db.t".
    if (i > 0 && !(i == count - 1 && part.empty())) name += '.';
    name += part;
  }
  return name;
}

std::string TEObjectDef::GetPathNameFromCursor(TEObjectSet* set, TDataSet& dataset) {
  std::string name = GetNameFromCursor(dataset);
  // A name holding any path special character is quoted, so the path stays one step per slash.
  bool special =
      std::any_of(name.begin(), name.end(), [](char c) { return PathSpecials().Contains(c); });
  return set->GetPathName() + "/" + (special ? DQuote(name) : name);
}

TExploreAttributes TEObjectDef::AttrsInCxt(TExploreObject* node) {
  // An object is never a set: one class test finds both.
  auto* object = NodeAs<TEObject>(node);
  // For an object the set is its owner; a node that is neither looks at its owner too.
  auto* set = object ? nullptr : NodeAs<TEObjectSet>(node);
  if (!set) set = NodeAs<TEObjectSet>(node->Owner());
  if (!set) return obj_attrs_;
  TEObjectRef* ref = set->ObjectRef();
  TRefType type = ref->RefType();
  TExploreAttributes attrs;
  // References and is-a links start with no attributes of the kind, keeping only those added
  // below; other links lose what the reference disallows.
  if (type != rfRefers && type != rfIsA) attrs = obj_attrs_ - ref->DisallowedAttrs();
  if (object && node->State() == esNew) attrs += {eaDelete, eaModify, eaRename};
  TExploreObject* owner = node->Owner();
  // An owner with pending changes is saved as a whole, so its children cannot be saved alone.
  if (owner &&
      (owner->State() == esModified || owner->State() == esNew || owner->State() == esDeleted)) {
    attrs -= {eaSave};
  }
  if (object && object->PropertiesLoaded() && object->GetIsSystemObject()) {
    attrs -= {eaDelete, eaModify, eaRename, eaSave};
  }
  // A full zero-or-one or one-to-one set, as far as its loaded children show, admits no new
  // object.
  if ((ref->Cardinality() == cy01 || ref->Cardinality() == cy11) && set->Children().Loaded() &&
      !set->Children().Items().empty()) {
    attrs -= {eaNew};
  }
  if (type == rfHasPart && set->Owner() && !set->Owner()->Attributes().Contains(eaModify)) {
    attrs -= {eaNew, eaDelete, eaModify, eaRename};
  }
  if (type != rfHasPart && attrs.Contains(eaText)) attrs += {eaEditText};
  return attrs;
}

// --- TEPropDefs ---

void TEPropDefs::GetPropertyEditor(TEPropertyDef* definition) {
  // Does nothing when no editor lookup is set.
  if (OnGetEditor) OnGetEditor(definition);
}

// --- TEPropDef ---

TEPropDef::TEPropDef(const TCreation& creation) : TEPropertyDef(creation) {}

// Property class and value handlers are copied only from another TEPropDef.
void TEPropDef::Assign(TEPropertyDef* source) {
  TEPropertyDef::Assign(source);
  if (auto* definition = dynamic_cast<TEPropDef*>(source)) {
    prop_class_ = definition->prop_class_;
    OnGetValue = definition->OnGetValue;
    OnSetValue = definition->OnSetValue;
  }
}

// The text is consumed argument by argument: an optional "name=rest" head renames the property,
// then title, title level, attributes, value handlers and a value map. An empty argument keeps
// what is set, except the title level, which becomes at least 1: empty with 0 gives 1, with 3
// keeps 3. `description` keeps the whole text for error messages.
void TEPropDef::Describe(TERoot* root, std::string& text) {
  std::string description = text;
  if (!prop_class_) prop_class_ = &TEFieldProp::StaticClass();
  if (!ValueOf(ArgOf(text)).empty()) {
    SetName(NameOf(text));
    text = ValueOf(text);
  }
  std::string part = NextArgOf(text);
  if (!part.empty()) SetTitle(DeDQuote(part));
  part = NextArgOf(text);
  SetTitleLevel(static_cast<int8_t>(part.empty() ? std::max(GetTitleLevel(), 1) : StrToInt(part)));
  part = NextArgOf(text);
  if (!part.empty()) {
    TEPropertyAttributes attrs = GetPropertyAttrs(part, StaticAttrs());
    // With edits enabled, paEditable and paEditNew survive from the current attributes even if the
    // new list omits them.
    if (root->EnableEdits()) attrs += StaticAttrs() * TEPropertyAttributes{paEditable, paEditNew};
    SetStaticAttrs(attrs);
  }
  DescribeHandlers(root, text);
  part = NextArgOf(text);
  if (part.empty()) return;
  std::string kind = NameOf(part);
  std::string list = ValueOf(part);
  if (kind == "VM") {
    // "VM=list" uses the root's editor for that list, made once and shared.
    SetEditor(root->GetEditor(list, MakeValues<TEValueMap>));
  } else if (kind == "VS") {
    // "VS=list" needs the root's editor for the list to be a value set, and takes a mask from the
    // next argument.
    if (!dynamic_cast<TEValueSet*>(root->GetEditor(list, MakeValues<TEValueSet>))) {
      MrqErrorCxt(SErrorMapping, "Invalid value map: " + description);
    }
    // The list is shared by every property that reads it; the mask is this property's own.
    SetEditor(GetMaskedValues(root, list, StrToInt(NextArgOf(text))));
  } else {
    MrqErrorCxt(SErrorMapping, "Invalid value map: " + description);
  }
}

// Applies a text to a property already described: title, then position, then title level,
// attributes and handlers. A quoted position key is matched against titles, an unquoted one
// against names; the property moves to the first match, and no match leaves it in place. An empty
// level keeps the current one, except 0, which becomes 1.
void TEPropDef::ReDescribe(TERoot* root, TEPropertyDefs& definitions, std::string& text) {
  std::string part = DeDQuote(NextArgOf(text));
  if (!part.empty()) SetTitle(part);
  part = NextArgOf(text);
  if (!part.empty()) {
    bool by_title = part[0] == '"';
    std::string key = by_title ? DeDQuote(part) : part;
    const std::vector<TEPropertyDef*>& items = definitions.Items();
    for (size_t i = 0; i < items.size(); ++i) {
      if ((by_title ? items[i]->Title() : items[i]->Name()) == key) {
        definitions.MoveTo(this, static_cast<int>(i));
        break;
      }
    }
  }
  part = NextArgOf(text);
  if (!part.empty()) {
    SetTitleLevel(static_cast<int8_t>(StrToInt(part)));
  } else if (GetTitleLevel() == 0) {
    SetTitleLevel(1);
  }
  part = NextArgOf(text);
  if (!part.empty()) SetStaticAttrs(GetPropertyAttrs(part, StaticAttrs()));
  DescribeHandlers(root, text);
}

// The next two arguments name the get and the set handler; an empty one keeps the handler in
// place.
void TEPropDef::DescribeHandlers(TERoot* root, std::string& text) {
  std::string part = NextArgOf(text);
  if (!part.empty()) OnGetValue = root->GetPropertyEvent(part);
  part = NextArgOf(text);
  if (!part.empty()) OnSetValue = root->GetPropertyEvent(part);
}

// --- TERefPropDef ---

TERefPropDef::TERefPropDef(const TCreation& creation, TEObjectRef* ref)
    : TEPropDef(creation), object_ref_(ref) {
  // Named after the reference's target class, with the target object as its value.
  SetPropClass(&TERefProp::StaticClass());
  name_ = ref->TargetClass();
  // The value is the target object (OToV): a 64-bit address here.
  field_type_ = ftLargeint;
  // paGetValue makes MapFields and GetDSetPropValue skip this property, so it takes no dataset
  // field.
  static_attrs_ = static_attrs_ + TEPropertyAttributes{paValues, paGetValue} -
                  TEPropertyAttributes{paGetEditor};
  title_ = ref->Title();
  title_level_ = 2;
}
