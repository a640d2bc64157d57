/*
 * Supplies the definition-driven SQL database node and its schema machinery; at unit start it
 * registers TDbSQL for two driver names and five reference classes by letter. TDbSQL builds each
 * object definition on demand from its "Definition" entry. A table kind takes its columns from a
 * TDictionary of table definitions, each described by a zero-row query; a dataset kind is
 * described from its own query. Each definition reads its computed properties, explore attributes,
 * text rules and actions from the definition manager, and turns them into TDbSQLOpDef and
 * TDbSQLAction objects that expand templates and run through the database's shared script.
 * CreateDataset gives each set an unopened query: a dataset kind's own query expanded in the
 * owner's context, or a SELECT that BuildQuery assembles for a table kind. Save operations may run
 * in a transaction of their own, which the after- and failed-save hooks commit or roll back.
 */
#include "explorer/databases/Dbsql.h"

#include <algorithm>

#include "explorer/engine/Expander.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "platform/Format.h"
#include "zde/Dbi.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"

KVL_CLASS_IMPL(TDbSQLTableDef)
KVL_CLASS_IMPL(TDbSQLAction)
KVL_CLASS_IMPL(TDbSQLOpDef)
KVL_CLASS_IMPL(TDbSQLOps)
KVL_CLASS_IMPL(TDbSQLObjectDef)
KVL_CLASS_IMPL(TDbSQLTableObjectDef)
KVL_CLASS_IMPL(TDbSQLDatasetObjectDef)
KVL_CLASS_IMPL(TETablePropDef)
KVL_CLASS_IMPL(TEBasedPropDef)
KVL_CLASS_IMPL(TDbJoinField)
KVL_CLASS_IMPL(TDbSQLTemplatePropDef)
KVL_CLASS_IMPL(TDbSQLQueryPropDef)
KVL_CLASS_IMPL(TDbSQLObjectRef)
KVL_CLASS_IMPL(TDbQueryRef)
KVL_CLASS_IMPL(TDbPathRef)
KVL_CLASS_IMPL(TDbMethodRef)
KVL_CLASS_IMPL(TDbConstraintRef)
KVL_CLASS_IMPL(TDbTableRef)
KVL_CLASS_IMPL(TDbSQLObject)
KVL_CLASS_IMPL(TDbSQL)

namespace {

// The user name as the engine keeps it for a connection.
constexpr uint32_t kDbUserName = 0x04040008;
// The buffer handed to DbiGetProp holds this many characters plus one zeroed byte, so the fetched
// name always ends in a terminator.
constexpr int kDbUserNameSize = 31;

// Both driver names get TDbSQL as their node class; each reference letter of the definitions gets
// the class that parses the rest of its entry.
void StartDbSQL() {
  RegisterDbExplorer(TDbSQL::StaticClass(), "SQLITE");
  RegisterDbExplorer(TDbSQL::StaticClass(), "POSTGRESQL");
  RegisterObjectRef(MakeDbObjectRef<TDbQueryRef>, 'Q');
  RegisterObjectRef(MakeDbObjectRef<TDbPathRef>, 'P');
  RegisterObjectRef(MakeDbObjectRef<TDbMethodRef>, 'M');
  RegisterObjectRef(MakeDbObjectRef<TDbConstraintRef>, 'C');
  RegisterObjectRef(MakeDbObjectRef<TDbTableRef>, 'T');
}

void EndDbSQL() {}

// The unit's order is uoDatabases plus 10; EndDbSQL has nothing to undo.
MRQ_UNIT(Dbsql, uoDatabases + 10, StartDbSQL, EndDbSQL);

// An engine field definition as the definitions read it.
class TFieldDefDesc : public TEFieldDesc {
 public:
  // Holds a reference, not a copy: the TFieldDef must outlive the descriptor, which
  // DescribeColumns ensures by building it as a temporary inside one GetFieldInfo call.
  explicit TFieldDefDesc(const TFieldDef& definition) : definition_(definition) {}
  std::string FieldName() const override { return definition_.Name(); }
  TFieldType FieldDataType() const override { return definition_.DataType(); }
  int FieldSize() const override { return definition_.Size(); }

 private:
  const TFieldDef& definition_;  // the engine's definition
};

// Definitions of `query` (run on `database`) described without reading rows, one per column.
void DescribeColumns(TDbSQL* database, const std::string& sql, TEPropDefs& definitions,
                     TEPropDefClass prop_def_class) {
  // The connection is opened first because the query is bound to this database only by name.
  database->Open();
  TQuery query;
  query.SetDatabaseName(database->Name());
  query.SQL().SetText(sql);
  // Update reads the column layout without opening the dataset, so no rows are fetched.
  query.FieldDefs().Update();
  for (int i = 0; i < query.FieldDefs().Count(); ++i) {
    // Each call of prop_def_class adds one new definition to `definitions`; its values are then
    // read through field properties.
    TEPropDef* definition = prop_def_class(&definitions);
    definition->GetFieldInfo(TFieldDefDesc(query.FieldDefs()[i]));
    definition->SetPropClass(&TEFieldProp::StaticClass());
  }
}

// A regular expression of the definitions: case-insensitive, its word class taking the
// characters of identifiers ('$', '#' and every character from 128 up besides letters, digits
// and '_').
std::unique_ptr<TRegularExpression> DefinitionRE(const std::string& pattern) {
  // The identifier character set is installed as set 1 before Compile, so the compiled expression
  // uses it.
  auto expression = std::make_unique<TRegularExpression>(pattern, TREOptions{reCaseInsensitive});
  TCharSet word = TCharSet::Range('a', 'z') + TCharSet::Range('A', 'Z') +
                  TCharSet::Range('0', '9') + TCharSet("_$#") + TCharSet::Range(128, 255);
  expression->SetCharSet(1, word);
  expression->Compile();
  return expression;
}

// A query text whose templates are replaced by NULL: describes a query's columns without an
// object to expand it for.
std::string WithoutTemplates(const std::string& query) {
  // Example: "SELECT a FROM t WHERE id = `Id`" becomes "SELECT a FROM t WHERE id = NULL". Text
  // without backquotes comes back unchanged.
  std::string text;
  size_t position = 0;
  while (true) {
    size_t open = query.find('`', position);
    if (open == std::string::npos) break;
    size_t close = query.find('`', open + 1);
    // An opening backquote without a closing one raises a mapping error that quotes the whole
    // query.
    if (close == std::string::npos) MrqErrorCxt(SErrorMapping, "Bad template: " + query);
    // Copies the text before the opening backquote, puts NULL in place of the template, and
    // resumes scanning after the closing backquote.
    text += query.substr(position, open - position) + "NULL";
    position = close + 1;
  }
  return text + query.substr(position);
}

// jopNone, which is passed for the first term, falls to the default and gives an empty word, so
// the first condition starts without a connective.
const char* JunctionWord(TJunction junction) {
  switch (junction) {
    case jopAnd:
      return "AND";
    case jopOr:
      return "OR";
    default:
      return "";
  }
}

// The explore attribute an "EAttrs" item names; eaCustom for an empty name, -1 for an unknown.
int AttributeOf(const std::string& name) {
  // A name's index here is cast to TExploreAttribute in DescribeEAttrs, so the entries must keep
  // the enumeration's order; index 0 is eaCustom.
  static const char* const kNames[] = {"",    "Data",   "Text",   "Open",   "Refresh", "EditText",
                                       "New", "Delete", "Modify", "Rename", "Save",    "Cancel"};
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
    // Names compare ignoring case; for example "modify" yields 8.
    if (SameText(name, kNames[i])) return i;
  }
  return -1;
}

}  // namespace

