/*
 * Explorer support for databases reached through the ZDE engine: object kinds describe tables,
 * stored procedures, their parameters and a table's parts (columns, indexes, validity checks,
 * references, security, families) from the engine's metadata lists, and objects edit them. A
 * kind's Describe reads its list's field definitions once, gives each field a fixed position in a
 * binary record, and ToRecord fills such records from an object's values for the engine's creation
 * calls. CreateDataset builds a kind's list and SetupList aims it at the owning table's file and
 * driver. Saving goes through Dbi calls: a new table is created whole from its parts' records,
 * while existing tables are deleted or renamed and take added or dropped indexes. The root keeps
 * value maps of table and field types, keyed by driver, until a refresh.
 */
#include "explorer/databases/Dbzde.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "zde/Dbi.h"
#include "zde/DbiLists.h"
#include "zde/DbiTables.h"
#include "zde/Records.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Session.h"

KVL_CLASS_IMPL(TDbZDERecPropDef)
KVL_CLASS_IMPL(TDbZDEObjectDef)
KVL_CLASS_IMPL(TDbZDEDefTable)
KVL_CLASS_IMPL(TDbZDEDefProcedure)
KVL_CLASS_IMPL(TDbZDEDefFormalParameter)
KVL_CLASS_IMPL(TDbZDEDefFileLink)
KVL_CLASS_IMPL(TDbZDEDefColumn)
KVL_CLASS_IMPL(TDbZDEDefIndex)
KVL_CLASS_IMPL(TDbZDEDefValCheck)
KVL_CLASS_IMPL(TDbZDEDefReference)
KVL_CLASS_IMPL(TDbZDEDefSecurity)
KVL_CLASS_IMPL(TDbZDEDefFamily)
KVL_CLASS_IMPL(TEZDEObjectDef)
KVL_CLASS_IMPL(TDbZDEXFieldNum)
KVL_CLASS_IMPL(TDbZDEDescending)
KVL_CLASS_IMPL(TDbZDETableType)
KVL_CLASS_IMPL(TDbZDEObject)
KVL_CLASS_IMPL(TDbZDESubObject)
KVL_CLASS_IMPL(TDbZDETable)
KVL_CLASS_IMPL(TDbZDEColumn)
KVL_CLASS_IMPL(TDbZDEIndex)
KVL_CLASS_IMPL(TDbZDEValCheck)
KVL_CLASS_IMPL(TDbZDEReference)
KVL_CLASS_IMPL(TDbZDESecurity)
KVL_CLASS_IMPL(TDbZDEFamily)
KVL_CLASS_IMPL(TDbZDEXColumn)
KVL_CLASS_IMPL(TDbZDEXColumnRef)
KVL_CLASS_IMPL(TDbZDE)
KVL_CLASS_IMPL(TDbStandard)
KVL_CLASS_IMPL(TDbMSAccess)
KVL_CLASS_IMPL(TDbODBC)

namespace {

// The STANDARD and MSACCESS explorers are registered by driver name, the ODBC class becomes the
// default explorer, and the column-list reference is made under the letter 'X'.
void StartDbzde() {
  RegisterDbExplorer(TDbStandard::StaticClass(), "STANDARD");
  RegisterDbExplorer(TDbMSAccess::StaticClass(), "MSACCESS");
  DefaultDbExplorer() = &TDbODBC::StaticClass();
  RegisterObjectRef(MakeDbObjectRef<TDbZDEXColumnRef>, 'X');
}

void EndDbzde() {
  // The default is cleared so it no longer points at this unit's class.
  DefaultDbExplorer() = nullptr;
}

MRQ_UNIT(Dbzde, uoDatabases + 20, StartDbzde, EndDbzde);

// The explore attributes that change objects.
const TExploreAttributes kEditAttrs{eaNew,  eaDelete, eaModify,  eaRename,
                                    eaSave, eaCancel, eaEditText};

// An engine field definition as the definitions read it.
class TListFieldDesc : public TEFieldDesc {
 public:
  // Holds only a reference, so the field definition must outlive this object; Describe uses it as
  // a temporary within one call.
  explicit TListFieldDesc(const TFieldDef& definition) : definition_(definition) {}
  std::string FieldName() const override { return definition_.Name(); }
  TFieldType FieldDataType() const override { return definition_.DataType(); }
  int FieldSize() const override { return definition_.Size(); }

 private:
  const TFieldDef& definition_;  // the list's definition
};

// The table an object of a table's part belongs to: the owner of its set (or of the set itself).
TDbZDETable* OwningTable(TExploreObject* node) {
  // The walk starts at the node itself, so a table gives itself; null when no table is above the
  // node.
  for (TExploreObject* n = node; n; n = n->Owner())
    if (auto* table = dynamic_cast<TDbZDETable*>(n)) return table;
  return nullptr;
}

// The engine's Boolean of a value.
bool IsTrue(const TVariant& value) {
  // Null is false; a string is true only for Y, TRUE or YES (any case), "1" or "-1", so "N" or "2"
  // are false; other values are true when non-zero.
  if (value.IsNull()) return false;
  if (VarClass(value) == vcString) {
    std::string text = value.AsString();
    return SameText(text, "Y") || SameText(text, "TRUE") || SameText(text, "YES") || text == "1" ||
           text == "-1";
  }
  return value.AsInt64() != 0;
}

template <class T>
void Put(std::string& record, int at, T value) {
  // Copies the value's raw bytes in native byte order with no bounds check; callers keep `at` plus
  // the value's size inside the record.
  std::memcpy(&record[static_cast<std::size_t>(at)], &value, sizeof value);
}

template <class T>
T Get(const std::string& record, int at) {
  T value{};
  // Reads raw bytes back into a zero-initialised value, with no bounds check, in the same native
  // order as Put.
  std::memcpy(&value, &record[static_cast<std::size_t>(at)], sizeof value);
  return value;
}

// The Word numbers of a bytes field, up to `count`.
std::vector<int> WordsOf(const std::string& bytes, int count) {
  // Each number is a 16-bit word from one pair of bytes; the loop stops at `count` or when no
  // whole pair is left: 5 bytes with count 3 give 2 numbers, the odd last byte ignored.
  std::vector<int> numbers;
  for (int i = 0; i < count && 2 * i + 1 < static_cast<int>(bytes.size()); ++i)
    numbers.push_back(Get<std::uint16_t>(bytes, 2 * i));
  return numbers;
}

// The property of a record kind that holds the column `name`.
TDbZDERecPropDef* RecProp(TEObjectDef* kind, const std::string& name) {
  // Raises SErrorNoProperty when the kind has no record property of that name, so callers use the
  // result without a null check.
  auto* definition = dynamic_cast<TDbZDERecPropDef*>(kind->PropDefs().FindByName(name));
  if (!definition) MrqErrorFmt(SErrorNoProperty, {name});
  return definition;
}

// The members of `set` that are neither deleted nor gone.
std::vector<TExploreObject*> LiveMembers(TEObjectSet* set) {
  std::vector<TExploreObject*> members;
  if (!set) return members;
  set->Children().GetCount();
  for (TExploreObject* member : set->Children().Items())
    if (member->State() != esDeleted) members.push_back(member);
  return members;
}

// Lets a new object's property be set, or not.
void EnableNew(TExploreObject* object, const char* name, bool enable) {
  // Enabling adds only paEditNew; disabling removes paEditable too, so the property can no longer
  // be edited even on an existing object. A missing property is ignored.
  TEProperty* property = object->Properties().FindProperty(name);
  if (!property) return;
  TEPropertyAttributes attrs = property->StaticAttrs();
  if (enable) {
    attrs += {paEditNew};
  } else {
    attrs -= {paEditNew, paEditable};
  }
  property->SetStaticAttrs(attrs);
}

}  // namespace

