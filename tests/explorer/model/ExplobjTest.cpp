// Explore objects and lists: loading, lifetime, paths, the edit cycle, dirty and validity state,
// notifications, references and the module functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "explorer/model/Actions.h"
#include "explorer/model/Explobj.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Propdefs.h"
#include "explorer/model/Strutil.h"
#include "platform/StringList.h"
#include "tests/explorer/model/TestNodes.h"
#include "tests/support/RaisedError.h"

namespace {

using Strings = std::vector<std::string>;

// The recorded notifications, one per line.
std::string Lines(const Strings& events) {
  // Each event is followed by a newline, so an empty list gives an empty string and a mismatch
  // against a multi-line literal shows up line by line in the failure output.
  std::string text;
  for (const std::string& event : events) text += event + "\n";
  return text;
}

// Walks the list by index through GetCount and GetItem. Asking an unloaded list for its count
// loads it first, so calling this on fresh children both loads them and reads their sorted order.
std::vector<std::string> NamesOf(TExploreList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i)->Name());
  return names;
}

// Root
//   Databases (ecDatabase)
//     Beta (ecDataset): Col2, Col1 (ecColumn)
//     Alpha (ecDataset)
//   Tools
class ExplobjTest : public ::testing::Test {
 protected:
  // The log and the alive counter are shared by every TTestNode. Clearing the log and noting the
  // counter here lets each test compare only its own entries and lets TearDown catch nodes the
  // test left behind.
  void SetUp() override {
    TTestNode::log.clear();
    alive_before_ = TTestNode::alive;
    // The spec lists Beta before Alpha and Col2 before Col1, so any test that reads them back as
    // Alpha, Beta or Col1, Col2 shows that loading sorts them.
    spec_ = {"Root",
             {{"Databases",
               {{"Beta", {{"Col2", {}, ecColumn}, {"Col1", {}, ecColumn}}, ecDataset},
                {"Alpha", {}, ecDataset}},
               ecDatabase},
              {"Tools", {}, ecNone}}};
    // The root keeps a pointer to spec_, which is why spec_ is a member that lives for the whole
    // test.
    root_ = TExploreObject::Create<TTestNode>(nullptr, "Root", &spec_);
  }

  void TearDown() override {
    // Frees the root with every loaded descendant; the alive check that follows then fails for any
    // node a test locked and never unlocked.
    FreeTree(root_);
    EXPECT_EQ(TTestNode::alive, alive_before_) << "nodes left alive";
  }

  TTestNode* Node(const std::string& path) {
    // Find walks the path from the root and loads each list it passes. Node("Databases/Beta/Col1")
    // therefore loads three levels of the tree as a side effect.
    auto* node = dynamic_cast<TTestNode*>(root_->Find(path));
    // A missing path is reported but not fatal, so the caller gets nullptr back and must not rely
    // on it.
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  TNodeSpec spec_;
  TRecorder recorder_;  // outlives the tree, which notifies it while being freed
  TExploreObject* root_ = nullptr;
  int alive_before_ = 0;
};

// --- creation and lifetime ---

TEST_F(ExplobjTest, CreatedThroughTheVirtualConstructor) {
  // Creating through the class record, rather than through a typed call, still yields the derived
  // type with its own class name and object class.
  const TExploreObject::TMeta& cls = TTestNode::StaticClass();
  TExploreObject* node = cls.Create(root_);
  EXPECT_EQ(node->ClassName(), "TTestNode");
  EXPECT_EQ(node->GetObjectClass(), "TestNode");
  EXPECT_TRUE(node->InheritsFrom(TExploreObject::StaticClass()));
  EXPECT_EQ(node->Owner(), root_);
  // A node made with an owner keeps one creation lock until its creator calls Unlock(lsNone). The
  // root checks below show that neither the owner nor an ownerless root keeps such a lock.
  EXPECT_EQ(node->LockCount(), 1);  // the creation lock
  EXPECT_EQ(node->LockState(), lsCreating);
  node->Unlock(lsNone);
  EXPECT_EQ(node->LockCount(), 0);
  EXPECT_EQ(root_->LockCount(), 0);
  EXPECT_EQ(root_->Owner(), nullptr);
  EXPECT_EQ(root_->State(), esOld);
  EXPECT_EQ(root_->Valid(), vsValid);

  // TFreeNode frees the node through the tree's own release path when the pointer goes out of
  // scope.
  std::unique_ptr<TExploreObject, TFreeNode> base(TExploreObject::Create<TExploreObject>(nullptr));
  EXPECT_EQ(base->GetObjectClass(), "ExploreObject");
  EXPECT_EQ(base->StaticAttrs(), TExploreAttributes{});
  // The base object has no static attributes, yet its mask still allows refresh, save and cancel.
  EXPECT_EQ(base->AttrMask(), (TExploreAttributes{eaRefresh, eaSave, eaCancel}));
  EXPECT_EQ(base->LockCount(), 0);  // a root ends its creation lock at once
}

// A node kind of its own class and category that notes its attachments, and that can refuse
// to be made at each step of its creation.
class TJoiningNode : public TTestNode {
  // Gives the class the meta record that StaticClass, ClassName and InheritsFrom rely on; it is
  // paired with the KVL_CLASS_IMPL line after the class.
  KVL_CLASS(TJoiningNode, TTestNode)

 public:
  // Picks which step of creation raises: none, the AfterConstruction step, or the moment the node
  // joins its owner.
  enum TRefusal { rfNone, rfFinishing, rfJoining };

  TJoiningNode(const TCreation& creation, const std::string& name, TRefusal refusal)
      : TTestNode(creation, name), refusal_(refusal) {}
  TECategory GetObjectCategory() override { return ecIndex; }
  std::string GetObjectClass() override { return "Joining"; }
  // The base call runs first, so the test node's own reference handling is kept. Only the node's
  // own link to its owner is recorded, which is a child link that is not the target; the owner is
  // named in the entry.
  void DoReference(TExploreObject* node, bool isChild, bool isTarget, bool connect) override {
    TTestNode::DoReference(node, isChild, isTarget, connect);
    if (!isChild || isTarget) return;
    attachments.push_back((connect ? "join " : "leave ") + node->Name());
    // The join is recorded before the error is raised, so a failed join still appears in
    // attachments.
    if (connect && refusal_ == rfJoining) MrqError("refused to join");
  }

  std::vector<std::string> attachments;  // "join <owner>" / "leave <owner>", in order

 protected:
  void AfterConstruction() override {
    // Raises after the constructor has run but before the node is handed to its owner's listeners.
    if (refusal_ == rfFinishing) MrqError("refused to finish");
  }