// Returns the child sets of `node` in the order of `refs` rather than in the order of the
// children. A reference without a title is skipped, and so is a child of that title that is not a
// set built from that very reference.
std::vector<TEObjectSet*> SetsInOrder(TEObjects* node, TEObjectRefs& refs) {
  std::vector<TEObjectSet*> sets;
  TExploreList& children = node->Children();
  for (int i = 0; i < refs.GetCount(); ++i) {
    TEObjectRef* ref = refs.GetItem(i);
    if (ref->Title().empty()) continue;
    auto* set = dynamic_cast<TEObjectSet*>(children.FindByName(ref->Title()));
    if (set && set->ObjectRef() == ref) sets.push_back(set);
  }
  return sets;
}

namespace {

// Raises an internal error instead of returning nullptr when the root is not a TDbSQL, so callers
// use the result without checking.
TDbSQL* SQLDbOf(TERoot* root) {
  auto* database = dynamic_cast<TDbSQL*>(root);
  if (!database) MrqErrorCxt(SErrorInternal, "DbSQL: not an SQL database");
  return database;
}

}  // namespace

// --- TDictionary ---

TDictionary::~TDictionary() {
  Clear();
}

// The lookup ignores case. On a miss a new TDbSQLTableDef is constructed, which describes its
// columns and adds itself to tables_, so a later call with the name in other case returns that
// same definition.
TDbSQLTableDef* TDictionary::GetTable(const std::string& name) {
  for (TDbSQLTableDef* table : tables_) {
    if (SameText(table->Name(), name)) return table;
  }
  return new TDbSQLTableDef(database_, this, name);
}

void TDictionary::Clear() {
  // The object definitions go first because table kinds hold pointers to these table definitions.
  // In the loop below each delete shortens tables_, since the destructor removes its table, so the
  // loop ends on an empty list.
  database_->ObjectDefs().Clear();
  while (!tables_.empty()) delete tables_.back();
}

// --- TDbSQLTableDef ---

TDbSQLTableDef::TDbSQLTableDef(TDbSQL* database, TDictionary* dictionary, const std::string& table)
    : TEBaseObjectDef(database, table), dictionary_(dictionary) {
  // One TETablePropDef per column of the table's zero-row query from GetTableQuery.
  DescribeColumns(database, database->GetTableQuery(table), PropDefs(),
                  MakePropDef<TETablePropDef>);
  // The table's own system-object filter; a table kind uses it only when it has none of its own.
  filter_system_objects_ =
      RequiresMDManager().GetItem(database, MDKey({table, "FilterSystemObjects"}));
  // The table joins the list only after describing succeeded; if describing throws, the table
  // never enters it.
  dictionary_->tables_.push_back(this);
}

// Removes every occurrence of this table from the dictionary, which is what lets
// TDictionary::Clear's loop advance.
TDbSQLTableDef::~TDbSQLTableDef() {
  auto& tables = dictionary_->tables_;
  tables.erase(std::remove(tables.begin(), tables.end(), this), tables.end());
}

// --- TDbSQLAction ---

TDbSQLAction::TDbSQLAction(TEActions* actions, const std::string& name, char terminator,
                           std::string sql)
    : TEAction(actions, DeDQuote(name)),
      name_(DeDQuote(name)),
      terminator_(terminator),
      sql_(std::move(sql)) {}

// An action's SQL is a template, expanded against the object it runs on.
std::string TDbSQLAction::GetSQL(TEObject* object) {
  return object->ExpandTemplates(sql_);
}

// Only explore objects are supported. The script is the database's shared one, so the delimiter,
// exception handler and text are set anew on each run, and the script is closed afterwards.
void TDbSQLAction::DoExecute(TExploreObject* node) {
  auto* object = dynamic_cast<TEObject*>(node);
  if (!object) NotSupported();
  TDbSQL* database = SQLDbOf(object->Root());
  TQueryScript& script = database->Script();
  // A terminator of '\0', when the definition gave none, is passed on as it is.
  script.Scanner().StmtDelimit = terminator_;
  script.OnException = OnException;
  script.SQL().SetText(GetSQL(object));
  // Through TDb::ExecuteQuery a statement that returns no rows is no error.
  database->ExecuteQuery(script);
  script.Close();
}

// --- TDbSQLOpDef ---

TDbSQLOpDef::TDbSQLOpDef(TEActions* actions, const std::string& name, TExploreAttribute attribute,
                         std::string sql)
    : TDbSQLAction(actions, name, '\0', std::move(sql)), attribute_(attribute) {}

// Takes ownership of the expression; the value set is copied, so the caller's list may be a
// temporary.
void TDbSQLOpDef::SetRE(std::unique_ptr<TRegularExpression> expression,
                        const TStringList& value_set) {
  re_ = std::move(expression);
  value_set_.Assign(value_set);
}

std::string TDbSQLOpDef::GetSQL(TEObject* object) {
  std::string text = sql_;
  // The object's own text is data, names and all: it goes to the server as it stands, never
  // through the expander.
  bool is_template = !text.empty();
  // With no defined text, only New, Delete or an op with an expression may fall back to the
  // object's own text of kind 0; any other op is not supported.
  if (!is_template) {
    if (attribute_ != eaNew && attribute_ != eaDelete && !re_) NotSupported();
    text = object->GetObjectText(0);
  }
  // When the expression matches, the object replaces its templates through it with the value set,
  // and the expression's resulting text becomes the SQL; without a match the text stays as it was.
  if (re_) {
    if (re_->Match(text)) {
      object->ReplaceTemplates(*re_, value_set_);
      text = re_->Text();
    }
  }
  // Only defined text goes through ExpandTemplates.
  return is_template ? object->ExpandTemplates(text) : text;
}

// --- TDbSQLOps ---

TDbSQLOpDef* TDbSQLOps::Find(const std::string& name) {
  // Searches only the own items and compares action names ignoring case; the result is nullptr
  // when nothing matches.
  for (int i = 0; i < OwnCount(); ++i) {
    auto* op = dynamic_cast<TDbSQLOpDef*>(OwnItem(i));
    if (op && SameText(op->ActionName(), name)) return op;
  }
  return nullptr;
}