// --- TDbZDERecPropDef ---

int TDbZDERecPropDef::RecordSize() const {
  // The bytes a field takes in a record: strings and byte fields their declared size, 2 for
  // smallint, word and Boolean, 4 for integer, auto-increment, date and time, 8 for float,
  // currency and date-time; any other type raises.
  switch (field_type_) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
      return size_;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    default:
      MrqErrorCxt("DbZDE: Unknown field type", SErrorInternal);
  }
}

TVariant TDbZDERecPropDef::ReadRecord(const std::string& record, TLocale locale) const {
  // The whole field must fit inside the record, else an internal error is raised before any byte
  // is read.
  if (position_ + RecordSize() > static_cast<int>(record.size()))
    MrqErrorCxt("DbZDE: Record too short for " + name_, SErrorInternal);
  const char* at = record.data() + position_;
  switch (field_type_) {
    case ftString:
      // A string ends at its first zero byte or at the field size, whichever comes first, and is
      // converted from the locale's code page.
      return TVariant(ToAnsi(locale, std::string(at, strnlen(at, size_))));
    case ftBytes:
    case ftVarBytes:
      // Byte fields keep every byte of their size, zeros included.
      return TVariant(std::string(at, size_));
    case ftSmallint:
      return TVariant(static_cast<int32_t>(Get<std::int16_t>(record, position_)));
    case ftWord:
      return TVariant(static_cast<int32_t>(Get<std::uint16_t>(record, position_)));
    case ftBoolean:
      return TVariant(Get<std::int16_t>(record, position_) != 0);
    case ftInteger:
    case ftAutoInc:
      return TVariant(Get<std::int32_t>(record, position_));
    case ftFloat:
    case ftCurrency:
      return TVariant(Get<double>(record, position_));
    case ftDate:
      // Days since the start of the engine's time stamps (1 January of year 1, day 1).
      return TVariant::FromDateTime(
          TDateTime(static_cast<double>(Get<std::int32_t>(record, position_)) - 693594.0));
    case ftTime:
      // The stored value counts milliseconds, divided to a fraction of a day: 43200000 gives 0.5.
      return TVariant::FromDateTime(
          TDateTime(static_cast<double>(Get<std::int32_t>(record, position_)) / 86400000.0));
    case ftDateTime:
      return TVariant::FromDateTime(
          TDateTime(Get<double>(record, position_) / 86400000.0 - 693594.0));
    default:
      MrqErrorCxt("DbZDE: Unknown field type", SErrorInternal);
  }
}

void TDbZDERecPropDef::WriteRecord(const TVariant& value, std::string& record,
                                   TLocale locale) const {
  // Writes the value at the field's position; a null value writes zero, or an empty string, for
  // every type.
  int size = RecordSize();
  if (position_ + size > static_cast<int>(record.size()))
    MrqErrorCxt("DbZDE: Record too short for " + name_, SErrorInternal);
  switch (field_type_) {
    case ftString: {
      std::string text = value.IsNull() ? std::string() : ToNative(locale, value.AsString());
      // At most size - 1 bytes are copied into a zero-filled field, so a terminating zero always
      // remains: a 10-byte field keeps 9 bytes of "ABCDEFGHIJKL".
      std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
      std::memset(&record[static_cast<std::size_t>(position_)], 0, static_cast<std::size_t>(size));
      std::memcpy(&record[static_cast<std::size_t>(position_)], text.data(), n);
      return;
    }
    case ftBytes:
    case ftVarBytes:
      // Byte fields are left as they are; ToRecord starts from a zero-filled record.
      return;
    case ftSmallint:
      Put(record, position_, static_cast<std::int16_t>(value.IsNull() ? 0 : value.AsInteger()));
      return;
    case ftWord:
      Put(record, position_, static_cast<std::uint16_t>(value.IsNull() ? 0 : value.AsInteger()));
      return;
    case ftBoolean:
      Put(record, position_, IsTrue(value) ? DbiTrue : DbiFalse);
      return;
    case ftInteger:
    case ftAutoInc:
      Put(record, position_, static_cast<std::int32_t>(value.IsNull() ? 0 : value.AsInteger()));
      return;
    case ftFloat:
    case ftCurrency:
      Put(record, position_, value.IsNull() ? 0.0 : value.AsDouble());
      return;
    case ftDate:
      Put(record, position_,
          static_cast<std::int32_t>(value.IsNull() ? 0 : std::floor(value.AsDouble()) + 693594.0));
      return;
    case ftTime: {
      double t = value.IsNull() ? 0.0 : value.AsDouble();
      Put(record, position_,
          static_cast<std::int32_t>(std::lround((t - std::floor(t)) * 86400000.0)));
      return;
    }
    case ftDateTime:
      Put(record, position_, value.IsNull() ? 0.0 : (value.AsDouble() + 693594.0) * 86400000.0);
      return;
    default:
      MrqErrorCxt("DbZDE: Unknown field type", SErrorInternal);
  }
}

// --- TDbZDEObjectDef ---

TDbZDEObjectDef::TDbZDEObjectDef(TERoot* root, std::string name)
    : TEObjectDef(root, std::move(name)) {}

// Null when the root is not a ZDE database; CanEdit treats that as not editable.
TDbZDE* TDbZDEObjectDef::Database() const {
  return dynamic_cast<TDbZDE*>(root_);
}

bool TDbZDEObjectDef::CanEdit() const {
  TDbZDE* database = Database();
  return database && database->CanEdit();
}

void TDbZDEObjectDef::SetupList(TMetaDataList& list, TEObjects*) {
  // The list takes the open database's locale; with no open database its own locale stays.
  if (TDatabase* database = Database()->Database()) list.SetLocale(database->Locale());
}

// The kind's properties are built from the field definitions of its own metadata list, each placed
// right after the one before: a 32-byte string, a word and an integer land at 0, 32 and 34, for a
// record of 38 bytes. A list with no fields raises SErrorNoDefine.
void TDbZDEObjectDef::Describe() {
  std::string item = RequiresMDManager().GetItem(root_, MDKey({name_, "Definition"}));
  // Whether the kind is a dataset comes from the metadata manager's "Definition" item for the
  // kind.
  is_dataset_ = SameText(item, "Dataset");
  std::unique_ptr<TMetaDataList> list = CreateList();
  list->FieldDefs().Update();
  int position = 0;
  for (int i = 0; i < list->FieldDefs().Count(); ++i) {
    auto* definition =
        static_cast<TDbZDERecPropDef*>(MakePropDef<TDbZDERecPropDef>(prop_defs_.get()));
    definition->GetFieldInfo(TListFieldDesc(list->FieldDefs()[i]));
    definition->SetPropClass(&TEFieldProp::StaticClass());
    definition->SetPosition(position);
    position += definition->RecordSize();
  }
  if (prop_defs_->GetCount() == 0) MrqErrorFmt(SErrorNoDefine, {"dataset", name_});
  record_size_ = position;
  TEObjectDef::Describe();
  // Every kind declares the edit attributes; AttrsInCxt removes them where editing is not
  // possible.
  SetObjAttrs(ReadAttrs() + EditAttrs());
}

TExploreAttributes TDbZDEObjectDef::AttrsInCxt(TExploreObject* node) {
  TExploreAttributes attrs = TEObjectDef::AttrsInCxt(node);
  if (!CanEdit()) attrs -= kEditAttrs;
  return attrs;
}

// --- the kinds ---

