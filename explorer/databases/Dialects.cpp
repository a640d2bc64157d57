/*
 * Registers explorer classes for several SQL drivers and supplies their named handlers. These
 * include expanders that build the type text for definitions, loaders that tidy property values
 * read from the catalogs, name splitting and quoting rules, system-object tests, identity readers,
 * and producers of members for index and key column sets. Each class's Handlers table chains its
 * parent's table, so a definition's handler name resolves to the most specific class first.
 * Compiled patterns are cached per database object. TDbInformix keeps ansi_, online_ and logging_
 * as ReadIdentity last set them, and its SplitName and QualifyName depend on ansi_.
 */
#include "explorer/databases/Dialects.h"

#include <cstdlib>

#include "explorer/engine/Expander.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "platform/Format.h"
#include "zde/Dbi.h"
#include "zde/data/Database.h"

// TDbSQLServer is implemented here but not registered for a driver; TDbMSSQL and TDbSybase build
// their handler tables on its table.
KVL_CLASS_IMPL(TDbRavelin)
KVL_CLASS_IMPL(TDbOracle)
KVL_CLASS_IMPL(TDbSQLServer)
KVL_CLASS_IMPL(TDbMSSQL)
KVL_CLASS_IMPL(TDbSybase)
KVL_CLASS_IMPL(TDbInformix)
KVL_CLASS_IMPL(TDbDB2)