 private:
  TRefusal refusal_;
};
KVL_CLASS_IMPL(TJoiningNode)

TEST_F(ExplobjTest, ANewNodeJoinsItsOwnerComplete) {
  TTestNode* databases = Node("Databases");
  std::string seen;
  // The listener calls virtual methods on the child. The expected result shows they already
  // resolve to TJoiningNode when the owner hears, so the node is complete by then.
  databases->OnChange = [&seen](TObject*, TEChangeType type, intptr_t info) {
    if (type != exConnect || info == 0) return;
    auto* child = reinterpret_cast<TExploreObject*>(info);
    seen = child->ClassName() + " " + child->GetObjectClass() + " " +
           CategoryName(child->GetObjectCategory());
  };
  auto* node = TExploreObject::Create<TJoiningNode>(databases, "Gamma", TJoiningNode::rfNone);
  EXPECT_EQ(seen, "TJoiningNode Joining Index");
  EXPECT_EQ(node->attachments, (Strings{"join Databases"}));
  // The new node is placed by name order, after Alpha and Beta, not in creation order.
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(node->LockCount(), 1);  // the creation lock, for the creator to end
  EXPECT_EQ(node->LockState(), lsCreating);
  node->Unlock(lsNone);
  databases->OnChange = nullptr;
}

// Whatever step of the creation raises, the error goes on, the node is freed and the owner is as
// it was: its children, their order and its dirty count; a listener that heard of the new node
// hears of its leaving too.
TEST_F(ExplobjTest, ANodeThatFailsToJoinLeavesTheOwnerAsBefore) {
  // Each case gives the step that refuses, the message that must come out of Create, and the
  // notifications the owner's listener must have heard by the end.
  struct Case {
    const char* step;
    TJoiningNode::TRefusal refusal;
    bool listenerRefuses;
    const char* message;
    Strings heard;
  };
  const Case cases[] = {
      {"finishing", TJoiningNode::rfFinishing, false, "refused to finish", {}},
      {"the node's own attachment", TJoiningNode::rfJoining, false, "refused to join", {}},
      {"the owner's listener",
       TJoiningNode::rfNone,
       true,
       "listener refused",
       {"Connect Gamma", "Disconnect Gamma"}},
  };
  TTestNode* databases = Node("Databases");
  // A begin and end of modifying with no edit still leaves Beta dirty. The owner's dirty count is
  // therefore 1, and a failed create must restore 1, not drop to 0.
  Node("Databases/Beta")->BeginModifying();  // a dirty sibling
  Node("Databases/Beta")->EndModifying();
  ASSERT_EQ(databases->Children().DirtyCount(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Strings heard;
    // The lambda captures the current case by reference; it is replaced on every loop pass and
    // cleared at the end of each pass.
    databases->OnChange = [&](TObject*, TEChangeType type, intptr_t info) {
      if ((type != exConnect && type != exDisconnect) || info == 0) return;
      heard.push_back(std::string(type == exConnect ? "Connect " : "Disconnect ") +
                      reinterpret_cast<TExploreObject*>(info)->Name());
      // The listener only raises on connect, so when the connect fails the owner still reports the
      // disconnect, as the third case expects.
      if (type == exConnect && c.listenerRefuses) MrqError("listener refused");
    };
    int alive = TTestNode::alive;
    int dirty = databases->Children().DirtyCount();
    // RaisedMessage runs the lambda and returns the message of the EMrqError it raised. The
    // created pointer is never kept because Create does not return.
    EXPECT_EQ(RaisedMessage<EMrqError>(
                  [&] { TExploreObject::Create<TJoiningNode>(databases, "Gamma", c.refusal); }),
              c.message);
    // Gamma was constructed and then freed again, so the count of live test nodes is back where it
    // was.
    EXPECT_EQ(TTestNode::alive, alive);
    EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
    EXPECT_EQ(databases->Children().DirtyCount(), dirty);
    EXPECT_EQ(heard, c.heard);
    databases->OnChange = nullptr;
  }
}

TEST_F(ExplobjTest, ChildrenLoadLazilyOnceAndSorted) {
  TRecorder& recorder = recorder_;
  recorder.Listen(root_);
  // The cast gives access to the counters the test node kind keeps for its loads.
  auto* root = dynamic_cast<TTestNode*>(root_);
  EXPECT_FALSE(root->Children().Loaded());
  EXPECT_EQ(root->child_loads, 0);
  EXPECT_EQ(NamesOf(root->Children()), (Strings{"Databases", "Tools"}));
  EXPECT_EQ(root->child_loads, 1);
  // A list load sends one Connect to the owner with no child named, not one per child.
  EXPECT_EQ(recorder.Take(), (Strings{"Root:Connect"}));  // one notification, info 0

  TTestNode* databases = Node("Databases");
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
  // Children made by a load are handed over with no creation lock left, unlike nodes made one at a
  // time.
  for (TExploreObject* child : databases->Children().Items()) {
    EXPECT_EQ(child->LockCount(), 0);
    EXPECT_EQ(child->LockState(), lsNone);
  }
  // A second count on a loaded list does not load again, and loading children does not load the
  // owner's properties. Those are loaded only by the explicit Load call.
  root->Children().GetCount();
  EXPECT_EQ(root->child_loads, 1);
  EXPECT_EQ(root->property_loads, 0);
  root->Load();
  EXPECT_EQ(root->property_loads, 1);
}

// Names that share their first eight bytes, that are prefixes of others (also up to a zero byte),
// and bytes above 127: the loaded list is in byte-wise order all the same.
TEST_F(ExplobjTest, LoadedChildrenAreInByteWiseNameOrder) {
  // The list holds names that differ only after eight bytes, names that end in zero bytes, an
  // empty name, bytes above 127 and an upper-case R. std::sort on std::string compares bytes as
  // unsigned char, so it gives the byte-wise order the loaded list must match.
  Strings names = {"row100000b",
                   "row100000a",
                   "row10000",
                   "z",
                   "row1",
                   std::string(),
                   "row10000\x01",
                   std::string("ab\0", 3),
                   "ab",
                   "\xC3\xA9t\xC3\xA9",
                   "Row2",
                   "row10000\xff\xfe",
                   std::string("ab\0\0c", 5)};
  TNodeSpec shape{"Many", {}};
  // Children are added unsorted; only the load is expected to order them.
  for (const std::string& name : names) shape.children.push_back({name, {}});
  std::unique_ptr<TTestNode, TFreeNode> many(
      TExploreObject::Create<TTestNode>(nullptr, std::string("Many"), &shape));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(NamesOf(many->Children()), names);
}

TEST_F(ExplobjTest, UnloadingReleasesChildren) {
  TRecorder& recorder = recorder_;
  recorder.Listen(root_);
  // Finding Col1 loads Databases and Tools, then Alpha and Beta, then Col1 and Col2: six children
  // under the root.
  Node("Databases/Beta/Col1");
  // Throws away the load notifications so only those of the clear remain.
  recorder.Take();
  int alive = TTestNode::alive;
  root_->Children().Clear();
  // All six nodes loaded under the root are freed by the clear, since nothing holds them.
  EXPECT_EQ(TTestNode::alive, alive - 6);
  EXPECT_EQ(root_->Children().Items().size(), 0u);
  Strings events = recorder.Take();
  EXPECT_EQ(events.front(), "Root:Disconnect");  // before unloading, info 0
  EXPECT_EQ(std::count(events.begin(), events.end(), "Root:Disconnect"), 1);
  // A cleared list counts as unloaded, so asking for its names loads it again from the spec.
  EXPECT_EQ(NamesOf(root_->Children()), (Strings{"Databases", "Tools"}));  // loads again
}

TEST_F(ExplobjTest, FailedLoadLeavesNothingHalfMade) {
  auto* root = dynamic_cast<TTestNode*>(root_);
  // Makes the test node's child load raise "load failed".
  root->fail_load = true;
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { root->Children().GetCount(); }), "load failed");
  EXPECT_FALSE(root->Children().Loaded());
  EXPECT_TRUE(root->Children().Items().empty());
  // Only the root is alive: the failed load left no children behind. The lock check that follows
  // shows the root is not left held.
  EXPECT_EQ(TTestNode::alive, alive_before_ + 1);
  EXPECT_EQ(root->LockCount(), 0);
  root->fail_load = false;
  // Once the failure is turned off the same list loads normally, with Databases and Tools.
  EXPECT_EQ(root->Children().GetCount(), 2);
}

TEST_F(ExplobjTest, HeldChildOutlivesItsRelease) {
  TTestNode* databases = Node("Databases");
  // A lock taken by the test keeps the node alive when its list gives it up.
  databases->Lock(lsUsing);
  // The clear frees Tools but keeps the held Databases in the list, still owned by the root.
  root_->Children().Clear();
  EXPECT_EQ(databases->LockCount(), 0);
  ASSERT_EQ(root_->Children().Items().size(), 1u);  // still in the list
  EXPECT_EQ(root_->Children().Items()[0], databases);
  EXPECT_EQ(databases->Owner(), root_);
  int alive = TTestNode::alive;
  // The last unlock frees the node and takes it out of its owner's list. Unlock reports this by
  // returning -1.
  EXPECT_EQ(databases->Unlock(lsNone), -1);  // destroys itself
  EXPECT_EQ(TTestNode::alive, alive - 1);
  EXPECT_TRUE(root_->Children().Items().empty());
}

TEST_F(ExplobjTest, HeldChildOutlivesItsOwner) {
  TTestNode* databases = Node("Databases");
  Node("Databases/Alpha");
  databases->Lock(lsUsing);
  // Freeing the whole tree detaches the held Databases instead of freeing it. The node keeps its
  // own loaded children until its last unlock frees them too.
  FreeTree(root_);
  EXPECT_EQ(databases->Owner(), nullptr);
  EXPECT_EQ(databases->LockCount(), 0);
  EXPECT_EQ(databases->Children().Items().size(), 2u);
  databases->Unlock(lsNone);
}

TEST_F(ExplobjTest, ReloadDoesNotReleaseAHeldLeftover) {
  // Tools is held, so the clear keeps it as a leftover in the list.
  TTestNode* tools = Node("Tools");
  tools->Lock(lsUsing);
  root_->Children().Clear();
  EXPECT_EQ(root_->Children().GetCount(), 3);  // the leftover and two new ones
  EXPECT_EQ(tools->LockCount(), 0);
  root_->Children().Clear();  // gives up the leftover no second time
  EXPECT_EQ(tools->LockCount(), 0);
  tools->Unlock(lsNone);
}

