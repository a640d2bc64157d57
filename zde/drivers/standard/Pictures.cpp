// Paradox pictures: parsed into a small tree, matched by following every way through it.
#include "zde/drivers/standard/Pictures.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zde::standard {
namespace {

// TNode is declared ahead so that TSequence can be named inside TNode's own parts.
struct TNode;
using TSequence = std::vector<TNode>;

// One element of a picture.
struct TNode {
  // kind starts as kLiteral, so the ';' case and the default case only have to set literal. The
  // '&', '~' and '!' forms are parsed as plain kLetter or kAny; their case conversion plays no
  // part in matching.
  enum TKind { kDigit, kLetter, kAny, kLiteral, kOptional, kChoice, kRepeat } kind = kLiteral;
  char literal = 0;              // kLiteral: the character
  std::vector<TSequence> parts;  // kOptional: one part; kChoice: the choices; kRepeat: one
  // The parser stops reading digits once count reaches 1000, so a repeat count stays below 10000.
  int count = -1;                // kRepeat: the repetitions, -1 for any number
};

class TParser {
 public:
  // text_ is only a view, so the picture must outlive the parser; Parse is meant to be called
  // once, because at_ is never reset.
  explicit TParser(std::string_view picture) : text_(picture) {}

  // The whole picture, or nothing when it does not parse.
  std::optional<TSequence> Parse() {
    std::optional<TSequence> sequence = Sequence("");
    // With no stop characters, Sequence returns only at the end or on a failed element, so a stray
    // ']' or '}' fails inside Element. The at_ check covers any case where input is still left
    // unread.
    if (!sequence || at_ != text_.size()) return std::nullopt;
    return sequence;
  }

 private:
  // Elements up to (not taking) one of the stop characters or the end.
  std::optional<TSequence> Sequence(std::string_view stops) {
    TSequence sequence;
    // The stop character is left unconsumed so the caller can tell which one ended the sequence.
    while (at_ < text_.size() && stops.find(text_[at_]) == std::string_view::npos) {
      std::optional<TNode> node = Element();
      if (!node) return std::nullopt;
      sequence.push_back(std::move(*node));
    }
    return sequence;
  }

  std::optional<TNode> Element() {
    // This is reached when '*' (and its count) is the last thing in the picture.
    if (at_ >= text_.size()) return std::nullopt;
    char c = text_[at_++];
    TNode node;
    switch (c) {
      case '#':
        node.kind = TNode::kDigit;
        return node;
      case '?':
      case '&':
      case '~':
        node.kind = TNode::kLetter;
        return node;
      case '@':
      case '!':
        node.kind = TNode::kAny;
        return node;
      case ';':
        // A ';' at the very end escapes nothing, so the picture is invalid.
        if (at_ >= text_.size()) return std::nullopt;
        node.literal = text_[at_++];
        return node;
      case '*': {
        node.kind = TNode::kRepeat;
        // For "*3#" count becomes 3. For "*12345#" digits are read only while count < 1000 (1, 12,
        // 123, 1234), so '5' becomes the repeated element as a literal.
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
          node.count = 0;
          while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) &&
                 node.count < 1000)
            node.count = node.count * 10 + (text_[at_++] - '0');
        }
        // Exactly one element is repeated; to repeat several characters it must be a bracket or
        // brace group, as in "*[#]".
        std::optional<TNode> repeated = Element();
        if (!repeated) return std::nullopt;
        node.parts.push_back(TSequence{std::move(*repeated)});
        return node;
      }
      case '[': {
        node.kind = TNode::kOptional;
        std::optional<TSequence> inner = Sequence("]");
        // Reaching the end without a ']' means the bracket was never closed.
        if (!inner || at_ >= text_.size()) return std::nullopt;
        // Consumes the closing ']'.
        ++at_;
        node.parts.push_back(std::move(*inner));
        return node;
      }
      case '{': {
        node.kind = TNode::kChoice;
        for (;;) {
          // Each choice runs to the next ',' or '}', so an empty choice is allowed: "{,a}" matches
          // "" or "a".
          std::optional<TSequence> choice = Sequence(",}");
          if (!choice || at_ >= text_.size()) return std::nullopt;
          node.parts.push_back(std::move(*choice));
          // Consumes the ',' or '}'; only '}' ends the group.
          if (text_[at_++] == '}') return node;
        }
      }
      // A closer with no opener fails here, because Sequence never stops on it at the outer level.
      case ']':
      case '}':
        return std::nullopt;
      default:
        // Digits and every other unlisted character stand for themselves.
        node.literal = c;
        return node;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

using TEnds = std::set<std::size_t>;

// Declared ahead because NodeEnds and SequenceEnds call each other.
TEnds SequenceEnds(const TSequence& sequence, std::string_view text, TEnds starts);

// Where matching one node can end, from each of starts.
TEnds NodeEnds(const TNode& node, std::string_view text, const TEnds& starts) {
  // The result is a set of text positions, so ways through the picture that reach the same
  // position are merged rather than multiplied.
  TEnds ends;
  for (std::size_t at : starts) {
    switch (node.kind) {
      case TNode::kDigit:
        if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
          ends.insert(at + 1);
        break;
      case TNode::kLetter:
        if (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
          ends.insert(at + 1);
        break;
      case TNode::kAny:
        if (at < text.size()) ends.insert(at + 1);
        break;
      case TNode::kLiteral:
        // Literals compare without regard to case.
        if (at < text.size() && std::tolower(static_cast<unsigned char>(text[at])) ==
                                    std::tolower(static_cast<unsigned char>(node.literal)))
          ends.insert(at + 1);
        break;
      case TNode::kOptional: {
        // The optional part may be skipped, so the start position itself is one possible end.
        ends.insert(at);
        TEnds more = SequenceEnds(node.parts[0], text, {at});
        ends.insert(more.begin(), more.end());
        break;
      }
      case TNode::kChoice:
        for (const TSequence& choice : node.parts) {
          TEnds more = SequenceEnds(choice, text, {at});
          ends.insert(more.begin(), more.end());
        }
        break;
      case TNode::kRepeat: {
        TEnds current{at};
        // With a fixed count, each round advances every current position once. For "*2#" on "12a"
        // from {0}: {1}, then {2}, so the ends are {2}.
        if (node.count >= 0) {
          for (int i = 0; i < node.count && !current.empty(); ++i)
            current = SequenceEnds(node.parts[0], text, current);
          ends.insert(current.begin(), current.end());
          break;
        }
        // Any number of repetitions: every position reached until no new one comes.
        TEnds reached{at};
        while (!current.empty()) {
          TEnds next;
          for (std::size_t end : SequenceEnds(node.parts[0], text, current))
            if (reached.insert(end).second) next.insert(end);
          current = std::move(next);
        }
        ends.insert(reached.begin(), reached.end());
        break;
      }
    }
  }
  return ends;
}

TEnds SequenceEnds(const TSequence& sequence, std::string_view text, TEnds starts) {
  for (const TNode& node : sequence) {
    // Once no way remains, later nodes cannot add one, so the loop stops early.
    if (starts.empty()) break;
    starts = NodeEnds(node, text, starts);
  }
  return starts;
}

}  // namespace

bool IsValidPicture(std::string_view picture) {
  return TParser(picture).Parse().has_value();
}

bool MatchesPicture(std::string_view picture, std::string_view text) {
  std::optional<TSequence> parsed = TParser(picture).Parse();
  // A match needs some way through the whole picture to end exactly at the end of text; an
  // unparsable picture never matches.
  return parsed && SequenceEnds(*parsed, text, {0}).count(text.size()) > 0;
}

}  // namespace zde::standard