namespace {

// Database properties the dialects read.
constexpr uint32_t kRavelinVersion = 0x04040005;
// Property ids passed to DbiGetProp: the three Informix flags are each read into a 4-byte integer,
// the DB2 version into a text buffer.
constexpr uint32_t kInformixOnline = 0x0404000B;
constexpr uint32_t kInformixLogging = 0x0404000C;
constexpr uint32_t kInformixAnsi = 0x0404000D;
constexpr uint32_t kDB2Version = 0x0404000E;
// The physical type code of Informix's fixed-width characters.
constexpr int kInformixFixedChar = 1793;

// Each class is registered under the driver name that selects it; the unit's start procedure does
// this and its end procedure does nothing.
void StartDialects() {
  RegisterDbExplorer(TDbRavelin::StaticClass(), "RAVELSQL");
  RegisterDbExplorer(TDbOracle::StaticClass(), "ORACLE");
  RegisterDbExplorer(TDbMSSQL::StaticClass(), "MSSQL");
  RegisterDbExplorer(TDbSybase::StaticClass(), "SYBASE");
  RegisterDbExplorer(TDbInformix::StaticClass(), "INFORMIX");
  RegisterDbExplorer(TDbDB2::StaticClass(), "DB2");
}

void EndDialects() {}

MRQ_UNIT(Dialects, uoDatabases + 20, StartDialects, EndDialects);

TExpander& ExpanderOf(TObject* expander) {
  return *static_cast<TExpander*>(expander);
}

// Every caller dereferences the result without a check, so the named property must exist on the
// object.
TEProperty* Prop(TEObjects* object, const std::string& name) {
  return static_cast<TEProperty*>(object->Properties().ByName(name));
}

TEProperty* PropOf(TEPropertyDef* property) {
  return static_cast<TEProperty*>(property);
}

// The property's value as a number; 0 for null or a text that is no number.
int IntOf(TEObjects* object, const std::string& name, int otherwise = 0) {
  TVariant value = Prop(object, name)->GetValue();
  if (value.IsNull()) return otherwise;
  std::string text = Trim(VToS(value));
  if (text.empty()) return otherwise;
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// The property of the object's "Type" reference: named "Type", or titled so (a reference's
// property is named after its target class).
TEProperty* TypeProp(TEObjects* object) {
  // The lookup by name comes first, then the lookup by title, so a property actually named "Type"
  // wins over one only titled so.
  if (TEPropertyDef* named = object->Properties().FindByName("Type")) {
    return static_cast<TEProperty*>(named);
  }
  if (TEPropertyDef* titled = object->Properties().FindByTitle("Type")) {
    return static_cast<TEProperty*>(titled);
  }
  return Prop(object, "Type");
}

// A property the object lacks counts as nil, as does one whose text is blank after trimming.
bool IsNilValue(TEObjects* object, const std::string& name) {
  TEPropertyDef* found = object->Properties().FindByName(name);
  return !found || Trim(VToS(static_cast<TEProperty*>(found)->GetValue())).empty();
}

// Applies `pattern` (compiled once into `cache`, case-insensitive) to the property: when it
// matches, the value becomes group 1. Nothing while the value is still to be fetched.
void ApplyPattern(std::unique_ptr<TRegularExpression>& cache, const std::string& pattern,
                  TEProperty* property) {
  if (property->StaticAttrs().Contains(paGetValue)) return;
  // The cache belongs to the caller, so handlers that pass the same member and pattern
  // (TDbRavelin's check_re_) compile it once for the database object.
  if (!cache) {
    cache = std::make_unique<TRegularExpression>(pattern, TREOptions{reCaseInsensitive});
    cache->Compile();
  }
  // The pattern is matched against the property's text form 0; without a match the value stays as
  // loaded.
  if (cache->Match(property->GetText(0))) property->ResetValue(TVariant(cache->GetMatch(1)));
}

// The object that the handler of a set's reference loads members for, and a new member.
TEObject* NewMember(TObject* ref, TEObjects* set) {
  // The handler may be given any object, so both casts are checked before a member is created
  // through the reference.
  auto* object_set = dynamic_cast<TEObjectSet*>(set);
  auto* reference = dynamic_cast<TEObjectRef*>(ref);
  if (!object_set || !reference) MrqErrorCxt(SErrorInternal, "DbSQL: a column list without a set");
  return reference->CreateInstance(object_set);
}

// The properties are set first because the member's name is derived from them afterwards.
void SetMember(TEObject* member, std::initializer_list<std::pair<const char*, TVariant>> values) {
  for (const auto& [name, value] : values) Prop(member, name)->ResetValue(value);
  member->SetName(member->GetNameFromProperties());
}

// Embedded double quotes are doubled: a"b becomes "a""b".
std::string IdentifierQuoted(const std::string& part) {
  std::string quoted = "\"";
  for (char c : part) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

const TCharSet& UpperFirst() {
  static const TCharSet set = TCharSet::Range('A', 'Z');
  return set;
}

const TCharSet& UpperRest() {
  static const TCharSet set =
      TCharSet::Range('A', 'Z') + TCharSet::Range('0', '9') + TCharSet("_$#");
  return set;
}

bool StartsWithText(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && SameText(text.substr(0, start.size()), start);
}

// Only ASCII letters are lowered; other bytes are kept.
std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// A part wrapped in double quotes is handed to DeDQuote instead of being re-cased. With upper
// true, ["scott", "\"Emp\""] gives "SCOTT" for the first part, and the second keeps its case.
void RecaseNameParts(TStringList& parts, bool upper) {
  for (int i = 0; i < parts.Count(); ++i) {
    std::string part = parts[i];
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
      parts.SetStrings(i, DeDQuote(part));
    } else {
      parts.SetStrings(i, upper ? UpperCase(part) : LowerCase(part));
    }
  }
}

// A part is plain only when it is non-empty, its first character is in `first` and all others are
// in `rest`; every other part, the empty one included, is quoted. With the upper-case sets,
// "EMP_1" stays, while "Emp" and "1X" become "\"Emp\"" and "\"1X\"".
void QuoteNameParts(TStringList& parts, const TCharSet& first, const TCharSet& rest) {
  for (int i = 0; i < parts.Count(); ++i) {
    const std::string part = parts[i];
    bool plain = !part.empty() && first.Contains(part[0]);
    for (size_t k = 1; plain && k < part.size(); ++k) plain = rest.Contains(part[k]);
    if (!plain) parts.SetStrings(i, IdentifierQuoted(part));
  }
}

// --- TDbRavelin ---

TDbRavelin::TDbRavelin(const TCreation& creation) : TDbSQL(creation) {
  // Identity is read on demand through ReadIdentity. Children, and each definition CreateDef
  // returns, compare names with CompareText.
  OnGetIdentity = [this](TDb*) { ReadIdentity(); };
  Children().CompareName = CompareText;
}

TEObjectDef* TDbRavelin::CreateDef(const std::string& name) {
  TEObjectDef* definition = TDbSQL::CreateDef(name);
  if (definition) definition->CompareName = CompareText;
  return definition;
}

// Built once, on first call, on top of TDbSQL's table; the keys are the handler names that
// definitions refer to.
const TEHandlerTable& TDbRavelin::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQL::Handlers(),
                                    {{"ColumnLoaded", H::Objects(&TDbRavelin::ColumnLoaded)},
                                     {"CopyWithDomain", H::Objects(&TDbRavelin::CopyWithDomain)},
                                     {"TypeLoaded", H::Objects(&TDbRavelin::TypeLoaded)},
                                     {"EPhysicalType", H::Objects(&TDbRavelin::EPhysicalType)},
                                     {"EType", H::Objects(&TDbRavelin::EType)},
                                     {"EParametersIn", H::Objects(&TDbRavelin::EParametersIn)},
                                     {"EParametersOut", H::Objects(&TDbRavelin::EParametersOut)},
                                     {"PResetType", H::Property(&TDbRavelin::PResetType)},
                                     {"PSetType", H::Property(&TDbRavelin::PSetType)},
                                     {"PStripCheck", H::Property(&TDbRavelin::PStripCheck)}});
  return table;
}

// The version is read as a 2-byte integer. For driver D and version 6, both the text and the key
// become "D 6". On failure the engine errors are cleared and only a text is set, with an empty
// key.
void TDbRavelin::ReadIdentity() {
  int16_t version = 0;
  if (Database() && DbiGetProp(Database()->Handle(), kRavelinVersion, &version, 2) == 0) {
    std::string text = Format("%s %d", {GetDriverName(), static_cast<int>(version)});
    SetIdentity(text, text);
    return;
  }
  DbiClearErrors();
  SetIdentity(Format("%s%s%d", {GetDriverName(), ": Unknown Version: ", 0}), std::string());
}

// Triggers whose Text starts with CHECK count as system objects, and so do types named "RDB$"
// followed by a digit: "RDB$12" is one, "RDB$" and "RDB$X" are not.
bool TDbRavelin::GetIsSystemObject(TEObject* object) {
  if (object->GetObjectClass() == "Trigger" &&
      StartsWithText(Trim(object->GetNameDisplayText("Text")), "CHECK")) {
    return true;
  }
  if (object->GetObjectCategory() == ecType) {
    const std::string& name = object->Name();
    return name.size() > 4 && SameText(name.substr(0, 4), "RDB$") && name[4] >= '0' &&
           name[4] <= '9';
  }
  return TDbSQL::GetIsSystemObject(object);
}

