/*
 * Reads a separated text file one line at a time: Open reads the first line and Next each later
 * one, and every line read is split by Split into fields_, which Field and FieldCount then serve.
 * With a blank Delimiter each Separator ends a field; otherwise only text between pairs of
 * Delimiter characters becomes a field. Each line's fields are padded with empty strings up to
 * NoOfFields.
 */
#include "updater/CSVReader.h"

namespace {

// Returns false, with `line` emptied, at the end of the file; a trailing CR is dropped so CR LF
// files split like LF ones.
bool ReadLine(std::ifstream& file, std::string& line) {
  if (!std::getline(file, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

void TCSVReader::Open() {
  // Closing first resets the stream's error state and the old line, so Open can be called again.
  Close();
  file_.open(CSVFile, std::ios::binary);
  if (!file_.is_open()) throw ECSVError("File " + CSVFile + " not found!");
  Next();
  if (NoOfFields == 0) {
    // For example "a;b;c" has two separators, so NoOfFields becomes 3; the first line was split
    // before this was known, so it is padded here.
    NoOfFields = CountFields(line_) + 1;
    while (static_cast<int>(fields_.size()) < NoOfFields) fields_.emplace_back();
  }
}

void TCSVReader::Next() {
  fields_.clear();
  if (!file_.is_open() || !ReadLine(file_, line_)) {
    line_.clear();
    return;
  }
  Split();
}

// With Delimiter '"', the line "a";"b;c" gives a and b;c; with a blank Delimiter, "a;;b" gives a,
// an empty field and b, while "a;" gives only a, because trailing text is kept only when not
// empty.
void TCSVReader::Split() {
  bool quoting = Delimiter != ' ';
  bool collecting = !quoting;
  std::string text;
  for (char c : line_) {
    if (quoting && c == Delimiter) {
      collecting = !collecting;
      if (collecting) {
        text.clear();
      } else {
        fields_.push_back(text);
        text.clear();
      }
    } else if (!quoting && c == Separator) {
      fields_.push_back(text);
      text.clear();
    } else if (collecting) {
      text += c;
    }
  }
  if (!text.empty()) fields_.push_back(text);
  while (static_cast<int>(fields_.size()) < NoOfFields) fields_.emplace_back();
}

bool TCSVReader::Eof() const {
  // A blank line in the middle of the file is not the end; it counts only once nothing more can be
  // read.
  bool blank = line_.find_first_not_of(' ') == std::string::npos;
  return blank &&
         (!file_.is_open() || file_.eof() || file_.peek() == std::char_traits<char>::eof());
}

const std::string& TCSVReader::Field(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size()))
    throw ECSVError("List index out of bounds (" + std::to_string(index) + ")");
  return fields_[index];
}

void TCSVReader::Close() {
  if (file_.is_open()) file_.close();
  file_.clear();
  fields_.clear();
  line_.clear();
}

int TCSVReader::CountFields(const std::string& line) const {
  bool quoting = Delimiter != ' ';
  bool inside = false;
  int count = 0;
  for (char c : line) {
    if (quoting && c == Delimiter) {
      inside = !inside;
    } else if (c == Separator && !inside) {
      ++count;
    }
  }
  return count;
}