// --- TDbSQLObjectDef ---

TDbSQLObjectDef::TDbSQLObjectDef(TDbSQL* database, std::string name)
    : TEObjectDef(database, std::move(name)), database_(database) {
  // Objects of every SQL definition are built as TDbSQLObject.
  SetObjectClass(&TDbSQLObject::StaticClass());
}

// Reads one entry under this definition's root, keyed by the parts joined through MDKey; callers
// treat an empty result as an absent entry.
std::string TDbSQLObjectDef::Item(std::initializer_list<std::string_view> parts) {
  return RequiresMDManager().GetItem(root_, MDKey(parts));
}

// The order matters. Stored and computed columns exist before the base Describe, and the "R"
// entries redescribe properties that must already exist; explore attributes and actions come last.
void TDbSQLObjectDef::Describe() {
  DescribeProperties();
  DescribeComputedProps();
  TEObjectDef::Describe();
  TStringList entries;
  RequiresMDManager().GetItems(root_, MDKey({name_, "Attrs", "R"}), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    std::string text = entries[i];
    // The first argument names the property, looked up by name and then by title; the rest of the
    // entry goes to ReDescribe.
    std::string name = NextArgOf(text);
    TEPropertyDef* found = prop_defs_->FindByName(name);
    if (!found) found = prop_defs_->FindByTitle(name);
    auto* definition = dynamic_cast<TEPropDef*>(found);
    if (!definition) MrqErrorFmt(SErrorNoProperty, {name});
    definition->ReDescribe(root_, *prop_defs_, text);
  }
  DescribeEAttrs();
  DescribeActions();
}

// "P" entries become template properties whose value is their AttrReference text expanded for the
// owning object. "Q" entries become query properties whose value joins the first column of every
// row of that expanded query.
void TDbSQLObjectDef::DescribeComputedProps() {
  for (const char* kind : {"P", "Q"}) {
    TStringList entries;
    RequiresMDManager().GetItems(root_, MDKey({name_, "Attrs", kind}), entries);
    for (int i = 0; i < entries.Count(); ++i) {
      std::string text = entries[i];
      TEPropDef* definition;
      if (kind[0] == 'P') {
        definition = MakePropDef<TDbSQLTemplatePropDef>(prop_defs_.get());
      } else {
        definition = MakePropDef<TDbSQLQueryPropDef>(prop_defs_.get());
      }
      definition->GetFieldInfoText(text);
      definition->SetPropClass(&TEProp::StaticClass());
      // paGetValue marks the property as computed; PStripParens also checks it and leaves such
      // properties alone.
      definition->SetStaticAttrs(definition->StaticAttrs() + TEPropertyAttributes{paGetValue});
      std::string source = Item({name_, "AttrReference", definition->Name()});
      bool is_query = kind[0] == 'Q';
      if (is_query) {
        static_cast<TDbSQLQueryPropDef*>(definition)->text = source;
      } else {
        static_cast<TDbSQLTemplatePropDef*>(definition)->text = source;
      }
      // The lambda captures copies of the database pointer, source text, kind and name, so it does
      // not reach back into the definition when a value is read.
      TDbSQL* database = database_;
      std::string name = definition->Name();
      definition->OnGetValue = [database, source, is_query, name](TEPropertyDef* item) {
        auto* property = static_cast<TEProperty*>(item);
        auto* object = dynamic_cast<TEObjects*>(property->GetProperties()->Owner());
        // A property whose owner is not a TEObjects object is left unset.
        if (!object) return;
        if (!is_query) {
          property->ResetValue(TVariant(object->ExpandTemplates(source)));
          return;
        }
        // The mapping error for a query property without an AttrReference arises only when its
        // value is read, not while describing.
        if (source.empty()) MrqErrorCxt(SErrorMapping, "No query for " + name);
        database->Open();
        TQuery query;
        query.SetDatabaseName(database->Name());
        query.SQL().SetText(object->ExpandTemplates(source));
        database->ExecuteQuery(query);
        std::string value;
        if (query.Active() && query.Fields().Count() > 0) {
          TField* field = query.Fields()[0];
          bool fixed = database->IsFixedChar(field);
          while (!query.Eof()) {
            std::string text = field->AsString();
            query.Next();
            // Next runs before the check, so Eof tells whether this was the last row. For a
            // fixed-char column every value except the last is padded to the display width: width
            // 5 with rows "ab" and "cd" gives "ab   cd".
            if (fixed && !query.Eof() && static_cast<int>(text.size()) < field->DisplayWidth()) {
              text.resize(field->DisplayWidth(), ' ');
            }
            value += text;
          }
        }
        property->ResetValue(TVariant(value));
      };
      // Whatever the entry text still holds after GetFieldInfoText describes the definition
      // further.
      if (!text.empty()) definition->Describe(root_, text);
    }
  }
}

void TDbSQLObjectDef::DescribeEAttrs() {
  TStringList entries;
  RequiresMDManager().GetItems(root_, MDKey({name_, "EAttrs"}), entries);
  // Starts from the current attributes, so the entries only add to them.
  TExploreAttributes attrs = ObjAttrs();
  for (int i = 0; i < entries.Count(); ++i) {
    std::string text = entries[i];
    std::string name = NextArgOf(text);
    int attribute = AttributeOf(name);
    if (attribute < 0) MrqErrorCxt(SErrorMapping, "Unknown attribute " + name + " of " + name_);
    auto explore = static_cast<TExploreAttribute>(attribute);
    // An empty name (eaCustom) adds no attribute, yet it still goes on to make an op.
    if (explore != eaCustom) attrs.Include(explore);
    // Data, Open and Refresh only switch their attribute on; they have no SQL.
    if (explore == eaData || explore == eaOpen || explore == eaRefresh) continue;
    if (explore == eaText) {
      DescribeText();
      continue;
    }
    // The entry's optional handler name and statement terminator follow; the op's SQL is the
    // "<object>, <attribute>, Text" entry.
    std::string handler = NextArgOf(text);
    std::string terminator = NextArgOf(text);
    auto* op = new TDbSQLOpDef(&ops_, name, explore, Item({name_, name, "Text"}));
    if (!terminator.empty()) op->SetTerminator(terminator[0]);
    std::string pattern = Item({name_, name, "RE"});
    if (!pattern.empty()) {
      TStringList value_set;
      RequiresMDManager().GetItems(root_, MDKey({name_, name, "Set"}), value_set);
      op->SetRE(DefinitionRE(pattern), value_set);
    }
    // The default handler name is "Op" plus the attribute name; for example New gives "OpNew",
    // which TDbSQL::Handlers maps to TDbSQL::OpNew.
    std::string handler_name = handler.empty() ? "Op" + name : handler;
    if (root_->FindEvent(handler_name)) {
      TEObjectsEvent event = root_->GetObjectsEvent(handler_name);
      op->Handler = [event](TObject* sender, TEObject* object) { event(sender, object); };
      // Only the table-rebuild handler also gets a Loss callback, which asks RebuildLoss.
      if (SameText(handler_name, "OpRebuildTable")) {
        TDbSQL* database = database_;
        op->Loss = [database](TEObject* object) { return database->RebuildLoss(object); };
      }
    } else if (!handler.empty()) {
      root_->GetObjectsEvent(handler);
    }
  }
  // Written back once, after all entries.
  SetObjAttrs(attrs);
}

