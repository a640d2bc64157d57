// The server dialects: the SQL database kinds of Ravelin (RAVELSQL), Oracle, the SQL Server
// family (Microsoft SQL Server and Sybase), Informix and DB2. Each adds to TDbSQL only what the
// definitions cannot express: how the server's identity is read, which objects belong to the
// system, how names are split, cased and quoted, and the handlers that the definitions name.
#pragma once

#include <memory>
#include <string>

#include "explorer/databases/Dbsql.h"

// Ravelin.
class TDbRavelin : public TDbSQL {
  KVL_CLASS(TDbRavelin, TDbSQL)

 public:
  explicit TDbRavelin(const TCreation& creation);

  // Kinds whose sets compare their members' names without regard to case.
  TEObjectDef* CreateDef(const std::string& name) override;
  bool GetIsSystemObject(TEObject* object) override;
  TMrqErrorPtr SplitName(TDbSQLObjectDef* definition, bool definition_form,
                         TStringList& parts) override;
  // The base check, then the save's own transaction: DoAfterSaveOp commits it, a save whose
  // error propagates rolls it back.
  void DoBeforeSaveOp() override;

  void ColumnLoaded(TObject* dataset, TEObjects* object);
  void TypeLoaded(TObject* dataset, TEObjects* object);
  void AdjustTypeInfo(TEObjects* object);
  void CopyWithDomain(TObject* source, TEObjects* target);
  void EPhysicalType(TObject* expander, TEObjects* object);
  void EType(TObject* expander, TEObjects* object);
  void EParametersIn(TObject* expander, TEObjects* object);
  void EParametersOut(TObject* expander, TEObjects* object);
  void PResetType(TEPropertyDef* property);
  void PSetType(TEPropertyDef* property);
  void PStripCheck(TEPropertyDef* property);

  // The physical type text of `object` (see EPhysicalType).
  std::string PhysicalType(TEObjects* object);

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  void ReadIdentity();
  std::string Parameters(TEObjects* object, int kind);

  std::unique_ptr<TRegularExpression> default_re_;  // "DEFAULT ..." of a column or domain
  std::unique_ptr<TRegularExpression> check_re_;    // "CHECK (...)" of a rule
};

// Oracle.
class TDbOracle : public TDbSQL {
  KVL_CLASS(TDbOracle, TDbSQL)

 public:
  using TDbSQL::TDbSQL;

  bool GetIsSystemObject(TEObject* object) override;
  TMrqErrorPtr SplitName(TDbSQLObjectDef* definition, bool definition_form,
                         TStringList& parts) override;
  void QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) override;
  bool CanRename(TEObject* object) override;

  void EDefaultName(TObject* expander, TEObjects* object);
  void ESynonymName(TObject* expander, TEObjects* object);
  void EType(TObject* expander, TEObjects* object);
  void SnapshotLoaded(TObject* dataset, TEObjects* object);
  void TriggerLoaded(TObject* dataset, TEObjects* object);
  void PStripWhen(TEPropertyDef* property);

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  std::unique_ptr<TRegularExpression> when_re_;  // "WHEN (...)"
};

// The SQL Server family.
class TDbSQLServer : public TDbSQL {
  KVL_CLASS(TDbSQLServer, TDbSQL)

 public:
  using TDbSQL::TDbSQL;

  void EType(TObject* expander, TEObjects* object);
  void EDefault(TObject* expander, TEObjects* object);
  void ESetUser(TObject* expander, TEObjects* object);

 protected:
  const TEHandlerTable& Handlers() const override;
  // One member per key column of an existing key: "ItemNo" i and "ColNo" the key's `prefix` + i.
  void KeyColumns(TObject* ref, TEObjects* set, const std::string& prefix);
  // `property`'s text by the server's default pattern, or without its parentheses.
  void DefaultText(TEPropertyDef* property, const std::string& word);

 private:
  std::unique_ptr<TRegularExpression> default_re_;  // the database's default pattern
};

// Microsoft SQL Server.
class TDbMSSQL : public TDbSQLServer {
  KVL_CLASS(TDbMSSQL, TDbSQLServer)

 public:
  using TDbSQLServer::TDbSQLServer;

  bool GetIsSystemObject(TEObject* object) override;
  void PGetDefaultText(TEPropertyDef* property);
  void GetKeyColumns(TObject* ref, TEObjects* set);

 protected:
  const TEHandlerTable& Handlers() const override;
};

// Sybase.
class TDbSybase : public TDbSQLServer {
  KVL_CLASS(TDbSybase, TDbSQLServer)

 public:
  using TDbSQLServer::TDbSQLServer;

  bool GetIsSystemObject(TEObject* object) override;
  void PGetDefaultText(TEPropertyDef* property);
  void PStripCheck(TEPropertyDef* property);
  void GetKeyColumns(TObject* ref, TEObjects* set);

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  std::unique_ptr<TRegularExpression> check_re_;  // "CHECK (...)"
};

// Informix.
class TDbInformix : public TDbSQL {
  KVL_CLASS(TDbInformix, TDbSQL)

 public:
  explicit TDbInformix(const TCreation& creation);

  bool AnsiMode() const { return ansi_; }
  void SetAnsiMode(bool ansi) { ansi_ = ansi; }

  TMrqErrorPtr SplitName(TDbSQLObjectDef* definition, bool definition_form,
                         TStringList& parts) override;
  void QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) override;
  bool IsFixedChar(TField* field) override;

  void EType(TObject* expander, TEObjects* object);
  void GetIndexColumns(TObject* ref, TEObjects* set);
  void GetKeyColumns(TObject* ref, TEObjects* set);

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  void ReadIdentity();
  // One member per "part1", "part2" ... of `source`.
  void PartColumns(TEObjects* source, TEObjects* set);

  bool ansi_ = false;     // the database is in ANSI mode
  bool online_ = false;   // the server is an on-line server
  bool logging_ = false;  // the database logs
};

// DB2.
class TDbDB2 : public TDbSQL {
  KVL_CLASS(TDbDB2, TDbSQL)

 public:
  explicit TDbDB2(const TCreation& creation);

  TMrqErrorPtr SplitName(TDbSQLObjectDef* definition, bool definition_form,
                         TStringList& parts) override;
  void QualifyName(TDbSQLObjectDef* definition, bool definition_form, TStringList& parts) override;

  void EType(TObject* expander, TEObjects* object);
  void GetIndexColumns(TObject* ref, TEObjects* set);

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  void ReadIdentity();
};

// Recasing of name parts: a part in double quotes loses them (inner doubled quotes become one)
// and keeps its case, every other part is upper-cased (`upper`) or lower-cased.
void RecaseNameParts(TStringList& parts, bool upper);
// Quoting of name parts: a part whose first character is not a first identifier character, or
// that holds a character outside the identifier characters, goes into double quotes (inner
// double quotes doubled).
void QuoteNameParts(TStringList& parts, const TCharSet& first, const TCharSet& rest);
