/*
 * Expands the backtick templates of definitions text against a tree of objects. ExpandTemplates
 * cuts each backtick-enclosed span out of the text and passes it to ExpandTemplate on the node.
 * ExpandTemplate walks the template one character at a time with a TExpander: each command
 * character reads a property, name, index, literal or nested set, stores the result as the
 * expander's pending expansion, and the loop appends it to the result. Path and set commands move
 * the current node for the commands that follow. Once the expander goes inactive, the whole
 * template yields an empty string. TExpansionBound counts nested and repeated templates per thread
 * and stops runaway expansion with an error.
 */
#include "explorer/engine/Expander.h"

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/engine/Eprops.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

KVL_CLASS_IMPL(TExpander)

namespace {

// Counts the templates of one expansion and their nesting, so that a definitions text whose
// templates call each other ends with an error instead of recursing or running on for ever.
class TExpansionBound {
 public:
  // Both counters rise before the check. A constructor that ends in the error never reaches the
  // destructor, so Leave undoes this entry first.
  explicit TExpansionBound(const std::string& template_text) {
    if (++depth_ > kMaxTemplateDepth || ++count_ > kMaxTemplateExpansions) {
      Leave();
      MrqErrorCxt(SErrorMapping, "Templates nest or repeat too often: " + template_text);
    }
  }
  TExpansionBound(const TExpansionBound&) = delete;
  TExpansionBound& operator=(const TExpansionBound&) = delete;
  ~TExpansionBound() { Leave(); }

 private:
  // The count survives until the outermost template finishes, so sibling expansions inside one
  // outer expansion add up; it resets only when the depth returns to 0.
  static void Leave() {
    if (--depth_ == 0) count_ = 0;
  }

  static thread_local int depth_;  // templates being expanded, one inside the other
  static thread_local int count_;  // templates expanded since the outermost one began
};

thread_local int TExpansionBound::depth_ = 0;
thread_local int TExpansionBound::count_ = 0;

// The digits that ExpandName reads as part indexes.
const TCharSet& Digits() {
  static const TCharSet digits = TCharSet::Range('0', '9');
  return digits;
}

// Name and path commands need an object with a definition; sets and other nodes give a mapping
// error.
TEObject& ObjectOf(TEObjects* node, const std::string& template_text) {
  auto* object = dynamic_cast<TEObject*>(node);
  if (!object || !object->ObjectDef()) {
    MrqErrorCxt(SErrorMapping, "The template needs an object: " + template_text);
  }
  return *object;
}

}  // namespace

// Every ASCII character except '$', '_', digits and letters ends a token, so property and handler
// names run up to such a character; characters above 127 never stop one.
const TCharSet& TokenStopSet() {
  static const TCharSet stops = [] {
    TCharSet set;
    for (int c = 0; c < 128; ++c) {
      bool token = c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                   (c >= 'a' && c <= 'z');
      if (!token) set.Include(static_cast<char>(c));
    }
    return set;
  }();
  return stops;
}

// --- TExpander ---

void TExpander::SetExpansion(const std::string& text) {
  // With RequireText on, an empty expansion makes the expander inactive, which blanks the whole
  // template.
  if (text.empty() && RequireText) {
    Active = false;
    return;
  }
  Expansion = text;
}

std::string TExpander::NextExpansion() {
  // Clearing after the move matters because a moved-from string's contents are unspecified; each
  // command must start from empty.
  std::string text = std::move(Expansion);
  Expansion.clear();
  return text;
}

TEProperty* TExpander::ExpandProperty(TEObjects* object) {
  // A leading quote means a quoted title; otherwise a name runs to the next stop character.
  if (IsChar(0, '"')) return object->Properties().ByTitle(GetQuoted());
  return object->Properties().ByName(GetText(TokenStopSet()));
}

std::string TExpander::ExpandName(TEObject* object, const std::string& name) {
  // An optional 'Q' prefix quotes the result as a string value.
  bool quote = IsChar(0, 'Q');
  if (quote) Next();
  // Reads a run of digits as an index, or -1 when there is none; Pos counts from 1, hence start -
  // 1 in the substring.
  auto number = [this]() {
    if (!IsChars(0, Digits())) return -1;
    int start = Pos;
    while (IsChars(0, Digits())) Next();
    return StrToInt(Text.substr(start - 1, Pos - start));
  };
  int start = number();
  int end = start;
  if (IsChar(0, '-')) {
    Next();
    end = number();
  }
  TEObjectDef* definition = object->ObjectDef();
  std::string result;
  // With the name split into a, b, c: "1-2" gives "b.c", "-1" gives "a.b" and "1" gives "b". In
  // "1-" the end is the definition's last name index, and an index past the split parts is an
  // error.
  if (start != -1 || end != -1) {
    if (start == -1) start = 0;
    if (end == -1) end = definition->Names().Count() - 1;
    TStringList parts;
    definition->SplitName(false, name, parts);
    for (int i = start; i <= end; ++i) {
      if (i >= parts.Count()) MrqErrorCxt(SErrorMapping, "Bad template: " + Text);
      if (i > start) result += '.';
      result += parts[i];
    }
  } else {
    result = definition->GetQualifiedName(false, true, name);
  }
  return quote ? object->Root()->ValueText(ftString, TVariant(result)) : result;
}

