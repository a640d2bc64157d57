#include "apps/mrq/Listing.h"

#include "zde/data/DataSet.h"
#include "zde/data/Fields.h"

#include <string>

#include "explorer/model/Explobj.h"
#include "explorer/model/Propdefs.h"

namespace {

// Appends `text` with line breaks, tabs and backslashes escaped.
void AppendEscaped(std::string& out, const std::string& text) {
  if (text.find_first_of("\n\r\t\\") == std::string::npos) {
    out += text;
    return;
  }
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

std::string Escaped(const std::string& text) {
  std::string result;
  AppendEscaped(result, text);
  return result;
}

// Collects the lines of a listing and hands them to the stream in large pieces, so that a long
// listing costs a few writes instead of several per line. What is collected is written also when
// an error ends the listing.
class TListingBuffer {
 public:
  explicit TListingBuffer(std::ostream& out) : out_(out) {}
  TListingBuffer(const TListingBuffer&) = delete;
  TListingBuffer& operator=(const TListingBuffer&) = delete;
  ~TListingBuffer() { Flush(); }

  // The text to append to; EndLine after each line.
  std::string& Text() { return text_; }
  void EndLine() {
    text_ += '\n';
    if (text_.size() >= kPieceSize) Flush();
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;

  std::ostream& out_;  // where the pieces go
  std::string text_;   // collected and not yet written
};

// The node's path as users write it: the root's own "/" and the separator after it are one.
std::string ShownPath(TExploreObject& node) {
  std::string path = node.GetPathName();
  if (path.starts_with("//")) path.erase(0, 1);
  return path;
}

void PrintNode(TListingBuffer& out, TExploreObject& node, const std::string& shown_name,
               int level) {
  std::string& line = out.Text();
  line.append(2 * static_cast<size_t>(level), ' ');
  line += shown_name;
  line += " (";
  line += node.GetObjectClass();
  TECategory category = node.GetObjectCategory();
  if (category != ecNone) {
    line += ", ";
    line += CategoryName(category);
  }
  line += ") [";
  line += ObjectAttrLetters(node.Attributes());
  line += ']';
  out.EndLine();
}

void PrintChildren(TListingBuffer& out, TExploreObject& node, int level, int depth) {
  if (level > depth) return;
  TExploreList& children = node.Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    TExploreObject* child = children.GetItem(i);
    PrintNode(out, *child, Escaped(child->Name()), level);
    PrintChildren(out, *child, level + 1, depth);
  }
}

}  // namespace

void PrintTree(std::ostream& out, TExploreObject& node, int depth) {
  TListingBuffer buffer(out);
  PrintNode(buffer, node, ShownPath(node), 0);
  PrintChildren(buffer, node, 1, depth);
}

void PrintProperties(std::ostream& out, TExploreObject& node) {
  out << "NAME\tTITLE\tVALUE\tATTRIBUTES\n";
  TEProperties& properties = node.Properties();
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = dynamic_cast<TEProperty*>(properties.GetItem(i));
    if (!property) continue;
    out << Escaped(property->Name()) << '\t' << Escaped(property->Title()) << '\t'
        << Escaped(property->GetText(1)) << '\t' << PropertyAttrLetters(property->GetAttributes())
        << '\n';
  }
}

void PrintRows(std::ostream& out, TDataSet& dataset) {
  TListingBuffer buffer(out);
  std::string& line = buffer.Text();
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    if (i) line += '\t';
    AppendEscaped(line, dataset.Fields()[i]->FieldName());
  }
  buffer.EndLine();
  for (; !dataset.Eof(); dataset.Next()) {
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      if (i) line += '\t';
      AppendEscaped(line, dataset.Fields()[i]->AsString());
    }
    buffer.EndLine();
  }
}
