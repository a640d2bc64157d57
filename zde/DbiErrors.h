// DbiErrors: the engine's error stack and the exceptions of the dataset layer:
// EDatabaseError, the engine error EDBEngineError with its entries, the no-result-set
// error ENoResultSet, and the functions Check and DbiError.
//
// Invariants:
//  1. Every failing call-interface function leaves its entries on the calling thread's error
//     stack and returns the code of the first entry.
//  2. Check(code) raises an EDBEngineError built from that stack when the stack's first
//     entry carries the same code, otherwise from the code's standard message.
//  3. Inside the engine, failures travel as EDBEngineError; the call interface turns them
//     into results (invariant 1) and Check turns results back into exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "zde/DbiTypes.h"

// A failure of the dataset layer: a closed dataset, an unknown field, a wrong state.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(const std::string& message) : Exception(message) {}
  const char* ClassName() const override { return "EDatabaseError"; }
};

// Opening a dataset whose statement returned no rows.
class ENoResultSet : public EDatabaseError {
 public:
  ENoResultSet();
  const char* ClassName() const override { return "ENoResultSet"; }
};

// One entry of an engine error.
struct TDbiErrorEntry {
  DBIResult ErrorCode = 0;       // category * 256 + subcode
  std::int32_t NativeError = 0;  // the server's own code, 0 when none
  std::string ServerState;       // the server's state text (SQLSTATE), empty when none
  std::string Message;           // the text of this entry

  std::uint8_t Category() const { return static_cast<std::uint8_t>(ErrorCode >> 8); }
  std::uint8_t SubCode() const { return static_cast<std::uint8_t>(ErrorCode & 0xFF); }
};

// An engine failure with its stack of entries; the first entry is the most general.
class EDBEngineError : public EDatabaseError {
 public:
  explicit EDBEngineError(std::vector<TDbiErrorEntry> entries);
  EDBEngineError(DBIResult code, const std::string& message, std::int32_t native = 0);

  const char* ClassName() const override { return "EDBEngineError"; }
  DBIResult ErrorCode() const { return entries_.empty() ? 0 : entries_.front().ErrorCode; }
  int ErrorCount() const { return static_cast<int>(entries_.size()); }
  const TDbiErrorEntry& Errors(int index) const { return entries_.at(index); }
  const std::vector<TDbiErrorEntry>& Entries() const { return entries_; }

  // Returns a copy with one more entry on top, for context ("while opening ...").
  EDBEngineError WithContext(DBIResult code, const std::string& message) const;

 private:
  std::vector<TDbiErrorEntry> entries_;
};

// The standard text of an engine code.
std::string DbiErrorText(DBIResult code);

// Raises EDBEngineError when result is not 0 (see the invariants above).
void Check(DBIResult result);

// Raises EDBEngineError for a code the caller already holds.
[[noreturn]] void DbiError(DBIResult code);

// The error stack of the last failing call on this thread.
const std::vector<TDbiErrorEntry>& DbiLastErrors();
void DbiClearErrors();

// Used by the call interface: stores the entries of a failure and returns its code.
DBIResult DbiFail(const EDBEngineError& error);
DBIResult DbiFail(DBIResult code, const std::string& message);

// Raises an engine error with one entry; the message defaults to the code's standard text.
[[noreturn]] void RaiseEngine(DBIResult code, const std::string& message = std::string(),
                              std::int32_t native = 0);
