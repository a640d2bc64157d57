#include "apps/mrq/Listing.h"

#include <string>

#include "explorer/model/Explobj.h"
#include "explorer/model/Propdefs.h"

namespace {

// Names of the categories, by TECategory value.
constexpr const char* kCategoryNames[] = {
    "",      "System", "Database",        "Dataset", "PrimaryKey", "ForeignKey", "UniqueConstraint",
    "Index", "Column", "ColumnReference", "Type",    "Executable", "Expression",
};

// Letters of the node attributes, by TExploreAttribute value (eaCustom has none).
constexpr char kAttributeLetters[] = "\0ATOFENDMRSC";
constexpr int kAttributeCount = eaCancel + 1;

// Letters of the property attributes, by TEPropertyAttribute value.
constexpr char kPropertyLetters[] = "ENRPASDVCdv";
constexpr int kPropertyAttributeCount = paGetValue + 1;

std::string Letters(TExploreAttributes attributes) {
  std::string letters;
  for (int a = 0; a < kAttributeCount; ++a) {
    if (kAttributeLetters[a] && attributes.Contains(static_cast<TExploreAttribute>(a)))
      letters += kAttributeLetters[a];
  }
  return letters;
}

std::string Letters(TEPropertyAttributes attributes) {
  std::string letters;
  for (int a = 0; a < kPropertyAttributeCount; ++a) {
    if (attributes.Contains(static_cast<TEPropertyAttribute>(a))) letters += kPropertyLetters[a];
  }
  return letters;
}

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

void PrintNode(std::ostream& out, TExploreObject& node, const std::string& shownName, int level) {
  out << std::string(2 * level, ' ') << shownName << " (" << node.GetObjectClass();
  TECategory category = node.GetObjectCategory();
  if (category != ecNone) out << ", " << kCategoryNames[category];
  out << ") [" << Letters(node.Attributes()) << "]\n";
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
        << Escaped(property->GetText(1)) << '\t' << Letters(property->GetAttributes()) << '\n';
  }
}