void TDbSQLObjectDef::DescribeText() {
  init_ = Item({name_, "Text", "Init"});
  get_ = Item({name_, "Text", "Get"});
  // Get is required; without it the error names the missing "defn text" of this definition.
  if (get_.empty()) MrqErrorFmt(SErrorNoDefine, {"defn text", name_});
  // An optional expression with its value set for the text. The optional name rule then gives, as
  // its first argument, the property it applies to, and its rest is the expression.
  std::string pattern = Item({name_, "Text", "RE"});
  if (!pattern.empty()) {
    re_ = DefinitionRE(pattern);
    RequiresMDManager().GetItems(root_, MDKey({name_, "Text", "Set"}), set_);
  }
  std::string name_rule = Item({name_, "Text", "NameRE"});
  if (!name_rule.empty()) {
    name_re_property_ = NextArgOf(name_rule);
    name_rule_re_ = DefinitionRE(name_rule);
    RequiresMDManager().GetItems(root_, MDKey({name_, "Text", "NameSet"}), name_set_);
  }
}

void TDbSQLObjectDef::DescribeActions() {
  TStringList entries;
  RequiresMDManager().GetItems(root_, MDKey({name_, "Actions"}), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    std::string text = entries[i];
    std::string name = NextArgOf(text);
    std::string terminator = NextArgOf(text);
    // The name is unquoted and requoted for the key, so a name given with or without double quotes
    // finds the same Text entry.
    new TDbSQLAction(&Actions(), name, terminator.empty() ? '\0' : terminator[0],
                     Item({name_, DQuote(DeDQuote(name)), "Text"}));
  }
  // Any action at all marks the definition eaCustom.
  if (entries.Count() > 0) SetObjAttrs(ObjAttrs() + TExploreAttributes{eaCustom});
}

TMrqErrorPtr TDbSQLObjectDef::SplitName(bool definition_form, const std::string& name,
                                        TStringList& parts) {
  // With at most one name part and no name expression, the whole name is one part: "a.b" stays
  // "a.b". Otherwise the base splitting applies and its error is returned. TDbSQL::SplitName gets
  // the last say; the version shown in this file accepts any parts.
  if (Names().Count() <= 1 && !NameRE()) {
    // A one-part name is one identifier, dots and all.
    parts.Clear();
    if (!name.empty()) parts.Add(name);
  } else if (TMrqErrorPtr error = TEObjectDef::SplitName(definition_form, name, parts)) {
    return error;
  }
  return database_->SplitName(this, definition_form, parts);
}

// Works on a copy so the caller's parts stay unchanged; the database may prepend the user name and
// quote parts before the base joins them.
std::string TDbSQLObjectDef::QualifyName(bool definition_form, const TStringList& parts) {
  TStringList qualified;
  qualified.Assign(parts);
  database_->QualifyName(this, definition_form, qualified);
  return TEObjectDef::QualifyName(definition_form, qualified);
}

// --- TDbSQLTableObjectDef ---

TDbSQLTableObjectDef::TDbSQLTableObjectDef(TDbSQL* database, std::string name, std::string table)
    : TDbSQLObjectDef(database, std::move(name)), table_name_(std::move(table)) {
  SetFieldsByIndex(true);
}

void TDbSQLTableObjectDef::DescribeProperties() {
  // Each column of the table becomes a TEBasedPropDef copied from its table definition; BuildQuery
  // selects these as A.<name>.
  table_ = Database()->Dictionary().GetTable(table_name_);
  for (int i = 0; i < table_->PropDefs().GetCount(); ++i) {
    TEPropDef* definition = MakePropDef<TEBasedPropDef>(prop_defs_.get());
    definition->Assign(table_->PropDefs().GetItem(i));
  }
  TStringList entries;
  // "T" entries define join columns as name=table.column plus further description. For example,
  // Owner=USERS.NAME makes property Owner a copy of column NAME of table USERS, with its key pairs
  // read from AttrReference and normalized against both tables.
  RequiresMDManager().GetItems(root_, MDKey({name_, "Attrs", "T"}), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    std::string name = NameOf(entries[i]);
    std::string rest = ValueOf(entries[i]);
    std::string source = NextArgOf(rest);
    std::string table = LeftOfFirst(source, '.');
    std::string column = RightOfFirst(source, '.');
    TDbSQLTableDef* other = Database()->Dictionary().GetTable(table);
    auto* column_def = dynamic_cast<TEPropDef*>(other->PropDefs().FindByName(column));
    if (!column_def) MrqErrorFmt(SErrorNoProperty, {column});
    auto* join = static_cast<TDbJoinField*>(MakePropDef<TDbJoinField>(prop_defs_.get()));
    join->Assign(column_def);
    join->SetName(name);
    join->table = table;
    join->column = column;
    RequiresMDManager().GetItems(root_, MDKey({name_, "AttrReference", name}), join->pairs);
    TDb::NormalizeReferences(table_, other, join->pairs);
    // A join without key pairs would give BuildQuery no join condition, so it is rejected.
    if (join->pairs.Count() == 0) MrqErrorCxt(SErrorMapping, "Bad column join description");
    if (!rest.empty()) join->Describe(root_, rest);
  }
  // Values is an extra condition. The kind's own FilterSystemObjects overrides the table's, which
  // is used only when the kind gives none.
  values_ = Item({name_, "Values"});
  filter_system_objects_ = Item({name_, "FilterSystemObjects"});
  if (filter_system_objects_.empty()) filter_system_objects_ = table_->FilterSystemObjects();
}

// --- TDbSQLDatasetObjectDef ---

TDbSQLDatasetObjectDef::TDbSQLDatasetObjectDef(TDbSQL* database, std::string name,
                                               std::string query)
    : TDbSQLObjectDef(database, std::move(name)), query_(std::move(query)) {}

// When "Dataset" descriptions exist, the properties come from them. Otherwise the query's columns
// are described with templates replaced by NULL, since no object exists yet to expand them for.
void TDbSQLDatasetObjectDef::DescribeProperties() {
  TStringList entries;
  GetDescs("Dataset", entries);
  if (entries.Count() > 0) {
    DescribeDataset();
  } else {
    DescribeColumns(Database(), WithoutTemplates(query_), *prop_defs_, MakePropDef<TEPropDef>);
  }
}

// --- References ---

