// Scripts of several statements run by TQueryScript over a real SQLite database: results of the
// last statement, rows before the end, failing statements and the caller's choices, the script
// kept in SQL.
#include "explorer/databases/Queryscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/model/Mrqerror.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Session.h"

namespace {

// Each test gets a fresh SQLite file in its temp folder under its own alias, and script_ runs the
// texts; table T starts with rows 1 and 2.
class QueryScriptTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The serial gives every test a new alias, since aliases are added to the one global Session.
    static int serial = 0;
    alias_ = "SCRIPTS" + std::to_string(++serial);
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf("script.db"));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias(alias_, "SQLITE", params);
    script_.SetDatabaseName(alias_);
    // The setup itself goes through Run, so script_ holds these statements until a test runs its
    // own.
    Run("CREATE TABLE T (N INTEGER);\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2)");
  }

  void TearDown() override {
    script_.Close();
    TempFolderTest::TearDown();
  }

  // Opens the script; true when its last statement gave rows.
  bool Run(const std::string& text) {
    // Closing first lets the same script_ be opened again with a new text.
    script_.Close();
    script_.SQL().SetText(text);
    try {
      script_.Open();
      return true;
    } catch (const ENoResultSet&) {
      return false;
    }
  }

  // A separate script counts the rows, so script_'s open result is left as it is.
  int Count() {
    TQueryScript count;
    count.SetDatabaseName(alias_);
    count.SQL().SetText("SELECT COUNT(*) FROM T");
    count.Open();
    return static_cast<int>(count.Fields()[0]->AsLargeInt());
  }

  std::string alias_;
  TQueryScript script_;
};

TEST_F(QueryScriptTest, TheRowsOfTheLastStatementAreTheResult) {
  // The "---" line separates statements as ";" does. After a run that ends in rows, SQL() holds
  // only the last statement.
  EXPECT_TRUE(Run("INSERT INTO T VALUES (3);\n---\nSELECT N FROM T ORDER BY N"));
  EXPECT_EQ(script_.SQL().Text(), "SELECT N FROM T ORDER BY N\n");
  std::vector<int> values;
  for (; !script_.Eof(); script_.Next()) {
    values.push_back(static_cast<int>(script_.Fields()[0]->AsLargeInt()));
  }
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
  // The empty statement between ";" and the separator line counts too.
  EXPECT_EQ(script_.StatementCount(), 3);
}

TEST_F(QueryScriptTest, AScriptWithoutRowsKeepsItsTextInSql) {
  std::string text = "INSERT INTO T VALUES (3);;\nDELETE FROM T WHERE N = 1;";
  EXPECT_FALSE(Run(text));
  // The insert of 3 adds a row and the delete of 1 removes one, leaving 2. The ";;" and the
  // trailing ";" each give an empty statement, hence 4 statements.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(script_.GetScriptText(), text + "\n");
  EXPECT_EQ(script_.SQL().Text(), text + "\n");
  EXPECT_EQ(script_.StatementCount(), 4);
}

TEST_F(QueryScriptTest, RowsBeforeTheLastStatementAreAnErrorOrAMessage) {
  std::string text = "INSERT INTO T VALUES (3);\nSELECT N FROM T;\nINSERT INTO T VALUES (4)";
  // Without Messages the run raises after the SELECT, so only the first insert counts: 2 + 1 = 3.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { Run(text); }),
            "A result set was generated, but there are more statements");
  EXPECT_EQ(Count(), 3);

  TStringList messages;
  script_.Messages = &messages;
  // With Messages set, the same text runs to its end: 3 + 2 = 5 rows, and one message that
  // MessageStatement ties to statement 2, the SELECT.
  EXPECT_FALSE(Run(text));
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages[0], "A result set was generated, but there are more statements");
  EXPECT_EQ(TQueryScript::MessageStatement(messages, 0), 2);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(script_.SQL().Text(), text + "\n");
}

TEST_F(QueryScriptTest, AFailingStatementIsHandledAsTheCallerChooses) {
  std::string text =
      "INSERT INTO T VALUES (3);\nINSERT INTO NOWHERE VALUES (1);\nINSERT INTO T VALUES (4)";
  // Without a handler the failing second statement raises EDBEngineError naming its table, after
  // the first insert has run.
  EXPECT_NE(RaisedMessage<EDBEngineError>([&] { Run(text); }).find("NOWHERE"), std::string::npos);
  EXPECT_EQ(Count(), 3);

  struct {
    TExceptAction action;
    int added;  // rows the run adds
    bool raises;
  } const cases[] = {{eaNone, 2, false}, {eaAbort, 1, false}, {eaRaise, 1, true}};
  // eaNone carries on to the last insert (2 rows), eaAbort stops quietly after the first (1), and
  // eaRaise stops and raises (1); the handler is called once each time.
  for (const auto& c : cases) {
    int before = Count();
    int calls = 0;
    script_.OnException = [&](TObject*, const Exception&, TExceptAction& action) {
      ++calls;
      action = c.action;
    };
    bool raised = false;
    try {
      Run(text);
    } catch (const EDBEngineError&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises) << c.action;
    EXPECT_EQ(calls, 1) << c.action;
    EXPECT_EQ(Count() - before, c.added) << c.action;
  }

  script_.OnException = nullptr;
  TStringList messages;
  script_.Messages = &messages;
  int before = Count();
  // With Messages and no handler, the failure becomes a message for statement 2 and both inserts
  // run.
  Run(text);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(TQueryScript::MessageStatement(messages, 0), 2);
  EXPECT_EQ(Count() - before, 2);
}

TEST_F(QueryScriptTest, ChangingSqlStartsANewScript) {
  // Setting a new SQL text replaces the script, so GetScriptText and the next Open see only it;
  // only row 4 is above 3.
  Run("INSERT INTO T VALUES (3); INSERT INTO T VALUES (4)");
  script_.SQL().SetText("SELECT N FROM T WHERE N > 3");
  EXPECT_EQ(script_.GetScriptText(), "SELECT N FROM T WHERE N > 3\n");
  script_.Open();
  EXPECT_EQ(script_.Fields()[0]->AsLargeInt(), 4);
  EXPECT_EQ(script_.StatementCount(), 1);
}

}  // namespace
