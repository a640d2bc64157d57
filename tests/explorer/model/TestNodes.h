// A small node hierarchy for the model tests. TTestNode makes its children from a TNodeSpec
// tree and four properties, and logs what its Do... operations do; TRecorder keeps the
// notifications that nodes send to their listener as readable lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "explorer/model/Explobj.h"
#include "explorer/model/Propdefs.h"

struct TNodeSpec {
  std::string name;
  std::vector<TNodeSpec> children;
  TECategory category = ecNone;
};

// Every edit operation, open and text; sorted children; see DoLoadProperties for the properties.
class TTestNode : public TExploreObject {
 public:
  KVL_CLASS(TTestNode, TExploreObject)

 public:
  explicit TTestNode(const TCreation& creation);
  TTestNode(const TCreation& creation, const std::string& name, const TNodeSpec* shape = nullptr);
  ~TTestNode() override;

  static int alive;                     // instances not yet destroyed
  static std::vector<std::string> log;  // what the Do... operations did, in order

  const TNodeSpec* shape = nullptr;  // children to make; nullptr: none
  int child_loads = 0;
  int property_loads = 0;
  bool active = false;
  bool fail_load = false;             // DoLoadChildren raises after making its children
  bool fail_new = false;              // DoNew raises after making the node
  bool abort_save = false;            // DoSave / DoCancel raise EAbortOp
  std::string text;                   // the definition text (kind 0)
  std::function<void()> on_detached;  // runs when the node leaves its owner

  TECategory GetObjectCategory() override;
  bool GetActive() override;
  void SetActive(bool value) override;
  void DoLoadChildren() override;
  void DoLoadProperties() override;
  void DoRefresh() override;
  void DoNew(TExploreObject*& node, const TVariant& data) override;
  void DoSave() override;
  void DoCancel() override;
  void SetPropertyValue(TEProperty* property) override;
  std::string GetText(int kind) override;
  void SetText(const std::string& value) override;
  TMrqErrorPtr CheckValidText(const std::string& value) override;
  void DoReference(TExploreObject* node, bool isChild, bool isTarget, bool connect) override;
};

// A variant of TTestNode whose object class and kind differ, for class searches.
class TOtherNode : public TTestNode {
 public:
  KVL_CLASS(TOtherNode, TTestNode)

 public:
  using TTestNode::TTestNode;
};

// Records notifications as "<node>:<type>[:<info>]".
class TRecorder {
 public:
  void Listen(TExploreObject* node);
  std::vector<std::string> Take();

  std::vector<std::string> events;
};

std::string ChangeTypeName(TEChangeType type);

// Frees the top node of a test tree and clears the pointer.
void FreeTree(TExploreObject*& root);
