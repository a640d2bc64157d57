// The SQL server database node: TDbSQL (a database whose object kinds, catalog queries, texts and
// statements all come from the definitions), its dictionary of catalog table descriptions
// (TDictionary, TDbSQLTableDef), the kinds it describes (TDbSQLObjectDef with its text rules and
// operations; "Root" kinds over one catalog table, TDbSQLTableObjectDef; "Dataset" kinds over a
// query, TDbSQLDatasetObjectDef), their template, query and join properties, the references of
// SQL kinds by letter ('Q', 'P', 'M', 'C', 'T'), the query builder of "Root" kinds and the
// handlers that definitions name (OpNew, ROOName, PROOName, PStripParens).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Dbexplif.h"
#include "explorer/databases/Queryscript.h"
#include "explorer/model/Actions.h"
#include "explorer/model/Regexpr.h"

class TDbSQL;
class TDbSQLObject;
class TDbSQLOpDef;
class TDbSQLTableDef;

// How a condition joins the ones before it.
enum TJunction { jopNone, jopAnd, jopOr };

// The catalog table descriptions of one database, made on first use.
class TDictionary {
 public:
  explicit TDictionary(TDbSQL* database) : database_(database) {}
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  ~TDictionary();

  // The description of catalog table `name`, made (from a query that reads no rows) on first use.
  TDbSQLTableDef* GetTable(const std::string& name);
  // Frees every description and the database's object kinds.
  void Clear();

 private:
  friend class TDbSQLTableDef;

  TDbSQL* database_;                     // the database whose catalog it describes
  std::vector<TDbSQLTableDef*> tables_;  // owned; a description adds and removes itself
};

// One catalog table: a property definition per column.
class TDbSQLTableDef : public TEBaseObjectDef {
  KVL_CLASS(TDbSQLTableDef, TEBaseObjectDef)

 public:
  // Describes the columns of `table` and joins the database's dictionary.
  TDbSQLTableDef(TDbSQL* database, TDictionary* dictionary, const std::string& table);
  // Leaves the dictionary.
  ~TDbSQLTableDef() override;

  // The condition that hides the table's system rows ("<table>:FilterSystemObjects").
  const std::string& FilterSystemObjects() const { return filter_system_objects_; }

 private:
  TDictionary* dictionary_;            // the dictionary that holds it
  std::string filter_system_objects_;  // see FilterSystemObjects
};

// One operation of a kind that runs SQL: a menu action of the kind, or (TDbSQLOpDef) the
// statement of one edit.
class TDbSQLAction : public TEAction {
  KVL_CLASS(TDbSQLAction, TEAction)

 public:
  // `name` loses its double quotes; `terminator` is '\0' for none.
  TDbSQLAction(TEActions* actions, const std::string& name, char terminator, std::string sql);

  const std::string& ActionName() const { return name_; }
  char Terminator() const { return terminator_; }
  const std::string& SQL() const { return sql_; }
  TExceptActionEvent OnException;  // decides after a failing statement; unset: the error passes

  // The statement for `object`: the template expanded in its context.
  virtual std::string GetSQL(TEObject* object);
  // Runs the statement for `object` through its database's script.
  void DoExecute(TExploreObject* node) override;
  void SetTerminator(char terminator) { terminator_ = terminator; }

 protected:
  std::string name_;  // without double quotes
  char terminator_;   // the script's statement terminator; '\0': separator lines only
  std::string sql_;   // the template of the statement
};

// The operation of one explore attribute of a kind ("New", "Delete", "Modify", "Rename" ...).
class TDbSQLOpDef : public TDbSQLAction {
  KVL_CLASS(TDbSQLOpDef, TDbSQLAction)

 public:
  TDbSQLOpDef(TEActions* actions, const std::string& name, TExploreAttribute attribute,
              std::string sql);

  TExploreAttribute Attribute() const { return attribute_; }
  TRegularExpression* RE() const { return re_.get(); }
  const TStringList& ValueSet() const { return value_set_; }
  // The handler that runs the operation instead of the script; unset: the script runs it.
  std::function<void(TObject* op, TEObject* object)> Handler;
  // What running the operation for `object` may lose, told while planning; unset: nothing.
  std::function<TEWarning(TEObject* object)> Loss;

  void SetRE(std::unique_ptr<TRegularExpression> expression, const TStringList& value_set);
  // Has SQL: a template or a regular expression.
  bool HasSQL() const { return !sql_.empty() || re_ != nullptr; }
  // Without SQL and serving neither new nor delete.
  bool Unsupported() const { return !HasSQL() && attribute_ != eaNew && attribute_ != eaDelete; }
  // The template; without one the object's text (taken apart by the expression when there is
  // one); then expanded in the object's context.
  std::string GetSQL(TEObject* object) override;

