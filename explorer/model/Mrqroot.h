// The top of the object tree: TMrqRoot, whose children are one node of every registered explorer
// class; the explorer registry (RegisterExplorer, UnregisterExplorer); the one top-level root
// (MrqRoot); and CachedValues, the value lists read from the definitions file. The root unit's
// start checks the definitions file (CheckMDVersion), so the package does not start without it.
#pragma once

#include <vector>

#include "explorer/model/Explobj.h"

class TStringList;

// Lifetime and state of the top-level root:
//   1. At most one root without an owner exists at a time; it is MrqRoot() from its construction
//      to its destruction. Roots with an owner take no part in this.
//   2. The children are created on first use, one per registered explorer class, in registration
//      order, and stay in that order.
class TMrqRoot : public TExploreObject {
  KVL_CLASS(TMrqRoot, TExploreObject)

 public:
  // Without an owner, becomes the top-level root; EMrqError "Internal error: MrqRoot already
  // exists" when there is one. Made by Create, the root takes the name of its own class (that of
  // a derived root class too).
  explicit TMrqRoot(const TCreation& creation);
  ~TMrqRoot() override;

  bool SystemObjects() const { return system_objects_; }
  // When it changes and the children are loaded, refreshes every child whose children are
  // loaded and that offers eaRefresh.
  void SetSystemObjects(bool show);
  bool EnableEdits() const { return enable_edits_; }
  void SetEnableEdits(bool enable) { enable_edits_ = enable; }

  // "/" for the top-level root.
  std::string GetPathName() override;
  void DoLoadChildren() override;
  // Rereads the definitions, empties CachedValues, reloads the properties and refreshes the
  // children that offer eaRefresh.
  void DoRefresh() override;

 protected:
  // Names the root after its class.
  void AfterConstruction() override;

 private:
  static const TCreation& CheckTopLevel(const TCreation& creation);

  bool system_objects_ = false;  // whether system objects are shown
  bool enable_edits_ = false;    // whether editing database objects is enabled
};

// The top-level root, or nullptr.
TMrqRoot* MrqRoot();

// Appends a node class to the explorer registry; the root creates one node of each. A class may
// be registered more than once. UnregisterExplorer removes its first entry (nothing when none).
void RegisterExplorer(const TExploreObject::TMeta& cls);
void UnregisterExplorer(const TExploreObject::TMeta& cls);
// The registered classes in registration order.
std::vector<const TExploreObject::TMeta*> RegisteredExplorers();

// The value lists read from the definitions file, keyed by root kind and property name, with
// owned objects; emptied whenever the root is refreshed. nullptr before the root unit started.
TStringList* CachedValues();