TDbSQLObjectRef::TDbSQLObjectRef(TEObjectRefs* refs, std::string& definition)
    : TDbObjectRef(refs, definition) {}

// The Text and RE entries of the reference are read under its source class, keyed by the title in
// double quotes.
void TDbSQLObjectRef::DescribeRef() {
  TERoot* root = Owner()->Root();
  std::string source = Owner()->GetSourceClass();
  TMDManager& definitions = RequiresMDManager();
  text_ = definitions.GetItem(root, MDKey({source, "Reference", DQuote(Title()), "Text"}));
  std::string pattern =
      definitions.GetItem(root, MDKey({source, "Reference", DQuote(Title()), "RE"}));
  if (!pattern.empty()) re_ = DefinitionRE(pattern);
}

// For kind 0 with defined text, the result is the set's cached text if it has any, else the
// reference text expanded for the set's owner. Other kinds, or a reference without text, go to the
// base.
std::string TDbSQLObjectRef::GetText(int kind, TEObjectSet* set) {
  Describe();
  if (kind != 0 || text_.empty()) return TDbObjectRef::GetText(kind, set);
  if (!set->CachedText().empty()) return set->CachedText();
  auto* owner = static_cast<TEObjects*>(set->Owner());
  return owner->ExpandTemplates(text_);
}

void TDbSQLObjectRef::SetText(TEObjectSet* set, const std::string& text) {
  Describe();
  // Without an expression the text is only cached, and only for sets owned by a TDbSQLObject.
  if (!re_) {
    if (!dynamic_cast<TDbSQLObject*>(set->Owner())) NotSupported();
    set->SetCachedText(text);
    return;
  }
  // Every member is deleted, last first, before the text is parsed again.
  TExploreList& members = set->Children();
  while (members.GetCount() > 0) members.GetItem(members.GetCount() - 1)->Delete();
  std::string rest = text;
  // Each match adds one member whose text is the last group, and parsing resumes after the whole
  // match. For example, "a,b" with an expression for a word and an optional comma gives members
  // "a" and "b". An empty match at the start ends the loop, which otherwise would not advance.
  while (re_->Match(rest)) {
    int last = re_->GetMatchCount() - 1;
    TExploreObject* member = set->New(TVariant());
    member->SetObjectText(0, re_->GetMatch(last));
    member->EndModifying();
    size_t end = static_cast<size_t>(re_->GetMatchPos(0) + re_->GetMatchLen(0));
    if (end == 0) break;
    rest = rest.substr(end);
  }
  set->SetCachedText(text);
}

// Two further arguments follow: the path to the set of targets and, optionally, the path to a
// single target. Without a targets path it becomes "^>" followed by the target class.
TDbPathRef::TDbPathRef(TEObjectRefs* refs, std::string& definition)
    : TDbSQLObjectRef(refs, definition) {
  targets_path_ = NextArgOf(definition);
  target_path_ = NextArgOf(definition);
  if (targets_path_.empty()) targets_path_ = "^>" + TargetClass();
}

TEObjectSet* TDbPathRef::GetTargets(TExploreObject* node) {
  auto* set = dynamic_cast<TEObjectSet*>(node->Find(targets_path_));
  if (!set) MrqErrorCxt(SErrorMapping, "No set for " + Title() + ": " + targets_path_);
  return set;
}

// A many-target reference returns the whole set. A one-target reference uses the target path if
// one is given; otherwise it takes the member of the target set whose key values equal the node's,
// and nullptr when the reference is nil or no member matches.
TEObjects* TDbPathRef::GetTarget(TExploreObject* node) {
  if (!GetIsOneTarget()) return GetTargets(node);
  if (!target_path_.empty()) {
    auto* target = dynamic_cast<TEObjects*>(node->Find(target_path_));
    if (!target) MrqErrorCxt(SErrorMapping, "No target for " + Title() + ": " + target_path_);
    return target;
  }
  if (IsNil(node)) return nullptr;
  TStringList keys;
  auto* database = static_cast<TDb*>(Owner()->Root());
  database->GetReferenceDesc(this, Title(), keys);
  TEObjectSet* set = GetTargets(node);
  for (int i = 0; i < set->Children().GetCount(); ++i) {
    TExploreObject* member = set->Children().GetItem(i);
    if (KeysEqual(keys, node, member)) return static_cast<TEObjects*>(member);
  }
  return nullptr;
}

// Nil when the base says so; with a target path, when that path finds nothing; otherwise when any
// key field of the node is nil.
bool TDbPathRef::IsNil(TExploreObject* node) {
  if (TDbSQLObjectRef::IsNil(node)) return true;
  if (!target_path_.empty()) return node->Find(target_path_) == nullptr;
  TStringList keys;
  auto* database = static_cast<TDb*>(Owner()->Root());
  database->GetReferenceDesc(this, Title(), keys);
  return IsAnyKeyNil(keys, node);
}

TDbMethodRef::TDbMethodRef(TEObjectRefs* refs, std::string& definition)
    : TDbSQLObjectRef(refs, definition) {
  method_ = NextArgOf(definition);
}

// The set's members are loaded by calling the root's event named in the definition, with the
// reference as sender.
void TDbMethodRef::DoLoadChildren(TEObjectSet* set) {
  Owner()->Root()->GetObjectsEvent(method_)(this, set);
}

// Gives no key condition; BuildQuery skips blank conditions.
std::string TDbConstraintRef::KeyCondition(TDbSQL*, TEObjects*, TDbSQLTableObjectDef*,
                                           const std::string&) {
  return std::string();
}

// Example: pairs OWNER=USER_ID, alias A, and an owner whose OWNER value ValueText renders as 7
// give "  (A.USER_ID = 7)". Each further pair appends " AND (...)".
std::string TDbTableRef::KeyCondition(TDbSQL* database, TEObjects* owner,
                                      TDbSQLTableObjectDef* target, const std::string& alias) {
  TStringList pairs;
  database->GetReferenceDesc(this, Title(), pairs);
  TEBaseObjectDef* source_def = Owner()->SourceDef();
  TEBaseObjectDef* source_table = nullptr;
  if (auto* table_kind = dynamic_cast<TDbSQLTableObjectDef*>(source_def)) {
    source_table = table_kind->Table();
  } else if (dynamic_cast<TDbSQLTableDef*>(source_def)) {
    source_table = source_def;
  } else {
    source_table = source_def;
  }
  if (!source_table) MrqErrorCxt(SErrorInternal, "DbSQL: Unknown source table def");
  std::string condition;
  for (int i = 0; i < pairs.Count(); ++i) {
    std::string field = NameOf(pairs[i]);
    std::string column = ValueOf(pairs[i]);
    TEPropertyDef* field_def = source_table->PropDefs().FindByName(field);
    // Each source field must exist on the source table and each column on the target's table;
    // otherwise SErrorNoProperty.
    if (!field_def) MrqErrorFmt(SErrorNoProperty, {field});
    if (!target->Table()->PropDefs().FindByName(column)) MrqErrorFmt(SErrorNoProperty, {column});
    // The owner's current value is turned into text by ValueText according to the source field's
    // type.
    std::string value = database->ValueText(field_def->FieldType(), owner->GetNameValue(field));
    condition += TDbSQL::ConstraintText(i == 0 ? jopNone : jopAnd, alias, column, "=", value);
  }
  return condition;
}