 private:
  TExploreAttribute attribute_;             // the attribute it serves
  std::unique_ptr<TRegularExpression> re_;  // takes the text apart; optional
  TStringList value_set_;                   // the properties the groups of re_ fill
};

// The operation list of a kind.
class TDbSQLOps : public TEActions {
  KVL_CLASS(TDbSQLOps, TEActions)

 public:
  TDbSQLOps() = default;

  int GetCount() override { return OwnCount(); }
  TEAction* GetItem(int index) override { return OwnItem(index); }
  // The operation of that name, or nullptr.
  TDbSQLOpDef* Find(const std::string& name);
};

// One SQL object kind with its text rules and operations.
class TDbSQLObjectDef : public TEObjectDef {
  KVL_CLASS(TDbSQLObjectDef, TEObjectDef)

 public:
  TDbSQLObjectDef(TDbSQL* database, std::string name);

  TDbSQL* Database() const { return database_; }
  TDbSQLOps& Ops() { return ops_; }
  const std::string& InitText() const { return init_; }
  const std::string& GetTemplate() const { return get_; }
  TRegularExpression* TextRE() const { return re_.get(); }
  const TStringList& TextSet() const { return set_; }
  // The property whose value "NameRE" rules, empty when none.
  const std::string& NameREProperty() const { return name_re_property_; }
  TRegularExpression* NameRuleRE() const { return name_rule_re_.get(); }
  const TStringList& NameSet() const { return name_set_; }

  void Describe() override;
  TMrqErrorPtr SplitName(bool definition_form, const std::string& name,
                         TStringList& parts) override;
  std::string QualifyName(bool definition_form, const TStringList& parts) override;

 protected:
  // The kind's own properties, before the common description.
  virtual void DescribeProperties() = 0;
  // The item of the definitions of these key parts.
  std::string Item(std::initializer_list<std::string_view> parts);

 private:
  void DescribeComputedProps();
  void DescribeEAttrs();
  void DescribeText();
  void DescribeActions();

  TDbSQL* database_;                                  // the database of the kind
  TDbSQLOps ops_;                                     // the kind's operations
  std::string init_;                                  // the text of a new object
  std::string get_;                                   // the template of the definition text
  std::unique_ptr<TRegularExpression> re_;            // takes an edited text apart
  TStringList set_;                                   // what the groups of re_ fill
  std::string name_re_property_;                      // the property that "NameRE" rules
  std::unique_ptr<TRegularExpression> name_rule_re_;  // the expression of that property
  TStringList name_set_;                              // what its groups fill
};

// A kind whose objects are the rows of one catalog table.
class TDbSQLTableObjectDef : public TDbSQLObjectDef {
  KVL_CLASS(TDbSQLTableObjectDef, TDbSQLObjectDef)

 public:
  TDbSQLTableObjectDef(TDbSQL* database, std::string name, std::string table);

  TDbSQLTableDef* Table() const { return table_; }
  const std::string& Values() const { return values_; }
  const std::string& FilterSystemObjects() const { return filter_system_objects_; }

 protected:
  void DescribeProperties() override;

 private:
  std::string table_name_;             // the catalog table
  TDbSQLTableDef* table_ = nullptr;    // its description, from the dictionary
  std::string values_;                 // condition on the rows
  std::string filter_system_objects_;  // condition that hides system rows
};

// A kind whose objects are the rows of a query.
class TDbSQLDatasetObjectDef : public TDbSQLObjectDef {
  KVL_CLASS(TDbSQLDatasetObjectDef, TDbSQLObjectDef)

 public:
  TDbSQLDatasetObjectDef(TDbSQL* database, std::string name, std::string query);

  const std::string& Query() const { return query_; }

 protected:
  void DescribeProperties() override;

 private:
  std::string query_;  // the query template, expanded in the context of a set's owner
};

// A catalog column as a property definition.
class TETablePropDef : public TEPropDef {
  KVL_CLASS(TETablePropDef, TEPropDef)

 public:
  using TEPropDef::TEPropDef;
};

// A property of a "Root" kind read from a column of its catalog table.
class TEBasedPropDef : public TEPropDef {
  KVL_CLASS(TEBasedPropDef, TEPropDef)

 public:
  using TEPropDef::TEPropDef;
};

// A property of a "Root" kind read from a column of another catalog table through a join.
class TDbJoinField : public TEPropDef {
  KVL_CLASS(TDbJoinField, TEPropDef)

 public:
  using TEPropDef::TEPropDef;

  std::string table;   // the other catalog table
  std::string column;  // its column that gives the value
  TStringList pairs;   // "own column=other column" lines of the join
};

// A property whose value is a template expanded in its object's context, computed on first read.
class TDbSQLTemplatePropDef : public TEPropDef {
  KVL_CLASS(TDbSQLTemplatePropDef, TEPropDef)