// The node's on_detached hook unlocks three times and then locks and unlocks again while the node
// is already being destroyed. None of this may start a second destruction.
TEST_F(ExplobjTest, DestroyedNodeIsNeverDestroyedTwice) {
  TTestNode* tools = Node("Tools");
  int seen = 0;
  tools->on_detached = [&] {
    seen = tools->LockCount();
    for (int i = 0; i < 3; ++i) tools->Unlock(lsNone);
    tools->Lock(lsUsing);
    tools->Unlock(lsNone);
  };
  int alive = TTestNode::alive;
  tools->Lock(lsUsing);
  root_->Children().Clear();
  tools->Unlock(lsNone);
  // The hook records the lock count it saw while running; the test expects exactly this value.
  EXPECT_EQ(seen, -16383);
  // Databases is freed by the clear and Tools by the final unlock, each once, so two fewer nodes
  // are alive.
  EXPECT_EQ(TTestNode::alive, alive - 2);
}

// Reloads the list it lives in while it deletes itself or cancels its edits, as a node kind
// does that refreshes its owner on the way.
class TReloadingNode : public TTestNode {
 public:
  KVL_CLASS(TReloadingNode, TTestNode)

 public:
  using TTestNode::TTestNode;
  // The owner's list is cleared before the base delete runs, so the node is given up by its owner
  // in the middle of its own delete.
  void DoDelete() override {
    Owner()->Children().Clear();
    TExploreObject::DoDelete();
  }
  // Child edits are ended before the owner's list is cleared, and the node's own edits after it.
  // The owner's release therefore lands between the two steps of the cancel.
  void DoCancel() override {
    EndChildEdits();
    Owner()->Children().Clear();
    EndEdits();
  }
};
KVL_CLASS_IMPL(TReloadingNode)

TEST_F(ExplobjTest, ANewNodeReleasedByItsOwnerLeavesTheTreeOnce) {
  struct Case {
    const char* operation;
    void (*run)(TExploreObject* node);
  };
  const Case cases[] = {{"delete", [](TExploreObject* node) { node->Delete(); }},
                        {"cancel", [](TExploreObject* node) { node->Cancel(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    TTestNode* databases = Node("Databases");
    // Loads Alpha and Beta first, so Fresh joins a loaded list rather than starting one.
    databases->Children().Load();
    auto* fresh = TExploreObject::Create<TReloadingNode>(databases, "Fresh");
    // A node in esNew is removed by delete or cancel instead of being kept. That is the path that
    // must not free it a second time when the owner has already let it go.
    fresh->SetState(esNew);
    fresh->Unlock(lsNone);
    int alive = TTestNode::alive;
    c.run(fresh);  // the owner gives up its hold meanwhile: the node ends with the operation
    EXPECT_EQ(TTestNode::alive, alive - 3);  // Alpha, Beta and Fresh
    EXPECT_TRUE(databases->Children().Items().empty());
    EXPECT_EQ(databases->LockCount(), 0);
    // Fresh is not in the spec, so reloading brings back only Alpha and Beta.
    EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
  }
}

TEST_F(ExplobjTest, DestroyNotifiesTheListener) {
  TTestNode* tools = Node("Tools");
  TRecorder& recorder = recorder_;
  recorder.Listen(tools);
  recorder.Listen(root_);
  tools->Lock(lsUsing);
  // Detaching makes the old owner send Disconnect naming Tools, while the test's lock keeps Tools
  // alive.
  tools->SetOwner(nullptr);
  EXPECT_EQ(recorder.Take(), (Strings{"Root:Disconnect:Tools"}));
  EXPECT_EQ(tools->Unlock(lsDestroying), 0);  // the owner's hold, given up by the detacher
  tools->Unlock(lsNone);
  // Destroy is sent only when the last lock goes, not when the node is detached.
  EXPECT_EQ(recorder.Take(), (Strings{"Tools:Destroy"}));
}

TEST_F(ExplobjTest, LockedReleasesOnErrorAndMarksDirtyNodeInvalid) {
  TTestNode* alpha = Node("Databases/Alpha");
  // Locked runs the function while the node is held and gives the hold back afterwards. It returns
  // 0 here, where the function does nothing.
  EXPECT_EQ(alpha->Locked(lsUsing, [] {}), 0);
  alpha->BeginModifying();
  alpha->EndModifying();
  // Beginning and ending modifying without an edit is enough to leave Alpha in esModified.
  ASSERT_EQ(alpha->State(), esModified);
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Locked(lsUsing, [] { MrqError("boom"); }); }),
            "boom");
  EXPECT_EQ(alpha->LockCount(), 0);
  EXPECT_EQ(alpha->LockState(), lsNone);
  // Because the node had edits when the function raised, the error also marks it invalid and takes
  // eaSave away. The hold is released all the same.
  EXPECT_EQ(alpha->Valid(), vsInvalid);
  EXPECT_FALSE(alpha->Attributes().Contains(eaSave));
  // Cancelling drops the edits and brings back both the old state and validity.
  alpha->Cancel();
  EXPECT_EQ(alpha->State(), esOld);
  EXPECT_EQ(alpha->Valid(), vsValid);
}

TEST_F(ExplobjTest, RetiredStorageGrowsWithDestroyedLists) {
  Node("Databases/Alpha");
  size_t retired = RetiredStorageCount();
  // Clearing the root's children destroys the lists of Databases and Beta, and their storage is
  // counted as retired.
  root_->Children().Clear();
  EXPECT_GT(RetiredStorageCount(), retired);
}

TEST_F(ExplobjTest, AGrowingListTakesUpRetiredStorage) {
  // Forty children, N100 to N139, so the loaded list must grow past any small initial size.
  TNodeSpec wide{"Wide", {}, ecNone};
  for (int i = 0; i < 40; ++i) wide.children.push_back({"N" + std::to_string(100 + i), {}});
  auto names_of_loaded = [&] {
    // Each call builds and frees its own root. Nothing from the first tree is still in use when
    // the second one loads.
    TExploreObject* node = TExploreObject::Create<TTestNode>(nullptr, "Wide", &wide);
    Strings names = NamesOf(node->Children());
    FreeTree(node);
    return names;
  };
  Strings first = names_of_loaded();
  size_t retired = RetiredStorageCount();
  Strings second = names_of_loaded();
  EXPECT_EQ(second, first);
  // Both loads see all forty names in the same order.
  EXPECT_EQ(second.size(), 40u);
  // The second list grew into the storage the first one left instead of retiring one more.
  EXPECT_LE(RetiredStorageCount(), retired);
}

// --- paths ---

TEST_F(ExplobjTest, PathNamesAndFinding) {
  TTestNode* alpha = Node("Databases/Alpha");
  // The path names every owner from the root down, joined by slashes.
  EXPECT_EQ(alpha->GetPathName(), "Root/Databases/Alpha");
  // A path that starts with "//" is looked up from the root down, whichever node it is asked of.
  EXPECT_EQ(alpha->Find("//Databases"), Node("Databases"));
  EXPECT_EQ(alpha->Find("//Databases/Beta/Col1"), Node("Databases/Beta/Col1"));
  EXPECT_EQ(alpha->Find("."), alpha);
  EXPECT_EQ(alpha->Find(".."), Node("Databases"));
  // Each dot after the first climbs one more owner. Four dots from Alpha go past the root and give
  // nullptr, not an error.
  EXPECT_EQ(alpha->Find("..."), root_);
  EXPECT_EQ(alpha->Find("...."), nullptr);
  EXPECT_EQ(alpha->Find("../Beta"), Node("Databases/Beta"));
  EXPECT_EQ(alpha->Find("/"), root_);
  // A missing name at any step gives nullptr, whether it is the last segment or an earlier one.
  EXPECT_EQ(root_->Find("Databases/Nothing"), nullptr);
  EXPECT_EQ(root_->Find("Nothing/Alpha"), nullptr);
  // An unclosed bracket is a malformed path, so Find raises an internal error quoting the path
  // instead of returning nullptr.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { root_->Find("Databases/[x"); }),
            "Internal error: Bad find path: Databases/[x");
}

TEST_F(ExplobjTest, FindByObjectClass) {
  TTestNode* databases = Node("Databases");
  auto* other = TExploreObject::Create<TOtherNode>(databases, "Zeta");
  other->Unlock(lsNone);
  // ":Class" gives the first child, in list order, whose object class matches. Alpha comes before
  // Beta, so Alpha is returned.
  EXPECT_EQ(databases->Find(":TestNode"), Node("Databases/Alpha"));
  EXPECT_EQ(databases->Find(":OtherNode"), other);
  // A name segment followed by ":Class" finds a child of that class inside the named node.
  EXPECT_EQ(root_->Find("Databases:OtherNode"), other);
  EXPECT_EQ(databases->Find(":Nothing"), nullptr);
}

