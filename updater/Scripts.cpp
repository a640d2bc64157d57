/*
 * Reads, parses and runs the updater's SQL scripts and works out the order of an update run.
 * Scripts are found in the installation folder by number and read into lines, with update scripts
 * descrambled first. ParseScript splits the lines into statements, and RunStatement runs each
 * statement in a transaction of its own. PlanUpdateRun places the update scripts among the
 * conversions by the level each update script states in its header, which RequiredVersion reads.
 * Failures are appended to AuError.txt through LogScriptError and reported to the TScriptObserver,
 * which also hears of each statement before it runs.
 */
#include "updater/Scripts.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"
#include "updater/PyQuery.h"
#include "updater/Scramble.h"
#include "updater/Textnum.h"
#include "zde/Driver.h"
#include "zde/EngineObjects.h"
#include "zde/data/Database.h"

namespace {

constexpr int kNoUpdate = 9999;  // "required level" once every update script has run

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Compared on the caller's trimmed line, ignoring case; the space between the words must match
// exactly.
bool IsTransactionWords(std::string_view line) {
  std::string upper = Upper(line);
  return upper == "BEGIN TRANSACTION" || upper == "COMMIT WORK";
}

// Query scripts end a statement on any line whose trimmed text starts with ';', such as "; next";
// the other kinds need ';' alone.
bool IsTerminator(TScriptKind kind, std::string_view line) {
  std::string upper = Upper(TrimSpaces(line));
  if (kind == skQuery)
    return upper == "GO" || upper == "GOO" || (!upper.empty() && upper[0] == ';');
  return upper == ";" || upper == "GO" || upper == "GOO";
}

// Checked on the first line only; "012" is a header, while "000" or "ab1" stays an ordinary line.
// Conversion scripts have no header.
bool IsHeader(TScriptKind kind, std::string_view line) {
  if (kind == skConversion || line.size() != 3) return false;
  auto number = DecimalInt(line);
  return number && *number > 0;
}

// The leading line end puts a blank line before each AuError.txt entry's day-month-year stamp.
std::string Dated(const std::string& text) {
  int year, month, day, hour, minute, second, msec;
  TDateTime now = Now();
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d %02d:%02d:%02d", day, month, year, hour, minute,
                second);
  return std::string("\n") + date + "\n" + text;
}

}  // namespace

std::string TStatement::Text() const {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

bool TStatement::ContinuesOnError() const {
  return Upper(TrimSpaces(terminator)) == "GOO";
}

// A final line end adds no empty line, because the loop stops when start reaches the size:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string> ReadScriptLines(TScriptKind kind, const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  if (kind == skUpdate && IsScrambled(bytes)) bytes = DescrambleScript(bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

TScript ParseScript(TScriptKind kind, const std::vector<std::string>& lines,
                    const std::string& name) {
  TScript script;
  TStatement current;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Query lines keep their spaces inside statements; lines of the other kinds are trimmed before
    // any check.
    std::string line = kind == skQuery ? lines[i] : std::string(TrimSpaces(lines[i]));
    std::string_view trimmed = TrimSpaces(line);
    if (i == 0 && IsHeader(kind, trimmed)) continue;
    if (IsTerminator(kind, line)) {
      current.terminator = std::string(trimmed);
      // A terminator with no lines before it: conversion scripts stop here and keep the statements
      // gathered so far, while the other kinds drop it.
      if (current.lines.empty()) {
        if (kind == skConversion) {
          script.ended_by_empty = true;
          return script;
        }
        current = TStatement();
        continue;
      }
      script.statements.push_back(std::move(current));
      current = TStatement();
      continue;
    }
    // Blank lines, "--" lines and the transaction words are left out even in the middle of a
    // statement.
    if (trimmed.empty() || trimmed.substr(0, 2) == "--" || IsTransactionWords(trimmed)) continue;
    current.lines.push_back(line);
  }
  // Lines after the last terminator make the whole script fail before any of its statements runs.
  if (!current.lines.empty())
    throw EScriptError("Script-fout: het laatste statement van " + name +
                       " heeft geen afsluitregel (\";\" of \"GO\")");
  return script;
}