 public:
  using TEPropDef::TEPropDef;

  std::string text;  // the template ("<kind>:AttrReference:<name>")
};

// A property whose value is the result of a query template, computed on first read.
class TDbSQLQueryPropDef : public TEPropDef {
  KVL_CLASS(TDbSQLQueryPropDef, TEPropDef)

 public:
  using TEPropDef::TEPropDef;

  std::string text;  // the query template ("<kind>:AttrReference:<name>")
};

// A reference of an SQL kind: the text of its whole set may come from a template and be taken
// apart by an expression into members.
class TDbSQLObjectRef : public TDbObjectRef {
  KVL_CLASS(TDbSQLObjectRef, TDbObjectRef)

 public:
  TDbSQLObjectRef(TEObjectRefs* refs, std::string& definition);

  void DescribeRef() override;
  std::string GetText(int kind, TEObjectSet* set) override;
  void SetText(TEObjectSet* set, const std::string& text) override;

 private:
  std::string text_;                        // template of the set's text
  std::unique_ptr<TRegularExpression> re_;  // cuts an edited set text into members
};

// 'Q': a reference whose set is loaded by its target kind's query.
class TDbQueryRef : public TDbSQLObjectRef {
  KVL_CLASS(TDbQueryRef, TDbSQLObjectRef)

 public:
  using TDbSQLObjectRef::TDbSQLObjectRef;
};

// 'P': targets found along paths from the source.
class TDbPathRef : public TDbSQLObjectRef {
  KVL_CLASS(TDbPathRef, TDbSQLObjectRef)

 public:
  TDbPathRef(TEObjectRefs* refs, std::string& definition);

  TEObjectSet* GetTargets(TExploreObject* node) override;
  TEObjects* GetTarget(TExploreObject* node) override;
  bool IsNil(TExploreObject* node) override;

 private:
  std::string targets_path_;  // from the source to the set of targets
  std::string target_path_;   // from the source to the one target; empty: by keys
};

// 'M': the set's members are made by a published handler of the root.
class TDbMethodRef : public TDbSQLObjectRef {
  KVL_CLASS(TDbMethodRef, TDbSQLObjectRef)

 public:
  TDbMethodRef(TEObjectRefs* refs, std::string& definition);

  void DoLoadChildren(TEObjectSet* set) override;

 private:
  std::string method_;  // the handler's name
};

// 'C': a reference whose set is loaded by query, without a key condition.
class TDbConstraintRef : public TDbSQLObjectRef {
  KVL_CLASS(TDbConstraintRef, TDbSQLObjectRef)

 public:
  using TDbSQLObjectRef::TDbSQLObjectRef;

  // The condition of the targets of `owner` in the query of a "Root" kind; empty here.
  virtual std::string KeyCondition(TDbSQL* database, TEObjects* owner, TDbSQLTableObjectDef* target,
                                   const std::string& alias);
};

// 'T': the targets are the catalog rows whose key columns equal the source's fields.
class TDbTableRef : public TDbConstraintRef {
  KVL_CLASS(TDbTableRef, TDbConstraintRef)

 public:
  using TDbConstraintRef::TDbConstraintRef;

  std::string KeyCondition(TDbSQL* database, TEObjects* owner, TDbSQLTableObjectDef* target,
                           const std::string& alias) override;
};

// One planned execution of an operation for one object.
struct TDbSQLOp {
  TDbSQLOpDef* op = nullptr;   // the operation
  TEObject* object = nullptr;  // the object it is run for
  std::string sql;             // its statements as worked out when planned
};

// The statements that saving would run, in run order.
using TDbSQLPlan = std::vector<TDbSQLOp>;

// An object of an SQL database: its texts, its edits as text and the plan that saves it.
class TDbSQLObject : public TDbObject {
  KVL_CLASS(TDbSQLObject, TDbObject)

 public:
  using TDbObject::TDbObject;

  TDbSQLObjectDef* SQLDef() const;
  // 0: the definition text; 1: the script of the object and its parts; 2: the statements that
  // saving would run now.
  std::string GetText(int kind) override;
  void SetText(const std::string& text) override;
  TMrqErrorPtr CheckValidText(const std::string& text) override;
  bool SaveRequired() override;
  void DoBeforeSave() override;
  void Saved() override;
  void DoAfterNew() override;
  void DoRename(const std::string& name) override;
  void DoReferenceSetName(TExploreObject* node) override;
  bool CanCopy() override;

  // Appends the operations that save this object's edits to `plan`; the highest loss warned of.
  TEWarning Plan(TDbSQLPlan& plan);