TEST_F(ExplobjTest, SpecialNamesAreQuotedInPaths) {
  TTestNode* databases = Node("Databases");
  // Names containing a slash, quotes, a hyphen, a bracket, a leading dot or a space, plus an empty
  // name, are each made and found again by their own path.
  const char* names[] = {"a/b", "say \"hi\"", "x-y", "", "[bracket]", ".dot", "with space"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto* node = TExploreObject::Create<TTestNode>(databases, name);
    node->Unlock(lsNone);
    std::string path = node->GetPathName();
    ASSERT_EQ(path.rfind("Root/", 0), 0u);
    // substr(4) drops "Root" but keeps the slash, so the rest of the path is looked up from the
    // root and must lead back to the same node.
    EXPECT_EQ(root_->Find("/" + path.substr(4)), node) << path;
  }
  EXPECT_EQ(Node("Databases/\"a/b\"")->Name(), "a/b");
  // Without quotes the slash splits the name, so "a/b" is read as child a and then its child b,
  // and neither exists.
  EXPECT_EQ(databases->Find("a/b"), nullptr);  // unquoted: child a, then b
  // A hyphen makes the name quoted in the path, while the space in "with space" on the next line
  // does not.
  EXPECT_EQ(Node("Databases/\"x-y\"")->GetPathName(), "Root/Databases/\"x-y\"");
  EXPECT_EQ(Node("Databases/with space")->GetPathName(), "Root/Databases/with space");
}

// --- edit cycle ---

TEST_F(ExplobjTest, ModifyAndSaveClimbsAndClearsTheTree) {
  TTestNode* databases = Node("Databases");
  TTestNode* alpha = Node("Databases/Alpha");
  // Beginning to modify takes a single lsModifying lock. Ending it gives the lock back and leaves
  // the node modified.
  alpha->BeginModifying();
  EXPECT_EQ(alpha->LockCount(), 1);
  EXPECT_EQ(alpha->LockState(), lsModifying);
  alpha->SetNameValue("Description", "hello");
  alpha->EndModifying();
  EXPECT_EQ(alpha->LockCount(), 0);
  EXPECT_EQ(alpha->State(), esModified);
  // The edit climbs the tree: each owner up to the root becomes esChildModified, and the owner's
  // list counts one dirty child.
  EXPECT_EQ(databases->State(), esChildModified);
  EXPECT_EQ(root_->State(), esChildModified);
  EXPECT_EQ(databases->Children().DirtyCount(), 1);
  EXPECT_EQ(alpha->Valid(), vsValid);
  EXPECT_EQ(alpha->Attributes().ContainsAll({eaSave, eaCancel}), true);
  // While there are unsaved edits, data, open and refresh are withheld.
  EXPECT_FALSE(alpha->Attributes().ContainsAny({eaData, eaOpen, eaRefresh}));

  alpha->Save();
  // Saving writes the changed property before saving the node itself.
  EXPECT_EQ(TTestNode::log, (Strings{"property Alpha.Description=hello", "save Alpha"}));
  EXPECT_EQ(alpha->State(), esOld);
  EXPECT_EQ(databases->State(), esOld);
  EXPECT_EQ(root_->State(), esOld);
  // After the save the dirty counts of both the list and the properties are back to zero.
  EXPECT_EQ(databases->Children().DirtyCount(), 0);
  EXPECT_EQ(alpha->Properties().DirtyCount(), 0);
  EXPECT_EQ(alpha->GetNameValue("Description").AsString(), "hello");
  EXPECT_TRUE(alpha->Attributes().ContainsAll({eaData, eaOpen, eaRefresh, eaModify}));
  EXPECT_FALSE(alpha->Attributes().ContainsAny({eaSave, eaCancel}));
}

TEST_F(ExplobjTest, SavingTheRootSavesEveryDirtyDescendant) {
  // The edits make Databases and Tools the two dirty children of the root. Alpha and Beta count
  // under Databases, not under the root.
  Node("Databases/Alpha")->SetNameValue("Description", "a");
  Node("Databases/Beta")->SetNameValue("Description", "b");
  Node("Tools")->SetNameValue("Description", "t");
  EXPECT_EQ(root_->Children().DirtyCount(), 2);
  TTestNode::log.clear();
  root_->Save();
  // The save goes depth first in list order: each node is saved before its children, and Alpha
  // before Beta.
  EXPECT_EQ(TTestNode::log,
            (Strings{"save Root", "save Databases", "save Alpha", "save Beta", "save Tools"}));
  EXPECT_EQ(root_->State(), esOld);
  EXPECT_EQ(root_->Children().DirtyCount(), 0);
}

TEST_F(ExplobjTest, AnAbortedChildIsSkipped) {
  TTestNode* alpha = Node("Databases/Alpha");
  TTestNode* beta = Node("Databases/Beta");
  alpha->SetNameValue("Description", "a");
  beta->SetNameValue("Description", "b");
  // Makes Alpha's save stop without finishing, after it has been logged.
  alpha->abort_save = true;
  TTestNode::log.clear();
  Node("Databases")->Save();
  EXPECT_EQ(TTestNode::log, (Strings{"save Databases", "save Alpha", "save Beta"}));
  EXPECT_EQ(alpha->State(), esModified);
  EXPECT_EQ(beta->State(), esOld);
  // Because Alpha still has edits, Databases stays esChildModified even though Beta was saved.
  EXPECT_EQ(Node("Databases")->State(), esChildModified);
}

TEST_F(ExplobjTest, RenameAndCancelRestoreTheName) {
  TTestNode* databases = Node("Databases");
  TTestNode* alpha = Node("Databases/Alpha");
  TRecorder& recorder = recorder_;
  recorder.Listen(alpha);
  recorder.Listen(databases);
  // The rename takes effect at once. The first name is kept as the original, and the owner's list
  // is sorted again.
  alpha->Rename("Gamma");
  EXPECT_EQ(alpha->Name(), "Gamma");
  EXPECT_EQ(alpha->OriginalName(), "Alpha");
  EXPECT_EQ(alpha->GetOriginalName(), "Alpha");
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Beta", "Gamma"}));
  // A second rename keeps the first original name, so cancel can go all the way back to Alpha.
  alpha->Rename("Delta");
  EXPECT_EQ(alpha->OriginalName(), "Alpha");
  // Cancel restores the name and sorts the list again. It clears OriginalName and leaves the node
  // and its owner esOld.
  alpha->Cancel();
  EXPECT_EQ(alpha->Name(), "Alpha");
  EXPECT_EQ(alpha->OriginalName(), "");
  EXPECT_EQ(alpha->State(), esOld);
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
  EXPECT_EQ(databases->State(), esOld);
  // (the recorder names a node by its name at the time of the notification)
  EXPECT_EQ(Lines(recorder.Take()),
            "Databases:DirtyState:1\n"
            "Databases:Valid:1\n"
            "Databases:Attributes\n"
            "Alpha:DirtyState:2\n"
            "Alpha:Valid:1\n"
            "Alpha:Attributes\n"
            "Databases:Order:Gamma\n"
            "Gamma:Name:Gamma\n"
            "Gamma:Properties:1\n"
            "Gamma:Valid:0\n"
            "Databases:Valid:0\n"
            "Databases:Attributes\n"
            "Gamma:Attributes\n"
            "Gamma:Valid:1\n"
            "Gamma:Attributes\n"
            "Databases:Order:Delta\n"
            "Databases:Valid:1\n"
            "Databases:Attributes\n"
            "Delta:Name:Delta\n"
            "Delta:Valid:0\n"
            "Databases:Valid:0\n"
            "Databases:Attributes\n"
            "Delta:Attributes\n"
            "Databases:Order:Alpha\n"
            "Databases:Valid:1\n"
            "Databases:Attributes\n"
            "Alpha:Name:Alpha\n"
            "Databases:DirtyState:0\n"
            "Databases:Valid:0\n"
            "Databases:Attributes\n"
            "Alpha:DirtyState:0\n"
            "Alpha:Valid:0\n"
            "Alpha:Attributes\n");
}

TEST_F(ExplobjTest, RenameToATakenNameRaisesAndLeavesTheNodeInvalid) {
  TTestNode* alpha = Node("Databases/Alpha");
  // The taken name is applied anyway and then reported. The node stays renamed and invalid.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Rename("Beta"); }),
            "\"Beta\" is not a unique name");
  EXPECT_EQ(alpha->Name(), "Beta");
  EXPECT_EQ(alpha->Valid(), vsInvalid);
  EXPECT_FALSE(alpha->Attributes().Contains(eaSave));
  // An invalid node has no eaSave, so Save is refused. The validation message becomes the node's
  // hint.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Save(); }), "Operation not supported");
  EXPECT_EQ(alpha->GetHint(), "\"Beta\" is not a unique name");
  // An empty name is refused as not valid rather than as not unique.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Rename(""); }), "\"\" is not a valid name");
  // A free name makes the node valid again and clears the hint.
  alpha->Rename("Epsilon");
  EXPECT_EQ(alpha->Valid(), vsValid);
  EXPECT_EQ(alpha->GetHint(), "");
  alpha->Cancel();
  EXPECT_EQ(alpha->Name(), "Alpha");
}

