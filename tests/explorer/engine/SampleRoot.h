// The sample root kind of the engine tests: TSampleDb explores the tables, views, columns,
// indices and primary keys of a SQLite database opened through the engine (a session alias of
// the SQLITE driver), described by a small definitions text of its own (SampleDefinitions).
// Every set is read with an engine TQuery whose SQL is a template of the definitions.
//
// References are described in the definitions as "<source>:Refs", one entry per reference:
//   Title>TargetKind:Cardinality:Type[:I[:Path:KeyProperty]]
// Cardinality 0M, 1M, 01 or 11; type C (contains), O (owns), H (has part), R (refers) or A (is a);
// I marks an inverse reference. "<kind>:ReAttrs" re-describes properties that the kind's own
// description makes (the properties of its inverse references).
// I marks an inverse reference. A reference with a path finds its targets in the set that path
// leads to from the source, and its target is the object named by the source's key property.
#pragma once

#include <memory>
#include <string>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"

// The definitions text of the sample root (sections of the definitions file).
extern const char kSampleDefinitions[];

// A reference of the sample root; see the header comment.
class TSampleRef : public TEObjectRef {
  KVL_CLASS(TSampleRef, TEObjectRef)

 public:
  TSampleRef(TEObjectRefs* refs, const std::string& title, std::string target_class,
             std::string path, std::string key)
      : TEObjectRef(refs, title, std::move(target_class)),
        path_(std::move(path)),
        key_(std::move(key)) {}

  TEObjectSet* GetTargets(TExploreObject* node) override;
  bool IsTarget(TExploreObject* node, TEObject* object) override;

 private:
  std::string path_;  // from the source to the set of targets; empty: the source's own set
  std::string key_;   // the source's property that names its target
};

// An object of the sample root: its definition text is the template "<kind>:Text".
class TSampleObject : public TEObject {
  KVL_CLASS(TSampleObject, TEObject)

 public:
  using TEObject::TEObject;

  std::string GetText(int kind) override;
  void SetText(const std::string& text) override;
};

class TSampleDb : public TERoot {
  KVL_CLASS(TSampleDb, TERoot)

 public:
  // Explores the engine alias `alias`.
  TSampleDb(const TCreation& creation, std::string name, std::string alias);

  int datasets_made = 0;  // CreateDataset calls

  bool GetActive() override { return true; }
  void CreateRefs(TEObjectRefs& refs) override;
  TEObjectDef* CreateDef(const std::string& name) override;
  std::unique_ptr<TDataSet> CreateDataset(TEObjectSet* set) override;
  // Tables whose name starts with "SYS_" belong to the system.
  bool GetIsSystemObject(TEObject* object) override;

  // A handler of this kind: the number of columns of a table.
  void EColumnCount(TObject* expander, TEObjects* object);
  // Counts the objects loaded (OnAfterLoad of the Column kind).
  void CountLoad(TObject* dataset, TEObjects* object);
  int loads = 0;

 protected:
  const TEHandlerTable& Handlers() const override;

 private:
  std::string Item(const std::string& kind, const std::string& key);

  std::string alias_;  // the engine alias of the database
};
