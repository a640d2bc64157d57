// TCSVReader: reads a separated text file record by record. Without a delimiter (a blank) every
// separator splits a line; with one, only the quoted parts become fields. Line ends may be LF or
// CR LF.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/Exception.h"

// Raised by Open when the file cannot be opened: "File <name> not found!"; and by Field for an
// index beyond the fields of the current line.
KVL_EXCEPTION(ECSVError, Exception);

class TCSVReader {
 public:
  std::string CSVFile;   // the file to read
  char Separator = ';';  // field separator
  char Delimiter = ' ';  // quote character; a blank means no quoting
  int NoOfFields = 0;    // minimum fields of a record; 0 = the first line's field count

  // Opens CSVFile and reads the first line; with NoOfFields 0 it becomes the first line's
  // CountFields + 1.
  void Open();
  // Reads and splits the next line; at the end of the file the current line becomes empty.
  void Next();
  // True when the current line is blank and the file is at its end.
  bool Eof() const;
  // Field `index` (from 0) of the current line.
  const std::string& Field(int index) const;
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  void Close();
  bool Active() const { return file_.is_open(); }

  // Separators outside quoted parts of `line`.
  int CountFields(const std::string& line) const;

 private:
  void Split();

  mutable std::ifstream file_;       // the open file (Eof peeks at it)
  std::string line_;                 // the current line as read, without its line end
  std::vector<std::string> fields_;  // the fields of the current line
};