TEST_F(ExplobjTest, ValidateCollectsMessagesWithTheirObjects) {
  TTestNode* alpha = Node("Databases/Alpha");
  alpha->BeginModifying();
  // Clearing a required property is accepted during modifying; the missing value is only reported
  // when the node is validated.
  alpha->SetNameValue("Size", TVariant());  // required: reported when the object is free
  alpha->SetObjectText(0, "a;b");
  TStringList messages;
  alpha->Validate(&messages);
  // Both problems are gathered rather than stopping at the first. Each message carries the object
  // it concerns: the text problem the node, the missing size the property.
  ASSERT_EQ(messages.Count(), 2);
  EXPECT_EQ(messages[0], "Text cannot contain ;");
  EXPECT_EQ(messages.GetObject(0), alpha);
  EXPECT_EQ(messages[1], "A value must be specified for Size in bytes");
  EXPECT_EQ(messages.GetObject(1), alpha->Properties().ByName("Size"));
  EXPECT_EQ(alpha->Valid(), vsInvalid);
  // Ending modifying validates again and raises the first message, but still gives back the
  // modifying lock.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->EndModifying(); }), "Text cannot contain ;");
  EXPECT_EQ(alpha->LockCount(), 0);
  alpha->Cancel();
}

TEST_F(ExplobjTest, AnOwnersValidationErrorLeavesAValidChildValid) {
  TTestNode* databases = Node("Databases");
  TTestNode* alpha = Node("Databases/Alpha");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { databases->Rename("Tools"); }),
            "\"Tools\" is not a unique name");
  // The child's own checks pass; its owner, validated on the way, still has a taken name.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->SetObjectText(0, "fine"); }),
            "\"Tools\" is not a unique name");
  EXPECT_EQ(alpha->Valid(), vsValid);
  EXPECT_TRUE(alpha->Attributes().Contains(eaSave));
  EXPECT_EQ(alpha->GetHint(), "");
  EXPECT_EQ(databases->Valid(), vsInvalid);
  EXPECT_EQ(alpha->LockCount(), 0);
  EXPECT_EQ(databases->LockCount(), 0);
  // Cancelling the root rolls back every edit below it, including the rename of Databases.
  root_->Cancel();
  EXPECT_EQ(databases->Name(), "Databases");
  EXPECT_EQ(root_->State(), esOld);
}

TEST_F(ExplobjTest, DeleteMarksAndSaveRemoves) {
  TTestNode* databases = Node("Databases");
  TTestNode* beta = Node("Databases/Beta");
  Node("Databases/Beta/Col1");
  // Deleting marks the node and its loaded children esDeleted. The node's texts come back empty
  // and its edit attributes are gone.
  beta->Delete();
  EXPECT_EQ(beta->State(), esDeleted);
  EXPECT_EQ(Node("Databases/Beta/Col1")->State(), esDeleted);
  EXPECT_EQ(beta->GetObjectText(0), "");
  EXPECT_EQ(beta->GetObjectText(1), "");
  EXPECT_FALSE(beta->Attributes().ContainsAny({eaDelete, eaModify, eaRename}));
  EXPECT_TRUE(beta->Attributes().ContainsAll({eaSave, eaCancel}));
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { beta->Rename("x"); }), "Operation not supported");
  int alive = TTestNode::alive;
  beta->Save();
  // The save frees Beta together with Col1 and Col2.
  EXPECT_EQ(TTestNode::alive, alive - 3);
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha"}));
  EXPECT_EQ(databases->State(), esOld);
}

TEST_F(ExplobjTest, CancelledDeleteKeepsTheNode) {
  TTestNode* beta = Node("Databases/Beta");
  beta->Delete();
  // Cancelling a delete returns the node, and with it the owner, to esOld, and brings back
  // eaDelete.
  beta->Cancel();
  EXPECT_EQ(beta->State(), esOld);
  EXPECT_EQ(Node("Databases")->State(), esOld);
  EXPECT_TRUE(beta->Attributes().Contains(eaDelete));
}

TEST_F(ExplobjTest, NewNodeLifecycle) {
  TTestNode* databases = Node("Databases");
  // New makes the child in esNew, still holding an lsModifying lock. Its owner turns
  // esChildModified at once.
  TExploreObject* node = databases->New("Fresh1");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->State(), esNew);
  EXPECT_EQ(node->LockCount(), 1);
  EXPECT_EQ(node->LockState(), lsModifying);
  EXPECT_EQ(databases->State(), esChildModified);
  node->SetNameValue("Fresh", "set while new");  // paEditNew
  EXPECT_EQ(node->State(), esNew);               // a property edit does not step down
  node->EndModifying();
  EXPECT_EQ(node->LockCount(), 0);
  int alive = TTestNode::alive;
  // A cancelled new node is freed and taken out of the list, and the owner has no edits left.
  node->Cancel();  // a cancelled new node is removed
  EXPECT_EQ(TTestNode::alive, alive - 1);
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
  EXPECT_EQ(databases->State(), esOld);

  node = databases->New("Fresh2");
  node->EndModifying();
  // Deleting a new node frees it at once, with no save needed.
  node->Delete();  // a new node is removed at once
  EXPECT_EQ(TTestNode::alive, alive - 1);

  node = databases->New("Fresh3");
  node->EndModifying();
  node->Save();
  EXPECT_EQ(node->State(), esOld);
  // After saving, Fresh can no longer be edited, since it is only editable while the node is new.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node->SetNameValue("Fresh", "later"); }),
            "Cannot edit Fresh");
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta", "Fresh3"}));
}

TEST_F(ExplobjTest, FailingNewLeavesNoLockedNode) {
  TTestNode* databases = Node("Databases");
  // Makes New raise "new failed" after the node has already been placed in the list.
  databases->fail_new = true;
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { databases->New("Broken"); }), "new failed");
  TExploreObject* broken = databases->Children().FindByName("Broken");
  ASSERT_NE(broken, nullptr);
  // The failed node stays in the list, unlocked and marked invalid.
  EXPECT_EQ(broken->LockCount(), 0);
  EXPECT_EQ(broken->Valid(), vsInvalid);
}

TEST_F(ExplobjTest, SaveAndCancelOfACleanNodeDoNothing) {
  TTestNode* alpha = Node("Databases/Alpha");
  // Save and cancel of a node with no edits do nothing, and log nothing.
  alpha->Save();
  alpha->Cancel();
  EXPECT_TRUE(TTestNode::log.empty());
  alpha->Lock(lsUsing);
  // While the node is held in lsUsing, save and cancel are refused even with no edits.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Save(); }), "Operation not supported");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->Cancel(); }), "Operation not supported");
  alpha->Unlock(lsNone);
}

TEST_F(ExplobjTest, RefusedOperations) {
  // A plain base object has no static attributes, so each edit operation below is refused.
  TExploreObject* plain = TExploreObject::Create<TExploreObject>(root_, "Plain");
  plain->Unlock(lsNone);
  for (auto operation : std::vector<std::function<void()>>{
           [&] { plain->Refresh(); }, [&] { plain->New(TVariant()); },
           [&] { plain->BeginModifying(); }, [&] { plain->EndModifying(); },
           [&] { plain->Rename("x"); }, [&] { plain->Delete(); },
           [&] { plain->SetObjectText(0, "x"); }, [&] { plain->Accept(root_, atCopy); },
           [&] { plain->SetText("x"); }}) {
    EXPECT_EQ(RaisedMessage<EMrqError>(operation), "Operation not supported");
  }
  // Close changes nothing on a node that is not open, so it is allowed; Open would change the
  // state and is refused.
  plain->Close();  // no change of the active state: allowed
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { plain->Open(); }), "Operation not supported");
  EXPECT_EQ(plain->State(), esOld);
  // Asking for a property the node lacks raises, and so does asking a list for a name it lacks.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { plain->GetNameValue("Size"); }),
            "Property Size does not exist");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { root_->Children().ByName("Nothing"); }),
            "Object Nothing does not exist");
}