TDbZDEDefTable::TDbZDEDefTable(TERoot* root, std::string name)
    : TDbZDEObjectDef(root, std::move(name)) {
  // Each kind's constructor picks the class its objects are made of.
  SetObjectClass(&TDbZDETable::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefTable::CreateList() const {
  auto list = std::make_unique<TTableList>();
  list->ExtendedInfo = true;
  return list;
}

void TDbZDEDefTable::SetupList(TMetaDataList& list, TEObjects* parent) {
  TDbZDEObjectDef::SetupList(list, parent);
  auto& tables = static_cast<TTableList&>(list);
  tables.ExtendedInfo = true;
  // System tables are listed only when the root shows system objects.
  tables.SystemTables = root_->SystemObjects();
}

TDbZDEDefProcedure::TDbZDEDefProcedure(TERoot* root, std::string name)
    : TDbZDEObjectDef(root, std::move(name)) {
  // Procedures are plain ZDE objects, with no behavior of their own in this code.
  SetObjectClass(&TDbZDEObject::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefProcedure::CreateList() const {
  auto list = std::make_unique<TStoredProcList>();
  list->ExtendedInfo = true;
  return list;
}

void TDbZDEDefProcedure::SetupList(TMetaDataList& list, TEObjects* parent) {
  TDbZDEObjectDef::SetupList(list, parent);
  auto& procedures = static_cast<TStoredProcList&>(list);
  procedures.ExtendedInfo = true;
  procedures.SystemTables = root_->SystemObjects();
}

TDbZDEDefFormalParameter::TDbZDEDefFormalParameter(TERoot* root, std::string name)
    : TDbZDEObjectDef(root, std::move(name)) {
  SetObjectClass(&TDbZDEObject::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefFormalParameter::CreateList() const {
  return std::make_unique<TStoredProcParamsList>();
}

void TDbZDEDefFormalParameter::SetupList(TMetaDataList& list, TEObjects* parent) {
  // Parameters are listed for the procedure named by the parent's PROCEDURE value and its OVERLOAD
  // number, 0 when that is null.
  auto& params = static_cast<TStoredProcParamsList&>(list);
  params.ObjectName = VToS(parent->GetNameValue("PROCEDURE"));
  params.Overload =
      parent->GetNameValue("OVERLOAD").IsNull() ? 0 : parent->GetNameValue("OVERLOAD").AsInteger();
  params.PhysicalTypes = true;
}

// A table part's list reads the owning table's file with its driver; a part with no table above it
// raises an internal error.
void TDbZDEDefFileLink::SetupList(TMetaDataList& list, TEObjects* parent) {
  TDbZDEObjectDef::SetupList(list, parent);
  TDbZDETable* table = OwningTable(parent);
  if (!table) MrqErrorCxt("DbZDE: No table for " + name_, SErrorInternal);
  auto& items = static_cast<TObjectItems&>(list);
  items.ObjectName = table->TableFile();
  items.DriverName = table->DriverType();
}

// Inside a table already saved, the edit attributes outside ExistingTableAttrs are refused; a new
// table's parts keep all of them.
TExploreAttributes TDbZDEDefFileLink::AttrsInCxt(TExploreObject* node) {
  TExploreAttributes attrs = TDbZDEObjectDef::AttrsInCxt(node);
  TDbZDETable* table = OwningTable(node);
  if (table && table->State() != esNew) {
    TExploreAttributes refused = EditAttrs() - ExistingTableAttrs();
    // A new part of an existing table is still named.
    if (node->State() == esNew && dynamic_cast<TEObject*>(node)) refused -= {eaRename};
    attrs -= refused;
  }
  return attrs;
}

TDbZDEDefColumn::TDbZDEDefColumn(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDEColumn::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefColumn::CreateList() const {
  return std::make_unique<TFieldList>();
}

void TDbZDEDefColumn::SetupList(TMetaDataList& list, TEObjects* parent) {
  TDbZDEDefFileLink::SetupList(list, parent);
  // Physical types make the list's TYPE values the numbers that FieldTypeValues maps through its
  // PHYSICALTYPE column.
  static_cast<TFieldList&>(list).PhysicalTypes = true;
}

TDbZDEDefIndex::TDbZDEDefIndex(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDEIndex::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefIndex::CreateList() const {
  return std::make_unique<TIndexList>();
}

TDbZDEDefValCheck::TDbZDEDefValCheck(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDEValCheck::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefValCheck::CreateList() const {
  return std::make_unique<TValCheckList>();
}

TDbZDEDefReference::TDbZDEDefReference(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDEReference::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefReference::CreateList() const {
  return std::make_unique<TRIList>();
}

TDbZDEDefSecurity::TDbZDEDefSecurity(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDESecurity::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefSecurity::CreateList() const {
  return std::make_unique<TSecurityList>();
}

TDbZDEDefFamily::TDbZDEDefFamily(TERoot* root, std::string name)
    : TDbZDEDefFileLink(root, std::move(name)) {
  SetObjectClass(&TDbZDEFamily::StaticClass());
}

std::unique_ptr<TMetaDataList> TDbZDEDefFamily::CreateList() const {
  return std::make_unique<TFamilyList>();
}

void TDbZDEDefFamily::SetupList(TMetaDataList& list, TEObjects* parent) {
  TDbZDEDefFileLink::SetupList(list, parent);
  TDbZDETable* table = OwningTable(parent);
  auto& family = static_cast<TFamilyList&>(list);
  // STANDARD tables give the family list their raw TYPE, which can be empty, whereas DriverType
  // falls back to PARADOX.
  if (Database()->GetDriverName() == "STANDARD")
    family.DriverName = VToS(table->GetNameValue("TYPE"));
}

// --- the members ---

TEZDEObjectDef::TEZDEObjectDef(TERoot* root, std::string name)
    : TEObjectDef(root, std::move(name)) {
  // The members of index and reference column lists are plain ZDE columns.
  SetObjectClass(&TDbZDEXColumn::StaticClass());
}

// These kinds get their properties here instead of from a metadata list: a FIELDNUM word that is
// the member's title, and for index columns a DESCENDING flag with a Y/N editor. Neither is a
// record property, so ToRecord would skip them.
void TEZDEObjectDef::Describe() {
  auto* number = static_cast<TEPropDef*>(MakePropDef<TEPropDef>(prop_defs_.get()));
  number->SetName("FIELDNUM");
  number->SetTitle("Name");
  number->SetTitleLevel(1);
  number->SetFieldType(ftWord);
  number->SetPropClass(&TDbZDEXFieldNum::StaticClass());
  number->SetStaticAttrs(number->StaticAttrs() + TEPropertyAttributes{paEditNew});
  if (name_ == "IndexColumn") {
    auto* descending = static_cast<TEPropDef*>(MakePropDef<TEPropDef>(prop_defs_.get()));
    descending->SetName("DESCENDING");
    descending->SetTitle("Descending");
    descending->SetTitleLevel(2);
    descending->SetFieldType(ftBoolean);
    descending->SetPropClass(&TDbZDEDescending::StaticClass());
    descending->SetStaticAttrs(descending->StaticAttrs() + TEPropertyAttributes{paEditNew});
    descending->SetEditor(root_->GetEditor("BooleanYN", MakeValues<TEValueMap>));
  }
  TEObjectDef::Describe();
  // A fixed set of attributes, of which AttrsInCxt may still remove the edit ones.
  SetObjAttrs({eaRefresh, eaNew, eaDelete, eaModify});
}

TExploreAttributes TEZDEObjectDef::AttrsInCxt(TExploreObject* node) {
  TExploreAttributes attrs = TEObjectDef::AttrsInCxt(node);
  auto* database = dynamic_cast<TDbZDE*>(root_);
  TExploreObject* owner = node;
  while (owner && !dynamic_cast<TDbZDESubObject*>(owner)) owner = owner->Owner();
  // Members are editable only while their index or reference is new; columns of a saved one stay
  // fixed.
  if (!database || !database->CanEdit() || !owner || owner->State() != esNew) attrs -= kEditAttrs;
  return attrs;
}

TDbZDEXFieldNum::TDbZDEXFieldNum(const TCreation& creation, TEPropDef* definition)
    : TEProp(creation, definition) {}

// The table type is read from the table file on first use and kept through ResetValue; new and
// deleted tables have no file to read, so their value stays as set.
TVariant TDbZDETableType::GetValue() {
  if (value_.IsNull()) {
    auto* table = dynamic_cast<TDbZDETable*>(GetProperties()->Owner());
    if (table && table->State() != esNew && table->State() != esDeleted)
      ResetValue(TVariant(table->ReadTableType()));
  }
  return TEProp::GetValue();
}

// --- objects ---

TDbZDE* TDbZDEObject::Database() const {
  return dynamic_cast<TDbZDE*>(root_);
}

TDbZDETable* TDbZDESubObject::Table() {
  return OwningTable(this);
}

// A zero-filled record of the kind's size receives every record property of this object, with no
// locale; properties without a record position are skipped, and an object of another kind raises.
std::string TDbZDESubObject::ToRecord() {
  auto* kind = dynamic_cast<TDbZDEObjectDef*>(object_def_);
  if (!kind) MrqErrorCxt("DbZDE: No record for " + Name(), SErrorInternal);
  std::string record(static_cast<std::size_t>(kind->RecordSize()), '\0');
  TEPropDefs& definitions = kind->PropDefs();
  for (int i = 0; i < definitions.GetCount(); ++i) {
    auto* definition = dynamic_cast<TDbZDERecPropDef*>(definitions.GetItem(i));
    if (!definition) continue;
    definition->WriteRecord(GetNameValue(definition->Name()), record, nullptr);
  }
  return record;
}

// TDbZDETable

TDbZDETable::~TDbZDETable() = default;

std::string TDbZDETable::TableFile() {
  // A new or renamed table is named by its current name, with the extension added when that name
  // has no dot: "ORDERS" with DB gives "ORDERS.DB", while "ORDERS.TXT" is kept as it is.
  if (State() == esNew || !OriginalName().empty()) {
    std::string name = Name();
    std::string extension = VToS(GetNameValue("EXTENSION"));
    if (!extension.empty() && name.find('.') == std::string::npos) name += "." + extension;
    return name;
  }
  // A saved table uses its stored FILENAME with the extension, or the extension alone when
  // FILENAME is empty.
  std::string file = VToS(GetNameValue("FILENAME"));
  std::string extension = VToS(GetNameValue("EXTENSION"));
  if (file.empty()) return extension;
  return extension.empty() ? file : file + "." + extension;
}

// Under STANDARD the driver is the table's TYPE, PARADOX when that is empty; any other driver
// names itself.
std::string TDbZDETable::DriverType() {
  TDbZDE* database = Database();
  if (database->GetDriverName() == "STANDARD") {
    std::string type = VToS(GetNameValue("TYPE"));
    return type.empty() ? std::string("PARADOX") : type;
  }
  return database->GetDriverName();
}

std::string TDbZDETable::TableTypeName() {
  if (Database()->GetDriverName() == "STANDARD") return VToS(GetNameValue("TABLETYPE"));
  return Database()->GetDriverName();
}

// Lines of the form "n=name", n counting the live columns from 1 in their order, not their
// FIELDNUM: ID, a deleted X and NAME give "1=ID" and "2=NAME". The list is kept until ResetCaches.
TStringList& TDbZDETable::ColumnValues() {
  if (!column_values_made_) {
    column_values_.Clear();
    TEObjectSet* columns = GetOSet("Column");
    int number = 0;
    for (TExploreObject* column : LiveMembers(columns))
      column_values_.Add(std::to_string(++number) + "=" + column->Name());
    column_values_made_ = true;
  }
  return column_values_;
}

// Calls TExploreObject's check directly, skipping any override between it and this class.
TMrqErrorPtr TDbZDETable::CheckValidName(const std::string& name) {
  return TExploreObject::CheckValidName(name);
}

TEValueMap* TDbZDETable::ColumnMap() {
  // One map serves every editor; its values are refreshed on each call, so an editor handed out
  // earlier shows the current columns.
  if (!column_map_) column_map_ = std::make_unique<TEValueMap>();
  column_map_->SetValues(ColumnValues());
  return column_map_.get();
}

void TDbZDETable::GetPropertyEditor(TEPropertyDef* definition) {
  // Under STANDARD the table type is chosen from the types listed for the table's driver.
  if (definition->Name() == "TABLETYPE" && Database()->GetDriverName() == "STANDARD") {
    definition->SetEditor(Database()->TableTypeValues(DriverType()));
    return;
  }
  TDbZDESubObject::GetPropertyEditor(definition);
}

void TDbZDEColumn::GetPropertyEditor(TEPropertyDef* definition) {
  TDbZDETable* table = Table();
  // A column's type is chosen from the field types of its table's driver and table type.
  if (definition->Name() == "TYPE" && table && Database()->GetDriverName() == "STANDARD") {
    definition->SetEditor(Database()->FieldTypeValues(table->DriverType(), table->TableTypeName()));
    return;
  }
  TDbZDESubObject::GetPropertyEditor(definition);
}

void TDbZDEValCheck::GetPropertyEditor(TEPropertyDef* definition) {
  TDbZDETable* table = Table();
  // A check picks its column from the table's column numbers and names.
  if (definition->Name() == "FIELDNUM" && table) {
    definition->SetEditor(table->ColumnMap());
    return;
  }
  TDbZDESubObject::GetPropertyEditor(definition);
}

void TDbZDEXColumn::GetPropertyEditor(TEPropertyDef* definition) {
  TDbZDETable* table = ColumnTable();
  // ColumnTable may be the table a reference points to, so foreign columns list that table's
  // columns.
  if (definition->Name() == "FIELDNUM" && table) {
    definition->SetEditor(table->ColumnMap());
    return;
  }
  TEObject::GetPropertyEditor(definition);
}

// The driver's index types are read once and kept until ResetCaches; each Boolean column becomes
// DbiTrue or DbiFalse.
const std::vector<DBIIdxType>& TDbZDETable::IndexTypes() {
  if (!index_types_read_) {
    index_types_.clear();
    TIndexTypesList list;
    list.DriverName = DriverType();
    list.Open();
    while (!list.Eof()) {
      DBIIdxType type{};
      type.iKind = static_cast<std::uint16_t>(list.FieldByName("KIND")->AsInteger());
      type.bPrimary = list.FieldByName("PRIMARY")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bUnique = list.FieldByName("UNIQUE")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bMaintained = list.FieldByName("MAINTAINED")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bExpression = list.FieldByName("EXPRESSION")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bSubset = list.FieldByName("SUBSET")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bDescending = list.FieldByName("DESCENDING")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bCaseInsensitive = list.FieldByName("CASEINSENSITIVE")->AsBoolean() ? DbiTrue : DbiFalse;
      type.bFldDescending = list.FieldByName("FIELDDESCENDING")->AsBoolean() ? DbiTrue : DbiFalse;
      type.iMaxKeyFields =
          static_cast<std::uint16_t>(list.FieldByName("MAXKEYFIELDS")->AsInteger());
      type.bSingleField = list.FieldByName("SINGLEFIELD")->AsBoolean() ? DbiTrue : DbiFalse;
      index_types_.push_back(type);
      list.Next();
    }
    index_types_read_ = true;
  }
  return index_types_;
}

DBITblType TDbZDETable::TableTypeDesc() {
  DBITblType desc{};
  // Check raises when the engine has no description for this driver and table type.
  Check(DbiGetTableTypeDesc(DriverType().c_str(), TableTypeName().c_str(), &desc));
  return desc;
}

std::string TDbZDETable::ReadTableType() {
  TDbZDE* database = Database();
  database->Open();
  hDBIDb db = database->Database()->Handle();
  hDBICur cursor = nullptr;
  std::string file = TableFile();
  // Opens the table read-only and shared; a missing password is retried for as long as the session
  // supplies one, while any other failure disconnects the children and raises.
  for (;;) {
    DBIResult result = DbiOpenTable(db, file.c_str(), nullptr, nullptr, nullptr, dbiREADONLY,
                                    dbiOPENSHARED, &cursor);
    if (result == DBIERR_NONE) break;
    if (result == DBIERR_NOPASSWORD && Session.GetPassword()) continue;
    DisconnectChildren();
    Check(result);
  }
  char type[260] = {};
  DBIResult result = DbiGetProp(cursor, curTABLETYPE, type, sizeof type);
  // The cursor is closed before the result is checked, so a failed read does not leave it open.
  DbiCloseCursor(&cursor);
  Check(result);
  return ToAnsi(nullptr, type);
}

// Only flags the column list for rebuilding; its lines are made again on the next ColumnValues
// call.
void TDbZDETable::ResetCaches() {
  index_types_.clear();
  index_types_read_ = false;
  column_values_made_ = false;
}

void TDbZDETable::DoAfterNew() {
  TDbZDESubObject::DoAfterNew();
  // Only the STANDARD driver gets defaults: a Paradox table with the DB extension and the last
  // table type listed for Paradox.
  if (Database()->GetDriverName() != "STANDARD") return;
  ResetValue("TYPE", TVariant("PARADOX"), false);
  ResetValue("EXTENSION", TVariant("DB"), false);
  TEValueMap* types = Database()->TableTypeValues("PARADOX");
  if (types->Values().Count() > 0)
    ResetValue("TABLETYPE", types->GetValue(types->Values().Count() - 1), false);
  // Applying the type checks that it can be created and sets which part sets may get new members.
  ApplyTableType();
}

void TDbZDETable::SetPropertyValue(TEProperty* property) {
  if (property->Name() == "TYPE") {
    std::string type = AsciiUpperCase(VToS(property->GetValue()));
    // Only PARADOX and DBASE are accepted, in any case; the extension follows the type, DBF for
    // DBASE and DB otherwise.
    if (type != "PARADOX" && type != "DBASE") MrqErrorFmt(SErrorCannotCreate, {type});
    ResetValue("EXTENSION", TVariant(type == "DBASE" ? "DBF" : "DB"), false);
    // Index types depend on the driver, so the cached ones are dropped.
    ResetCaches();
    TEValueMap* types = Database()->TableTypeValues(type);
    // Switching types selects the first table type listed for the new driver.
    if (types->Values().Count() > 0) ResetValue("TABLETYPE", types->GetValue(0), false);
    ApplyTableType();
  } else if (property->Name() == "TABLETYPE") {
    ApplyTableType();
  }
  TDbZDESubObject::SetPropertyValue(property);
}

// A new table needs a type it can create, a saved one a type it can restructure; then each part
// set is allowed new members or, when the type lacks that feature, loses its live members and
// eaNew.
void TDbZDETable::ApplyTableType() {
  DBITblType desc = TableTypeDesc();
  if (State() == esNew && !desc.bCanCreate) MrqErrorFmt(SErrorCannotCreate, {Name()});
  if (State() != esNew && !desc.bCanRestructure) MrqErrorFmt(SErrorCannotEdit, {Name()});
  struct TSetRule {
    const char* kind;  // the set's object class
    bool allowed;      // the table type supports it
  };
  for (const TSetRule& rule :
       {TSetRule{"ValCheck", desc.bValChecks != 0}, TSetRule{"Security", desc.bSecurity != 0},
        TSetRule{"Reference", desc.bRefIntegrity != 0},
        TSetRule{"Index", desc.bPrimaryKey != 0 || desc.bIndexing != 0}}) {
    TEObjectSet* set = GetOSet(rule.kind);
    if (!set) continue;
    if (rule.allowed) {
      set->SetAttrMask({eaNew}, {});
    } else {
      // Changing to a type without validity checks deletes the checks already made.
      for (TExploreObject* member : LiveMembers(set)) member->Delete();
      set->SetAttrMask({}, {eaNew});
    }
  }
}

void TDbZDETable::DoBeforeSave() {
  TDbZDESubObject::DoBeforeSave();
  TDbZDE* database = Database();
  database->Open();
  hDBIDb db = database->Database()->Handle();
  // A deleted table's file is deleted, a new one is created, and a renamed one is renamed from its
  // stored file name to the new one; an unchanged table has no call of its own.
  if (State() == esDeleted) {
    Check(DbiDeleteTable(db, TableFile().c_str(), nullptr));
  } else if (State() == esNew) {
    CreateTable();
    TakeFileName();
  } else if (!OriginalName().empty()) {
    std::string old_file = VToS(GetNameValue("FILENAME"));
    std::string extension = VToS(GetNameValue("EXTENSION"));
    if (!extension.empty()) old_file += "." + extension;
    Check(DbiRenameTable(db, old_file.c_str(), nullptr, TableFile().c_str()));
    TakeFileName();
  }
  // The schema cache is flushed under the current file name in every case.
  database->Database()->FlushSchemaCache(TableFile());
}

// After a create or rename, FILENAME gets the file name without its extension, matched in any
// case, and NAME the whole file: "Orders.db" with DB gives "Orders". A name that is only "." plus
// the extension keeps it.
void TDbZDETable::TakeFileName() {
  std::string file = TableFile();
  std::string extension = VToS(GetNameValue("EXTENSION"));
  std::string stem = file;
  if (!extension.empty() && stem.size() > extension.size() + 1 &&
      SameText(stem.substr(stem.size() - extension.size() - 1), "." + extension))
    stem.resize(stem.size() - extension.size() - 1);
  ResetValue("FILENAME", TVariant(stem), false);
  ResetValue("NAME", TVariant(file), false);
  // The object is renamed by force when the file name differs from its name, e.g. after the
  // extension was added.
  if (Name() != file) ForceRename(file);
}

void TDbZDETable::CreateTable() {
  std::vector<DBIFieldDesc> fields;
  int number = 0;
  // Each live column's record is copied into a field description as far as both reach; field
  // numbers are reassigned 1, 2, … by position, ignoring FIELDNUM, and the name is cut to fit with
  // a terminating zero.
  for (TExploreObject* member : LiveMembers(GetOSet("Column"))) {
    auto* column = static_cast<TDbZDEColumn*>(member);
    std::string record = column->ToRecord();
    DBIFieldDesc field{};
    std::memcpy(&field, record.data(), std::min(record.size(), sizeof field));
    field.iFldNum = static_cast<std::uint16_t>(++number);
    std::string name = column->Name();
    std::memset(field.szName, 0, sizeof field.szName);
    std::memcpy(field.szName, name.data(), std::min(name.size(), sizeof field.szName - 1));
    fields.push_back(field);
  }
  std::vector<DBIIndexDesc> indexes;
  for (TExploreObject* member : LiveMembers(GetOSet("Index"))) {
    std::string record = static_cast<TDbZDEIndex*>(member)->IndexRecord();
    DBIIndexDesc index{};
    std::memcpy(&index, record.data(), std::min(record.size(), sizeof index));
    indexes.push_back(index);
  }
  std::vector<DBIVchkDesc> checks;
  for (TExploreObject* member : LiveMembers(GetOSet("ValCheck"))) {
    std::string record = static_cast<TDbZDEValCheck*>(member)->CheckRecord();
    DBIVchkDesc check{};
    std::memcpy(&check, record.data(), std::min(record.size(), sizeof check));
    checks.push_back(check);
  }
  // The description points into the three vectors, so they must live until the create call
  // returns.
  CRTblDesc desc{};
  std::string file = TableFile();
  std::strncpy(desc.szTblName, file.c_str(), sizeof desc.szTblName - 1);
  std::string type = DriverType();
  std::strncpy(desc.szTblType, type.c_str(), sizeof desc.szTblType - 1);
  desc.iFldCount = static_cast<std::uint16_t>(fields.size());
  desc.pFldDesc = fields.data();
  desc.iIdxCount = static_cast<std::uint16_t>(indexes.size());
  desc.pIdxDesc = indexes.data();
  desc.iValChkCount = static_cast<std::uint16_t>(checks.size());
  desc.pVchkDesc = checks.data();
  // A table of that name already in the folder is never replaced: its data would be lost.
  Check(DbiCreateTable(Database()->Database()->Handle(), false, &desc));
}

// TDbZDEColumn

DBIFldType TDbZDEColumn::FieldTypeDesc() {
  TDbZDETable* table = Table();
  DBIFldType desc{};
  TVariant type = GetNameValue("TYPE");
  Check(DbiGetFieldTypeDesc(table->DriverType().c_str(), table->TableTypeName().c_str(),
                            static_cast<std::uint16_t>(type.IsNull() ? 0 : type.AsInteger()),
                            &desc));
  return desc;
}

void TDbZDEColumn::DoAfterNew() {
  TDbZDESubObject::DoAfterNew();
  TDbZDETable* table = Table();
  if (!table) return;
  // The new column gets the next number above the highest among its live siblings: siblings
  // numbered 1 and 3 give 4.
  int highest = 0;
  for (TExploreObject* column : LiveMembers(dynamic_cast<TEObjectSet*>(Owner())))
    if (column != this)
      highest = std::max(highest, column->GetNameValue("FIELDNUM").IsNull()
                                      ? 0
                                      : column->GetNameValue("FIELDNUM").AsInteger());
  ResetValue("FIELDNUM", TVariant(highest + 1), false);
  TEValueMap* types = Database()->FieldTypeValues(table->DriverType(), table->TableTypeName());
  // The new column starts with the first field type listed for its table's driver and table type.
  if (types->Values().Count() > 0) SetNameValue("TYPE", types->GetValue(0));
  // The table's column list has changed, so its caches are dropped.
  table->ResetCaches();
}

void TDbZDEColumn::SetPropertyValue(TEProperty* property) {
  TDbZDETable* table = Table();
  // A type must be one the driver can create, and a type allowed once per table raises
  // SErrorTooMany when another live column already has it.
  if (property->Name() == "TYPE" && table) {
    DBIFldType desc = FieldTypeDesc();
    std::string type_name(desc.szName, strnlen(desc.szName, sizeof desc.szName));
    if (!desc.bCanCreate) MrqErrorFmt(SErrorCannotCreate, {type_name});
    if (desc.bOncePerTable) {
      for (TExploreObject* column : LiveMembers(dynamic_cast<TEObjectSet*>(Owner())))
        if (column != this && VarEqual(column->GetNameValue("TYPE"), property->GetValue()))
          MrqErrorFmt(SErrorTooMany, {1, type_name, table->Name()});
    }
    ResetValue("TYPENAME", TVariant(type_name), false);
    // Units can be set only for a type of variable size whose minimum and maximum differ.
    EnableNew(this, "UNITS1", !desc.bFixedSize && desc.iMinUnits1 != desc.iMaxUnits1);
    EnableNew(this, "UNITS2", !desc.bFixedSize && desc.iMinUnits2 != desc.iMaxUnits2);
    if (desc.bFixedSize) {
      ResetValue("UNITS1", TVariant(0), false);
      ResetValue("UNITS2", TVariant(0), false);
    } else if (desc.iMinUnits1 != desc.iMaxUnits1) {
      // A variable first unit starts at the type's maximum, capped at 20: a maximum of 255 gives
      // 20, one of 10 gives 10.
      ResetValue("UNITS1", TVariant(desc.iMaxUnits1 < 20 ? desc.iMaxUnits1 : 20), false);
    }
  } else if ((property->Name() == "UNITS1" || property->Name() == "UNITS2") && table) {
    DBIFldType desc = FieldTypeDesc();
    bool first = property->Name() == "UNITS1";
    int low = first ? desc.iMinUnits1 : desc.iMinUnits2;
    int high = first ? desc.iMaxUnits1 : desc.iMaxUnits2;
    int value = property->GetValue().IsNull() ? 0 : property->GetValue().AsInteger();
    // A fixed size, or equal limits, allows only 0; otherwise the value must lie between the
    // limits: with limits 1 to 255, 300 raises the above-maximum error.
    if (desc.bFixedSize || low == high) {
      if (value != 0) MrqErrorFmt(SErrorValueAboveMax, {property->GetTitleName(), "0"});
    } else if (value < low) {
      MrqErrorFmt(SErrorValueBelowMin, {property->GetTitleName(), std::to_string(low)});
    } else if (value > high) {
      MrqErrorFmt(SErrorValueAboveMax, {property->GetTitleName(), std::to_string(high)});
    }
  }
  // A new name or number changes the table's column list, so its caches are dropped.
  if (property->Name() == "NAME" || property->Name() == "FIELDNUM") {
    if (table) table->ResetCaches();
  }
  TDbZDESubObject::SetPropertyValue(property);
}

// TDbZDEIndex

void TDbZDEIndex::LoadFromCursor(TDataSet& dataset) {
  TDbZDESubObject::LoadFromCursor(dataset);
  // Key columns and descending flags come from the row; an index read without a name is called
  // PRIMARY, since IndexRecord writes an empty name for a Paradox primary index.
  Database()->GetIndexInfo(dataset, this);
  if (Name().empty()) SetName("PRIMARY");
}

void TDbZDEIndex::DoAfterNew() {
  TDbZDESubObject::DoAfterNew();
  TDbZDETable* table = Table();
  if (!table) return;
  // A dBASE table's index is a tag; a Paradox table's first index is its primary one, the
  // others are secondary.
  zde::TIndexKind kind = zde::TIndexKind::kTag;
  if (table->DriverType() != "DBASE") {
    kind = zde::TIndexKind::kPrimary;
    for (TExploreObject* other : LiveMembers(dynamic_cast<TEObjectSet*>(Owner())))
      if (other != this && IsTrue(other->GetNameValue("PRIMARY")))
        kind = zde::TIndexKind::kSecondary;
  }
  ApplyIndexKind(kind);
}

// Precondition: the index belongs to a table. The last index type of the driver with this kind is
// used; when none matches, every flag stays off.
void TDbZDEIndex::ApplyIndexKind(zde::TIndexKind kind) {
  TDbZDETable* table = Table();
  DBIIdxType type{};
  bool no_case_sibling = false;  // a secondary index may turn into one that ignores case
  for (const DBIIdxType& t : table->IndexTypes()) {
    if (t.iKind == static_cast<std::uint16_t>(kind)) type = t;
    no_case_sibling =
        no_case_sibling || t.iKind == static_cast<std::uint16_t>(zde::TIndexKind::kSecondaryNoCase);
  }
  bool primary = kind == zde::TIndexKind::kPrimary;
  ResetValue("PRIMARY", TVariant(primary), false);
  // A primary index is always unique; any other kind starts out not unique.
  ResetValue("UNIQUE", TVariant(primary), false);
  ResetValue("AUTO", TVariant(type.bMaintained != 0), false);
  ResetValue("CASEINSENSITIVE", TVariant(kind == zde::TIndexKind::kSecondaryNoCase), false);
  // The index type's flags say which of its properties a new index may set.
  EnableNew(this, "PRIMARY", false);
  EnableNew(this, "TAGNAME", kind == zde::TIndexKind::kTag);
  EnableNew(this, "UNIQUE", !primary && type.bUnique != 0);
  EnableNew(this, "DESCENDING", type.bDescending != 0);
  EnableNew(this, "CASEINSENSITIVE",
            type.bCaseInsensitive != 0 || (kind == zde::TIndexKind::kSecondary && no_case_sibling));
  EnableNew(this, "KEYEXP", type.bExpression != 0);
  EnableNew(this, "CONDITION", type.bSubset != 0);
}

// The base record from the index's properties, plus its name, tag, key count, key column numbers
// and descending flags in the engine's layout.
std::string TDbZDEIndex::IndexRecord() {
  std::string record = ToRecord();
  TDbZDETable* table = Table();
  std::vector<int> numbers;
  std::vector<bool> flags;
  for (TExploreObject* member : LiveMembers(GetOSet("IndexColumn"))) {
    TVariant number = member->GetNameValue("FIELDNUM");
    numbers.push_back(number.IsNull() ? 0 : number.AsInteger());
    flags.push_back(IsTrue(member->GetNameValue("DESCENDING")));
  }
  if (numbers.empty()) {
    // With no live column members, the key columns read when the index was loaded are used.
    numbers.assign(key_fields.begin(), key_fields.end());
    flags = descending;
  }
  auto* kind = object_def_;
  std::string name = Name();
  // A Paradox primary index is written with an empty name.
  if (IsTrue(GetNameValue("PRIMARY")) && table && table->DriverType() == "PARADOX") name.clear();
  RecProp(kind, "NAME")->WriteRecord(TVariant(name), record, nullptr);
  if (table && table->DriverType() == "DBASE")
    RecProp(kind, "TAGNAME")->WriteRecord(TVariant(Name()), record, nullptr);
  // The key count holds every key column, while at most 16 numbers and 16 flags are written:
  // columns 1 and 3 with the second descending give count 2, words 1 and 3, flag bytes 0 and 1.
  Put(record, RecProp(kind, "KEYCOUNT")->Position(), static_cast<std::uint16_t>(numbers.size()));
  int at = RecProp(kind, "KEYFIELDS")->Position();
  for (std::size_t i = 0; i < numbers.size() && i < 16; ++i)
    Put(record, at + static_cast<int>(2 * i), static_cast<std::uint16_t>(numbers[i]));
  at = RecProp(kind, "DESCFIELDS")->Position();
  for (std::size_t i = 0; i < flags.size() && i < 16; ++i)
    record[static_cast<std::size_t>(at) + i] = flags[i] ? 1 : 0;
  return record;
}

void TDbZDEIndex::DoBeforeSave() {
  TDbZDESubObject::DoBeforeSave();
  TDbZDETable* table = Table();
  // Only indexes of a saved table are added or dropped here; a new table gets its indexes from
  // CreateTable and a deleted one needs none. A modified index makes no call.
  if (!table || table->State() == esNew || table->State() == esDeleted) return;
  TDbZDE* database = Database();
  database->Open();
  hDBIDb db = database->Database()->Handle();
  std::string file = table->TableFile();
  if (State() == esNew) {
    std::string record = IndexRecord();
    DBIIndexDesc index{};
    std::memcpy(&index, record.data(), std::min(record.size(), sizeof index));
    Check(DbiAddIndex(db, nullptr, file.c_str(), table->DriverType().c_str(), &index, nullptr));
  } else if (State() == esDeleted) {
    std::string name = VToS(GetNameValue("NAME"));
    std::string tag = VToS(GetNameValue("TAGNAME"));
    // An index is dropped by its stored NAME and TAGNAME.
    Check(DbiDeleteIndex(db, nullptr, file.c_str(), nullptr, name.c_str(), tag.c_str(), 0));
  }
  database->Database()->FlushSchemaCache(file);
}

// TDbZDEValCheck

void TDbZDEValCheck::SetPropertyValue(TEProperty* property) {
  // A column may have only one check: another live check with the same FIELDNUM raises
  // SErrorTooMany.
  if (property->Name() == "FIELDNUM") {
    TDbZDETable* table = Table();
    for (TExploreObject* check : LiveMembers(dynamic_cast<TEObjectSet*>(Owner())))
      if (check != this && VarEqual(check->GetNameValue("FIELDNUM"), property->GetValue()))
        MrqErrorFmt(SErrorTooMany, {1, GetObjectClass(), table ? table->Name() : std::string()});
  }
  TDbZDESubObject::SetPropertyValue(property);
}

void TDbZDEValCheck::LoadFromCursor(TDataSet& dataset) {
  TDbZDESubObject::LoadFromCursor(dataset);
  TDbZDETable* table = Table();
  // A check is named after the column with its number in the table's column list, or by its NAME
  // when none has.
  std::string column =
      table ? table->ColumnValues().Values(VToS(GetNameValue("FIELDNUM"))) : std::string();
  SetName(column.empty() ? VToS(GetNameValue("NAME")) : column);
}

TMrqErrorPtr TDbZDEValCheck::CheckValidName(const std::string& name) {
  return TExploreObject::CheckValidName(name);
}

std::string TDbZDEValCheck::CheckRecord() {
  std::string record = ToRecord();
  auto* kind = object_def_;
  struct TFlag {
    const char* flag;   // the Boolean column
    const char* value;  // the value it tells of
  };
  // Each HAS flag is set from whether its value has any text, overwriting what ToRecord wrote for
  // it.
  for (const TFlag& f :
       {TFlag{"HASMIN", "MINVALUE"}, TFlag{"HASMAX", "MAXVALUE"}, TFlag{"HASDEFAULT", "DEFAULT"}})
    RecProp(kind, f.flag)
        ->WriteRecord(TVariant(!VToS(GetNameValue(f.value)).empty()), record, nullptr);
  return record;
}

// TDbZDEReference

void TDbZDEReference::LoadFromCursor(TDataSet& dataset) {
  TDbZDESubObject::LoadFromCursor(dataset);
  // Fills the reference's column numbers and the table it points to.
  Database()->GetReferenceInfo(dataset, this);
}

// TDbZDEXColumn

TDbZDETable* TDbZDEXColumn::ColumnTable() {
  // Foreign columns belong to the table the reference points to, found by name among this table's
  // siblings; when it is missing, or for any other list, the own table is used.
  TDbZDETable* table = OwningTable(this);
  auto* set = dynamic_cast<TEObjectSet*>(Owner());
  auto* reference = set ? dynamic_cast<TDbZDEReference*>(set->Owner()) : nullptr;
  if (reference && set->GetObjectClass() == "ForeignColumn" && table) {
    auto* tables = dynamic_cast<TEObjectSet*>(table->Owner());
    auto* other =
        tables ? dynamic_cast<TDbZDETable*>(tables->Children().FindByName(reference->other_table))
               : nullptr;
    if (other) return other;
  }
  return table;
}

TMrqErrorPtr TDbZDEXColumn::CheckValidName(const std::string& name) {
  return TExploreObject::CheckValidName(name);
}

void TDbZDEXColumn::SetPropertyValue(TEProperty* property) {
  if (property->Name() == "FIELDNUM") {
    TDbZDETable* table = ColumnTable();
    if (table) {
      // Choosing a column number renames the member after that column; an unknown number keeps its
      // name.
      std::string name = table->ColumnValues().Values(VToS(property->GetValue()));
      if (!name.empty()) ForceRename(name);
    }
  }
  TEObject::SetPropertyValue(property);
}

TDbZDEXColumnRef::TDbZDEXColumnRef(TEObjectRefs* refs, std::string& definition)
    : TDbObjectRef(refs, definition) {}

// Members are built from the numbers the owner read at load time instead of from a query: an
// index's key columns and flags, or a reference's own or foreign columns depending on the target
// class; any other owner gets none.
void TDbZDEXColumnRef::DoLoadChildren(TEObjectSet* set) {
  std::vector<int> numbers;
  std::vector<bool> flags;
  if (auto* index = dynamic_cast<TDbZDEIndex*>(set->Owner())) {
    numbers = index->key_fields;
    flags = index->descending;
  } else if (auto* reference = dynamic_cast<TDbZDEReference*>(set->Owner())) {
    numbers = TargetClass() == "ForeignColumn" ? reference->other_fields : reference->this_fields;
  } else {
    return;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    auto* member = static_cast<TDbZDEXColumn*>(CreateInstance(set));
    TDbZDETable* table = member->ColumnTable();
    std::string name =
        table ? table->ColumnValues().Values(std::to_string(numbers[i])) : std::string();
    // A number with no column in the list becomes the member's name as text.
    member->SetName(name.empty() ? std::to_string(numbers[i]) : name);
    member->ResetValue("FIELDNUM", TVariant(numbers[i]), false);
    // Only index columns have a DESCENDING property; a flag beyond the loaded ones is false.
    if (GetTargetDef()->PropDefs().FindByName("DESCENDING"))
      member->ResetValue("DESCENDING", TVariant(i < flags.size() && flags[i]), false);
  }
}

// --- TDbZDE ---

TDbZDE::TDbZDE(const TCreation& creation) : TDb(creation) {}

TDbZDE::~TDbZDE() {
  ObjectDefs().Clear();
}

std::string TDbZDE::RootId(bool generic) const {
  // The generic id is "ZDE"; otherwise the id is the class name of the actual root.
  if (generic) return "ZDE";
  return const_cast<TDbZDE*>(this)->GetObjectClass();
}

bool TDbZDE::CanEdit() {
  // The base root refuses every edit.
  return false;
}

void TDbZDE::DoRefresh() {
  // Cached type value maps are dropped, so they are read again on next use.
  values_.clear();
  TDb::DoRefresh();
}

// Builds and describes the kind for `name`, raising SErrorNoExplorer for an unknown name; if
// Describe fails the kind is deleted and the exception passes on, so the caller owns the result
// only on success.
TEObjectDef* TDbZDE::CreateDef(const std::string& name) {
  TEObjectDef* result = nullptr;
  if (name == "Table") {
    result = new TDbZDEDefTable(this, name);
  } else if (name == "Procedure") {
    result = new TDbZDEDefProcedure(this, name);
  } else if (name == "Column") {
    result = new TDbZDEDefColumn(this, name);
  } else if (name == "Index") {
    result = new TDbZDEDefIndex(this, name);
  } else if (name == "ValCheck") {
    result = new TDbZDEDefValCheck(this, name);
  } else if (name == "Reference") {
    result = new TDbZDEDefReference(this, name);
  } else if (name == "Security") {
    result = new TDbZDEDefSecurity(this, name);
  } else if (name == "Family") {
    result = new TDbZDEDefFamily(this, name);
  } else if (name == "FormalParameter") {
    result = new TDbZDEDefFormalParameter(this, name);
  } else if (name == "IndexColumn" || name == "PrimaryColumn" || name == "ForeignColumn") {
    result = new TEZDEObjectDef(this, name);
  } else {
    MrqErrorFmt(SErrorNoExplorer, {name});
  }
  try {
    result->Describe();
    if (name == "Table") {
      // TABLETYPE is added after Describe as a plain property, so it has no record position;
      // TDbZDETableType reads its value from the table file.
      auto* type = static_cast<TEPropDef*>(MakePropDef<TEPropDef>(&result->PropDefs()));
      type->SetName("TABLETYPE");
      type->SetTitle("Table Type");
      type->SetTitleLevel(2);
      type->SetFieldType(ftString);
      type->SetSize(32);
      type->SetPropClass(&TDbZDETableType::StaticClass());
    }
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

std::unique_ptr<TDataSet> TDbZDE::CreateDataset(TEObjectSet* set) {
  // Only ZDE kinds have a dataset; any other kind is not supported.
  auto* kind = dynamic_cast<TDbZDEObjectDef*>(set->ObjectRef()->GetTargetDef());
  if (!kind) NotSupported();
  Open();
  std::unique_ptr<TMetaDataList> list = kind->CreateList();
  list->SetDatabaseName(Name());
  // The set's owner is the list's parent; it is null when that owner is not a TEObjects.
  kind->SetupList(*list, dynamic_cast<TEObjects*>(set->Owner()));
  return list;
}

void TDbZDE::GetIndexInfo(TDataSet& dataset, TDbZDEIndex* index) {
  // At most 16 key columns are read; each gets its flag from the DESCFIELDS byte at its index,
  // false when that byte is missing or zero.
  int count = dataset.FieldByName("KEYCOUNT")->AsInteger();
  index->key_fields = WordsOf(dataset.FieldByName("KEYFIELDS")->AsString(), std::min(count, 16));
  std::string flags = dataset.FieldByName("DESCFIELDS")->AsString();
  index->descending.clear();
  for (int i = 0; i < static_cast<int>(index->key_fields.size()); ++i)
    index->descending.push_back(i < static_cast<int>(flags.size()) && flags[i] != 0);
}

void TDbZDE::GetReferenceInfo(TDataSet& dataset, TDbZDEReference* reference) {
  // Own and foreign column numbers are read up to the same count, capped at 16.
  int count = std::min(dataset.FieldByName("FIELDCOUNT")->AsInteger(), 16);
  reference->this_fields = WordsOf(dataset.FieldByName("THISFIELDS")->AsString(), count);
  reference->other_fields = WordsOf(dataset.FieldByName("OTHERFIELDS")->AsString(), count);
  std::string other = dataset.FieldByName("OTHERTABLE")->AsString();
  // Under STANDARD the table pointed to takes this table's extension, so ColumnTable can find it
  // by name: "CUSTOMER.DBF" becomes "CUSTOMER.DB" for a table with extension DB, and a name with
  // no dot just gets the extension.
  if (GetDriverName() == "STANDARD") {
    if (TDbZDETable* table = reference->Table()) {
      std::string extension = VToS(table->GetNameValue("EXTENSION"));
      std::string base = other.substr(0, other.rfind('.'));
      other = extension.empty() ? base : base + "." + extension;
    }
  }
  reference->other_table = other;
}

TEValueMap* TDbZDE::CachedValues(const std::string& key, TMetaDataList& list,
                                 const std::string& value, const std::string& text) {
  // Maps are found by key with a linear search, and a hit returns the same map without opening the
  // list.
  for (auto& entry : values_)
    if (entry.first == key) return entry.second.get();
  auto values = std::make_unique<TEValueMap>();
  TStringList lines;
  list.Open();
  while (!list.Eof()) {
    // On a miss the whole list is read into "value=text" lines, and the map is kept until
    // DoRefresh.
    lines.Add(list.FieldByName(value)->AsString() + "=" + list.FieldByName(text)->AsString());
    list.Next();
  }
  values->SetValues(lines);
  values_.emplace_back(key, std::move(values));
  return values_.back().second.get();
}

TEValueMap* TDbZDE::TableTypeValues(const std::string& driver) {
  TTableTypesList list;
  list.DriverName = driver;
  // Table types are keyed by driver; the NAME column is both value and text.
  TEValueMap* values = CachedValues(MDKey({"Table", "Types", driver}), list, "NAME", "NAME");
  // Tables of older versions keep their own type.
  values->Open = true;
  return values;
}

TEValueMap* TDbZDE::FieldTypeValues(const std::string& driver, const std::string& table_type) {
  TFieldTypesList list;
  list.DriverName = driver;
  list.ObjectName = table_type;
  // Field types are keyed by driver and table type; the physical type number is the value and the
  // type name its text.
  return CachedValues(MDKey({"Column", "Types", driver, table_type}), list, "PHYSICALTYPE", "NAME");
}

bool TDbStandard::CanEdit() {
  // The STANDARD explorer allows edits only when EnableEdits says so.
  return EnableEdits();
}
