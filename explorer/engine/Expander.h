// The template expander: TExpander reads the items of one template (the text between two
// backquotes) and delivers the text of each: property values and texts, names, literals, the
// members of a set, the results of the root's handlers. ExpandTemplates and ExpandTemplate of
// TEObjects (declared with TEObjects) use it; ReplaceTemplates of TEObject goes the other way.
#pragma once

#include <string>

#include "explorer/model/Scanner.h"
#include "platform/Object.h"

class TEObjects;
class TEObject;
class TEProperty;

// The most templates one expansion may run, nested and in sequence (set members, handlers that
// expand further templates): a definitions text that loops ends with "Mapping error" instead of
// running out of stack or time.
inline constexpr int kMaxTemplateExpansions = 100000;
// The deepest nesting of expansions.
inline constexpr int kMaxTemplateDepth = 64;

class TExpander : public TScanner, public TObject {
  KVL_CLASS(TExpander, TObject)

 public:
  TExpander() = default;

  bool Active = true;        // false: the whole template expands to an empty text
  bool RequireText = false;  // an item that expands to nothing makes the template inactive
  std::string Expansion;     // the text of the item being expanded

  // Delivers an item's text (a handler calls it).
  void SetExpansion(const std::string& text);
  // Expansion, emptied.
  std::string NextExpansion();
  // The property the next item names: a title in double quotes, else a name.
  TEProperty* ExpandProperty(TEObjects* object);
  // The name options (Q, start index, "-" end index) applied to `name` of `object`.
  std::string ExpandName(TEObject* object, const std::string& name);
};

// The characters that end the names of properties, handlers and templates inside a template.
const TCharSet& TokenStopSet();