TEST_F(ExplobjTest, OpenCloseSwitchesEditing) {
  TTestNode* alpha = Node("Databases/Alpha");
  TRecorder& recorder = recorder_;
  recorder.Listen(alpha);
  // Opening sends ActiveChanging before and ActiveChanged after the attributes change, and takes
  // the edit attributes away.
  alpha->Open();
  EXPECT_TRUE(alpha->GetActive());
  EXPECT_FALSE(alpha->Attributes().ContainsAny({eaNew, eaDelete, eaModify, eaRename}));
  EXPECT_EQ(recorder.Take(),
            (Strings{"Alpha:ActiveChanging:1", "Alpha:Attributes", "Alpha:ActiveChanged:1"}));
  // Opening an open node again sends nothing.
  alpha->Open();
  EXPECT_TRUE(recorder.Take().empty());
  // While the node is open its properties cannot be edited.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->SetNameValue("Description", "x"); }),
            "Cannot edit Description");
  alpha->Close();
  EXPECT_TRUE(alpha->Attributes().ContainsAll({eaDelete, eaModify, eaRename}));
}

TEST_F(ExplobjTest, RefreshRunsUnderALock) {
  TTestNode* databases = Node("Databases");
  Node("Databases/Alpha");
  // Refresh is logged, unloads the children and gives back its lock. The next access loads the
  // children again.
  databases->Refresh();
  EXPECT_EQ(TTestNode::log, (Strings{"refresh Databases"}));
  EXPECT_FALSE(databases->Children().Loaded());
  EXPECT_EQ(databases->LockCount(), 0);
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Alpha", "Beta"}));
}

TEST_F(ExplobjTest, ObjectTextNeedsAValidText) {
  TTestNode* alpha = Node("Databases/Alpha");
  // Text 0 can be edited and marks the node modified. Text 1 gives the node's name.
  alpha->SetObjectText(0, "create table");
  EXPECT_EQ(alpha->GetObjectText(0), "create table");
  EXPECT_EQ(alpha->GetObjectText(1), "Alpha");
  EXPECT_EQ(alpha->State(), esModified);
  // Text containing ';' is stored and makes the node invalid, and the error still comes out. A
  // valid text makes the node valid again.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { alpha->SetObjectText(0, "x;y"); }),
            "Text cannot contain ;");
  EXPECT_EQ(alpha->Valid(), vsInvalid);
  alpha->SetObjectText(0, "fixed");
  EXPECT_EQ(alpha->Valid(), vsValid);
}

// Takes copies of dropped nodes.
class TAcceptingNode : public TTestNode {
 public:
  KVL_CLASS(TAcceptingNode, TTestNode)

 public:
  using TTestNode::TTestNode;
  // Only copies are accepted, so an atMove drop is refused.
  TEAcceptTypes CanAccept(TExploreObject*) override { return {atCopy}; }
  // The node reference is replaced with the copy made under this node, and Accept hands that copy
  // back to its caller.
  void DoAccept(TExploreObject*& node, TEAcceptType) override {
    TExploreObject* copy = TExploreObject::Create<TTestNode>(this, node->Name() + " copy");
    copy->Unlock(lsNone);
    node = copy;
  }
};
KVL_CLASS_IMPL(TAcceptingNode)

TEST_F(ExplobjTest, AcceptTakesOverADroppedNode) {
  auto* target = TExploreObject::Create<TAcceptingNode>(root_, "Target");
  target->Unlock(lsNone);
  auto* dropped = TExploreObject::Create<TExploreObject>(root_, "Dropped");
  dropped->Unlock(lsNone);
  TExploreObject* copy = target->Accept(dropped, atCopy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Dropped copy");
  EXPECT_EQ(copy->Owner(), target);
  EXPECT_TRUE(dropped->Properties().Loaded());  // loaded first: it does not open
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { target->Accept(dropped, atMove); }),
            "Operation not supported");
}

// --- dirty state ---

TEST_F(ExplobjTest, StateNeverStepsDownExceptToOld) {
  struct Step {
    TEDirtyState from;
    TEDirtyState to;
    TEDirtyState result;
  };
  // Each row is a start state, a requested state and the expected result. esNew and esDeleted are
  // not stepped down from, except that esNew gives way to esDeleted and esOld always wins.
  // esModified is not lowered to esChildModified.
  const Step steps[] = {
      {esOld, esModified, esModified}, {esModified, esChildModified, esModified},
      {esModified, esNew, esNew},      {esNew, esModified, esNew},
      {esNew, esDeleted, esDeleted},   {esDeleted, esNew, esDeleted},
      {esDeleted, esOld, esOld},       {esChildModified, esOld, esOld},
      {esOld, esOld, esOld},           {esOld, esChildModified, esChildModified},
  };
  TTestNode* tools = Node("Tools");
  for (const Step& step : steps) {
    // ForceState sets the state directly, while SetState applies the rules in the table.
    tools->ForceState(step.from);
    tools->SetState(step.to);
    EXPECT_EQ(tools->State(), step.result) << step.from << "->" << step.to;
  }
  // Forcing Tools back to esOld must leave the root and its dirty count clean, since the forced
  // states climbed the tree.
  tools->ForceState(esOld);
  EXPECT_EQ(root_->State(), esOld);
  EXPECT_EQ(root_->Children().DirtyCount(), 0);
}

TEST_F(ExplobjTest, ModifiedParentStaysModifiedWhenAChildChanges) {
  TTestNode* beta = Node("Databases/Beta");
  TTestNode* col1 = Node("Databases/Beta/Col1");
  TTestNode* col2 = Node("Databases/Beta/Col2");
  // Beta has its own edit, so when its children's edits are cancelled Beta stays esModified rather
  // than falling to esOld.
  beta->SetNameValue("Description", "b");
  col1->SetNameValue("Description", "c1");
  EXPECT_EQ(beta->State(), esModified);
  col2->SetNameValue("Description", "c2");
  EXPECT_EQ(beta->Children().DirtyCount(), 2);
  col1->Cancel();
  col2->Cancel();
  EXPECT_EQ(beta->State(), esModified);
  EXPECT_EQ(Node("Databases")->State(), esChildModified);
}

TEST_F(ExplobjTest, LastCleanChildReturnsAncestorsToOld) {
  TTestNode* col1 = Node("Databases/Beta/Col1");
  TTestNode* col2 = Node("Databases/Beta/Col2");
  col1->SetNameValue("Description", "c1");
  col2->SetNameValue("Description", "c2");
  for (const char* path : {"Databases/Beta", "Databases"}) {
    EXPECT_EQ(Node(path)->State(), esChildModified) << path;
  }
  EXPECT_EQ(root_->State(), esChildModified);
  col1->Cancel();
  // Beta stays esChildModified while one child still has edits. The second cancel returns Beta,
  // Databases and the root to esOld.
  EXPECT_EQ(Node("Databases/Beta")->State(), esChildModified);
  col2->Cancel();
  EXPECT_EQ(Node("Databases/Beta")->State(), esOld);
  EXPECT_EQ(Node("Databases")->State(), esOld);
  EXPECT_EQ(root_->State(), esOld);
  EXPECT_EQ(root_->Children().StateCount({esChildModified, esModified}), 0);
}

TEST_F(ExplobjTest, AttributesFollowTheState) {
  TTestNode* tools = Node("Tools");
  TExploreAttributes clean = tools->Attributes();
  EXPECT_TRUE(clean.ContainsAll(
      {eaData, eaOpen, eaRefresh, eaDelete, eaModify, eaRename, eaEditText, eaNew}));
  EXPECT_FALSE(clean.ContainsAny({eaSave, eaCancel}));
  // Forcing the state runs validation at once. With nothing to complain about, save is offered.
  tools->ForceState(esModified);  // valid? validation ran at once: valid
  EXPECT_TRUE(tools->Attributes().ContainsAll({eaSave, eaCancel, eaModify}));
  EXPECT_FALSE(tools->Attributes().ContainsAny({eaData, eaOpen, eaRefresh}));
  tools->ForceValid(vsInvalid);
  EXPECT_FALSE(tools->Attributes().Contains(eaSave));
  // A deleted node offers only save and cancel among these, with no edit, rename or text editing.
  tools->ForceState(esDeleted);
  EXPECT_TRUE(tools->Attributes().ContainsAll({eaSave, eaCancel}));
  EXPECT_FALSE(tools->Attributes().ContainsAny({eaDelete, eaModify, eaRename, eaEditText}));
  tools->ForceState(esOld);
  // Going back to esOld gives exactly the clean attribute set again.
  EXPECT_EQ(tools->Attributes(), clean);
}

