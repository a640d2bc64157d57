/*
 * Tests the top-level explorer root. While an ownerless root lives, MrqRoot() returns it. It
 * creates one child per registered explorer class, in registration order. Refresh rereads the
 * definitions, empties the cached values and refreshes the children that offer eaRefresh. Tests
 * register the two small explorers below and count their refreshes in the shared refreshes
 * counter, and TCachedValue counts its destruction in freedValues. The fixture records the
 * registered explorers before each test. Its TearDown unregisters the test explorers and expects
 * the same list and no root, so each test must free its root before it ends.
 */
#include "explorer/model/Mrqroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqunits.h"
#include "platform/StringList.h"
#include "tests/explorer/model/DefinitionsFile.h"
#include "tests/support/RaisedError.h"

namespace {

// Shared by every TZuluExplorer and TAlphaExplorer node, so one count covers all of them; the
// fixture sets it back to zero before each test.
int refreshes = 0;  // DoRefresh calls of the test explorers

// An explorer with one child of its own, counting its refreshes.
class TZuluExplorer : public TExploreObject {
  KVL_CLASS(TZuluExplorer, TExploreObject)

 public:
  explicit TZuluExplorer(const TCreation& creation) : TExploreObject(creation, "Zulu") {
    // Adds eaRefresh so that the root's Refresh reaches this node; TAlphaExplorer takes it away
    // again.
    ChangeStaticAttrs({eaRefresh}, {});
  }
  // The child is named "leaf", which gives the path //Zulu/leaf that the tests find.
  void DoLoadChildren() override { Create<TExploreObject>(this, "leaf"); }
  // Counts each refresh; the Zulu nodes are the only ones that report refreshes.
  void DoRefresh() override { ++refreshes; }
};
KVL_CLASS_IMPL(TZuluExplorer)

// An explorer that cannot be refreshed.
class TAlphaExplorer : public TZuluExplorer {
  KVL_CLASS(TAlphaExplorer, TZuluExplorer)

 public:
  explicit TAlphaExplorer(const TCreation& creation) : TZuluExplorer(creation) {
    // Runs after the base constructor, so it removes the eaRefresh added there; the refresh test
    // expects a count of 1 because of this.
    ChangeStaticAttrs({}, {eaRefresh});
    // Replaces the name "Zulu" set by the base constructor, so the two children differ and /Alpha
    // finds this node.
    SetName("Alpha");
  }
};
KVL_CLASS_IMPL(TAlphaExplorer)

// A root class of its own, as the window has one.
class TFormRoot : public TMrqRoot {
  // A class of its own, which the tests expect to give the root the name "TFormRoot" whether it is
  // made through Create or through its meta class.
  KVL_CLASS(TFormRoot, TMrqRoot)

 public:
  using TMrqRoot::TMrqRoot;
};
KVL_CLASS_IMPL(TFormRoot)

// A cached object that counts its destruction.
int freedValues = 0;
class TCachedValue : public TObject {
 public:
  // Counted so the refresh test can tell that emptying the cache destroyed the objects it held.
  ~TCachedValue() override { ++freedValues; }
};

using RootPtr = std::unique_ptr<TMrqRoot, TFreeNode>;

// Returns the names of the node's children in list order, so tests can check the order of
// creation.
std::vector<std::string> ChildNames(TExploreObject& node) {
  std::vector<std::string> names;
  for (int i = 0; i < node.Children().GetCount(); ++i)
    names.push_back(node.Children().GetItem(i)->Name());
  return names;
}

class Mrqroot : public testing::Test {
 protected:
  void SetUp() override {
    // The explorers the package registered for itself; tests append after them, so positions are
    // counted from the size of this list.
    before_ = RegisteredExplorers();
    refreshes = 0;
    freedValues = 0;
  }
  void TearDown() override {
    // Both classes are unregistered even in tests that did not register them, since a class that
    // is not in the list is ignored.
    UnregisterExplorer(TZuluExplorer::StaticClass());
    UnregisterExplorer(TAlphaExplorer::StaticClass());
    EXPECT_EQ(RegisteredExplorers(), before_);
    // A root still alive here would make the next test's ownerless root fail with "MrqRoot already
    // exists".
    EXPECT_EQ(MrqRoot(), nullptr);
  }

