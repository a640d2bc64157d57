#include "apps/mrq/Listing.h"

#include "zde/data/DataSet.h"
#include "zde/data/Fields.h"

#include <string>

#include "explorer/model/Explobj.h"
#include "explorer/model/Propdefs.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string result;
  for (char c : text) {
    switch (c) {
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\\':
        result += "\\\\";
        break;
      default:
        result += c;
    }
  }
  return result;
}

void PrintNode(std::ostream& out, TExploreObject& node, const std::string& shown_name, int level) {
  out << std::string(2 * level, ' ') << shown_name << " (" << node.GetObjectClass();
  TECategory category = node.GetObjectCategory();
  if (category != ecNone) out << ", " << CategoryName(category);
  out << ") [" << ObjectAttrLetters(node.Attributes()) << "]\n";
}

void PrintChildren(std::ostream& out, TExploreObject& node, int level, int depth) {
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
  PrintNode(out, node, node.GetPathName(), 0);
  PrintChildren(out, node, 1, depth);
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
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    out << (i ? "\t" : "") << Escaped(dataset.Fields()[i]->FieldName());
  }
  out << '\n';
  for (; !dataset.Eof(); dataset.Next()) {
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      out << (i ? "\t" : "") << Escaped(dataset.Fields()[i]->AsString());
    }
    out << '\n';
  }
}