// --- TDbSQL ---

TDbSQL::TDbSQL(const TCreation& creation) : TDb(creation), dictionary_(this) {
  // Every SQL database computes its identity through GetServerIdentity.
  OnGetIdentity = [this](TDb* sender) { GetServerIdentity(sender); };
}

TDbSQL::~TDbSQL() {
  // Runs before the members are destroyed, so the definitions that point into dictionary_ are gone
  // before it is.
  ObjectDefs().Clear();
}

// Adds the five handlers that definitions may name to those of TDb; the table is built only once.
const TEHandlerTable& TDbSQL::Handlers() const {
  static const TEHandlerTable table(
      TDb::Handlers(), {{"OpNew", TEHandlerTable::Objects(&TDbSQL::OpNew)},
                        {"ROOName", TEHandlerTable::Object(&TDbSQL::ROOName)},
                        {"PROOName", TEHandlerTable::Property(&TDbSQL::PROOName)},
                        {"PStripParens", TEHandlerTable::Property(&TDbSQL::PStripParens)},
                        {"OpRebuildTable", TEHandlerTable::Objects(&TDbSQL::OpRebuildTable)}});
  return table;
}

// The Definition entry reads kind=text: "Root=ACCOUNTS" makes a table kind over ACCOUNTS,
// "Dataset=<query>" makes a dataset kind, and any other kind is an error.
TEObjectDef* TDbSQL::CreateDef(const std::string& name) {
  std::string definition = RequiresMDManager().GetItem(this, MDKey({name, "Definition"}));
  if (definition.empty()) MrqErrorFmt(SErrorNoDefine, {"definition", name});
  std::string kind = NameOf(definition);
  std::string text = ValueOf(definition);
  TDbSQLObjectDef* result;
  if (SameText(kind, "Root")) {
    result = new TDbSQLTableObjectDef(this, name, text);
  } else if (SameText(kind, "Dataset")) {
    result = new TDbSQLDatasetObjectDef(this, name, text);
  } else {
    MrqErrorFmt(SErrorNoDefine, {"definition pointer", name});
  }
  // A definition whose Describe throws is deleted before the error propagates, so nothing
  // half-built is returned.
  try {
    result->Describe();
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

// Counts each dataset made. The query comes back unopened, bound to this database by name after
// the connection is opened.
std::unique_ptr<TDataSet> TDbSQL::CreateDataset(TEObjectSet* set) {
  ++datasets_made;
  TEObjectDef* target = set->ObjectRef()->GetTargetDef();
  auto* owner = dynamic_cast<TEObjects*>(set->Owner());
  std::string sql;
  if (auto* dataset_kind = dynamic_cast<TDbSQLDatasetObjectDef*>(target)) {
    // A dataset kind's own query is expanded with the owner as its context.
    sql = ExecuteInContext(owner, dataset_kind->Query());
  } else if (dynamic_cast<TDbSQLTableObjectDef*>(target)) {
    sql = BuildQuery(set);
  } else {
    NotSupported();
  }
  Open();
  auto query = std::make_unique<TQuery>();
  query->SetDatabaseName(Name());
  query->SQL().SetText(sql);
  return query;
}

// Aliases are letters in order of first use: the kind's table is A, and each join table gets the
// next letter. For example, a kind over T1 with one join to T2 gives "SELECT A.c1, B.x FROM T1 A,
// T2 B WHERE (...)".
std::string TDbSQL::BuildQuery(TEObjectSet* set) {
  auto* kind = static_cast<TDbSQLTableObjectDef*>(set->ObjectRef()->GetTargetDef());
  auto* owner = dynamic_cast<TEObjects*>(set->Owner());
  std::vector<std::string> tables{kind->Table()->Name()};
  auto alias_of = [&](const std::string& table) {
    auto found = std::find(tables.begin(), tables.end(), table);
    if (found == tables.end()) {
      tables.push_back(table);
      found = tables.end() - 1;
    }
    return std::string(1, static_cast<char>('A' + (found - tables.begin())));
  };
  std::string sql = "SELECT";
  std::vector<TDbJoinField*> joins;
  bool first = true;
  // Only base and join columns are selected; any other definition is skipped.
  for (int i = 0; i < kind->PropDefs().GetCount(); ++i) {
    TEPropertyDef* item = kind->PropDefs().GetItem(i);
    std::string line;
    if (auto* join = dynamic_cast<TDbJoinField*>(item)) {
      line = Format("%s.%s", {alias_of(join->table), join->column});
      joins.push_back(join);
    } else if (dynamic_cast<TEBasedPropDef*>(item)) {
      line = Format("%s.%s", {"A", item->Name()});
    } else {
      continue;
    }
    sql += "\n" + std::string(first ? "" : ", ") + line;
    first = false;
  }
  sql += "\nFROM";
  for (size_t i = 0; i < tables.size(); ++i) {
    sql += "\n" + std::string(i == 0 ? "" : ", ") +
           Format("%s %s", {tables[i], std::string(1, static_cast<char>('A' + i))});
  }
  // Conditions of the definitions are templates; the key condition holds the owner's values,
  // which are data and never go through the expander.
  std::vector<std::pair<std::string, bool>> conditions;
  // The system-object filter applies unless SystemObjects() is on.
  if (!SystemObjects()) conditions.emplace_back(kind->FilterSystemObjects(), true);
  conditions.emplace_back(kind->Values(), true);
  if (auto* ref = dynamic_cast<TDbConstraintRef*>(set->ObjectRef())) {
    conditions.emplace_back(ref->KeyCondition(this, owner, kind, "A"), false);
  }
  // Each join adds A.<left> = <alias>.<right> for every key pair, the pairs ANDed together.
  for (TDbJoinField* join : joins) {
    std::string text;
    std::string alias = alias_of(join->table);
    for (int i = 0; i < join->pairs.Count(); ++i) {
      text += JoinText(i == 0 ? jopNone : jopAnd, "A", alias, NameOf(join->pairs[i]),
                       ValueOf(join->pairs[i]));
    }
    conditions.emplace_back(text, true);
  }
  bool where = true;
  for (const auto& [condition, is_template] : conditions) {
    // Blank conditions are dropped. The first remaining one opens WHERE, each later one is ANDed,
    // and each stays in its own parentheses.
    if (Trim(condition).empty()) continue;
    std::string expanded = is_template ? ExecuteInContext(owner, condition) : condition;
    sql += "\n" + Format(where ? "WHERE (%s)" : "AND (%s)", {expanded});
    where = false;
  }
  return sql;
}

// Without an object, the database node itself expands the query.
std::string TDbSQL::ExecuteInContext(TEObjects* object, const std::string& query) {
  return (object ? object : this)->ExpandTemplates(query);
}

std::string TDbSQL::QueryForString(const std::string& sql) {
  TQuery query;
  query.SQL().SetText(sql);
  ExecuteQuery(query);
  // The query must give an open result with exactly one column, or a mapping error quotes it. No
  // rows gives an empty string; otherwise the first row's value is returned.
  if (!query.Active() || query.Fields().Count() != 1) {
    MrqErrorCxt(SErrorMapping, "Bad string query: " + sql);
  }
  return query.Eof() ? std::string() : query.Fields()[0]->AsString();
}

std::string TDbSQL::ConstraintText(TJunction junction, const std::string& alias,
                                   const std::string& column, const std::string& op,
                                   const std::string& value) {
  return Format(" %s (%s.%s %s %s)", {JunctionWord(junction), alias, column, op, value});
}

// Example: JoinText(jopAnd, "A", "B", "OWNER", "ID") gives " AND (A.OWNER = B.ID)". A column that
// already holds a dot is taken as qualified and kept as it is.
std::string TDbSQL::JoinText(TJunction junction, const std::string& left_alias,
                             const std::string& right_alias, const std::string& left,
                             const std::string& right) {
  auto qualified = [](const std::string& alias, const std::string& column) {
    return column.find('.') == std::string::npos ? alias + "." + column : column;
  };
  return Format(" %s (%s = %s)", {JunctionWord(junction), qualified(left_alias, left),
                                  qualified(right_alias, right)});
}

// WHERE 0=1 returns no rows, so only the layout is read. The columns come from the table's Dataset
// entry and default to *.
std::string TDbSQL::GetTableQuery(const std::string& table) {
  std::string columns = RequiresMDManager().GetItem(this, MDKey({table, "Dataset"}));
  if (columns.empty()) columns = "*";
  return Format("SELECT %s FROM %s WHERE 0=1", {columns, table});
}

TMrqErrorPtr TDbSQL::SplitName(TDbSQLObjectDef*, bool, TStringList&) {
  return nullptr;
}

void TDbSQL::QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) {
  // For a kind of several name parts, a name with fewer than two parts gets the user name as its
  // first part, so ["ORDERS"] becomes [<user>, "ORDERS"]; an empty list gets the user alone. The
  // definition form then also quotes every part.
  if (definition->Names().Count() > 1 && parts.Count() < 2) {
    std::string user = GetUserName();
    if (parts.Count() == 0)
      parts.Add(user);
    else
      parts.Insert(0, user);
  }
  if (!definition_form) return;
  for (int i = 0; i < parts.Count(); ++i) parts.SetStrings(i, QuoteName(parts[i]));
}

// Without a NameQuote entry for the driver the part is returned unchanged. Otherwise the quote
// string surrounds the part, and every character of the part that occurs in the quote string is
// doubled: with quote " the part a"b gives "a""b".
std::string TDbSQL::QuoteName(const std::string& part) {
  std::string quote = RequiresMDManager().GetItem(nullptr, MDKey({GetDriverName(), "NameQuote"}));
  if (quote.empty()) return part;
  std::string quoted = quote;
  for (char c : part) {
    quoted += c;
    if (quote.find(c) != std::string::npos) quoted += c;
  }
  return quoted + quote;
}

void TDbSQL::DoBeforeSaveOp() {
  Open();
  // An open transaction is refused because DoAfterSaveOp commits whatever transaction is in
  // progress.
  if (Database()->InTransaction()) {
    MrqError("A transaction is in progress.  First commit or rollback");
  }
  own_transaction_ = false;
  // Only when the driver's SaveTransaction entry is exactly "1".
  if (RequiresMDManager().GetItem(this, MDKey({GetDriverName(), "SaveTransaction"})) == "1") {
    StartSaveTransaction();
  }
}

void TDbSQL::StartSaveTransaction() {
  Database()->StartTransaction();
  own_transaction_ = true;
}

// Rolls back only a transaction this node started itself; otherwise it acts as after a successful
// save and commits any open transaction.
void TDbSQL::FailedSaveOp() {
  if (own_transaction_ && Database() && Database()->InTransaction()) {
    own_transaction_ = false;
    Database()->Rollback();
    return;
  }
  DoAfterSaveOp();
}

// Commits any open transaction; if the commit throws, it rolls back and rethrows.
void TDbSQL::DoAfterSaveOp() {
  own_transaction_ = false;
  if (!Database() || !Database()->InTransaction()) return;
  try {
    Database()->Commit();
  } catch (...) {
    Database()->Rollback();
    throw;
  }
}

// A single-part kind can always be renamed; a multi-part one only while qualifier 0 of the new
// name equals that of the original name, ignoring case.
bool TDbSQL::CanRename(TEObject* object) {
  TEObjectDef* definition = object->ObjectDef();
  if (!definition || definition->Names().Count() < 2) return true;
  return SameText(TEObject::GetNameQualifier(0, object->Name()),
                  TEObject::GetNameQualifier(0, object->GetOriginalName()));
}

// A single-part kind can never change owner; a multi-part one only while qualifier 1 is unchanged,
// ignoring case.
bool TDbSQL::CanChangeOwner(TEObject* object) {
  TEObjectDef* definition = object->ObjectDef();
  if (!definition || definition->Names().Count() < 2) return false;
  return SameText(TEObject::GetNameQualifier(1, object->Name()),
                  TEObject::GetNameQualifier(1, object->GetOriginalName()));
}

// A type is its own type. Otherwise the object's "Type" reference property is followed.
TEObject* TDbSQL::GetType(TEObject* object) {
  if (object->GetObjectCategory() == ecType) return object;
  // A reference's property is named after its target class; the reference itself is "Type".
  if (!object->Properties().FindByName("Type")) {
    if (auto* by_title = dynamic_cast<TERefProp*>(object->Properties().FindByTitle("Type"))) {
      return by_title->GetTarget();
    }
  }
  return object->GetPTarget("Type");
}

// Cached until DoRefresh clears it. The driver's UserName query wins over the connection property;
// when neither gives a name, the result is empty and is fetched again on the next call.
std::string TDbSQL::GetUserName() {
  if (!user_name_.empty()) return user_name_;
  std::string query = RequiresMDManager().GetItem(this, MDKey({GetDriverName(), "UserName"}));
  if (!query.empty()) {
    user_name_ = QueryForString(query);
  } else if (Database()) {
    char buffer[kDbUserNameSize + 1] = {};
    uint16_t length = 0;
    // A result of 0 means the property was read; otherwise the engine's pending errors are cleared
    // and the name stays empty.
    if (DbiGetProp(Database()->Handle(), kDbUserName, buffer, kDbUserNameSize, &length) == 0) {
      user_name_ = ToAnsi(0, buffer);
    } else {
      DbiClearErrors();
    }
  }
  return user_name_;
}

void TDbSQL::GetServerComments() {
  TStringList comments;
  RequiresMDManager().GetItems(this, MDKey({GetDriverName(), "Comments"}), comments);
  // Walks backwards, so a deletion never shifts an item not yet visited.
  for (int i = comments.Count() - 1; i >= 0; --i) {
    if (comments[i].empty()) comments.Delete(i);
  }
  script_.Scanner().SetComments(comments);
}

// text is the result of the driver's Identity query. With IdentityRE, every group after the whole
// match is appended to the key, so groups "9" and "6" give "96". A failed match, or one without
// groups, is a mapping error.
void TDbSQL::GetDefaultServerInfo(std::string& text, std::string& key) {
  TMDManager& definitions = RequiresMDManager();
  std::string driver = GetDriverName();
  std::string identity = definitions.GetItem(nullptr, MDKey({driver, "Identity"}));
  text.clear();
  key.clear();
  if (!identity.empty()) text = QueryForString(identity);
  std::string pattern = definitions.GetItem(nullptr, MDKey({driver, "IdentityRE"}));
  if (!pattern.empty()) {
    TRegularExpression expression(pattern, TREOptions{reCaseInsensitive});
    if (!expression.Match(text) || expression.GetMatchCount() < 2) {
      MrqErrorCxt(SErrorMapping, "Bad template: " + pattern);
    }
    for (int i = 1; i < expression.GetMatchCount(); ++i) key += expression.GetMatch(i);
  }
  key = IdentityMap(key);
}

// The IdentityMap entry may replace the key, and the result is prefixed with the driver name: with
// no map entry, driver D and key "96" give "D 96". An empty key stays empty.
std::string TDbSQL::IdentityMap(const std::string& key) {
  std::string driver = GetDriverName();
  std::string mapped = RequiresMDManager().GetItem(nullptr, MDKey({driver, "IdentityMap", key}));
  if (mapped.empty()) mapped = key;
  return mapped.empty() ? mapped : driver + " " + mapped;
}

void TDbSQL::GetServerIdentity(TDb*) {
  std::string text;
  std::string key;
  GetDefaultServerInfo(text, key);
  // Without identity text, the driver name serves as the text and the key stays empty.
  if (text.empty()) {
    SetIdentity(GetDriverName(), std::string());
  } else {
    SetIdentity(text, key);
  }
}

// An index counts as a system object when a primary key, foreign key or unique constraint of the
// same owning object names it in its Index property.
bool TDbSQL::GetIsSystemObject(TEObject* object) {
  if (object->GetObjectCategory() != ecIndex) return false;
  TEObject* owning = object->GetOwningObject();
  if (!owning) return false;
  TExploreList& children = owning->Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    auto* set = dynamic_cast<TEObjectSet*>(children.GetItem(i));
    if (!set) continue;
    TECategory category = set->GetObjectCategory();
    if (category != ecPrimaryKey && category != ecForeignKey && category != ecUniqueConstraint) {
      continue;
    }
    for (int k = 0; k < set->Children().GetCount(); ++k) {
      auto* key = dynamic_cast<TEObject*>(set->Children().GetItem(k));
      if (key && key->Properties().FindProperty("Index") && key->GetPTarget("Index") == object) {
        return true;
      }
    }
  }
  return false;
}

