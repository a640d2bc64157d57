// Actions: own and registered actions of a node, their states and execution.
#include <gtest/gtest.h>

#include <memory>

#include "explorer/model/Actions.h"
#include "explorer/model/Explobj.h"
#include "tests/explorer/model/TestNodes.h"
#include "tests/support/RaisedError.h"

namespace {

// The list of databases and a database, for class-bound actions.
class TDatabasesNode : public TTestNode {
 public:
  KVL_CLASS(TDatabasesNode, TTestNode)

 public:
  using TTestNode::TTestNode;
  // Gives this node the object class "Databases", which is the class name the Configure action is
  // bound with below.
  std::string GetObjectClass() override { return "Databases"; }
};
KVL_CLASS_IMPL(TDatabasesNode)

class TDatabaseNode : public TTestNode {
 public:
  KVL_CLASS(TDatabaseNode, TTestNode)

 public:
  using TTestNode::TTestNode;
};
KVL_CLASS_IMPL(TDatabaseNode)

// Counts its runs.
class TCountingAction : public TERegisteredAction {
 public:
  using TERegisteredAction::TERegisteredAction;
  // Records the run and the node it ran on, so tests can check both.
  void DoExecute(TExploreObject* node) override {
    ++runs;
    last = node;
  }
  int runs = 0;
  TExploreObject* last = nullptr;
};

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown frees only the list, so the database node is expected to go with its parent.
    list_ = TExploreObject::Create<TDatabasesNode>(nullptr, "Databases");
    db_ = TExploreObject::Create<TDatabaseNode>(list_, "Db");
    db_->Unlock(lsNone);
  }
  void TearDown() override { list_->Free(); }

  TExploreObject* list_ = nullptr;
  TExploreObject* db_ = nullptr;
};

TEST_F(ActionsTest, OwnActionsComeBeforeTheRegisteredOnes) {
  // Actions registered elsewhere are counted first, so the indexes below allow for them. Own
  // actions sit at 0 and 1, earlier registrations start at 2, and R1 to R3 follow.
  int before = RegisteredActions()->GetCount();
  // Constructing a registered action adds it to the global registry, as the count check further
  // down confirms.
  std::unique_ptr<TERegisteredAction> r1(new TERegisteredAction(nullptr, "", "R1"));
  std::unique_ptr<TERegisteredAction> r2(new TERegisteredAction(nullptr, "", "R2"));
  std::unique_ptr<TERegisteredAction> r3(new TERegisteredAction(nullptr, "", "R3"));
  TEActions actions;
  auto* own1 = new TEAction(&actions, "Own1", 17);
  new TEAction(&actions, "Own2");
  EXPECT_EQ(actions.OwnCount(), 2);
  EXPECT_EQ(actions.GetCount(), 5 + before);
  EXPECT_EQ(actions.GetItem(0), own1);
  EXPECT_EQ(actions.GetItem(2), RegisteredActions()->GetItem(0));
  EXPECT_EQ(actions.GetItem(2 + before), r1.get());
  EXPECT_EQ(actions.GetItem(4 + before), r3.get());
  EXPECT_THROW(actions.GetItem(5 + before), EListError);
  EXPECT_THROW(actions.GetItem(-1), EListError);
  EXPECT_EQ(RegisteredActions()->GetCount(), before + 3);
  EXPECT_EQ(own1->HelpContext, 17);
  EXPECT_EQ(own1->Owner(), &actions);
  EXPECT_EQ(actions.FindByText("R2"), r2.get());
  EXPECT_EQ(actions.FindByText("Own2"), actions.OwnItem(1));
  // Lookup by text is case-sensitive, so "r2" finds nothing.
  EXPECT_EQ(actions.FindByText("r2"), nullptr);
  EXPECT_EQ(actions.ByText("R3"), r3.get());
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { actions.ByText("Nothing"); }),
            "Object Nothing does not exist");
  // Deleting an own action takes it out of its list.
  delete own1;
  EXPECT_EQ(actions.OwnCount(), 1);
}

TEST_F(ActionsTest, ClassBoundActionsArePresentOnlyOnTheirNodes) {
  std::unique_ptr<TCountingAction> action(
      new TCountingAction(&TDatabasesNode::StaticClass(), "Databases", "Configure"));
  EXPECT_EQ(action->EnabledState(list_), enEnabled);
  // The action is bound to the class TDatabasesNode, so it is not present on the database node.
  EXPECT_EQ(action->EnabledState(db_), enNotPresent);
  EXPECT_EQ(action->ObjectClass(), &TDatabasesNode::StaticClass());
  EXPECT_EQ(action->ObjectClassName(), "Databases");
  // Bound by class name alone, this action matches the database node but not the list.
  std::unique_ptr<TCountingAction> by_name(new TCountingAction(nullptr, "DatabaseNode", "Inspect"));
  EXPECT_EQ(by_name->EnabledState(db_), enEnabled);
  EXPECT_EQ(by_name->EnabledState(list_), enNotPresent);
  std::unique_ptr<TCountingAction> by_class(
      new TCountingAction(&TTestNode::StaticClass(), "", "Any test node"));
  EXPECT_EQ(by_class->EnabledState(db_), enEnabled);
  EXPECT_EQ(by_class->EnabledState(list_), enEnabled);

  action->Execute(list_);
  EXPECT_EQ(action->runs, 1);
  EXPECT_EQ(action->last, list_);
  // Executing on a node where the action is not present raises an error, and the action does not
  // run, so runs stays 1.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { action->Execute(db_); }), "Operation not supported");
  EXPECT_EQ(action->runs, 1);
}

TEST_F(ActionsTest, NodesWithPendingEditsOfferNoActions) {
  std::unique_ptr<TCountingAction> action(new TCountingAction(nullptr, "", "Run"));
  // The pending edit disables the action until Cancel discards the edit.
  db_->SetNameValue("Description", "pending");
  EXPECT_EQ(action->EnabledState(db_), enDisabled);
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { action->Execute(db_); }), "Operation not supported");
  EXPECT_EQ(action->runs, 0);
  db_->Cancel();
  action->Execute(db_);
  EXPECT_EQ(action->runs, 1);
  TEActions own;
  TEAction plain(&own, "Plain");
  // A plain action from an own list stays enabled, even when there is no node.
  EXPECT_EQ(plain.EnabledState(db_), enEnabled);
  EXPECT_EQ(plain.EnabledState(nullptr), enEnabled);  // run with no node
  plain.Execute(nullptr);
}

TEST_F(ActionsTest, ANodeListsTheRegisteredActions) {
  std::unique_ptr<TCountingAction> action(new TCountingAction(nullptr, "", "Everywhere"));
  // A node's actions include the actions registered globally.
  TEActions* actions = db_->GetActions();
  EXPECT_EQ(actions->FindByText("Everywhere"), action.get());
}

}  // namespace