TEST_F(ExplobjTest, StaticAttrsAndMask) {
  TExploreObject* plain = TExploreObject::Create<TExploreObject>(root_, "Plain");
  plain->Unlock(lsNone);
  TRecorder& recorder = recorder_;
  recorder.Listen(plain);
  // The first set is added to the static attributes and the second removed. With no static
  // eaEditText, modify does not bring text editing with it.
  plain->ChangeStaticAttrs({eaModify, eaRefresh}, {});
  EXPECT_EQ(plain->Attributes(),
            (TExploreAttributes{eaModify, eaRefresh}));  // no static eaEditText
  plain->ChangeStaticAttrs({}, {eaModify});
  EXPECT_EQ(plain->Attributes(), (TExploreAttributes{eaRefresh}));
  // Taking refresh out of the mask removes it from the attributes even though it is still static.
  plain->SetAttrMask({}, {eaRefresh});
  EXPECT_EQ(plain->Attributes(), TExploreAttributes{});
  plain->SetAttrMask({}, {eaRefresh});  // no change: no notification
  // Three changes, three notifications; the repeated mask call with no effect sends none.
  EXPECT_EQ(recorder.Take(), (Strings{"Plain:Attributes", "Plain:Attributes", "Plain:Attributes"}));
}

TEST_F(ExplobjTest, AttributesNotificationCarriesThePreviousValue) {
  TExploreObject* plain = TExploreObject::Create<TExploreObject>(root_, "Plain");
  plain->Unlock(lsNone);
  TExploreAttributes seen;
  plain->OnChange = [&](TObject*, TEChangeType type, intptr_t info) {
    // The info of exAttributes points at the attributes as they were before the change.
    if (type == exAttributes) seen = *reinterpret_cast<const TExploreAttributes*>(info);
  };
  plain->SetStaticAttrs({eaRefresh});
  EXPECT_EQ(seen, TExploreAttributes{});
  plain->SetStaticAttrs({eaRefresh, eaData});
  EXPECT_EQ(seen, TExploreAttributes{eaRefresh});
}

// --- notifications ---

TEST_F(ExplobjTest, ListenerHearsAnEditFromStartToSave) {
  TTestNode* alpha = Node("Databases/Alpha");
  // Loading properties before listening keeps the load's own notifications out of the recorded
  // list.
  alpha->Properties().Load();
  TRecorder& recorder = recorder_;
  recorder.Listen(alpha);
  alpha->BeginModifying();
  alpha->SetNameValue("Description", "x");
  alpha->EndModifying();
  alpha->Save();
  alpha->Select();
  alpha->WarningEvent(ewDataLoss);
  // Only the data-loss warning is heard; ewNone sends nothing.
  alpha->WarningEvent(ewNone);
  EXPECT_EQ(Lines(recorder.Take()),
            "Alpha:DirtyState:2\n"
            "Alpha:Valid:1\n"
            "Alpha:Attributes\n"
            "Alpha:Properties:2\n"
            "Alpha:Valid:0\n"
            "Alpha:Attributes\n"
            "Alpha:DirtyState:0\n"
            "Alpha:Valid:0\n"
            "Alpha:Attributes\n"
            "Alpha:Select\n"
            "Alpha:Warning:2\n");
}

