/*
 * Implements the sample root: TSampleDb reads per-kind items such as Query, Ops, Refs, ReAttrs and
 * Text from the metadata manager, and turns them into object definitions, references and TQuery
 * datasets bound to its alias. CreateRefs parses each "<kind>:Refs" entry into a TSampleRef, and a
 * TSampleRef with a path and key picks its target by name from another set. TSampleObject expands
 * its kind's Text template on first request and caches the result. The datasets_made and loads
 * counters let tests see how often datasets are made and how often the CountLoad handler runs.
 */
#include "tests/explorer/engine/SampleRoot.h"

#include "explorer/engine/Expander.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "zde/data/Query.h"

KVL_CLASS_IMPL(TSampleRef)
KVL_CLASS_IMPL(TSampleObject)
KVL_CLASS_IMPL(TSampleDb)

const char kSampleDefinitions[] = R"([SampleDb Properties]
SampleDb:Refs=Tables>Table:0M:C,Shortcuts>Shortcut:0M:R
Table:Category=Dataset
Table:Name=NAME
Table:Ops=+TNDMRSC
Table:Dataset=NAME=String:64,KIND=String:16,REMARKS=String:80
Table:Attrs=NAME=Name:1:+E,KIND=Kind:2:+EV:::VM=TableKinds,REMARKS=Remarks:1:+E::PTrim
Table:Query=SELECT name AS NAME, type AS KIND, '' AS REMARKS FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' ORDER BY name
Table:Refs=Columns>Column:1M:H,Indexes>Index:0M:O,Key>PrimaryKey:01:H
Table:Text=CREATE `=KIND` `N` (`[Column:%s, %s:N' '=TYPE]`)
Column:Category=Column
Column:Name=NAME
Column:Order=POSITION
Column:Ops=+TNDMRSC
Column:OnAfterLoad=CountLoad
Column:Dataset=NAME=String:64,TYPE=String:32,POSITION=Integer:0,FLAGS=Integer:0
Column:Attrs=NAME=Name:1:+E,TYPE=Type:1:+E,POSITION=Position:2:+E,FLAGS=Flags:2:+EV:::VS=ColumnFlags:3
Column:Query=SELECT name AS NAME, type AS TYPE, cid + 1 AS POSITION, (CASE WHEN "notnull" THEN 1 ELSE 0 END) | (CASE WHEN pk > 0 THEN 2 ELSE 0 END) AS FLAGS FROM pragma_table_info(`:NAME`) ORDER BY cid
Index:Category=Index
Index:Name=NAME
Index:Ops=+TNDMRSC
Index:Dataset=NAME=String:64,UNIQUE=Integer:0
Index:Attrs=UNIQUE=Unique:1:+EV:::VM=YesNo
Index:Query=SELECT name AS NAME, "unique" AS "UNIQUE" FROM pragma_index_list(`:NAME`) WHERE origin = 'c' ORDER BY name
Index:Refs=Columns>IndexColumn:1M:H
Index:Text=CREATE `=UNIQUE`INDEX `N` ON `{<}N` (`[IndexColumn:%s, %s:N]`)
IndexColumn:Category=ColumnReference
IndexColumn:Name=Column
IndexColumn:Order=SEQ
IndexColumn:Ops=+NDMRSC
IndexColumn:Dataset=COLUMN_NAME=String:64,SEQ=Integer:0
IndexColumn:Attrs=SEQ=Position:2:+E
IndexColumn:Query=SELECT name AS COLUMN_NAME, seqno + 1 AS SEQ FROM pragma_index_info(`:NAME`) ORDER BY seqno
IndexColumn:Refs=Column>Column:0M:R:I:<<>Column:COLUMN_NAME
IndexColumn:ReAttrs=Column=Column::2:+EN
Shortcut:Name=NAME
Shortcut:Dataset=NAME=String:64
Shortcut:Query=SELECT name AS NAME FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name
PrimaryKey:Category=PrimaryKey
PrimaryKey:Ops=+TNDMRSC
PrimaryKey:Text=PRIMARY KEY
PrimaryKey:Name=NAME
PrimaryKey:Dataset=NAME=String:64
PrimaryKey:Query=SELECT 'PK_' || `:NAME` AS NAME WHERE EXISTS (SELECT 1 FROM pragma_table_info(`:NAME`) WHERE pk > 0)
Template:ColumnList=`[Column:%s, %s:N]`
YesNo:Values=Closed,0=:No,1=UNIQUE :Yes
TableKinds:Values=Closed,table=TABLE:Table,view=VIEW:View
ColumnFlags:Values=Closed,1=NOT NULL:Not null,2=PRIMARY KEY:Key
)";