// Steps conversion level c and update number u together; an update is planned once c has passed
// the level it requires. Example: DbVersion 3, ExeVersion 5, UpdateLevel 0, HighestUpdate 2,
// required(1) = 4 and required(2) = 5 give 4.SQL, U1, 5.SQL, U2.
std::vector<TScriptStep> PlanUpdateRun(const TLevels& levels,
                                       const std::function<int(int)>& required) {
  std::vector<TScriptStep> steps;
  int c = levels.DbVersion + 1;
  int u = levels.UpdateLevel + 1;
  // Once every update is planned, need becomes kNoUpdate, so only conversions remain.
  auto next_required = [&]() { return u > levels.HighestUpdate ? kNoUpdate : required(u); };
  int need = next_required();
  while (c <= levels.ExeVersion || u <= levels.HighestUpdate) {
    if (c > need) {
      steps.push_back({skUpdate, u});
      ++u;
      need = next_required();
    } else {
      steps.push_back({skConversion, c});
      ++c;
    }
  }
  return steps;
}

std::string ErrorClassName(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  return "Exception";
}

TScriptRunner::TScriptRunner(TDatabase& database, const TInstallFolder& folder,
                             TScriptObserver& observer)
    : database_(database), folder_(folder), observer_(observer) {}

// Tries the unpadded name first: 7 looks for "7.SQL", then "007.SQL".
std::optional<std::string> TScriptRunner::ConversionScript(int i) const {
  char padded[32];
  std::snprintf(padded, sizeof padded, "%03d.SQL", i);
  if (auto found = FindFileIgnoringCase(folder_.Root(), std::to_string(i) + ".SQL")) return found;
  return FindFileIgnoringCase(folder_.Root(), padded);
}

// Update scripts try the padded name first: 7 looks for "U0007.SQL", then "U7.SQL".
std::optional<std::string> TScriptRunner::UpdateScript(int i) const {
  char padded[32];
  std::snprintf(padded, sizeof padded, "U%04d.SQL", i);
  if (auto found = FindFileIgnoringCase(folder_.Root(), padded)) return found;
  return FindFileIgnoringCase(folder_.Root(), "U" + std::to_string(i) + ".SQL");
}

int TScriptRunner::HighestUpdateScript() const {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder_.Root().c_str()), ::closedir);
  // A folder that cannot be opened counts as having no scripts.
  if (!dir) return 0;
  int highest = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    std::string upper = Upper(name);
    if (upper.size() < 5 || upper[0] != 'U' || upper.substr(upper.size() - 4) != ".SQL") continue;
    if (!FileExists(JoinPath(folder_.Root(), name))) continue;
    // Only the four characters after the U are parsed, so "U0012.SQL" gives 12; anything
    // DecimalInt rejects raises EScriptError and ends the scan.
    auto number = DecimalInt(name.substr(1, 4));
    if (!number || *number < 0)
      throw EScriptError("'" + name.substr(1, 4) +
                         "' is geen geldig nummer van een updatescript (" + name + ")");
    if (*number > highest) highest = static_cast<int>(*number);
  }
  return highest;
}

// Reads only the first six bytes. The header digits lie in the three plain payload bytes, so a
// scrambled file needs no descrambling: "X", two bytes and then "012" give 12.
int TScriptRunner::RequiredVersion(int i) const {
  auto path = UpdateScript(i);
  if (!path) return 0;
  std::ifstream in(*path, std::ios::binary);
  char head[6] = {};
  in.read(head, sizeof head);
  std::string_view bytes(head, static_cast<size_t>(in.gcount()));
  if (!bytes.empty() && bytes[0] == 'X') {
    bytes.remove_prefix(std::min<size_t>(3, bytes.size()));
  }
  if (bytes.size() < 3) return 0;
  auto number = DecimalInt(bytes.substr(0, 3));
  return number && *number > 0 ? static_cast<int>(*number) : 0;
}

bool TScriptRunner::OtherUsersActive() {
  std::string driver = database_.Engine().driver.Name();
  std::string sql;
  // SQLite never reports other users; for the other drivers, this updater's own connection is
  // counted too, hence more than one, and the statement must return a ConnCount column.
  if (driver == "SQLITE") return false;
  if (driver == "POSTGRESQL")
    sql = "SELECT count(*) AS ConnCount FROM pg_stat_activity WHERE datname = current_database()";
  else if (driver == "RAVELSQL")
    sql = "SELECT count(*) AS ConnCount FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0";
  else
    sql = "sa_db_info";
  TPyQuery query(database_.DatabaseName(), sql);
  query.SetParamCheck(false);
  query.Open();
  bool others = query.FieldByName("ConnCount")->AsInteger() > 1;
  CloseQuery(query);
  return others;
}