// The catalog form is left exactly as read.
TMrqErrorPtr TDbRavelin::SplitName(TDbSQLObjectDef*, bool definition_form, TStringList& parts) {
  // A name as the catalog holds it is exact; a name written in a definition text is upper-cased
  // unless quoted, as the server itself does.
  if (definition_form) RecaseNameParts(parts, true);
  return nullptr;
}

// The parent's step runs first; a save transaction is started only when the database is not
// already in one.
void TDbRavelin::DoBeforeSaveOp() {
  TDbSQL::DoBeforeSaveOp();
  if (!Database()->InTransaction()) StartSaveTransaction();
}

// The default text is reduced to the pattern's group, then the scale sign is turned.
void TDbRavelin::ColumnLoaded(TObject*, TEObjects* object) {
  ApplyPattern(default_re_, "DEFAULT\\_*(.*)", Prop(object, "Default"));
  AdjustTypeInfo(object);
}

void TDbRavelin::TypeLoaded(TObject*, TEObjects* object) {
  ApplyPattern(default_re_, "DEFAULT\\_*(.*)", Prop(object, "Default"));
  ApplyPattern(check_re_, "CHECK\\_*\\((.*)\\)", Prop(object, "Rule"));
  AdjustTypeInfo(object);
}

// A stored scale of -2 becomes 2; a null scale stays null.
void TDbRavelin::AdjustTypeInfo(TEObjects* object) {
  TEProperty* scale = Prop(object, "Scale");
  TVariant value = scale->GetValue();
  if (!value.IsNull()) scale->ResetValue(TVariant(-IntOf(object, "Scale")));
}

void TDbRavelin::PStripCheck(TEPropertyDef* property) {
  ApplyPattern(check_re_, "CHECK\\_*\\((.*)\\)", PropOf(property));
}

// Builds the declared type text from FieldType, SubType, Length, Scale, CharLength and
// SegmentSize. name_of turns a code into the text of FieldType's value map, or into the bare
// number when there is no map.
std::string TDbRavelin::PhysicalType(TEObjects* object) {
  TEProperty* field_type = Prop(object, "FieldType");
  int code = IntOf(object, "FieldType");
  auto name_of = [&](int type) {
    if (auto* map = dynamic_cast<TEValueMap*>(field_type->GetEditor())) {
      return map->ValueToText(0, TVariant(type));
    }
    return std::to_string(type);
  };
  // Firebird records the declared precision and whether a number was declared NUMERIC (sub-type
  // 1) or DECIMAL (2); kinds that read them give them here.
  int declared = IsNilValue(object, "SubType") ? 0 : IntOf(object, "SubType");
  int length = IntOf(object, "Length");
  int scale = IntOf(object, "Scale");
  std::string text;
  // Example: sub-type 1, no Precision, Length 4, Scale 2 gives precision 9 and the name of code 27
  // with "(9, 2)". Sub-type 2 writes "DECIMAL(9, 2)" instead.
  if ((code == 7 || code == 8 || code == 16) && (declared == 1 || declared == 2)) {
    int precision = IsNilValue(object, "Precision") ? 0 : IntOf(object, "Precision");
    if (precision == 0) precision = length == 2 ? 4 : length == 4 ? 9 : 18;
    text = Format("%s(%d, %d)",
                  {declared == 2 ? std::string("DECIMAL") : name_of(27), precision, scale});
  } else if (code == 7 || code == 8 || code == 10 || code == 11 || code == 27) {
    // Lengths 2, 4 and 8 give precisions 4, 9 and 15; any other length is its own precision,
    // raised to the scale if smaller. With scale 0 only the name is written, and length 8 takes
    // code 11's name.
    if (scale != 0) {
      int precision = length == 2 ? 4 : length == 4 ? 9 : length == 8 ? 15 : length;
      if (precision < scale) precision = scale;
      text = Format("%s(%d, %d)", {name_of(27), precision, scale});
    } else {
      if (length == 8) code = 11;
      text = Format("%s", {name_of(code)});
    }
  } else if ((code == 14 || code == 37 || code == 40) && !IsNilValue(object, "CharLength")) {
    text = Format("%s(%d)", {field_type->GetText(1), IntOf(object, "CharLength")});
  } else if (code == 261 && !IsNilValue(object, "SubType")) {
    text = Format("%s SUB_TYPE %d", {field_type->GetText(1), declared});
  } else {
    text = field_type->GetText(1);
  }
  // A non-nil segment size is appended to whichever form was chosen.
  if (!IsNilValue(object, "SegmentSize")) {
    text = Format("%s SEGMENT SIZE %s", {text, Prop(object, "SegmentSize")->GetText(1)});
  }
  auto* as_object = dynamic_cast<TEObject*>(object);
  TEObjectDef* definition = as_object ? as_object->ObjectDef() : nullptr;
  bool has_type_ref = definition && definition->ObjectRefs().FindByCategory(ecType);
  bool has_dimensions = definition && definition->ObjectRefs().FindByClass("Dimension");
  // Dimensions are added for a type itself, or for an object whose kind has no type reference.
  if (has_dimensions && (object->GetObjectCategory() == ecType || !has_type_ref)) {
    text += object->ExpandTemplate("{>Dimension}*");
  }
  return text;
}