 private:
  // The kind's operation for the object's state, or nullptr.
  TDbSQLOpDef* StateOp();
  bool OtherChanges();
  // Adds operation `name`; without it (or without SQL), drop and create, when `recreate` allows.
  TEWarning AddOp(TDbSQLPlan& plan, const std::string& name, bool recreate);
  bool HasDirtyParts();
  // Applies the kind's name rule to the property it names.
  void ApplyNameRule();
};

// The child sets of `node` in the order of the references that make them (a script creates
// what others depend on first), not in the order of their titles.
std::vector<TEObjectSet*> SetsInOrder(TEObjects* node, TEObjectRefs& refs);

// A database of an SQL server.
class TDbSQL : public TDb {
  KVL_CLASS(TDbSQL, TDb)

 public:
  explicit TDbSQL(const TCreation& creation);
  ~TDbSQL() override;

  TDictionary& Dictionary() { return dictionary_; }
  TQueryScript& Script() { return script_; }
  int datasets_made = 0;  // CreateDataset calls, for the tests of lazy loading

  TEObjectDef* CreateDef(const std::string& name) override;
  std::unique_ptr<TDataSet> CreateDataset(TEObjectSet* set) override;
  bool GetIsSystemObject(TEObject* object) override;
  std::string DelimitText(bool end, TEObjects* node) override;
  // Kind 1: the script of every object of the database, in the order of its sets.
  std::string GetText(int kind) override;
  void DoLoadProperties() override;
  void DoRefresh() override;

  // The query of `set` of a "Root" kind, one item per line.
  std::string BuildQuery(TEObjectSet* set);
  // `query` expanded in the context of `object` (of the database without one).
  std::string ExecuteInContext(TEObjects* object, const std::string& query);
  // The first value of a one-column query; "Bad string query: " otherwise.
  std::string QueryForString(const std::string& sql);
  // " %s (%s.%s %s %s)" with the junction word.
  static std::string ConstraintText(TJunction junction, const std::string& alias,
                                    const std::string& column, const std::string& op,
                                    const std::string& value);
  // " %s (%s = %s)" with the junction word; each column gets its alias unless it has a '.'.
  static std::string JoinText(TJunction junction, const std::string& left_alias,
                              const std::string& right_alias, const std::string& left,
                              const std::string& right);
  // "SELECT <columns> FROM <table> WHERE 0=1".
  virtual std::string GetTableQuery(const std::string& table);
  virtual TMrqErrorPtr SplitName(TDbSQLObjectDef* definition, bool definition_form,
                                 TStringList& parts);
  virtual void QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts);
  virtual bool IsFixedChar(TField* /*field*/) { return false; }
  // Refuses to save while the user has a transaction open; then starts the save's own
  // transaction when the driver's item "SaveTransaction" is 1.
  virtual void DoBeforeSaveOp();
  // Commits the transaction in progress (rolled back when the commit fails).
  virtual void DoAfterSaveOp();
  // After a failed save: rolls the save's own transaction back, else as DoAfterSaveOp.
  void FailedSaveOp();
  virtual bool CanRename(TEObject* object);
  virtual bool CanChangeOwner(TEObject* object);
  // The object's type: itself for a type, else the target of its "Type" reference.
  TEObject* GetType(TEObject* object);
  std::string GetUserName();
  void GetServerComments();
  void GetDefaultServerInfo(std::string& text, std::string& key);
  void GetServerIdentity(TDb* sender);
  std::string IdentityMap(const std::string& key);
  // A name part in the quotes of the server's identifiers ("<driver>:NameQuote").
  std::string QuoteName(const std::string& part);

  // Runs one planned operation through the script (the handler of one that has a handler).
  void RunOp(TDbSQLOp& op);

  // Handlers the definitions name.
  void OpNew(TObject* op, TEObjects* object);
  // SQLite's table rebuild that keeps the rows: copies them aside, creates the table from its
  // edited text, copies back the columns that remain (matched as SQLite matches names), and
  // recreates its indices, triggers and AUTOINCREMENT counter.
  void OpRebuildTable(TObject* op, TEObjects* object);
  // The loss warning of the table's kind when its rebuild may lose a value (a column goes, a
  // kept column converts its values, or SQLite cannot describe the new text); else none.
  TEWarning RebuildLoss(TEObject* object);
  void ROOName(TEObject* object);
  void PROOName(TEPropertyDef* property);
  void PStripParens(TEPropertyDef* property);

 protected:
  const TEHandlerTable& Handlers() const override;
  // Starts the save's own transaction, which a failed save rolls back.
  void StartSaveTransaction();

 private:
  TDictionary dictionary_;        // the catalog table descriptions
  TQueryScript script_;           // runs every statement
  std::string user_name_;         // fetched once per connection
  bool own_transaction_ = false;  // the save in progress started the open transaction
};
