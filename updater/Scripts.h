// The database scripts of the updater: conversion scripts (i.SQL) and update scripts (Ui.SQL)
// that bring the application database to the level of the installed program, one-off scripts
// and the plain scripts of the "query" command; the error log AuError.txt and the date of the
// last update.
//
// Parsing rules by kind (ParseScript):
//                      conversion           update                    query
//   reading            bytes as text        descrambled when "X..."   bytes as text
//   blanks             lines trimmed        lines trimmed             lines as read
//   header line        none                 3 chars, non-zero number  3 chars, number above 0
//   statement end      ";", "GO", "GOO" (any case)                    trimmed "go"/"goo" (any
//                                                                     case) or ";" first
//   left out           empty lines, "--" lines, exactly BEGIN TRANSACTION / COMMIT WORK
//   empty statement    ends the script      skipped                   skipped
//   unterminated end   EScriptError         EScriptError              EScriptError
//   statement error    rolled back; logged and the run goes on after "GOO", else logged and
//                      passed on; query scripts roll back and pass it on without logging
// Every statement runs in a transaction of its own, sent as written (":" is no parameter).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "updater/Installfolder.h"

class TDatabase;

KVL_EXCEPTION(EScriptError, Exception);

enum TScriptKind { skConversion, skUpdate, skQuery };

// One statement of a script.
struct TStatement {
  std::vector<std::string> lines;  // the statement's lines, as the rules keep them
  std::string terminator;          // the line that ended it
  // The statement's text: its lines joined by line ends.
  std::string Text() const;
  // A failure of this statement is logged and the script goes on ("GOO").
  bool ContinuesOnError() const;
};

// The statements of a script.
struct TScript {
  std::vector<TStatement> statements;  // in file order
  bool ended_by_empty = false;         // an empty statement ended a conversion script early
};

// The lines of a script file (descrambled for update scripts); CR before LF is dropped.
std::vector<std::string> ReadScriptLines(TScriptKind kind, const std::string& path);
// Splits lines into statements by the rules of `kind`; `name` labels errors.
TScript ParseScript(TScriptKind kind, const std::vector<std::string>& lines,
                    const std::string& name);

// The levels that decide which scripts are pending (16-bit values).
struct TLevels {
  int DbVersion = 0;      // conversion level of the database (SYSPROPS.VERSIENUMMER)
  int UpdateLevel = 0;    // update level of the database (SYSPROPS.IUPDATE_SPP)
  int ExeVersion = 0;     // level of the installed main program
  int HighestUpdate = 0;  // number of the newest update script present
  // Conversions or updates are pending.
  bool WorkPending() const { return DbVersion < ExeVersion || UpdateLevel < HighestUpdate; }
};

// One script of an update run.
struct TScriptStep {
  TScriptKind kind;  // skConversion or skUpdate
  int number;        // i of i.SQL or of Ui.SQL
  bool operator==(const TScriptStep&) const = default;
};

// The order of an update run: an update script runs as soon as the conversions have passed the
// level it requires (`required(u)`), before the next conversion.
std::vector<TScriptStep> PlanUpdateRun(const TLevels& levels,
                                       const std::function<int(int)>& required);

// What a script run shows while it works.
class TScriptObserver {
 public:
  virtual ~TScriptObserver() = default;
  // Statement `text` of script `number` of `kind` is about to run.
  virtual void StatementStarting(TScriptKind kind, int number, const std::string& text) = 0;
  // A line for the log.
  virtual void Log(const std::string& line) = 0;
  // Lets the window repaint.
  virtual void ProcessMessages() = 0;
};

class TScriptRunner {
 public:
  TScriptRunner(TDatabase& database, const TInstallFolder& folder, TScriptObserver& observer);

  // The path of conversion script i ("i.SQL", else "00i.SQL", any case), if present.
  std::optional<std::string> ConversionScript(int i) const;
  // The path of update script i ("U000i.SQL", else "Ui.SQL", any case), if present.
  std::optional<std::string> UpdateScript(int i) const;
  // The highest number among the "u*.sql" files (characters 2 to 5 of the name); 0 for none.
  // EScriptError for a name not of that form.
  int HighestUpdateScript() const;
  // The level update script i requires (three digits after "X" and two bytes when scrambled,
  // else the first three); 0 when they are no positive number or the script is missing.
  int RequiredVersion(int i) const;
  // More than one connection to the database.
  bool OtherUsersActive();

  void RunConversionScript(int i);
  // Runs `file`, or update script i when it is empty.
  void RunUpdateScript(int i, const std::string& file = std::string());
  // Runs a plain script of the installation folder.
  void RunQueryScript(const std::string& file);
  // Raises EScriptError with the message of the first kind of pending script that is missing.
  void CheckScriptsPresent(const TLevels& levels) const;
  // Runs every pending conversion and update script in the order of PlanUpdateRun.
  void RunUpdate(const TLevels& levels);

  // Appends an empty line, the date and `text` to AuError.txt.
  void LogScriptError(const std::string& text);
  // Stores today's date as the date of the last update, in a transaction of its own.
  void StampUpdateDate();

 private:
  void RunScript(TScriptKind kind, int number, const std::string& path);
  void RunStatement(const std::string& text);

  TDatabase& database_;           // where the statements run
  const TInstallFolder& folder_;  // where the scripts and AuError.txt are
  TScriptObserver& observer_;     // what shows the run
};

// The class name of an error as logs show it.
std::string ErrorClassName(const std::exception& e);
