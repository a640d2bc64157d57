// A shown explorer window over real SQLite databases for the window tests: a temporary home and
// engine configuration with session aliases, the host's order of opening the window, walking its
// tree, and answers to the modal dialogs that a command shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "explorer/databases/Queryscript.h"
#include "explorer/window/Dbexplfm.h"
#include "platform/StringList.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Session.h"

// Calls `handler` with every modal dialog that shows, until the returned timer is gone.
inline std::unique_ptr<QTimer> AnswerModals(std::function<void(QWidget* modal)> handler) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QObject::connect(timer.get(), &QTimer::timeout, [handler] {
    if (QWidget* modal = QApplication::activeModalWidget()) handler(modal);
  });
  timer->start();
  return timer;
}

// The child node of `node` whose text is `name`, or nullptr.
inline QTreeWidgetItem* ChildNode(QTreeWidgetItem* node, const std::string& name) {
  for (int i = 0; i < node->childCount(); ++i) {
    if (node->child(i)->text(0).toStdString() == name) return node->child(i);
  }
  return nullptr;
}

class ExplorerWindowTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    RequireApplication();
    Session.SetConfigFile(PathOf("zde.cfg"));
  }

  void TearDown() override {
    root_.reset();
    Session.Close();
    Session.SetConfigMode({cmSession});
    for (const std::string& name : aliases_) {
      if (Session.IsAlias(name)) Session.DeleteAlias(name);
    }
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempHomeTest::TearDown();
  }

  // A session alias of an SQLite database in the test's folder.
  void AddAlias(const std::string& name, const std::string& file, const std::string& mode) {
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf(file));
    params.Add("OPEN MODE=" + mode);
    Session.AddAlias(name, "SQLITE", params);
    Session.SetConfigMode(AllConfigModes());
    aliases_.push_back(name);
  }

  // A session alias of the PostgreSQL test server, which CTest starts as a fixture; its
  // parameters go to `params` when given.
  void AddServerAlias(const std::string& name, TStringList* params = nullptr) {
    const char* env = std::getenv("ZDE_PG_TEST_ENV");
    ASSERT_NE(env, nullptr) << "run the tests through ctest: the PostgreSQL server is a fixture";
    TStringList server;
    server.LoadFromFile(env);
    if (params) params->Assign(server);
    Session.SetConfigMode({cmSession});
    Session.AddAlias(name, "POSTGRESQL", server);
    Session.SetConfigMode(AllConfigModes());
    aliases_.push_back(name);
  }

  // Runs a script of statements separated by "---" lines.
  static void Run(const std::string& alias, const std::string& script) {
    TQueryScript query;
    query.SetDatabaseName(alias);
    query.SQL().SetText(script);
    try {
      query.Open();
    } catch (const ENoResultSet&) {
    }
  }

  // Opens a window in the host's order and makes it the active window.
  TDbExplorerForm* Open() {
    auto* window = new TDbExplorerForm();
    if (!root_) root_.reset(TExploreObject::Create<TMrqForm>(nullptr));
    root_->SetForm(window);
    window->Show();
    ShowActive(window);
    return window;
  }

  static QTreeWidget* Tree(TDbExplorerForm* window) {
    return window->findChild<QTreeWidget*>("Tree_Databases");
  }

  // Expands the nodes along `names` from the tree's top node, selects the last one and gives the
  // tree the focus unless `focus` is false.
  static QTreeWidgetItem* Walk(TDbExplorerForm* window, const std::vector<std::string>& names,
                               bool focus = true) {
    QTreeWidgetItem* node = Tree(window)->topLevelItem(0);
    for (const std::string& name : names) {
      node->setExpanded(true);
      QTreeWidgetItem* child = ChildNode(node, name);
      EXPECT_NE(child, nullptr) << name;
      if (!child) return nullptr;
      node = child;
    }
    Tree(window)->setCurrentItem(node);
    if (focus) Tree(window)->setFocus();
    QApplication::processEvents();
    return node;
  }

  std::unique_ptr<TMrqForm, TFreeNode> root_;  // the window's root
  std::vector<std::string> aliases_;           // session aliases to remove
};