// --- TEObjects: expansion ---

std::string TEObjects::ExpandTemplates(const std::string& text) {
  std::string result;
  size_t pos = 0;
  while (true) {
    // An opening backtick without a closing one is an error. For example, "x`N`y" gives "x", then
    // the expansion of "N", then "y".
    size_t open = text.find('`', pos);
    if (open == std::string::npos) break;
    size_t close = text.find('`', open + 1);
    if (close == std::string::npos) MrqErrorCxt(SErrorMapping, "Bad template: " + text);
    result.append(text, pos, open - pos);
    result += ExpandTemplate(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  // Text without a backtick is returned unchanged.
  if (pos == 0) return text;
  result.append(text, pos, std::string::npos);
  return result;
}

std::string TEObjects::ExpandTemplate(const std::string& template_text) {
  // The bound lasts for the whole expansion, including the member templates started by '['
  // commands.
  TExpansionBound bound(template_text);
  if (!root_) MrqErrorCxt(SErrorInternal, "No root for the template " + template_text);
  TExpander expander;
  expander.SetText(template_text);
  TEObjects* current = this;
  std::string result;
  // Once a command deactivates the expander, the loop stops and the partial result is dropped.
  while (expander.Active && expander.Within(0)) {
    char c = expander.GetChar(true);
    switch (c) {
      case ' ':
        break;
      case '!':
        expander.RequireText = !expander.RequireText;
        break;
      case ':': {
        TEProperty* property = expander.ExpandProperty(current);
        expander.SetExpansion(root_->ValueText(property->FieldType(), property->GetValue()));
        break;
      }
      case '=':
        expander.SetExpansion(expander.ExpandProperty(current)->GetText(0));
        break;
      case '@':
        expander.SetExpansion(expander.ExpandProperty(current)->GetText(1));
        break;
      case '"':
        // Steps back so that ExpandProperty sees the opening quote and reads a title.
        expander.Previous();
        expander.SetExpansion(expander.ExpandProperty(current)->GetText(1));
        break;
      case '\'':
        expander.SetExpansion(expander.GetText("'"));
        break;
      case '#': {
        TExploreObject* owner = current->Owner();
        // The node's index among its owner's children, or -1 when it has no owner.
        expander.SetExpansion(std::to_string(owner ? owner->Children().IndexOf(current) : -1));
        break;
      }
      case '*':
        expander.SetExpansion(current->GetObjectText(0));
        break;
      case '{': {
        // Moves to the node found at the path; when none is found, the template yields empty.
        std::string path = expander.GetToken("}");
        TExploreObject* found = ObjectOf(current, template_text).Find(path);
        auto* node = dynamic_cast<TEObjects*>(found);
        if (node) current = node;
        expander.Active = node != nullptr;
        break;
      }
      case '[': {
        std::string object_class = expander.GetToken(":");
        TEObjectSet* set = current->GetOSet(object_class);
        if (!set) MrqErrorCxt(SErrorMapping, "No link object found: " + template_text);
        std::string format = expander.GetToken(":");
        if (format.empty()) format = "%s\n%s";
        std::string inner = expander.GetToken("]");
        // Inactive marks that no member text has been taken yet. The first non-empty text starts
        // the expansion, and each later one, even if empty, is joined to it through the format.
        // For example, "a" then "b" with the default format give "a\nb". If no member gives any
        // text, the template yields empty.
        expander.Active = false;
        TExploreList& members = set->Children();
        for (int i = 0; i < members.GetCount(); ++i) {
          auto* member = static_cast<TEObjects*>(members.GetItem(i));
          if (member->State() == esDeleted) continue;
          std::string text = member->ExpandTemplate(inner);
          if (expander.Active) {
            expander.SetExpansion(Format(format, {expander.Expansion, text}));
          } else if (!text.empty()) {
            expander.SetExpansion(text);
            expander.Active = true;
          }
        }
        // Commands after the closing bracket act on the set.
        current = set;
        break;
      }
      case '\\': {
        char next = expander.GetChar(true);
        if (next == 'N') {
          expander.SetExpansion("\n");
        } else if (next == 'Q') {
          expander.SetExpansion("'");
        } else {
          MrqErrorCxt(SErrorMapping, "Bad template: " + template_text);
        }
        break;
      }
      case 'N':
      case 'O': {
        TEObject& object = ObjectOf(current, template_text);
        expander.SetExpansion(
            expander.ExpandName(&object, c == 'O' ? object.GetOriginalName() : object.Name()));
        break;
      }
      default: {
        // Any other character starts a handler name. The handler is looked up on the root and
        // receives the expander and the current node, and it sets the expansion itself.
        expander.Previous();
        std::string handler = expander.GetToken(TokenStopSet());
        if (handler.empty()) MrqErrorCxt(SErrorMapping, "Bad template: " + template_text);
        root_->GetObjectsEvent(handler)(&expander, current);
        break;
      }
    }
    // Commands that set nothing append an empty string.
    result += expander.NextExpansion();
  }
  return expander.Active ? result : std::string();
}
