// Long work keeps the window alive: a statement that would run for minutes, run through the
// window's ExecuteOp on a real PostgreSQL server or SQLite database, shows the busy indicator
// while the window repaints and refuses to close; Cancel stops the statement, the error box shows
// the engine's cancel message and the same connection runs the next statement; Escape cancels as
// the button does. A fast statement shows no indicator, and the data grid shows only the texts it
// had while a call runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "explorer/databases/Queryscript.h"
#include "explorer/window/Busy.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/LongCalls.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;  // paint events seen

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Calls `step` every few milliseconds while the test's thread waits in the window's loops.
std::unique_ptr<QTimer> Every5ms(std::function<void()> step) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QObject::connect(timer.get(), &QTimer::timeout, std::move(step));
  timer->start();
  return timer;
}

struct TBackendCase {
  const char* name;             // in test names
  const char* driver;           // the alias's driver
  const char* long_statement;   // runs for minutes unless cancelled
  const char* short_statement;  // fills busy_n within a few tens of milliseconds
  const char* cancel_message;   // what the error box of a cancelled statement says
  const char* connection_id;    // a statement giving an id of the server's session, or empty
  bool by_escape;               // cancelled with the Escape key rather than the button
};

void PrintTo(const TBackendCase& c, std::ostream* out) {
  *out << c.name;
}

const TBackendCase kBackends[] = {
    {"Postgres", "POSTGRESQL", "SELECT pg_sleep(600)",
     "INSERT INTO busy_n SELECT 1 FROM pg_sleep(0.03)", "canceling statement due to user request",
     "SELECT pg_backend_pid()", false},
    {"Sqlite", "SQLITE",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000000) "
     "SELECT count(*) FROM c",
     "INSERT INTO busy_n WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
     "WHERE x < 20000) SELECT count(*) FROM c",
     "interrupted", "", true},
};

class Busy : public TempHomeTest, public testing::WithParamInterface<TBackendCase> {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    RequireApplication();
    Session.SetConfigFile(PathOf("zde.cfg"));
    TStringList params;
    if (std::string(GetParam().driver) == "POSTGRESQL") {
      const char* env = std::getenv("ZDE_PG_TEST_ENV");
      ASSERT_NE(env, nullptr) << "run the tests through ctest: the PostgreSQL server is a fixture";
      params.LoadFromFile(env);
    } else {
      params.Add("PATH=" + PathOf("busy.db"));
      params.Add("OPEN MODE=CREATE");
    }
    Session.SetConfigMode({cmSession});
    Session.AddAlias(kAlias, GetParam().driver, params);
    Session.SetConfigMode(AllConfigModes());
    window_ = new TDbExplorerForm();
    root_.reset(TExploreObject::Create<TMrqForm>(nullptr));
    root_->SetForm(window_);
    window_->Show();
    ShowActive(window_);
  }

  void TearDown() override {
    root_.reset();
    Session.Close();
    Session.SetConfigMode({cmSession});
    if (Session.IsAlias(kAlias)) Session.DeleteAlias(kAlias);
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempHomeTest::TearDown();
  }

  // Opens the window's DbQuery on `sql` through ExecuteOp, as a command does; its errors go to
  // the window's message box.
  void OpenQuery(const std::string& sql) {
    TQueryScript* query = window_->DbQuery();
    query->Close();
    query->SetDatabaseName(kAlias);
    query->SQL().SetText(sql);
    window_->Guarded([&] { window_->ExecuteOp([&](TExploreObject*) { query->Open(); }, nullptr); });
  }

  // Opens `sql` through the window, with no indicator showing: its first field.
  std::string FastValue(const std::string& sql) {
    bool indicator = false;
    auto watch = Every5ms([&] { indicator = indicator || Runner()->Dialog(); });
    std::vector<std::string> messages = MessagesOf([&] { OpenQuery(sql); });
    EXPECT_FALSE(indicator);
    EXPECT_EQ(messages, std::vector<std::string>());
    if (!window_->DbQuery()->Active()) return std::string();
    return window_->DbQuery()->Fields()[0]->AsString();
  }

  TBusyRunner* Runner() const { return window_->findChild<TBusyRunner*>(); }

  static constexpr const char* kAlias = "BUSY";
  TDbExplorerForm* window_ = nullptr;
  std::unique_ptr<TMrqForm, TFreeNode> root_;
};