void TDbRavelin::EPhysicalType(TObject* expander, TEObjects* object) {
  ExpanderOf(expander).SetExpansion(PhysicalType(object));
}

// A non-system type other than the object is written by its qualified name when it has a
// definition; otherwise the physical type text is built.
void TDbRavelin::EType(TObject* expander, TEObjects* object) {
  auto* as_object = dynamic_cast<TEObject*>(object);
  TEObject* type = as_object ? GetType(as_object) : nullptr;
  if (type && type != as_object && !type->GetIsSystemObject()) {
    TEObjectDef* definition = type->ObjectDef();
    ExpanderOf(expander).SetExpansion(
        definition ? definition->GetQualifiedName(false, true, type->Name()) : type->Name());
  } else {
    ExpanderOf(expander).SetExpansion(PhysicalType(object));
  }
}

// Only members whose Kind equals `kind` are taken; a missing or null Kind reads as -1 and matches
// neither 0 nor 1. Two inputs a and b give "  <a's text>,\n  <b's text>".
std::string TDbRavelin::Parameters(TEObjects* object, int kind) {
  TEObjectSet* set = object->GetOSet("Parameter");
  if (!set) return std::string();
  std::string text;
  for (int i = 0; i < set->Children().GetCount(); ++i) {
    auto* parameter = static_cast<TEObjects*>(set->Children().GetItem(i));
    if (IntOf(parameter, "Kind", -1) != kind) continue;
    if (!text.empty()) text += ",\n";
    text += "  " + parameter->GetObjectText(0);
  }
  return text;
}

void TDbRavelin::EParametersIn(TObject* expander, TEObjects* object) {
  ExpanderOf(expander).SetExpansion(Parameters(object, 0));
}

void TDbRavelin::EParametersOut(TObject* expander, TEObjects* object) {
  ExpanderOf(expander).SetExpansion(Parameters(object, 1));
}

// The owner of the changed property has its type reference cleared.
void TDbRavelin::PResetType(TEPropertyDef* property) {
  auto* object = dynamic_cast<TEObjects*>(PropOf(property)->GetProperties()->Owner());
  if (object) TypeProp(object)->ResetValue(TVariant());
}

// The four physical properties are copied from the object's type; with no type, or when the type
// is the object itself, they are nulled. The object is then marked pending.
void TDbRavelin::PSetType(TEPropertyDef* property) {
  auto* object = dynamic_cast<TEObject*>(PropOf(property)->GetProperties()->Owner());
  if (!object) return;
  TEObject* type = GetType(object);
  for (const char* name : {"FieldType", "SubType", "Length", "Scale"}) {
    TVariant value = type && type != object ? type->GetNameValue(name) : TVariant();
    Prop(object, name)->ResetValue(value);
  }
  object->SetValid(vsPending);
}

// Every same-named property except the type reference is copied. The type reference is then copied
// only when the source's non-system domain exists by name among the target database's objects of
// that class; otherwise the target's type is left as it was.
void TDbRavelin::CopyWithDomain(TObject* source, TEObjects* target) {
  auto* from = dynamic_cast<TEObjects*>(source);
  if (!from) return;
  TEProperties& properties = target->Properties();
  TEProperty* type_property = TypeProp(target);
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = static_cast<TEProperty*>(properties.GetItem(i));
    if (property == type_property) continue;
    if (TEPropertyDef* found = from->Properties().FindByName(property->Name())) {
      property->ResetValue(static_cast<TEProperty*>(found)->GetValue());
    }
  }
  auto* from_object = dynamic_cast<TEObject*>(from);
  TEObject* domain = from_object ? GetType(from_object) : nullptr;
  if (!domain || domain == from_object || domain->GetIsSystemObject()) return;
  // The target's types are the domains of the database it belongs to.
  TERoot* target_root = target->Root();
  TEObjectSet* types = target_root ? target_root->GetOSet(domain->GetObjectClass()) : nullptr;
  if (types && types->Children().FindByName(domain->Name())) {
    type_property->ResetValue(TypeProp(from)->GetValue());
  }
}

// --- TDbOracle ---

const TEHandlerTable& TDbOracle::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQL::Handlers(),
                                    {{"EDefaultName", H::Objects(&TDbOracle::EDefaultName)},
                                     {"ESynonymName", H::Objects(&TDbOracle::ESynonymName)},
                                     {"EType", H::Objects(&TDbOracle::EType)},
                                     {"SnapshotLoaded", H::Objects(&TDbOracle::SnapshotLoaded)},
                                     {"TriggerLoaded", H::Objects(&TDbOracle::TriggerLoaded)},
                                     {"PStripWhen", H::Property(&TDbOracle::PStripWhen)}});
  return table;
}

// A check constraint whose Text ends in " IS NOT NULL", in any case, counts as a system object.
bool TDbOracle::GetIsSystemObject(TEObject* object) {
  if (object->GetObjectClass() == "CheckConstraint") {
    std::string text = object->GetNameDisplayText("Text");
    const std::string tail = " IS NOT NULL";
    if (text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail)) {
      return true;
    }
  }
  return TDbSQL::GetIsSystemObject(object);
}

// Unquoted parts are upper-cased in both the catalog and the definition form.
TMrqErrorPtr TDbOracle::SplitName(TDbSQLObjectDef*, bool, TStringList& parts) {
  RecaseNameParts(parts, true);
  return nullptr;
}