namespace {

// Maps a code to the enum by its position in the list, so the enum must follow cy0M in the order
// 0M, 1M, 01, 11. For example "01" is index 2, which gives cy0M + 2.
TCardinality CardinalityOf(const std::string& text, const std::string& entry) {
  int index = FindString(text, {"0M", "1M", "01", "11"});
  // An unknown code reports a mapping error that quotes the whole reference entry.
  if (index < 0) MrqErrorCxt(SErrorMapping, "Unknown cardinality in " + entry);
  return static_cast<TCardinality>(cy0M + index);
}

// The letters C, O, H, R and A map in order onto the reference types starting at rfContains. For
// example "R" is index 3.
TRefType RefTypeOf(const std::string& text, const std::string& entry) {
  int index = FindString(text, {"C", "O", "H", "R", "A"});
  if (index < 0) MrqErrorCxt(SErrorMapping, "Unknown reference type in " + entry);
  return static_cast<TRefType>(rfContains + index);
}

}  // namespace

// --- TSampleRef ---

TEObjectSet* TSampleRef::GetTargets(TExploreObject* node) {
  // Without a path the base class finds the targets. With a path, the path is looked up from the
  // source node and must lead to an object set, or a mapping error names the node.
  if (path_.empty()) return TEObjectRef::GetTargets(node);
  auto* set = dynamic_cast<TEObjectSet*>(node->Find(path_));
  if (!set) MrqErrorCxt(SErrorMapping, "No set for " + node->Name());
  return set;
}

bool TSampleRef::IsTarget(TExploreObject* node, TEObject* object) {
  // With no key, every object of the target set matches. Otherwise only the object matches whose
  // name equals the source's key property as a string, so for IndexColumn, COLUMN_NAME picks the
  // Column of that name.
  return key_.empty() || object->Name() == VToS(node->GetNameValue(key_));
}

// --- TSampleObject ---

std::string TSampleObject::GetText(int kind) {
  // Kind 1 is the plain name and any other non-zero kind is empty. Only kind 0 is the expanded
  // definition text.
  if (kind != 0) return kind == 1 ? Name() : std::string();
  // The template is expanded once and then reused. An empty expansion is expanded again on every
  // call.
  if (cached_text_.empty()) {
    cached_text_ =
        ExpandTemplates(RequiresMDManager().GetItem(root_, MDKey({GetObjectClass(), "Text"})));
  }
  return cached_text_;
}

void TSampleObject::SetText(const std::string& text) {
  // Stores the text through the base class and marks it as edited. The cached template text is not
  // touched.
  TEObject::SetText(text);
  text_edited_ = true;
}

// --- TSampleDb ---

TSampleDb::TSampleDb(const TCreation& creation, std::string name, std::string alias)
    : TERoot(creation, std::move(name)), alias_(std::move(alias)) {}

const TEHandlerTable& TSampleDb::Handlers() const {
  // Built once as a function-local static that adds two named handlers to the base root's table.
  // This is how "CountLoad" in Column:OnAfterLoad resolves to CountLoad.
  static const TEHandlerTable table(
      TERoot::Handlers(), {{"EColumnCount", TEHandlerTable::Objects(&TSampleDb::EColumnCount)},
                           {"CountLoad", TEHandlerTable::Objects(&TSampleDb::CountLoad)}});
  return table;
}

std::string TSampleDb::Item(const std::string& kind, const std::string& key) {
  // Reads one definitions value "<kind>:<key>", for example ("Table", "Query") gives the Table
  // query text.
  return RequiresMDManager().GetItem(this, MDKey({kind, key}));
}