std::string TDbSQL::DelimitText(bool end, TEObjects* node) {
  // Between statements: the scanner's line delimiter on a line of its own.
  if (end) return "\n" + script_.Scanner().LineDelimit + "\n";
  TStringList comments;
  RequiresMDManager().GetItems(this, MDKey({GetDriverName(), "Comments"}), comments);
  if (comments.Count() == 0 || comments[0].empty()) return std::string();
  std::string first = comments[0];
  std::string open = LeftOfFirst(first, ',');
  std::string close = RightOfFirst(first, ',');
  // A name may hold line ends: inside a line comment they would end it and run the rest.
  std::string name = node->Name();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return Format("\n%s  %s %s  %s\n", {open, node->GetObjectClass(), name, close});
}

// Kind 1 joins the text of each set in reference order, separated by the end delimiter; an empty
// piece adds nothing, not even a delimiter.
std::string TDbSQL::GetText(int kind) {
  if (kind != 1) return TDb::GetText(kind);
  std::string text;
  for (TEObjectSet* set : SetsInOrder(this, ObjectRefs())) {
    std::string piece = set->GetObjectText(1);
    if (piece.empty()) continue;
    if (!text.empty()) text += DelimitText(true, this);
    text += piece;
  }
  return text;
}

void TDbSQL::DoLoadProperties() {
  TDb::DoLoadProperties();
  // The comment delimiters are read only after the base properties have loaded.
  GetServerComments();
}

