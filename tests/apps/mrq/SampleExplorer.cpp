// An extra package for the tests of mrq: it registers the explorer "Sample", which has two
// children of its own ("orders", and "broken", which cannot load its children) and a few
// properties.
#include "explorer/model/Explobj.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Propdefs.h"

#include <string>
#include <utility>

namespace {

class TSampleTable : public TExploreObject {
  KVL_CLASS(TSampleTable, TExploreObject)

 public:
  TSampleTable(const TCreation& creation, std::string name)
      : TExploreObject(creation, std::move(name)) {
    ChangeStaticAttrs({eaData, eaDelete, eaModify, eaRename}, {});
  }
  TECategory GetObjectCategory() override { return ecDataset; }
  void DoLoadChildren() override {
    if (Name() == "broken") MrqError("Cannot reach the server of broken");
    Create<TExploreObject>(this, "id");
  }
};
KVL_CLASS_IMPL(TSampleTable)

class TSampleExplorer : public TExploreObject {
  KVL_CLASS(TSampleExplorer, TExploreObject)

 public:
  explicit TSampleExplorer(const TCreation& creation) : TExploreObject(creation, "Sample") {
    ChangeStaticAttrs({eaRefresh, eaNew, eaModify}, {});
  }
  TECategory GetObjectCategory() override { return ecSystem; }
  void DoLoadChildren() override {
    Create<TSampleTable>(this, "orders");
    Create<TSampleTable>(this, "broken");
  }
  void DoLoadProperties() override {
    Add("Kind", "", TVariant("sample"), {});
    Add("Size", "Size in bytes", TVariant(42), {paEditable, paRequired});
    Add("Note", "Remark", TVariant(std::string("two\nlines")), {paEditable});
  }

 private:
  void Add(const std::string& name, const std::string& title, const TVariant& value,
           TEPropertyAttributes attrs) {
    auto* property = TEPropertyDef::Create<TEProperty>(&Properties());
    property->SetName(name);
    property->SetTitle(title);
    property->SetStaticAttrs(attrs);
    property->ResetValue(value);
  }
};
KVL_CLASS_IMPL(TSampleExplorer)

void StartSample() {
  RegisterExplorer(TSampleExplorer::StaticClass());
}
void EndSample() {
  UnregisterExplorer(TSampleExplorer::StaticClass());
}

}  // namespace

// A unit of a package loaded after libmrq100 has started: it starts as it joins.
MRQ_UNIT(Sample, uoDatabases + 90, StartSample, EndSample);