TEST_P(Busy, ALongStatementShowsTheIndicatorKeepsRepaintingAndCancelStopsIt) {
  std::string connection_before =
      FastValue(*GetParam().connection_id ? GetParam().connection_id : "SELECT 1");
  TDatabase* database = Session.FindDatabase(kAlias);
  ASSERT_NE(database, nullptr);

  // What the test saw while the statement ran, step by step.
  enum TStep { kWaitForIndicator, kWaitForPaint, kWaitForErrorBox, kDone };
  TStep step = kWaitForIndicator;
  TPaintCounter status_paints(window_->StatusBar);
  int paints_before = 0;
  bool wait_cursor = false;
  bool closed_while_busy = true;
  bool grabbed = false;
  bool cancelling = false;   // the indicator said it cancels
  bool still_shown = false;  // and stayed until the call had ended
  std::string error_box;
  QElapsedTimer deadline;
  deadline.start();
  auto steps = Every5ms([&] {
    TBusyDialog* dialog = Runner()->Dialog();
    switch (step) {
      case kWaitForIndicator:
        if (dialog && dialog->isVisible()) {
          EXPECT_EQ(QApplication::activeModalWidget(), dialog);
          EXPECT_EQ(dialog->BusyMessage->text().toStdString(), TBusyRunner::kBusyText);
          wait_cursor = QApplication::overrideCursor() &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
          closed_while_busy = window_->close();
          paints_before = status_paints.paints;
          window_->StatusBar->showMessage("Repainted while busy");
          step = kWaitForPaint;
        }
        break;
      case kWaitForPaint:
        if (status_paints.paints > paints_before) {
          grabbed = !window_->grab().isNull();
          if (GetParam().by_escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
          } else {
            dialog->BusyCancel->click();
          }
          cancelling = dialog->BusyMessage->text().toStdString() == TBusyRunner::kCancellingText;
          still_shown = dialog->isVisible();
          step = kWaitForErrorBox;
        }
        break;
      case kWaitForErrorBox:
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          error_box = box->text().toStdString();
          box->accept();
          step = kDone;
        }
        break;
      case kDone:
        break;
    }
    // A generous deadline: a statement nobody stopped would run for minutes.
    if (step < kWaitForErrorBox && deadline.elapsed() > 60000) {
      ADD_FAILURE() << "stuck at step " << step;
      database->Cancel();
    }
  });
  OpenQuery(GetParam().long_statement);
  QApplication::processEvents();

  EXPECT_EQ(step, kDone);
  EXPECT_TRUE(wait_cursor);
  EXPECT_FALSE(closed_while_busy);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(cancelling);
  EXPECT_TRUE(still_shown);
  EXPECT_NE(error_box.find(GetParam().cancel_message), std::string::npos) << error_box;
  EXPECT_EQ(Runner()->Dialog(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window_->UpdateCount(), 0);
  EXPECT_FALSE(window_->DbQuery()->Active());
  steps.reset();

  // The same connection runs the next statement, without an indicator.
  EXPECT_EQ(Session.FindDatabase(kAlias), database);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(FastValue("SELECT 41 + 1"), "42");
  if (*GetParam().connection_id) {
    EXPECT_EQ(FastValue(GetParam().connection_id), connection_before);
  }
}

TEST_P(Busy, ACommandOfManyShortCallsShowsTheIndicatorOnceUntilItEnds) {
  std::string script = "CREATE TEMP TABLE busy_n (x INTEGER)\n---\n";
  for (int i = 0; i < 60; ++i) script += std::string(GetParam().short_statement) + "\n---\n";
  script += "SELECT 1";
  int showings = 0;
  bool shown = false;
  auto watch = Every5ms([&] {
    bool now = Runner()->Dialog() != nullptr;
    if (now && !shown) ++showings;
    shown = now;
  });
  std::vector<std::string> messages = MessagesOf([&] { OpenQuery(script); });
  EXPECT_EQ(messages, std::vector<std::string>());
  EXPECT_EQ(showings, 1);
  EXPECT_EQ(Runner()->Dialog(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(Busy, TheGridShowsOnlyTheTextsItHadWhileACallRuns) {
  TQuery rows;
  rows.SetDatabaseName(kAlias);
  rows.SQL().SetText(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "SELECT 'row ' || i FROM n");
  rows.Open();
  TDataSourceModel model;
  model.SetDataSet(&rows);
  model.fetchMore(QModelIndex());
  ASSERT_EQ(model.rowCount(), TDataSourceModel::kFetchBatch);
  // Only the first row was painted.
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "row 1");

  QVariant painted;
  QVariant not_painted;
  bool more = true;
  zde::TLongCallScope scope([&](const std::function<void()>& call, const std::function<void()>&) {
    painted = model.data(model.index(0, 0), Qt::DisplayRole);
    not_painted = model.data(model.index(1, 0), Qt::DisplayRole);
    more = model.canFetchMore(QModelIndex());
    call();
  });
  Session.FindDatabase(kAlias)->Execute("SELECT 1");
  EXPECT_EQ(painted.toString(), "row 1");
  EXPECT_FALSE(not_painted.isValid());
  EXPECT_FALSE(more);
  // After the call the grid reads its dataset again.
  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "row 2");
  EXPECT_TRUE(model.canFetchMore(QModelIndex()));
  model.SetDataSet(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, Busy, testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