  std::vector<const TExploreObject::TMeta*> before_;  // explorers the package registered
};

TEST_F(Mrqroot, IsTheTopLevelRootWhileItLives) {
  EXPECT_EQ(MrqRoot(), nullptr);
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  EXPECT_EQ(MrqRoot(), root.get());
  EXPECT_EQ(root->Name(), "TMrqRoot");
  // The top-level root's path is "/", while paths below it begin with "//", as the later tests
  // show.
  EXPECT_EQ(root->GetPathName(), "/");
  EXPECT_EQ(root->GetObjectClass(), "MrqRoot");
  EXPECT_TRUE(root->StaticAttrs().ContainsAll({eaRefresh, eaSave, eaCancel}));
  EXPECT_TRUE(root->Attributes().Contains(eaRefresh));
  EXPECT_FALSE(root->SystemObjects());
  EXPECT_FALSE(root->EnableEdits());
  root.reset();
  EXPECT_EQ(MrqRoot(), nullptr);
}

TEST_F(Mrqroot, ADerivedRootIsNamedAfterItsOwnClass) {
  RootPtr root(TExploreObject::Create<TFormRoot>(nullptr));
  EXPECT_EQ(root->Name(), "TFormRoot");
  EXPECT_EQ(MrqRoot(), root.get());
  root.reset();
  const TExploreObject::TMeta& cls = TFormRoot::StaticClass();
  // Made through the class's meta data instead of Create<TFormRoot>; the test expects the same
  // name and a lock count of 0.
  RootPtr made(static_cast<TMrqRoot*>(cls.Create(nullptr)));
  EXPECT_EQ(made->Name(), "TFormRoot");
  EXPECT_EQ(made->LockCount(), 0);
}

TEST_F(Mrqroot, ASecondTopLevelRootIsRefused) {
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  // Only a second root without an owner is refused, and the first stays the top-level root.
  EXPECT_EQ(RaisedMessage<EMrqError>([] { TExploreObject::Create<TMrqRoot>(nullptr); }),
            "Internal error: MrqRoot already exists");
  EXPECT_EQ(MrqRoot(), root.get());
  // A root with an owner is an ordinary node.
  auto* inner = TExploreObject::Create<TMrqRoot>(root.get());
  // Unlocked here, as the other owned nodes in these tests are, and left to its owner root.
  inner->Unlock(lsNone);
  EXPECT_EQ(MrqRoot(), root.get());
  // An owned root is an ordinary child named after its class, so its path is "//" followed by that
  // name.
  EXPECT_EQ(inner->GetPathName(), "//TMrqRoot");
  root.reset();
  // Once the first root is freed, a new ownerless root is accepted and becomes the top-level root.
  RootPtr again(TExploreObject::Create<TMrqRoot>(nullptr));
  EXPECT_EQ(MrqRoot(), again.get());
}

TEST_F(Mrqroot, CreatesOneNodeOfEachExplorerInRegistrationOrder) {
  RegisterExplorer(TZuluExplorer::StaticClass());
  RegisterExplorer(TAlphaExplorer::StaticClass());
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  std::vector<std::string> names = ChildNames(*root);
  // The package's own explorers may come first, so only the last two children are compared.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
            (std::vector<std::string>{"Zulu", "Alpha"}));
  // Paths with one or two leading slashes reach the same node, and "//" from a child still starts
  // at the root.
  TExploreObject* alpha = root->Find("/Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetPathName(), "//Alpha");
  EXPECT_EQ(alpha->Owner(), root.get());
  EXPECT_EQ(root->Find("/Zulu/leaf")->GetPathName(), "//Zulu/leaf");
  EXPECT_EQ(root->Find("//Zulu/leaf"), root->Find("/Zulu/leaf"));
  EXPECT_EQ(alpha->Find("//Zulu"), root->Find("Zulu"));
}

TEST_F(Mrqroot, UnregisteringRemovesTheFirstEntry) {
  RegisterExplorer(TZuluExplorer::StaticClass());
  RegisterExplorer(TAlphaExplorer::StaticClass());
  RegisterExplorer(TZuluExplorer::StaticClass());
  // Only the first Zulu entry goes: the list before + [Zulu, Alpha, Zulu] becomes before + [Alpha,
  // Zulu].
  UnregisterExplorer(TZuluExplorer::StaticClass());
  std::vector<const TExploreObject::TMeta*> now = RegisteredExplorers();
  ASSERT_EQ(now.size(), before_.size() + 2);
  EXPECT_EQ(now[before_.size()], &TAlphaExplorer::StaticClass());
  EXPECT_EQ(now[before_.size() + 1], &TZuluExplorer::StaticClass());
  // A class that is not in the list leaves it unchanged and raises no error.
  UnregisterExplorer(TExploreObject::StaticClass());  // never registered
  EXPECT_EQ(RegisteredExplorers().size(), before_.size() + 2);
}

TEST_F(Mrqroot, RefreshRereadsTheDefinitionsEmptiesTheCacheAndRefreshesItsChildren) {
  RegisterExplorer(TZuluExplorer::StaticClass());
  RegisterExplorer(TAlphaExplorer::StaticClass());
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  // Load creates the children, so Refresh has Zulu and Alpha nodes to visit.
  root->Load();
  ASSERT_NE(CachedValues(), nullptr);
  // Two entries with different keys; both must be destroyed, so freedValues is expected to reach
  // 2.
  CachedValues()->AddObject("SQLITE:Types", new TCachedValue);
  CachedValues()->AddObject("SQL:Types", new TCachedValue);
  // Empties the definitions held in memory, so the version check below passes only if Refresh
  // reads them again.
  RequiresMDManager().Clear();
  root->Refresh();
  EXPECT_EQ(refreshes, 1);  // Zulu only: Alpha does not offer eaRefresh
  EXPECT_EQ(CachedValues()->Count(), 0);
  EXPECT_EQ(freedValues, 2);
  EXPECT_EQ(MDManager()->ReadString("Version", "MrqVersion", ""), "3.00");
  // After Refresh the root still has one child per registered explorer: the package's and the two
  // test ones.
  EXPECT_EQ(ChildNames(*root).size(), before_.size() + 2);
}

TEST_F(Mrqroot, ShowingSystemObjectsRefreshesTheExpandedChildren) {
  RegisterExplorer(TZuluExplorer::StaticClass());
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  root->SetSystemObjects(true);  // children not loaded: nothing to refresh
  EXPECT_TRUE(root->SystemObjects());
  EXPECT_EQ(refreshes, 0);
  root->SetSystemObjects(false);
  root->Load();
  root->SetSystemObjects(true);
  EXPECT_EQ(refreshes, 0);  // Zulu's children are not loaded yet
  // Loading Zulu's children makes it expanded, so the next real change of the flag reaches it.
  root->Find("/Zulu")->Load();
  root->SetSystemObjects(true);  // unchanged
  EXPECT_EQ(refreshes, 0);
  root->SetSystemObjects(false);
  // Going from true to false refreshes Zulu once; setting the value it already had did nothing.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(Mrqroot, TheRootUnitStartedAfterCheckingTheDefinitions) {
  // The package's units ran when the program started; the streamed message says why if they did
  // not.
  EXPECT_TRUE(MrqPackageStarted()) << MrqStartupError();
  EXPECT_EQ(MrqStartupError(), "");
  ASSERT_NE(MDManager(), nullptr);
  ASSERT_NE(CachedValues(), nullptr);
  // The cache owns its objects, which is why the root's refresh frees them.
  EXPECT_TRUE(CachedValues()->OwnsObjects());
}

// Uses the DefinitionsFile fixture, whose Write gives the text that the MD manager loads.
TEST_F(DefinitionsFile, RefreshingTheRootRereadsIt) {
  Write("[Version]\nMrqVersion=3.00\nMrqName=Before\n");
  // Loaded before the root exists, so the root starts with MrqName set to Before.
  RequiresMDManager().Load();
  RootPtr root(TExploreObject::Create<TMrqRoot>(nullptr));
  EXPECT_EQ(MDManager()->ReadString("Version", "MrqName", ""), "Before");
  Write("[Version]\nMrqVersion=3.00\nMrqName=After\n");
  // Rewriting the file alone changes nothing in memory; only Refresh picks up After.
  root->Refresh();
  EXPECT_EQ(MDManager()->ReadString("Version", "MrqName", ""), "After");
}

}  // namespace
