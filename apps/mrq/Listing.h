// What mrq prints about explore objects: the tree below a node (name, object class, category and
// attribute letters per node) and the properties of a node (name, title, value text and
// attribute letters per property).
#pragma once

#include <ostream>

class TDataSet;
class TExploreObject;

// The node as its path, then its descendants down to `depth` levels below it, each indented by
// two blanks per level:
//   <name> (<object class>[, <category>]) [<attribute letters>]
void PrintTree(std::ostream& out, TExploreObject& node, int depth);

// A header line, then one line per property, tab-separated:
//   <name> TAB <title> TAB <value text> TAB <attribute letters>
// Line breaks, tabs and backslashes inside the texts are written as \n, \r, \t and \\.
void PrintProperties(std::ostream& out, TExploreObject& node);

// The field names as a header line, then one line per row from the current one to the end,
// tab-separated, with the escapes of PrintProperties.
void PrintRows(std::ostream& out, TDataSet& dataset);