// In the definition form, any part that is not a plain upper-case identifier is quoted: "emp"
// becomes "\"emp\"", while "EMP#1" stays.
void TDbOracle::QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) {
  TDbSQL::QualifyName(definition, definition_form, parts);
  if (definition_form) QuoteNameParts(parts, UpperFirst(), UpperRest());
}

// Objects whose kind has two or more name parts may be renamed only when the first qualifier
// matches the user name.
bool TDbOracle::CanRename(TEObject* object) {
  if (!TDbSQL::CanRename(object)) return false;
  TEObjectDef* definition = object->ObjectDef();
  if (!definition || definition->Names().Count() < 2) return true;
  return SameText(TEObject::GetNameQualifier(0, object->Name()), GetUserName());
}

// A PackageBody is given its own name, or "Package1" when it has none; every other kind uses the
// root's default name.
void TDbOracle::EDefaultName(TObject* expander, TEObjects* object) {
  if (object->GetObjectClass() == "PackageBody") {
    ExpanderOf(expander).SetExpansion(object->Name().empty() ? "Package1" : object->Name());
    return;
  }
  TERoot::EDefaultName(expander, object);
}

// With owner PUBLIC the text is "PUBLIC SYNONYM " and the name's second qualifier; any other owner
// gives " SYNONYM " and the "N" expansion, with a leading space.
void TDbOracle::ESynonymName(TObject* expander, TEObjects* object) {
  std::string owner = TEObject::GetNameQualifier(0, object->Name());
  if (SameText(owner, "PUBLIC")) {
    std::string bare = TEObject::GetNameQualifier(1, object->Name());
    ExpanderOf(expander).SetExpansion(Format("%s SYNONYM %s", {"PUBLIC", bare}));
    return;
  }
  ExpanderOf(expander).SetExpansion(Format("%s SYNONYM %s", {"", object->ExpandTemplate("N")}));
}

// Only NUMBER gets a size. A blank precision becomes "*", so precision blank and scale 0 give
// "NUMBER(*, 0)", and precision 10 with scale blank gives "NUMBER(10)".
void TDbOracle::EType(TObject* expander, TEObjects* object) {
  std::string type = object->GetNameDefinitionText("Type");
  if (SameText(type, "NUMBER")) {
    std::string precision = Trim(Prop(object, "Precision")->GetText(0));
    std::string scale = Trim(Prop(object, "Scale")->GetText(0));
    if (precision.empty()) precision = "*";
    type = scale.empty() ? Format("%s(%s)", {type, precision})
                         : Format("%s(%s, %s)", {type, precision, scale});
  }
  ExpanderOf(expander).SetExpansion(type);
}

void TDbOracle::SnapshotLoaded(TObject*, TEObjects* object) {
  TEProperty* query = Prop(object, "QUERY");
  query->ResetValue(TVariant(Trim(query->GetText(0))));
}

// For example, a type text "AFTER EACH ROW" sets WhenEvent true and the type to "ROW"; "BEFORE
// STATEMENT" sets WhenEvent false and the type to "STATEMENT".
void TDbOracle::TriggerLoaded(TObject*, TEObjects* object) {
  TEProperty* type = Prop(object, "TRIGGER_TYPE");
  std::string text = type->GetText(0);
  Prop(object, "WhenEvent")->ResetValue(TVariant(StartsWithText(text, "AFTER")));
  bool statement = UpperCase(text).find("STATEMENT") != std::string::npos;
  type->ResetValue(TVariant(std::string(statement ? "STATEMENT" : "ROW")));
}

// Needs at least one separator after WHEN, where the check patterns allow none; the value becomes
// the text inside the parentheses.
void TDbOracle::PStripWhen(TEPropertyDef* property) {
  ApplyPattern(when_re_, "WHEN\\_+\\((.*)\\)", PropOf(property));
}

// --- TDbSQLServer ---

const TEHandlerTable& TDbSQLServer::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQL::Handlers(),
                                    {{"EType", H::Objects(&TDbSQLServer::EType)},
                                     {"EDefault", H::Objects(&TDbSQLServer::EDefault)},
                                     {"ESetUser", H::Objects(&TDbSQLServer::ESetUser)}});
  return table;
}

// User types numbered 100 or more are written by name only. The two code lists take a length,
// defaulting to 1, or a precision and scale, defaulting to 18 and 0: code 106 with both null gives
// "(18, 0)".
void TDbSQLServer::EType(TObject* expander, TEObjects* object) {
  std::string type = object->GetNameDefinitionText("Type");
  if (IntOf(object, "UserType") >= 100) {
    ExpanderOf(expander).SetExpansion(type);
    return;
  }
  int code = IntOf(object, "TypeCode");
  if (code == 37 || code == 39 || code == 45 || code == 47) {
    type = Format("%s(%d)", {type, IntOf(object, "Length", 1)});
  } else if (code == 55 || code == 63 || code == 106 || code == 108) {
    type = Format("%s(%d, %d)", {type, IntOf(object, "Precision", 18), IntOf(object, "Scale", 0)});
  }
  ExpanderOf(expander).SetExpansion(type);
}

