// TQueryScript: a query that runs a script of several SQL statements, separated by ';' or by a
// line "---", one after the other when it is opened. The rows of the last statement are the
// query's result; rows of an earlier statement are an error, or a message when the caller
// collects messages. What happens after a failing statement is the caller's choice. Statements
// have no parameters: their text goes to the server as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "explorer/model/Scanner.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "zde/data/Query.h"

// What a script run does after a failing statement.
enum TExceptAction {
  eaNone,   // goes on with the next statement
  eaAbort,  // stops after this statement
  eaRaise,  // raises the error
};

using TExceptActionEvent =
    std::function<void(TObject* sender, const Exception& error, TExceptAction& action)>;

class TQueryScript : public TQuery {
  KVL_CLASS(TQueryScript, TQuery)

 public:
  TQueryScript();

  // Reads the script; the owner sets its comment styles.
  TScanner& Scanner() { return scanner_; }
  // Receives the messages of a run when set, each with its statement's number (see
  // MessageStatement).
  TStringList* Messages = nullptr;
  // Decides what follows a failing statement; unset: the error is raised, or added to Messages.
  TExceptActionEvent OnException;

  // Statements taken from the script in the current (or last) run, empty ones included.
  int StatementCount() const { return statement_count_; }
  // The current (or last) run was stopped by OnException choosing eaAbort.
  bool Aborted() const { return aborted_; }
  // The script: the scanner's text when it holds one, otherwise SQL's text.
  std::string GetScriptText() const;
  // The number of the statement that message `index` of `messages` belongs to.
  static int MessageStatement(const TStringList& messages, int index);
  // Adds `text` to `messages` as a message of the current statement (for OnException handlers
  // that keep the error as a message).
  void AddMessage(TStringList& messages, const std::string& text) const;

 protected:
  // Runs the statements in turn; the cursor of the last one, or null when it gave no rows.
  hDBICur CreateHandle() override;

 private:
  void ScriptChanged();

  TScanner scanner_;                                 // the script being run
  int statement_count_ = 0;                          // statements taken in this run
  bool aborted_ = false;                             // OnException stopped this run
  std::function<void(TStringList&)> query_changed_;  // SQL's handler while a run sets SQL
};