void TScriptRunner::RunConversionScript(int i) {
  auto path = ConversionScript(i);
  if (!path) throw EScriptError("Conversiescript " + std::to_string(i) + ".SQL ontbreekt");
  RunScript(skConversion, i, *path);
}

void TScriptRunner::RunUpdateScript(int i, const std::string& file) {
  // An explicit file skips the lookup by number.
  std::optional<std::string> path = file.empty() ? UpdateScript(i) : std::optional(file);
  if (!path) throw EScriptError("Updatescript U" + std::to_string(i) + ".SQL ontbreekt");
  RunScript(skUpdate, i, *path);
}

void TScriptRunner::RunQueryScript(const std::string& file) {
  // The file is resolved against the installation folder and run with number 0; its errors are not
  // written to AuError.txt.
  std::string path = folder_.Resolve(file);
  observer_.Log("ExecQuery");
  RunScript(skQuery, 0, path);
}

void TScriptRunner::CheckScriptsPresent(const TLevels& levels) const {
  // Conversions are checked first, so when both kinds lack scripts the conversion message is the
  // one raised.
  for (int i = levels.DbVersion + 1; i <= levels.ExeVersion; ++i)
    if (!ConversionScript(i))
      throw EScriptError(
          "Niet alle benodigde conversie bestanden zijn aanwezig, conversie afgebroken!");
  for (int i = levels.UpdateLevel + 1; i <= levels.HighestUpdate; ++i)
    if (!UpdateScript(i))
      throw EScriptError(
          "Niet alle benodigde update bestanden zijn aanwezig, conversie afgebroken!");
}

void TScriptRunner::RunUpdate(const TLevels& levels) {
  for (const TScriptStep& step :
       PlanUpdateRun(levels, [this](int u) { return RequiredVersion(u); })) {
    if (step.kind == skConversion)
      RunConversionScript(step.number);
    else
      RunUpdateScript(step.number);
  }
}

void TScriptRunner::RunScript(TScriptKind kind, int number, const std::string& path) {
  // With no '/' in the path, npos + 1 wraps to 0 and the whole path becomes the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  TScript script;
  try {
    script = ParseScript(kind, ReadScriptLines(kind, path), name);
  } catch (const EScriptError& e) {
    // Parse errors are logged for conversion and update scripts and still passed on, so no
    // statement of a faulty script runs.
    if (kind != skQuery) LogScriptError(std::string(e.ClassName()) + " / " + e.Message());
    throw;
  }
  for (const TStatement& statement : script.statements) {
    std::string text = statement.Text();
    if (kind != skQuery) observer_.StatementStarting(kind, number, text);
    // The observer gets a chance to repaint before each statement.
    observer_.ProcessMessages();
    try {
      RunStatement(text);
    } catch (const std::exception& e) {
      // Query scripts pass every failure on without logging; for the other kinds the failure is
      // logged, and only a "GOO" terminator lets the script go on.
      if (kind == skQuery) throw;
      LogScriptError(ErrorClassName(e) + " / " + e.what());
      if (!statement.ContinuesOnError()) throw;
      observer_.Log("Script-fout in " + name + " (genegeerd): " + e.what());
    }
  }
  // Reported only after the statements before the empty one have run.
  if (script.ended_by_empty) {
    std::string text = "Leeg statement in " + name + ": de rest van het script is overgeslagen";
    LogScriptError(text);
    observer_.Log(text);
  }
}

void TScriptRunner::RunStatement(const std::string& text) {
  TPyQuery query(database_.DatabaseName(), text);
  // Parameter checking is off, so a ':' in the script text is sent as written.
  query.SetParamCheck(false);
  query.ExecSQLInOwnTransaction();
}

void TScriptRunner::LogScriptError(const std::string& text) {
  std::string path = folder_.Resolve("AuError.txt");
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << Dated(text);
  // A log file that cannot be opened or written raises EFCreateError after the attempt.
  if (!out) throw EFCreateError("Cannot create file \"" + path + "\".");
}

void TScriptRunner::StampUpdateDate() {
  // Updates every SYSPROPS row.
  TPyQuery query(database_.DatabaseName(), "Update SYSPROPS Set DHERVONDER_SPP = :dhervonder_spp");
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  // Decoding and re-encoding keeps the date and drops the time of day.
  query.ParamByName("dhervonder_spp").SetAsDate(EncodeDate(year, month, day));
  database_.StartTransaction();
  try {
    query.ExecSQL();
    database_.Commit();
  } catch (...) {
    if (database_.InTransaction()) database_.Rollback();
    throw;
  }
}