// Only a system default, kept as its own object, is written inline as " DEFAULT <text>"; in every
// other case nothing is written.
void TDbSQLServer::EDefault(TObject* expander, TEObjects* object) {
  auto* as_object = dynamic_cast<TEObject*>(object);
  TEObject* target = as_object ? as_object->GetPTarget("Default") : nullptr;
  if (target && target->GetIsSystemObject()) {
    ExpanderOf(expander).SetExpansion(" DEFAULT " + target->GetNameDisplayText("Text"));
  }
}

// Writes a setuser line only for a non-empty owner other than the user name, the owner rendered as
// a string value.
void TDbSQLServer::ESetUser(TObject* expander, TEObjects* object) {
  std::string owner = TEObject::GetNameQualifier(0, object->Name());
  if (!owner.empty() && !SameText(owner, GetUserName())) {
    ExpanderOf(expander).SetExpansion("setuser " + ValueText(ftString, TVariant(owner)));
  }
}

// New keys are skipped. Members 1..keycnt take ColNo from the key's properties named prefix plus
// number, so prefix "fkey" reads fkey1, fkey2 and on; a null or zero keycnt makes none.
void TDbSQLServer::KeyColumns(TObject* ref, TEObjects* set, const std::string& prefix) {
  auto* key = dynamic_cast<TEObjects*>(set->Owner());
  if (!key || key->State() == esNew) return;
  int count = IntOf(key, "keycnt");
  for (int i = 1; i <= count; ++i) {
    SetMember(NewMember(ref, set),
              {{"ItemNo", TVariant(i)}, {"ColNo", key->GetNameValue(prefix + std::to_string(i))}});
  }
}

// A text starting with `word` keeps the trimmed remainder, so "DEFAULT 5" gives "5". With no word,
// a text in parentheses goes to PStripParens.
void TDbSQLServer::DefaultText(TEPropertyDef* property, const std::string& word) {
  TEProperty* item = PropOf(property);
  if (item->StaticAttrs().Contains(paGetValue)) return;
  std::string text = Trim(item->GetText(0));
  if (!word.empty() && StartsWithText(text, word)) {
    item->ResetValue(TVariant(Trim(text.substr(word.size()))));
    return;
  }
  if (word.empty() && !text.empty() && text[0] == '(') {
    PStripParens(property);
    return;
  }
  // The fallback pattern comes from the metadata item for the driver's "DefaultRE". An empty item
  // leaves the value as is and is not cached, so it is looked up again on each call; a match keeps
  // group 2.
  if (!default_re_) {
    std::string pattern = RequiresMDManager().GetItem(this, MDKey({GetDriverName(), "DefaultRE"}));
    if (pattern.empty()) return;
    default_re_ = std::make_unique<TRegularExpression>(pattern, TREOptions{reCaseInsensitive});
  }
  if (default_re_->Match(text) && default_re_->GetMatchCount() > 2) {
    item->ResetValue(TVariant(Trim(default_re_->GetMatch(2))));
  }
}

// --- TDbMSSQL ---

const TEHandlerTable& TDbMSSQL::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQLServer::Handlers(),
                                    {{"PGetDefaultText", H::Property(&TDbMSSQL::PGetDefaultText)},
                                     {"GetKeyColumns", H::Objects(&TDbMSSQL::GetKeyColumns)}});
  return table;
}

// Default expressions are system objects when bit 2048 of their category is set.
bool TDbMSSQL::GetIsSystemObject(TEObject* object) {
  if (object->GetObjectCategory() == ecExpression && object->GetObjectClass() == "Default") {
    return (IntOf(object, "category") & 2048) != 0;
  }
  return TDbSQLServer::GetIsSystemObject(object);
}

void TDbMSSQL::PGetDefaultText(TEPropertyDef* property) {
  DefaultText(property, std::string());
}

void TDbMSSQL::GetKeyColumns(TObject* ref, TEObjects* set) {
  KeyColumns(ref, set, "fkey");
}

// --- TDbSybase ---

const TEHandlerTable& TDbSybase::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQLServer::Handlers(),
                                    {{"PGetDefaultText", H::Property(&TDbSybase::PGetDefaultText)},
                                     {"PStripCheck", H::Property(&TDbSybase::PStripCheck)},
                                     {"GetKeyColumns", H::Objects(&TDbSybase::GetKeyColumns)}});
  return table;
}

// Every index is decided here alone, by bit 2 of status2, without asking the parent.
bool TDbSybase::GetIsSystemObject(TEObject* object) {
  if (object->GetObjectCategory() == ecIndex) return (IntOf(object, "status2") & 2) != 0;
  return TDbSQLServer::GetIsSystemObject(object);
}

void TDbSybase::PGetDefaultText(TEPropertyDef* property) {
  DefaultText(property, "DEFAULT ");
}

void TDbSybase::PStripCheck(TEPropertyDef* property) {
  ApplyPattern(check_re_, "CHECK\\_*\\((.*)\\)", PropOf(property));
}

void TDbSybase::GetKeyColumns(TObject* ref, TEObjects* set) {
  KeyColumns(ref, set, "fokey");
}

// --- TDbInformix ---

TDbInformix::TDbInformix(const TCreation& creation) : TDbSQL(creation) {
  OnGetIdentity = [this](TDb*) { ReadIdentity(); };
}

const TEHandlerTable& TDbInformix::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQL::Handlers(),
                                    {{"EType", H::Objects(&TDbInformix::EType)},
                                     {"GetIndexColumns", H::Objects(&TDbInformix::GetIndexColumns)},
                                     {"GetKeyColumns", H::Objects(&TDbInformix::GetKeyColumns)}});
  return table;
}

