// Filter expressions: tokenizer, parser and evaluation tree.
#include "zde/data/Filter.h"

#include <cctype>
#include <vector>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/NameValues.h"
#include "zde/data/ValueConvert.h"

namespace {

// Names cover bare words and bracketed or double-quoted field names; keywords such as AND, OR,
// NOT, IS, NULL, LIKE, TRUE and FALSE are recognized by the parser from the text of name tokens.
enum class TTok { kEnd, kName, kText, kNumber, kOp, kOpen, kClose };

struct TToken {
  TTok kind;
  std::string text;  // name, text literal, number or operator
  size_t pos;        // 1-based position in the expression
};

// Every syntax error raises DBIERR_FILTERSYNTAX, with the whole expression quoted in the message.
[[noreturn]] void Reject(const std::string& text, const std::string& problem) {
  RaiseEngine(DBIERR_FILTERSYNTAX, "Invalid filter expression \"" + text + "\": " + problem);
}

// The scan runs left to right and skips white space. A kEnd token positioned one past the text is
// always appended, so the parser can Peek at any point without running off the vector.
std::vector<TToken> Tokenize(const std::string& s) {
  std::vector<TToken> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    size_t start = i;
    // In single-quoted text, two quotes stand for one, so 'O''Brien' yields O'Brien; text without
    // a closing quote throws.
    if (c == '\'') {
      std::string text;
      ++i;
      while (true) {
        if (i >= s.size()) Reject(s, "a text without its closing quote");
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      out.push_back({TTok::kText, text, start + 1});
    } else if (c == '[' || c == '"') {
      // A bracketed or double-quoted name takes everything up to the first matching closing
      // character, spaces included, and there is no escape for that character.
      char close = c == '[' ? ']' : '"';
      size_t end = s.find(close, i + 1);
      if (end == std::string::npos) Reject(s, "a field name without its closing bracket");
      out.push_back({TTok::kName, s.substr(i + 1, end - i - 1), start + 1});
      i = end + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // The number loop takes digits, dots and e/E, plus a sign only right after e/E. So 1.5e-3 is
      // one token, while 1-2 stops at the minus; whether the token is a valid number is checked
      // later in ParseOperand.
      while (i < s.size() &&
             (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == 'e' ||
              s[i] == 'E' ||
              ((s[i] == '-' || s[i] == '+') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
        ++i;
      out.push_back({TTok::kNumber, s.substr(start, i - start), start + 1});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80) {
      // Bare words may also contain $, dots and bytes of 0x80 and above, so dotted names and
      // multi-byte UTF-8 letters stay in a single token.
      while (i < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$' ||
              s[i] == '.' || static_cast<unsigned char>(s[i]) >= 0x80))
        ++i;
      out.push_back({TTok::kName, s.substr(start, i - start), start + 1});
    } else if (c == '(') {
      out.push_back({TTok::kOpen, "(", start + 1});
      ++i;
    } else if (c == ')') {
      out.push_back({TTok::kClose, ")", start + 1});
      ++i;
    } else if (c == '<' || c == '>' || c == '=' || c == '!') {
      std::string op(1, c);
      // A following = (or > after <) joins the first character into a two-character operator such
      // as <=, <> or !=; a lone ! is rejected.
      if (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) op += s[i + 1];
      if (op == "!") Reject(s, "an unknown operator at position " + std::to_string(start + 1));
      i += op.size();
      out.push_back({TTok::kOp, op, start + 1});
    } else {
      Reject(s, "an unexpected character '" + std::string(1, c) + "' at position " +
                    std::to_string(start + 1));
    }
  }
  // The end token's pos is one past the last character, for example 6 for a five-character
  // expression.
  out.push_back({TTok::kEnd, "", s.size() + 1});
  return out;
}

// --- evaluation tree ---

class TNode : public TFilterExpression {
 public:
  // The operand's value; comparisons and connectives give Booleans.
  virtual TVariant Value() const { return TVariant(Evaluate()); }
  // A text operand (a string field or a text literal).
  virtual bool IsText() const { return false; }
};
using TNodePtr = std::unique_ptr<TNode>;

class TFieldNode : public TNode {
 public:
  explicit TFieldNode(TField* field) : field_(field) {}
  TVariant Value() const override { return field_->Value(); }
  // A field used alone as a condition is true only when its value converts to true; null and
  // unconvertible values count as false.
  bool Evaluate() const override {
    TVariant v = field_->Value();
    if (v.IsNull()) return false;
    try {
      return v.AsBoolean();
    } catch (const EVariantError&) {
      return false;
    }
  }
  // String types and ftMemo make any comparison they take part in a text comparison.
  bool IsText() const override {
    return zde::IsStringType(field_->DataType()) || field_->DataType() == ftMemo;
  }

 private:
  TField* field_;
};

class TLiteralNode : public TNode {
 public:
  TLiteralNode(TVariant value, bool text) : value_(std::move(value)), text_(text) {}
  TVariant Value() const override { return value_; }
  // A null literal used as a condition is false.
  bool Evaluate() const override { return !value_.IsNull() && value_.AsBoolean(); }
  bool IsText() const override { return text_; }

 private:
  TVariant value_;
  bool text_;
};

class TCompareNode : public TNode {
 public:
  TCompareNode(std::string op, TNodePtr left, TNodePtr right, TFilterOptions options)
      : op_(std::move(op)), left_(std::move(left)), right_(std::move(right)), options_(options) {}

  bool Evaluate() const override {
    TVariant a = left_->Value();
    TVariant b = right_->Value();
    // A null on either side makes every comparison false, <> included.
    if (a.IsNull() || b.IsNull()) return false;
    int cmp;
    // Text comparison applies when either side is text, and under foCaseInsensitive both sides are
    // upper-cased first.
    if (left_->IsText() || right_->IsText()) {
      std::string x = a.AsString();
      std::string y = b.AsString();
      if (options_.Contains(foCaseInsensitive)) {
        x = AsciiUpperCase(x);
        y = AsciiUpperCase(y);
      }
      // Partial matching applies only to =, <> and != and only when foNoPartialCompare is absent.
      // With Name = 'ab*', both 'abc' and 'ab' match by prefix.
      bool partial = !options_.Contains(foNoPartialCompare) && (op_ == "=" || op_ == "<>" || op_ == "!=");
      if (partial && right_->IsText() && !y.empty() && y.back() == '*') {
        // A value shorter than the prefix fails: 'a' compared with 'ab*' compares "a" with "ab"
        // and gives no match.
        bool prefix = x.compare(0, y.size() - 1, y, 0, y.size() - 1) == 0;
        return op_ == "=" ? prefix : !prefix;
      }
      cmp = x.compare(y);
      // The result of string compare is reduced to -1, 0 or 1 so that it lines up with
      // VarCompare's result.
      cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
    } else {
      // If VarCompare cannot order the two variants, the condition is false, even for <>.
      try {
        cmp = VarCompare(a, b);
      } catch (const EVariantError&) {
        return false;
      }
    }
    if (op_ == "=") return cmp == 0;
    if (op_ == "<>" || op_ == "!=") return cmp != 0;
    if (op_ == "<") return cmp < 0;
    if (op_ == ">") return cmp > 0;
    if (op_ == "<=") return cmp <= 0;
    return cmp >= 0;
  }

 private:
  std::string op_;
  TNodePtr left_;
  TNodePtr right_;
  TFilterOptions options_;
};

class TIsNullNode : public TNode {
 public:
  TIsNullNode(TNodePtr operand, bool negated) : operand_(std::move(operand)), negated_(negated) {}
  // The operand's value is tested for null, and negated flips the result for IS NOT NULL.
  bool Evaluate() const override { return operand_->Value().IsNull() != negated_; }

 private:
  TNodePtr operand_;
  bool negated_;
};

// % matches any run of characters and _ matches exactly one; every other pattern character matches
// itself. Runs of % collapse, a trailing % matches the rest at once, and otherwise each later
// start position is tried recursively. For example, 'abc' LIKE 'a%c' fails against "bc" and
// succeeds against "c".
bool LikeMatch(const char* s, const char* p) {
  for (; *p; ++p) {
    if (*p == '%') {
      while (p[1] == '%') ++p;
      if (!p[1]) return true;
      for (const char* t = s; *t; ++t)
        if (LikeMatch(t, p + 1)) return true;
      return false;
    }
    // When the text runs out before the pattern, there is no match.
    if (!*s) return false;
    if (*p != '_' && *p != *s) return false;
    ++s;
  }
  // Once the pattern is used up, the match holds only if the text is used up too.
  return !*s;
}

class TLikeNode : public TNode {
 public:
  TLikeNode(TNodePtr left, TNodePtr right, bool negated, bool nocase)
      : left_(std::move(left)), right_(std::move(right)), negated_(negated), nocase_(nocase) {}
  bool Evaluate() const override {
    TVariant a = left_->Value();
    TVariant b = right_->Value();
    // A null on either side gives false, even for NOT LIKE.
    if (a.IsNull() || b.IsNull()) return false;
    std::string x = a.AsString();
    std::string y = b.AsString();
    if (nocase_) {
      x = AsciiUpperCase(x);
      y = AsciiUpperCase(y);
    }
    return LikeMatch(x.c_str(), y.c_str()) != negated_;
  }

 private:
  TNodePtr left_;
  TNodePtr right_;
  bool negated_;
  bool nocase_;
};

class TLogicNode : public TNode {
 public:
  TLogicNode(bool is_and, TNodePtr left, TNodePtr right)
      : is_and_(is_and), left_(std::move(left)), right_(std::move(right)) {}
  bool Evaluate() const override {
    // Short-circuit evaluation: the right side is not evaluated when the left side already decides
    // the result.
    return is_and_ ? (left_->Evaluate() && right_->Evaluate())
                   : (left_->Evaluate() || right_->Evaluate());
  }

 private:
  bool is_and_;
  TNodePtr left_;
  TNodePtr right_;
};

class TNotNode : public TNode {
 public:
  explicit TNotNode(TNodePtr operand) : operand_(std::move(operand)) {}
  bool Evaluate() const override { return !operand_->Evaluate(); }

 private:
  TNodePtr operand_;
};

// --- parser ---

class TParser {
 public:
  // Tokenizing happens in the constructor, so tokenizer errors are raised before any parsing.
  // text_ refers to the caller's string, which Compile keeps alive for the whole parse.
  TParser(const std::string& text, TDataSet& dataset, TFilterOptions options)
      : text_(text), tokens_(Tokenize(text)), dataset_(dataset), options_(options) {}

  // Precedence from low to high is OR, AND, NOT, a single comparison, then an operand. Tokens left
  // over after a complete expression are an error.
  TNodePtr Parse() {
    TNodePtr node = ParseOr();
    if (Peek().kind != TTok::kEnd) Unexpected();
    return node;
  }

 private:
  const TToken& Peek() const { return tokens_[pos_]; }
  TToken Take() { return tokens_[pos_++]; }
  bool IsWord(const char* word) const {
    return Peek().kind == TTok::kName && EqualsIgnoreCase(Peek().text, word);
  }
  [[noreturn]] void Unexpected() const {
    if (Peek().kind == TTok::kEnd) Reject(text_, "the expression ends too early");
    Reject(text_, "unexpected \"" + Peek().text + "\" at position " + std::to_string(Peek().pos));
  }

  // OR and AND chain left-associatively, so a OR b OR c becomes (a OR b) OR c.
  TNodePtr ParseOr() {
    TNodePtr left = ParseAnd();
    while (IsWord("OR")) {
      Take();
      left = std::make_unique<TLogicNode>(false, std::move(left), ParseAnd());
    }
    return left;
  }

  TNodePtr ParseAnd() {
    TNodePtr left = ParseNot();
    while (IsWord("AND")) {
      Take();
      left = std::make_unique<TLogicNode>(true, std::move(left), ParseNot());
    }
    return left;
  }

  TNodePtr ParseNot() {
    if (IsWord("NOT")) {
      Take();
      // NOT can nest, so NOT NOT x builds two TNotNodes.
      return std::make_unique<TNotNode>(ParseNot());
    }
    return ParseCompare();
  }

  // Only one comparison is parsed per level: in a = 1 = 2, the second = stays unconsumed and Parse
  // reports it.
  TNodePtr ParseCompare() {
    TNodePtr left = ParseOperand();
    if (Peek().kind == TTok::kOp) {
      std::string op = Take().text;
      return std::make_unique<TCompareNode>(op, std::move(left), ParseOperand(), options_);
    }
    if (IsWord("IS")) {
      Take();
      bool negated = false;
      if (IsWord("NOT")) {
        Take();
        negated = true;
      }
      if (!IsWord("NULL")) Unexpected();
      Take();
      return std::make_unique<TIsNullNode>(std::move(left), negated);
    }
    bool negated = false;
    // NOT is consumed here only when LIKE follows it. So a NOT LIKE b negates the match, while a
    // NOT after an operand without LIKE is left for Parse to reject.
    if (IsWord("NOT") && pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].kind == TTok::kName &&
        EqualsIgnoreCase(tokens_[pos_ + 1].text, "LIKE")) {
      Take();
      negated = true;
    }
    if (IsWord("LIKE")) {
      Take();
      return std::make_unique<TLikeNode>(std::move(left), ParseOperand(), negated,
                                         options_.Contains(foCaseInsensitive));
    }
    if (negated) Unexpected();
    return left;
  }

  // Parentheses restart parsing at OR. A quoted literal is marked as text, so any comparison with
  // it is done as text.
  TNodePtr ParseOperand() {
    const TToken& t = Peek();
    switch (t.kind) {
      case TTok::kOpen: {
        Take();
        TNodePtr inner = ParseOr();
        if (Peek().kind != TTok::kClose) Unexpected();
        Take();
        return inner;
      }
      case TTok::kText:
        return std::make_unique<TLiteralNode>(TVariant(Take().text), true);
      case TTok::kNumber: {
        std::string text = Take().text;
        // Integer parsing is tried first and float parsing second; if both fail, the expression is
        // rejected.
        if (auto i = TextToInt64(text)) return std::make_unique<TLiteralNode>(TVariant(*i), false);
        if (auto d = TextToFloat(text)) return std::make_unique<TLiteralNode>(TVariant(*d), false);
        Reject(text_, "\"" + text + "\" is not a number");
      }
      case TTok::kName: {
        // Keywords are checked before the field lookup, so a field named NULL, TRUE or FALSE
        // cannot be referenced.
        if (IsWord("NULL")) {
          Take();
          return std::make_unique<TLiteralNode>(TVariant::Null(), false);
        }
        if (IsWord("TRUE") || IsWord("FALSE")) {
          bool value = IsWord("TRUE");
          Take();
          return std::make_unique<TLiteralNode>(TVariant(value), false);
        }
        std::string name = Take().text;
        // Fields are resolved once, at compile time, and each node keeps the TField pointer. It
        // reads the active record whenever the tree is evaluated.
        TField* field = dataset_.FindField(name);
        if (!field) Reject(text_, "field '" + name + "' not found");
        return std::make_unique<TFieldNode>(field);
      }
      // An operator, a closing parenthesis or the end of the text where an operand belongs is
      // reported through Unexpected.
      default:
        Unexpected();
    }
  }

  const std::string& text_;
  std::vector<TToken> tokens_;
  size_t pos_ = 0;
  TDataSet& dataset_;
  TFilterOptions options_;
};

}  // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Compile(const std::string& text,
                                                              TDataSet& dataset,
                                                              TFilterOptions options) {
  // The parser and its tokens are temporary; only the tree survives, and its field nodes point
  // into the dataset's fields.
  return TParser(text, dataset, options).Parse();
}