void TSampleDb::CreateRefs(TEObjectRefs& refs) {
  TStringList entries;
  // Each "Refs" entry of the source class becomes one TSampleRef owned by refs.
  RequiresMDManager().GetItems(this, MDKey({refs.GetSourceClass(), "Refs"}), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    const std::string& entry = entries[i];
    if (entry.find('>') == std::string::npos) {
      MrqErrorCxt(SErrorMapping, "Bad reference: " + entry);
    }
    // The fields after '>' are read in order. For "Column>Column:0M:R:I:<<>Column:COLUMN_NAME"
    // this gives target Column, 0M, R, inverse I, path "<<>Column" and key COLUMN_NAME. Trailing
    // fields that are missing stay empty.
    std::string rest = RightOfFirst(entry, '>');
    std::string target = NextArgOf(rest);
    TCardinality cardinality = CardinalityOf(NextArgOf(rest), entry);
    TRefType type = RefTypeOf(NextArgOf(rest), entry);
    std::string inverse = NextArgOf(rest);
    std::string path = NextArgOf(rest);
    std::string key = NextArgOf(rest);
    // A target is required, and the inverse field may only be empty or "I".
    if (target.empty() || (!inverse.empty() && inverse != "I")) {
      MrqErrorCxt(SErrorMapping, "Bad reference: " + entry);
    }
    // The title is the text before '>', for example "Columns" in "Columns>Column:1M:H".
    auto* ref = new TSampleRef(&refs, LeftOfFirst(entry, '>'), target, path, key);
    ref->SetCardinality(cardinality);
    ref->SetRefType(type);
    ref->SetInverse(inverse == "I");
  }
}

TEObjectDef* TSampleDb::CreateDef(const std::string& name) {
  // A kind without a Query item is treated as undescribed.
  if (Item(name, "Query").empty()) MrqErrorCxt(SErrorMapping, "No kind " + name + " is described");
  auto* definition = new TEObjectDef(this, name);
  // If describing fails, the half-built definition is freed and the exception is rethrown, so a
  // definition is returned only when it is complete.
  try {
    definition->SetObjectClass(&TSampleObject::StaticClass());
    std::string ops = Item(name, "Ops");
    // The Ops string, for example "+TNDMRSC", adjusts the definition's default object attributes.
    if (!ops.empty()) definition->SetObjAttrs(GetObjectAttrs(ops, definition->ObjAttrs()));
    definition->DescribeDataset();
    definition->Describe();
    TStringList entries;
    RequiresMDManager().GetItems(this, MDKey({name, "ReAttrs"}), entries);
    for (int i = 0; i < entries.Count(); ++i) {
      // ReAttrs entries are name=text pairs, and a name with no matching property is skipped. For
      // example IndexColumn's "Column=Column::2:+EN" re-describes the property made by its Column
      // reference.
      auto* property = dynamic_cast<TEPropDef*>(definition->PropDefs().ByName(NameOf(entries[i])));
      std::string text = ValueOf(entries[i]);
      if (property) property->ReDescribe(this, definition->PropDefs(), text);
    }
  } catch (...) {
    delete definition;
    throw;
  }
  return definition;
}

std::unique_ptr<TDataSet> TSampleDb::CreateDataset(TEObjectSet* set) {
  // Counted on every call so tests can check how many datasets were made.
  ++datasets_made;
  set->ObjectRef()->GetTargetDef();
  auto* owner = static_cast<TEObjects*>(set->Owner());
  auto query = std::make_unique<TQuery>();
  query->SetDatabaseName(alias_);
  query->SQL().SetText(owner->ExpandTemplates(Item(set->GetObjectClass(), "Query")));
  return query;
}

bool TSampleDb::GetIsSystemObject(TEObject* object) {
  // substr on a name shorter than four characters simply gives the whole name, so such a name
  // never matches.
  return SameText(object->Name().substr(0, 4), "SYS_");
}

void TSampleDb::EColumnCount(TObject* expander, TEObjects* object) {
  // Expands to the number of children in the object's Column set, or 0 when it has no such set.
  TEObjectSet* columns = object->GetOSet("Column");
  static_cast<TExpander*>(expander)->SetExpansion(
      std::to_string(columns ? columns->Children().GetCount() : 0));
}

void TSampleDb::CountLoad(TObject*, TEObjects*) {
  // Counts each run of the handler that the definitions attach to the Column kind's OnAfterLoad.
  ++loads;
}