// The children, the table dictionary (and with it the object definitions) and the cached user name
// are dropped before the base refresh.
void TDbSQL::DoRefresh() {
  Children().Clear();
  dictionary_.Clear();
  user_name_.clear();
  TDb::DoRefresh();
}

// After the New action runs, every set the object owns through an rfOwns reference is marked new
// as well.
void TDbSQL::OpNew(TObject* op, TEObjects* object) {
  auto* action = dynamic_cast<TDbSQLAction*>(op);
  auto* target = dynamic_cast<TEObject*>(object);
  if (!action || !target) MrqErrorCxt(SErrorInternal, "DbSQL: OpNew without an operation");
  action->DoExecute(target);
  TExploreList& children = object->Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    auto* set = dynamic_cast<TEObjectSet*>(children.GetItem(i));
    if (set && set->ObjectRef() && set->ObjectRef()->RefType() == rfOwns) set->SetState(esNew);
  }
}

// When the owning object's state is at or past esModified, the object first takes its name from
// it; the reference to the owner is then set in every case.
void TDbSQL::ROOName(TEObject* object) {
  TEObject* owning = object->GetOwningObject();
  if (!owning) return;
  if (owning->State() >= esModified) object->DoReferenceSetName(owning);
  object->Reference(owning);
}

void TDbSQL::PROOName(TEPropertyDef* property) {
  auto* object =
      dynamic_cast<TEObject*>(static_cast<TEProperty*>(property)->GetProperties()->Owner());
  if (object) ROOName(object);
}

// Computed properties are left alone. Otherwise a trimmed text starting with '(' loses its first
// and last characters and is trimmed again: "( 10 )" becomes "10", and "(" alone becomes empty.
void TDbSQL::PStripParens(TEPropertyDef* property) {
  auto* item = static_cast<TEProperty*>(property);
  if (item->StaticAttrs().Contains(paGetValue)) return;
  std::string text = Trim(item->GetText(0));
  if (text.empty() || text[0] != '(') return;
  item->ResetText(0, Trim(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0)));
}