// Without server info the identity is just the driver name. For each flag, a failed read clears
// the errors and appends ", <result>?", leaving the flag as before. Server text "s" with ANSI and
// logging set gives "s, ANSI, with logging", and the key gains " ANSI".
void TDbInformix::ReadIdentity() {
  std::string text;
  std::string key;
  GetDefaultServerInfo(text, key);
  if (text.empty()) {
    SetIdentity(GetDriverName(), std::string());
    return;
  }
  struct TFlag {
    uint32_t property;
    bool* flag;
    const char* text;
    const char* key;
  };
  const TFlag flags[] = {{kInformixAnsi, &ansi_, "%s, ANSI", " ANSI"},
                         {kInformixOnline, &online_, "%s, Online", " Online"},
                         {kInformixLogging, &logging_, "%s, with logging", ""}};
  for (const TFlag& flag : flags) {
    int32_t value = 0;
    DBIResult result = DbiGetProp(Database()->Handle(), flag.property, &value, 4);
    if (result != 0) {
      DbiClearErrors();
      text = Format("%s, %d?", {text, static_cast<int>(result)});
      continue;
    }
    *flag.flag = value != 0;
    if (*flag.flag) {
      text = Format(flag.text, {text});
      key += flag.key;
    }
  }
  SetIdentity(text, key);
}

// The last part is lower-cased unless quoted. With exactly two parts the owner is upper-cased when
// ansi_ is set, else lower-cased, so ["Joe", "Tab"] without ANSI gives ["joe", "tab"]. With three
// or more parts the leading ones are untouched.
TMrqErrorPtr TDbInformix::SplitName(TDbSQLObjectDef*, bool, TStringList& parts) {
  if (parts.Count() == 0) return nullptr;
  TStringList last;
  last.Add(parts[parts.Count() - 1]);
  RecaseNameParts(last, false);
  if (parts.Count() == 2) {
    TStringList owner;
    owner.Add(parts[0]);
    RecaseNameParts(owner, ansi_);
    parts.SetStrings(0, owner[0]);
  }
  parts.SetStrings(parts.Count() - 1, last[0]);
  return nullptr;
}

// Only two-part names in the definition form are quoted. The owner follows upper-case rules when
// ansi_ is set, lower-case rules otherwise; the name always follows lower-case rules, so "Tab"
// becomes "\"Tab\"".
void TDbInformix::QualifyName(TDbSQLObjectDef* definition, bool definition_form,
                              TStringList& parts) {
  TDbSQL::QualifyName(definition, definition_form, parts);
  if (!definition_form || parts.Count() != 2) return;
  static const TCharSet lower_first = TCharSet::Range('a', 'z') + TCharSet("_");
  static const TCharSet lower_rest =
      TCharSet::Range('a', 'z') + TCharSet::Range('0', '9') + TCharSet("_$");
  TStringList owner;
  owner.Add(parts[0]);
  if (ansi_) {
    QuoteNameParts(owner, UpperFirst(), UpperRest());
  } else {
    QuoteNameParts(owner, lower_first, lower_rest);
  }
  TStringList name;
  name.Add(parts[1]);
  QuoteNameParts(name, lower_first, lower_rest);
  parts.SetStrings(0, owner[0]);
  parts.SetStrings(1, name[0]);
}

// A null field is never fixed-width.
bool TDbInformix::IsFixedChar(TField* field) {
  return field && GetPhysicalFLDDesc(*field).iFldType == kInformixFixedChar;
}

// Only the low byte of Type chooses the form. Code 5 with Length 4098 (16*256+2) gives "(16,2)",
// while code 13 with the same length gives "(2,16)". Codes 10 and 14 read two 4-bit qualifiers:
// 0x4A gives "DAY TO SECOND", and 11 to 15 give FRACTION(1) to FRACTION(5).
void TDbInformix::EType(TObject* expander, TEObjects* object) {
  std::string type = object->GetNameDefinitionText("Type");
  int code = IntOf(object, "Type") & 0xFF;
  int length = IntOf(object, "Length");
  auto qualifier = [](int value) -> std::string {
    static const char* const kNames[] = {"YEAR", "1?", "MONTH",  "3?", "DAY",   "5?",
                                         "HOUR", "7?", "MINUTE", "9?", "SECOND"};
    if (value >= 0 && value <= 10) return kNames[value];
    return Format("FRACTION(%d)", {value - 10});
  };
  switch (code) {
    case 5:
    case 8:
      type = Format("%s(%d,%d)", {type, length / 256, length % 256});
      break;
    case 13:
      type = Format("%s(%d,%d)", {type, length % 256, length / 256});
      break;
    case 10:
    case 14:
      type =
          Format("%s  %s TO %s", {type, qualifier((length >> 4) & 0xF), qualifier(length & 0xF)});
      break;
    case 11:
    case 12:
      if (IntOf(object, "colmin") == -1) type += " IN TABLE";
      break;
    default:
      break;
  }
  ExpanderOf(expander).SetExpansion(type);
}