TEST_F(ExplobjTest, ParentHearsChildrenComeAndGo) {
  TTestNode* databases = Node("Databases");
  TRecorder& recorder = recorder_;
  recorder.Listen(databases);
  TExploreObject* node = databases->New("Aaa");
  node->EndModifying();
  node->Cancel();
  Strings events = recorder.Take();
  EXPECT_NE(std::find(events.begin(), events.end(), "Databases:Connect:Aaa"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Databases:Disconnect:Aaa"), events.end());
  // The connect of the new child comes first, before the notifications of its edits and its
  // removal.
  EXPECT_EQ(events.front(), "Databases:Connect:Aaa");
}

TEST_F(ExplobjTest, ParentIsHeldOnlyWhileAChangeConcernsItsEdits) {
  struct Case {
    const char* situation;
    bool parentDirty;
    int countSeen;
  };
  // The owner is held while it hears of a new child only when it already has edits. A clean owner
  // sees a lock count of 0 in its own handler.
  const Case cases[] = {{"clean parent, clean child", false, 0},
                        {"parent with edits, clean child", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    TTestNode* databases = Node("Databases");
    if (c.parentDirty) Node("Databases/Alpha")->SetNameValue("Description", "a");
    int seen = -1;
    databases->OnChange = [&](TObject*, TEChangeType type, intptr_t) {
      if (type == exConnect) seen = databases->LockCount();
    };
    auto* zeta = TExploreObject::Create<TTestNode>(databases, "Zeta");
    zeta->Unlock(lsNone);
    EXPECT_EQ(seen, c.countSeen);
    EXPECT_EQ(databases->LockCount(), 0);
    databases->OnChange = nullptr;
    // Cancelling the root clears the edit made in the dirty case, so the next case starts clean.
    root_->Cancel();
  }
}

// --- lists ---

TEST_F(ExplobjTest, SortObjectPutsTheNodeAfterEqualItems) {
  TTestNode* databases = Node("Databases");
  // Orders children by name length only, so names of equal length compare as equal.
  databases->Children().CompareFn = [](TExploreObject* a, TExploreObject* b) {
    return static_cast<int>(a->Name().size()) - static_cast<int>(b->Name().size());
  };
  databases->Children().Sort();
  // Beta has four letters and Alpha five.
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Beta", "Alpha"}));
  auto* four = TExploreObject::Create<TTestNode>(databases, "Four");
  four->Unlock(lsNone);
  // Alpha, Beta by name; Four (4) sorts between Beta (4) and Alpha (5): after Beta
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Beta", "Four", "Alpha"}));
  TExploreObject* beta = databases->Children().FindByName("Beta");
  // Moving Beta to after its equals puts it behind Four, which has the same length.
  databases->Children().SortObject(beta, false);
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Four", "Beta", "Alpha"}));
  databases->Children().Sort();  // stable
  EXPECT_EQ(NamesOf(databases->Children()), (Strings{"Four", "Beta", "Alpha"}));
}

TEST_F(ExplobjTest, CaseInsensitiveNames) {
  TTestNode* databases = Node("Databases");
  // With CompareText, names compare without regard to case, for both finding and checking that a
  // name is unique.
  databases->Children().CompareName = CompareText;
  EXPECT_EQ(databases->Children().FindByName("ALPHA"), Node("Databases/Alpha"));
  // The clashing name is still applied, so Beta is now found as "alpha" and cancelled back.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { Node("Databases/Beta")->Rename("alpha"); }),
            "\"alpha\" is not a unique name");
  Node("Databases/alpha")->Cancel();
}

TEST_F(ExplobjTest, ListQueries) {
  TExploreList& list = Node("Databases")->Children();
  EXPECT_EQ(list.IndexOf(Node("Databases/Beta")), 1);
  EXPECT_EQ(list.IndexOf(root_), -1);
  EXPECT_EQ(list.FindByCategory(nullptr, ecDataset), Node("Databases/Alpha"));
  EXPECT_EQ(list.FindByCategory(&TOtherNode::StaticClass(), ecDataset), nullptr);
  EXPECT_EQ(list.FindByClass(&TTestNode::StaticClass(), ""), Node("Databases/Alpha"));
  // Counts the children whose property equals the value. A missing property counts as equal to an
  // empty variant, and an empty Description to "".
  EXPECT_EQ(list.PropertiesEqual("Kind", "table"), 2);
  EXPECT_EQ(list.PropertiesEqual("Missing", TVariant()), 2);
  EXPECT_EQ(list.PropertiesEqual("Description", ""), 2);
  Node("Databases/Beta")->SetNameValue("Size", 20);
  EXPECT_EQ(list.PropertiesEqual("Size", 20), 1);
  EXPECT_EQ(list.StateCount({esModified}), 1);
  EXPECT_EQ(list.GetValid(), vsValid);
  // An index past the end raises EListError instead of returning nullptr.
  EXPECT_THROW(list.GetItem(5), EListError);
  Node("Databases/Beta")->Cancel();
}

// --- references ---

TEST_F(ExplobjTest, ReferencesLinkBothWaysAndCarryChanges) {
  TTestNode* alpha = Node("Databases/Alpha");
  TTestNode* tools = Node("Tools");
  EXPECT_EQ(tools->PeekReferenceList(erReference), nullptr);
  // One call links both ways: Tools gets Alpha in its reference list and Alpha gets Tools in its
  // referenced-by list. The list is created on first use, as the nullptr peek before shows.
  tools->Reference(alpha);
  ASSERT_NE(tools->PeekReferenceList(erReference), nullptr);
  EXPECT_TRUE(tools->GetReferenceList(erReference).Loaded());
  EXPECT_EQ(tools->GetReferenceList(erReference).Items(), std::vector<TExploreObject*>{alpha});
  EXPECT_EQ(alpha->GetReferenceList(erReferenceBy).Items(), std::vector<TExploreObject*>{tools});

  alpha->SetNameValue("Description", "changed");
  // Edits on a referenced node make the referring node esChildModified, and cancelling them
  // returns it to esOld.
  EXPECT_EQ(tools->State(), esChildModified);  // a referenced node has edits
  alpha->Cancel();
  EXPECT_EQ(tools->State(), esOld);

  tools->Dereference(alpha);
  EXPECT_TRUE(tools->GetReferenceList(erReference).Items().empty());
  EXPECT_TRUE(alpha->GetReferenceList(erReferenceBy).Items().empty());

  tools->Reference(alpha);
  root_->Children().Clear();  // destroying both drops the links in either order
}

TEST_F(ExplobjTest, DestroyedTargetDropsTheReference) {
  TTestNode* alpha = Node("Databases/Alpha");
  TTestNode* tools = Node("Tools");
  tools->Reference(alpha);
  // Clearing Databases frees Alpha, which removes it from the reference list of Tools.
  Node("Databases")->Children().Clear();
  EXPECT_TRUE(tools->GetReferenceList(erReference).Items().empty());
}

TEST_F(ExplobjTest, OwnershipChecks) {
  TTestNode* col = Node("Databases/Beta/Col1");
  EXPECT_TRUE(root_->IsOwnerOf(col));
  EXPECT_TRUE(Node("Databases")->IsOwnerOf(col));
  // Ownership is transitive but not reflexive, and a sibling branch does not own the column.
  EXPECT_FALSE(col->IsOwnerOf(col));
  EXPECT_FALSE(Node("Tools")->IsOwnerOf(col));
}

// --- module functions ---

TEST_F(ExplobjTest, TreeSearch) {
  TTestNode* col1 = Node("Databases/Beta/Col1");
  EXPECT_EQ(FindByCategory(ecColumn, false, false, root_), col1);
  // With the third argument true the search starts at Col1 and finds its owner Databases.
  EXPECT_EQ(FindByCategory(ecDatabase, false, true, col1), Node("Databases"));
  EXPECT_EQ(FindByCategory(ecIndex, false, false, root_), nullptr);
  // A null start gives nullptr rather than an error.
  EXPECT_EQ(FindByCategory(ecIndex, false, false, nullptr), nullptr);
  EXPECT_EQ(FindByClassName(nullptr, "TestNode", "Col1", false, false, root_), col1);
  EXPECT_EQ(FindByClassName(&TOtherNode::StaticClass(), "", "", false, false, root_), nullptr);
  EXPECT_EQ(FindByClassName(nullptr, "", "Databases", false, true, col1), Node("Databases"));
  // Names are matched exactly, so "col1" does not find Col1.
  EXPECT_EQ(FindByClassName(nullptr, "", "col1", false, false, root_), nullptr);  // exact case

  TTestNode* tools = Node("Tools");
  tools->Reference(col1);
  col1->Reference(tools);  // a cycle of references
  // With the first flag set the search follows references: Tools is reached from Col1 only through
  // its reference. The cycle still ends, since the failed search returns nullptr.
  EXPECT_EQ(FindByClassName(nullptr, "", "Tools", true, false, col1), tools);
  EXPECT_EQ(FindByClassName(nullptr, "", "Nothing", true, false, col1), nullptr);
}

TEST(ExploreFunctions, ObjectAttributeLetters) {
  // '-' then F drops eaRefresh from the start set, and '+' then M and N adds modify and new.
  EXPECT_EQ(GetObjectAttrs("-F+MN", {eaRefresh}), (TExploreAttributes{eaModify, eaNew}));
  EXPECT_EQ(GetObjectAttrs("ATOFENDMRSC", {}),
            (TExploreAttributes{eaData, eaText, eaOpen, eaRefresh, eaEditText, eaNew, eaDelete,
                                eaModify, eaRename, eaSave, eaCancel}));
  // Lower-case letters and the space are not read as attributes, so the start set comes back
  // unchanged, as it does for an empty string.
  EXPECT_EQ(GetObjectAttrs("mn x", {eaSave}), TExploreAttributes{eaSave});  // case-sensitive
  EXPECT_EQ(GetObjectAttrs("", {eaSave}), TExploreAttributes{eaSave});
}

TEST(ExploreFunctions, CategoriesByName) {
  // Category names are matched without regard to case. An empty name is ecNone, while an unknown
  // name raises a mapping error.
  EXPECT_EQ(GetCategory("column"), ecColumn);
  EXPECT_EQ(GetCategory("UniqueConstraint"), ecUniqueConstraint);
  EXPECT_EQ(GetCategory("EXPRESSION"), ecExpression);
  EXPECT_EQ(GetCategory(""), ecNone);
  EXPECT_EQ(RaisedMessage<EMrqError>([] { GetCategory("Table"); }),
            "Mapping error: Table not found in string list");
}

TEST(ExploreFunctions, BaseNames) {
  struct Case {
    const char* name;
    const char* stem;
    int64_t number;
  };
  // Trailing digits are split off as the number, at most nine of them: "A1234567890" keeps "A1".
  // "x007" gives 7, a name that is all digits keeps an empty stem, and no digits gives 0.
  const Case cases[] = {{"A1234567890", "A1", 234567890},
                        {"Table9", "Table", 9},
                        {"Table", "Table", 0},
                        {"42", "", 42},
                        {"", "", 0},
                        {"x007", "x", 7}};
  for (const Case& c : cases) {
    std::string name = c.name;
    // Starts at -1 so that each case, including the ones expecting 0, shows the call set the
    // number.
    int64_t number = -1;
    GetBaseName(name, number);
    EXPECT_EQ(name, c.stem) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST_F(ExplobjTest, UniqueNames) {
  TTestNode* databases = Node("Databases");
  for (const char* name : {"Table9", "TestNode1", "TestNode2"}) {
    (TExploreObject::Create<TTestNode>(databases, name))->Unlock(lsNone);
  }
  auto* probe = TExploreObject::Create<TTestNode>(databases, "Probe");
  probe->Unlock(lsNone);
  // Table9 is split into Table and 9, and since Table9 is taken the next number gives Table10. An
  // empty base starts from the object class, and TestNode1 and TestNode2 are taken, so it gives
  // TestNode3.
  EXPECT_EQ(MakeUniqueName(probe, "Table9"), "Table10");
  EXPECT_EQ(MakeUniqueName(probe, ""), "TestNode3");
  EXPECT_EQ(MakeUniqueName(probe, "Alpha"), "Alpha1");
  // The node's own current name does not count as a clash.
  EXPECT_EQ(MakeUniqueName(probe, "Probe"), "Probe");  // its own name is no conflict
  EXPECT_EQ(probe->GetValidName("Table9", true), "Table10");
  // With the second argument false the name is returned as given, without making it unique.
  EXPECT_EQ(probe->GetValidName("Table9", false), "Table9");
  EXPECT_EQ(CheckUniqueName(databases, probe, "Table9")->Message(),
            "\"Table9\" is not a unique name");
  EXPECT_EQ(CheckUniqueName(databases, probe, "Free"), nullptr);
  std::string name = "Beta";
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { probe->ValidateName(name); }),
            "\"Beta\" is not a unique name");
}

// Refuses every name, so that MakeUniqueName gives up.
class TPickyNode : public TTestNode {
 public:
  KVL_CLASS(TPickyNode, TTestNode)

 public:
  using TTestNode::TTestNode;
  int checks = 0;
  // Counts every check and refuses each name, so no candidate is ever accepted.
  TMrqErrorPtr CheckValidName(const std::string& name) override {
    ++checks;
    return EMrq(SErrorInvalidName, {name});
  }
};
KVL_CLASS_IMPL(TPickyNode)

TEST_F(ExplobjTest, MakeUniqueNameGivesUp) {
  auto* picky = TExploreObject::Create<TPickyNode>(root_, "Picky");
  picky->Unlock(lsNone);
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { MakeUniqueName(picky, "N"); }),
            "\"N4096\" is not a valid name");
  // 4097 checks, ending on N4096, whose refusal is the error raised; that is the base name plus
  // the numbered names 1 to 4096.
  EXPECT_EQ(picky->checks, 4097);
}

TEST_F(ExplobjTest, ActionsOfABaseNodeAreTheRegisteredOnes) {
  // A node kind that adds no actions of its own offers exactly the registered actions.
  EXPECT_EQ(root_->GetActions(), RegisteredActions());
}

}  // namespace
