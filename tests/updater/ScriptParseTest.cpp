// Splitting scripts into statements by the rules of each kind, and the order of an update run.
#include <gtest/gtest.h>

#include "tests/support/RaisedError.h"
#include "updater/Scripts.h"

namespace {

std::vector<std::string> Texts(const TScript& script) {
  std::vector<std::string> texts;
  for (const TStatement& s : script.statements) texts.push_back(s.Text());
  return texts;
}

}  // namespace

// Traced: "  101" is trimmed, the comment, the blank line, BEGIN TRANSACTION and "commit work" are
// left out, and " go " ends the first statement, whose lines are joined with a newline; "GOO" ends
// the second.
TEST(ScriptParse, ConversionLinesAreTrimmedAndTransactionWordsLeftOut) {
  TScript script =
      ParseScript(skConversion,
                  {"  101", "-- comment", "BEGIN TRANSACTION", " create table t (a int)", "",
                   " go ", "insert into t values (1)", "commit work", "GOO"},
                  "101.SQL");
  EXPECT_EQ(Texts(script),
            (std::vector<std::string>{"101\ncreate table t (a int)", "insert into t values (1)"}));
  // A statement ended by "go" stops the script on error, and one ended by "GOO" lets it go on.
  EXPECT_FALSE(script.statements[0].ContinuesOnError());
  EXPECT_TRUE(script.statements[1].ContinuesOnError());
}

TEST(ScriptParse, UpdateScriptsSkipTheirHeaderAndEmptyStatements) {
  // The header line "101" is dropped, and the ";" that directly follows a ";" gives an empty
  // statement that is skipped, so "update c" is still read.
  TScript script = ParseScript(
      skUpdate, {"101", "update a set b = 1", ";", ";", "update c set d = 2", "GO"}, "U0006.SQL");
  EXPECT_EQ(Texts(script), (std::vector<std::string>{"update a set b = 1", "update c set d = 2"}));
  // With "000" as its first line, that line stays as the first line of the statement text.
  TScript zero = ParseScript(skUpdate, {"000", "x", ";"}, "U0007.SQL");
  EXPECT_EQ(Texts(zero), (std::vector<std::string>{"000\nx"}));
}

TEST(ScriptParse, AnEmptyStatementEndsAConversionScript) {
  // In a conversion script the empty statement between the two ";" stops parsing: "b" is never
  // read and ended_by_empty is set.
  TScript script = ParseScript(skConversion, {"a", ";", ";", "b", ";"}, "102.SQL");
  EXPECT_EQ(Texts(script), std::vector<std::string>{"a"});
  EXPECT_TRUE(script.ended_by_empty);
}

TEST(ScriptParse, QueryScriptsKeepLinesAndEndOnlyOnWholeWords) {
  // The leading "005" is dropped, indentation stays, COMMIT WORK inside a quoted value ends
  // nothing, and no error is raised, so the last line "; done" ends the statement "x".
  TScript script = ParseScript(
      skQuery,
      {"005", "  update t", "  set goods_id = 1,", "  note = 'COMMIT WORK'", "go", "x", "; done"},
      "fix.sql");
  EXPECT_EQ(Texts(script), (std::vector<std::string>{
                               "  update t\n  set goods_id = 1,\n  note = 'COMMIT WORK'", "x"}));
}

TEST(ScriptParse, AnUnterminatedLastStatementIsAnError) {
  // For every kind, "b" after the last ";" has no terminator, and the error message must name the
  // file.
  for (TScriptKind kind : {skConversion, skUpdate, skQuery}) {
    std::string message = RaisedMessage<EScriptError>([&] {
      ParseScript(kind, {"a", ";", "b"}, "x.sql");
    });
    EXPECT_NE(message.find("x.sql"), std::string::npos) << message;
  }
}

// Database at 100, program at 102, updates 6 and 7 pending: update 6 needs 101, so it runs right
// after conversion 101, and update 7 waits until conversion 102 has run.
TEST(ScriptParse, UpdatesRunAsSoonAsTheirLevelIsReached) {
  TLevels levels;
  levels.DbVersion = 100;
  levels.ExeVersion = 102;
  levels.UpdateLevel = 5;
  levels.HighestUpdate = 7;
  auto required = [](int u) { return u == 6 ? 101 : 102; };
  EXPECT_EQ(PlanUpdateRun(levels, required),
            (std::vector<TScriptStep>{
                {skConversion, 101}, {skUpdate, 6}, {skConversion, 102}, {skUpdate, 7}}));
}

// Update 1 asks for level 103 while the program is at 101, so the plan still lists conversions 102
// and 103 before it.
TEST(ScriptParse, AnUpdateBeyondTheProgramLevelAsksForConversionsThatDoNotExist) {
  TLevels levels;
  levels.DbVersion = 100;
  levels.ExeVersion = 101;
  levels.UpdateLevel = 0;
  levels.HighestUpdate = 1;
  EXPECT_EQ(PlanUpdateRun(levels, [](int) { return 103; }),
            (std::vector<TScriptStep>{
                {skConversion, 101}, {skConversion, 102}, {skConversion, 103}, {skUpdate, 1}}));
}
