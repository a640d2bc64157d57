// The unattended run: "hervonder --unattended [--alias NAME] [--backup-done]" downloads and
// installs what the server offers and runs the pending database scripts without a window. Log
// lines go to standard output, errors to standard error. The backup question is answered Yes
// only with --backup-done; the retry question is answered No, so a server that fails ends the
// run. The main program is not started.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The options of an unattended run.
struct TUnattendedOptions {
  std::string alias;         // the database alias; empty: the default alias
  bool backup_done = false;  // a backup of the database was made
};

// True when `arguments` (without the program name) ask for an unattended run.
bool IsUnattended(const std::vector<std::string>& arguments);
// Reads the options; std::invalid_argument for an unknown or incomplete option.
TUnattendedOptions ParseUnattended(const std::vector<std::string>& arguments);
// Runs the update; the exit code: 0 on success, 1 when a step failed.
int RunUnattended(const TUnattendedOptions& options, std::ostream& out, std::ostream& err);