// Reads part1, part2 and on until one is missing or nil. A negative number marks a descending
// column, so part1=3, part2=-5 give members (1, 3, ascending) and (2, 5, descending).
void TDbInformix::PartColumns(TEObjects* source, TEObjects* set) {
  auto* object_set = dynamic_cast<TEObjectSet*>(set);
  if (!object_set) return;
  for (int n = 1;; ++n) {
    std::string name = "part" + std::to_string(n);
    TEPropertyDef* part = source->Properties().FindByName(name);
    if (!part || TDb::IsNilReference(static_cast<TEProperty*>(part))) break;
    int column = IntOf(source, name);
    SetMember(NewMember(object_set->ObjectRef(), set), {{"ItemNo", TVariant(n)},
                                                        {"ColNo", TVariant(std::abs(column))},
                                                        {"Descending", TVariant(column < 0)}});
  }
}

// New indexes have no parts to read yet.
void TDbInformix::GetIndexColumns(TObject*, TEObjects* set) {
  auto* index = dynamic_cast<TEObjects*>(set->Owner());
  if (index && index->State() != esNew) PartColumns(index, set);
}

// A key's columns are those of the index it targets; a key without one gets no members.
void TDbInformix::GetKeyColumns(TObject*, TEObjects* set) {
  auto* key = dynamic_cast<TEObject*>(set->Owner());
  TEObject* index = key ? key->GetPTarget("Index") : nullptr;
  if (index) PartColumns(index, set);
}

// --- TDbDB2 ---

TDbDB2::TDbDB2(const TCreation& creation) : TDbSQL(creation) {
  OnGetIdentity = [this](TDb*) { ReadIdentity(); };
}

const TEHandlerTable& TDbDB2::Handlers() const {
  using H = TEHandlerTable;
  static const TEHandlerTable table(TDbSQL::Handlers(),
                                    {{"EType", H::Objects(&TDbDB2::EType)},
                                     {"GetIndexColumns", H::Objects(&TDbDB2::GetIndexColumns)}});
  return table;
}

// The zeroed 256-byte buffer is offered as 255 bytes, so the text read is always terminated. On
// failure the errors are cleared and whatever the buffer holds is appended to the unknown-version
// text.
void TDbDB2::ReadIdentity() {
  char buffer[256] = {};
  if (Database() && DbiGetProp(Database()->Handle(), kDB2Version, buffer, 255) == 0) {
    std::string text = buffer;
    SetIdentity(text, IdentityMap(text));
    return;
  }
  DbiClearErrors();
  SetIdentity(Format("%s%s%s", {GetDriverName(), ": Unknown Version: ", std::string(buffer)}),
              IdentityMap(std::string()));
}

TMrqErrorPtr TDbDB2::SplitName(TDbSQLObjectDef*, bool, TStringList& parts) {
  RecaseNameParts(parts, true);
  return nullptr;
}

void TDbDB2::QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) {
  TDbSQL::QualifyName(definition, definition_form, parts);
  if (definition_form) QuoteNameParts(parts, UpperFirst(), UpperRest());
}

// Any qualifier up to the first dot is dropped from the type name. Ids 60 and 76 get no length,
// and a nil CODEPAGE reads as -1, so it never adds FOR BIT DATA.
void TDbDB2::EType(TObject* expander, TEObjects* object) {
  std::string type = object->GetNameDefinitionText("Type");
  if (type.find('.') != std::string::npos) type = RightOfFirst(type, '.');
  int id = IntOf(object, "TYPEID");
  std::string length = Trim(Prop(object, "Length")->GetText(0));
  if (id == 16) {
    std::string scale = Trim(Prop(object, "Scale")->GetText(0));
    type = scale.empty() ? Format("%s(%s)", {type, length})
                         : Format("%s(%s, %s)", {type, length, scale});
  } else if (id == 52 || id == 56 || id == 60 || id == 64 || id == 68 || id == 72 || id == 76) {
    if (id != 60 && id != 76) type = Format("%s(%s)", {type, length});
    if ((id == 52 || id == 56 || id == 60) && IntOf(object, "CODEPAGE", -1) == 0) {
      type += " FOR BIT DATA";
    }
  }
  // The comparisons clause needs SOURCETYPEID present, non-nil and not 44 or 124.
  if (object->Properties().FindByName("SOURCETYPEID") && !IsNilValue(object, "SOURCETYPEID")) {
    int source = IntOf(object, "SOURCETYPEID");
    if (source != 44 && source != 124) type += " WITH COMPARISONS";
  }
  ExpanderOf(expander).SetExpansion(type);
}

// COLNAMES holds each column as a sign followed by its name, up to the next sign. "+NAME-ID" gives
// (1, NAME, ascending) and (2, ID, descending); parsing stops after COLCOUNT columns or at the end
// of the text.
void TDbDB2::GetIndexColumns(TObject* ref, TEObjects* set) {
  auto* index = dynamic_cast<TEObjects*>(set->Owner());
  if (!index || index->State() == esNew) return;
  int count = IntOf(index, "COLCOUNT");
  std::string names = Prop(index, "COLNAMES")->GetText(0);
  size_t position = 0;
  for (int n = 1; n <= count && position < names.size(); ++n) {
    char sign = names[position++];
    size_t next = names.find_first_of("+-", position);
    std::string name = names.substr(position, next == std::string::npos ? next : next - position);
    position = next == std::string::npos ? names.size() : next;
    SetMember(NewMember(ref, set), {{"ItemNo", TVariant(n)},
                                    {"ColName", TVariant(name)},
                                    {"Descending", TVariant(sign == '-')}});
  }
}
