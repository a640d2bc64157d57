#include "explorer/model/Mrqroot.h"

#include <algorithm>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Propdefs.h"
#include "explorer/model/Strutil.h"
#include "platform/StringList.h"

namespace {

// Module state of the root unit. Plain pointers, filled on demand or by the unit's start step,
// freed by its end step.
TMrqRoot* topLevelRoot = nullptr;
std::vector<const TExploreObject::TMeta*>* explorers = nullptr;
TStringList* cachedValues = nullptr;

void StartRoot() {
  CheckMDVersion();
  cachedValues = new TStringList(true);
}

void EndRoot() {
  FreeStrings(cachedValues);
  delete explorers;
  explorers = nullptr;
  FreeMDManager();
}

}  // namespace

MRQ_UNIT(Mrqroot, uoRoot, StartRoot, EndRoot);

KVL_CLASS_IMPL(TMrqRoot)

const TExploreObject::TCreation& TMrqRoot::CheckTopLevel(const TCreation& creation) {
  if (!creation.Owner() && topLevelRoot) MrqErrorCxt(SErrorInternal, "MrqRoot already exists");
  return creation;
}

TMrqRoot::TMrqRoot(const TCreation& creation) : TExploreObject(CheckTopLevel(creation)) {
  if (!creation.Owner()) topLevelRoot = this;
  // The explorers stay in registration order.
  Children().CompareFn = nullptr;
  ChangeStaticAttrs({eaRefresh, eaSave, eaCancel}, {});
}

void TMrqRoot::AfterConstruction() {
  SetName(ClassName());
}

TMrqRoot::~TMrqRoot() {
  if (topLevelRoot == this) topLevelRoot = nullptr;
}

std::string TMrqRoot::GetPathName() {
  return Owner() ? TExploreObject::GetPathName() : std::string("/");
}

void TMrqRoot::DoLoadChildren() {
  Properties().Load();
  for (const TExploreObject::TMeta* cls : RegisteredExplorers()) cls->Create(this);
}

void TMrqRoot::DoRefresh() {
  RequiresMDManager().Load();
  ClearStrings(cachedValues);
  Properties().Clear();
  std::vector<TExploreObject*> children = Children().Items();
  for (TExploreObject* child : children) {
    if (child->Attributes().Contains(eaRefresh)) child->Refresh();
  }
  Properties().Load();
  TExploreObject::DoRefresh();
}

void TMrqRoot::SetSystemObjects(bool show) {
  if (show == system_objects_) return;
  system_objects_ = show;
  if (!Children().Loaded()) return;
  std::vector<TExploreObject*> children = Children().Items();
  for (TExploreObject* child : children) {
    if (child->Children().Loaded() && child->Attributes().Contains(eaRefresh)) child->Refresh();
  }
}

TMrqRoot* MrqRoot() {
  return topLevelRoot;
}

void RegisterExplorer(const TExploreObject::TMeta& cls) {
  if (!explorers) explorers = new std::vector<const TExploreObject::TMeta*>;
  explorers->push_back(&cls);
}

void UnregisterExplorer(const TExploreObject::TMeta& cls) {
  if (!explorers) return;
  auto it = std::find(explorers->begin(), explorers->end(), &cls);
  if (it != explorers->end()) explorers->erase(it);
}

std::vector<const TExploreObject::TMeta*> RegisteredExplorers() {
  return explorers ? *explorers : std::vector<const TExploreObject::TMeta*>();
}

TStringList* CachedValues() {
  return cachedValues;
}
