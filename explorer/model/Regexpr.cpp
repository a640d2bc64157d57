#include "explorer/model/Regexpr.h"

#include <utility>

namespace {

// Characters with a meaning of their own in a pattern.
bool IsMeta(char c) {
  switch (c) {
    case '^':
    case '$':
    case '.':
    case '[':
    case '(':
    case ')':
    case '|':
    case '?':
    case '+':
    case '*':
    case '\\':
      return true;
    default:
      return false;
  }
}

bool IsRepeat(char c) {
  return c == '*' || c == '+' || c == '?';
}

// Upper case that keeps every byte in place, so that positions in the upper-cased copy are
// positions in the original: ASCII letters, and the two-byte UTF-8 letters of the Latin-1
// supplement (U+00E0 to U+00FE except U+00F7), whose capitals have the same lead byte.
std::string UpperText(const std::string& text) {
  std::string result = text;
  for (std::size_t i = 0; i < result.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(result[i]);
    if (c >= 'a' && c <= 'z') {
      result[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < result.size()) {
      unsigned char t = static_cast<unsigned char>(result[i + 1]);
      if (t < 0x80 || t > 0xBF) continue;  // not a two-byte sequence: t is a character of its own
      if (t >= 0xA0 && t <= 0xBE && t != 0xB7) result[i + 1] = static_cast<char>(t - 0x20);
      ++i;
    }
  }
  return result;
}

char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

TRECharSet SetOf(const std::string& chars) {
  TRECharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::string CharsOf(const TRECharSet& set) {
  std::string chars;
  for (int c = 0; c < 256; ++c)
    if (set.test(c)) chars += static_cast<char>(c);
  return chars;
}

// Members of a class among the characters 1 to 255.
int CountMembers(const TRECharSet& set) {
  return static_cast<int>(set.count()) - (set[0] ? 1 : 0);
}

TRECharSet BitsOf(const TCharSet& set) {
  TRECharSet bits;
  for (int c = 0; c < 256; ++c)
    if (set.Contains(static_cast<char>(c))) bits.set(c);
  return bits;
}

// The default members of class 0: line feed, carriage return and blank.
const std::string kBlanks = "\n\r ";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compiling. A recursive-descent parser emits nodes into the program; repeats are put in front of
// the item they repeat once it has been emitted. The nesting of groups is bounded by the nine
// groups a pattern may have, so the parser's recursion is bounded too.

class TCompiledRE::TParser {
 public:
  TParser(TCompiledRE& re, const TRECharSet (&classes)[2])
      : re_(re), prog_(re.program_), pat_(re.pattern_), classes_(classes) {}

  // Parses the whole pattern; returns the flags of the top-level expression.
  TNodeFlags Parse() {
    TNodeFlags flags;
    Reg(false, flags);
    return flags;
  }

 private:
  bool AtEnd() const { return p_ >= pat_.size(); }
  char Peek() const { return pat_[p_]; }

  int Emit(TNodeKind kind) {
    prog_.push_back(TNode{kind, 0, {}, {}});
    return static_cast<int>(prog_.size()) - 1;
  }

  int EmitSet(TNodeKind kind, std::string members) {
    int node = Emit(kind);
    prog_[node].set = SetOf(members);
    prog_[node].operand = std::move(members);
    return node;
  }

  // Puts a node in front of node `at`. Links are relative and nothing outside the item starting
  // at `at` links into it yet, so no link needs fixing.
  void Insert(TNodeKind kind, int at) { prog_.insert(prog_.begin() + at, TNode{kind, 0, {}, {}}); }

  // Links the last node of the chain starting at `p` to `target`.
  void Tail(int p, int target) {
    int scan = p;
    while (prog_[scan].next != 0) scan += prog_[scan].next;
    prog_[scan].next = target - scan;
  }

  // Tail on the operand of a branch; nothing for other nodes.
  void OpTail(int p, int target) {
    if (prog_[p].kind == tnBRANCH) Tail(p + 1, target);
  }

  int NextOf(int node) const { return prog_[node].next == 0 ? -1 : node + prog_[node].next; }

  // expression: alternatives separated by "|", in a group or at the top.
  int Reg(bool paren, TNodeFlags& flags) {
    flags = nfHasWidth;
    int ret = -1;
    int group = 0;
    if (paren) {
      if (re_.group_count_ >= 9) throw EREError(remsg::SErrorTooManySubExps);
      group = ++re_.group_count_;
      re_.group_open_[group] = p_ - 1;
      ret = Emit(static_cast<TNodeKind>(tnOPEN + group));
    }
    // The last node of the chain so far (the group's tnOPEN or the latest branch), whose link is
    // still open: each alternative is linked in one step, not by walking the chain again.
    int last = ret;
    for (bool first = true; first || (!AtEnd() && Peek() == '|'); first = false) {
      if (!first) ++p_;
      TNodeFlags branch_flags;
      int branch = Branch(branch_flags);
      if (ret < 0) {
        ret = branch;
      } else {
        Tail(last, branch);
      }
      last = branch;
      if (!(branch_flags & nfHasWidth)) flags &= ~nfHasWidth;
      flags |= branch_flags & nfSPStart;
    }
    int ender = Emit(paren ? static_cast<TNodeKind>(tnCLOSE + group) : tnEND);
    Tail(last, ender);
    for (int node = ret; node >= 0; node = NextOf(node)) OpTail(node, ender);
    if (paren) {
      if (AtEnd() || Peek() != ')') throw EREError(remsg::SErrorUnmatchedParens);
      re_.group_close_[group] = p_++;
    } else if (!AtEnd()) {
      throw EREError(Peek() == ')' ? remsg::SErrorUnmatchedParens : remsg::SErrorInternal);
    }
    return ret;
  }

  // branch: a tnBRANCH and the pieces up to "|", ")" or the end.
  int Branch(TNodeFlags& flags) {
    flags = 0;
    int ret = Emit(tnBRANCH);
    int chain = -1;
    while (!AtEnd() && Peek() != '|' && Peek() != ')') {
      TNodeFlags piece_flags;
      int latest = Piece(piece_flags);
      flags |= piece_flags & nfHasWidth;
      if (chain < 0) {
        flags |= piece_flags & nfSPStart;
      } else {
        Tail(chain, latest);
      }
      chain = latest;
    }
    if (chain < 0) Emit(tnNOTHING);
    return ret;
  }

  // piece: an atom and an optional repeat.
  int Piece(TNodeFlags& flags) {
    TNodeFlags atom_flags;
    int ret = Atom(atom_flags);
    if (AtEnd() || !IsRepeat(Peek())) {
      flags = atom_flags;
      return ret;
    }
    char op = Peek();
    if (!(atom_flags & nfHasWidth) && op != '?') throw EREError(remsg::SErrorInvalidRepeat);
    flags = op == '+' ? (nfHasWidth | nfSPStart) : op == '*' ? nfSPStart : 0;
    bool simple = (atom_flags & nfSimple) != 0;
    if (op == '*' && simple) {
      Insert(tnSTAR, ret);
    } else if (op == '*') {
      // (x&|): a choice between x looping back to the choice, and nothing.
      Insert(tnBRANCH, ret);
      OpTail(ret, Emit(tnNOTHING));
      OpTail(ret, ret);
      Tail(ret, Emit(tnBRANCH));
      Tail(ret, Emit(tnNOTHING));
    } else if (op == '+' && simple) {
      Insert(tnPLUS, ret);
    } else if (op == '+') {
      // x(&|): x, then a choice between looping back to x, and nothing.
      int loop = Emit(tnBRANCH);
      Tail(ret, loop);
      Tail(Emit(tnNOTHING), ret);
      Tail(loop, Emit(tnBRANCH));
      Tail(ret, Emit(tnNOTHING));
    } else {
      // (x|): a choice between x and nothing.
      Insert(tnBRANCH, ret);
      Tail(ret, Emit(tnBRANCH));
      int nothing = Emit(tnNOTHING);
      Tail(ret, nothing);
      OpTail(ret, nothing);
    }
    ++p_;
    if (!AtEnd() && IsRepeat(Peek())) throw EREError(remsg::SErrorNestedRepeat);
    return ret;
  }

  // atom: one item of the syntax.
  int Atom(TNodeFlags& flags) {
    flags = 0;
    char c = pat_[p_++];
    switch (c) {
      case '^':
        return Emit(tnBOL);
      case '$':
        return Emit(tnEOL);
      case '.':
        flags = nfHasWidth | nfSimple;
        return Emit(tnANY);
      case '[':
        flags = nfHasWidth | nfSimple;
        return Set();
      case '(': {
        TNodeFlags group_flags;
        int ret = Reg(true, group_flags);
        flags = group_flags & (nfHasWidth | nfSPStart);
        return ret;
      }
      case '|':
      case ')':
        throw EREError(remsg::SErrorInternal);
      case '?':
      case '+':
      case '*':
        throw EREError(remsg::SErrorInvalidRepeat);
      case '\\': {
        if (AtEnd()) throw EREError(remsg::SErrorTrailingBackslash);
        char e = pat_[p_++];
        flags = nfHasWidth | nfSimple;
        if (e == '_') return Class(0);
        if (e == 'w' || e == 'W') return Class(1);
        int node = Emit(tnEXACTLY);
        prog_[node].operand = std::string(1, e);
        return node;
      }
      default:
        return Literal(flags);
    }
  }

  // A run of ordinary characters; a repeat after it applies to its last character only.
  int Literal(TNodeFlags& flags) {
    std::size_t start = p_ - 1;
    std::size_t len = 1;
    while (start + len < pat_.size() && !IsMeta(pat_[start + len])) ++len;
    if (len > 1 && start + len < pat_.size() && IsRepeat(pat_[start + len])) --len;
    flags = nfHasWidth | (len == 1 ? nfSimple : 0);
    int node = Emit(tnEXACTLY);
    prog_[node].operand = pat_.substr(start, len);
    p_ = start + len;
    return node;
  }

  // [set] or [^set]; the "[" is consumed.
  int Set() {
    TNodeKind kind = tnANYOF;
    if (!AtEnd() && Peek() == '^') {
      kind = tnANYBUT;
      ++p_;
    }
    std::string members;
    if (!AtEnd() && (Peek() == ']' || Peek() == '-')) members += pat_[p_++];
    while (!AtEnd() && Peek() != ']') {
      if (Peek() != '-') {
        members += pat_[p_++];
        continue;
      }
      ++p_;
      if (AtEnd() || Peek() == ']') {
        members += '-';
        continue;
      }
      unsigned from = static_cast<unsigned char>(pat_[p_ - 2]) + 1;
      unsigned to = static_cast<unsigned char>(pat_[p_]);
      if (from > to + 1) throw EREError(remsg::SErrorInvalidRange);
      for (; from <= to; ++from) members += static_cast<char>(from);
      ++p_;
    }
    if (AtEnd()) throw EREError(remsg::SErrorUnmatchedBracket);
    ++p_;
    return EmitSet(kind, std::move(members));
  }

  // "\_" (class 0) or "\w" (class 1).
  int Class(int index) {
    TRECharSet members = classes_[index];
    if (re_.case_insensitive_) {
      TRECharSet upper;
      for (int c = 0; c < 256; ++c)
        if (members.test(c)) upper.set(static_cast<unsigned char>(UpperChar(static_cast<char>(c))));
      members = upper;
    }
    if (members.none()) return EmitSet(index == 0 ? tnANYOF : tnANYBUT, kBlanks);
    if (CountMembers(members) > 127) return EmitSet(tnANYBUT, CharsOf(~members));
    return EmitSet(tnANYOF, CharsOf(members));
  }

  TCompiledRE& re_;
  std::vector<TNode>& prog_;
  const std::string& pat_;
  const TRECharSet (&classes_)[2];
  std::size_t p_ = 0;
};

// A choice point of the matching walk, and an entry of its undo log (see TryAt).
struct TCompiledRE::TFrame {
  int node;           // tnBRANCH: the next alternative to try; tnSTAR/tnPLUS: the repeat
  std::size_t pos;    // the position where the choice was made
  std::size_t count;  // tnSTAR/tnPLUS: the count being tried
  std::size_t undo;   // size of the undo log when the choice was made
};

struct TCompiledRE::TUndo {
  std::size_t* slot;  // a position in found_
  std::size_t value;  // its value before the walk changed it
};

TCompiledRE::TCompiledRE(const std::string& pattern, bool case_insensitive,
                         const TRECharSet (&classes)[2])
    : case_insensitive_(case_insensitive),
      pattern_(case_insensitive ? UpperText(pattern) : pattern) {
  group_open_[0] = 0;
  group_close_[0] = pattern_.size();
  TNodeFlags flags = TParser(*this, classes).Parse();
  Analyse(flags);
}

int TCompiledRE::Next(int node) const {
  if (node < 0 || node >= static_cast<int>(program_.size()))
    throw EREError(remsg::SErrorInvalidParameter);
  int offset = program_[node].next;
  return offset == 0 ? -1 : node + offset;
}

// Notes what every match must have: its first character, its anchoring at the beginning, or a
// literal it must contain. Only an expression with one top-level alternative says anything.
void TCompiledRE::Analyse(TNodeFlags flags) {
  if (program_[Next(0)].kind != tnEND) return;
  int scan = 1;
  if (program_[scan].kind == tnEXACTLY) {
    lead_ = TREFinder(program_[scan].operand);
    lead_next_ = Next(scan);
  } else if (program_[scan].kind == tnBOL) {
    anchored_ = true;
  }
  if (!(flags & nfSPStart)) return;
  const std::string* longest = nullptr;
  for (; scan >= 0; scan = Next(scan)) {
    const TNode& node = program_[scan];
    if (node.kind == tnEXACTLY && (!longest || node.operand.size() >= longest->size())) {
      longest = &node.operand;
    }
  }
  if (longest) must_ = TREFinder(*longest);
}

TREFinder::TREFinder(std::string literal) : literal_(std::move(literal)) {
  border_.assign(literal_.size(), 0);
  std::size_t k = 0;
  for (std::size_t i = 1; i < literal_.size(); ++i) {
    while (k > 0 && literal_[i] != literal_[k]) k = border_[k - 1];
    if (literal_[i] == literal_[k]) ++k;
    border_[i] = k;
  }
}

// While nothing of the literal is matched, the scan jumps to the next place of its first
// character; a mismatch falls back along the borders instead of reading the text again.
std::size_t TREFinder::TScan::Next() {
  const std::string& literal = finder_.literal_;
  const std::size_t size = text_.size();
  if (literal.empty()) return std::string::npos;
  while (pos_ < size) {
    if (matched_ == 0) {
      pos_ = text_.find(literal[0], pos_);
      if (pos_ == std::string::npos) {
        pos_ = size;
        break;
      }
    }
    const char c = text_[pos_];
    while (matched_ > 0 && literal[matched_] != c) matched_ = finder_.border_[matched_ - 1];
    if (literal[matched_] == c) ++matched_;
    ++pos_;
    if (matched_ == literal.size()) {
      matched_ = finder_.border_[matched_ - 1];
      return pos_ - literal.size();
    }
  }
  return std::string::npos;
}

bool TCompiledRE::Encloses(int outer, int inner) const {
  return group_open_[outer] <= group_open_[inner] && group_close_[outer] >= group_close_[inner];
}

bool TCompiledRE::Precedes(int before, int after) const {
  return group_close_[before] < group_open_[after];
}

// ---------------------------------------------------------------------------------------------
// Matching. The walk over the program keeps a stack of choice points: the next alternative of a
// branch, or the next smaller count of a simple repeat. Group positions are recorded as the walk
// passes tnOPEN and tnCLOSE; an undo log lets a backtrack restore them, so the positions at tnEND
// are those of the last pass through each group on the successful path.

TCompiledRE::~TCompiledRE() = default;

std::size_t TCompiledRE::Repeat(const TNode& item, std::size_t pos) const {
  std::size_t end = pos;
  const std::size_t size = input_.size();
  switch (item.kind) {
    case tnANY:
      return size - pos;
    case tnEXACTLY:
      while (end < size && input_[end] == item.operand[0]) ++end;
      break;
    case tnANYOF:
      while (end < size && item.set.test(static_cast<unsigned char>(input_[end]))) ++end;
      break;
    case tnANYBUT:
      while (end < size && !item.set.test(static_cast<unsigned char>(input_[end]))) ++end;
      break;
    default:
      throw EREError(remsg::SErrorInvalidParameter);
  }
  return end - pos;
}

// The largest count not above `count` at which the repeat may hand over to the rest: at least
// the repeat's minimum, and, when the rest starts with a literal, followed by its first character.
std::optional<std::size_t> TCompiledRE::NextCount(int repeat_node, std::size_t save,
                                                  std::size_t count) const {
  const std::size_t min = program_[repeat_node].kind == tnPLUS ? 1 : 0;
  int next = Next(repeat_node);
  std::optional<char> next_char;
  if (next >= 0 && program_[next].kind == tnEXACTLY) next_char = program_[next].operand[0];
  for (std::size_t c = count + 1; c-- > min;) {
    if (!next_char) return c;
    if (save + c < input_.size() && input_[save + c] == *next_char) return c;
  }
  return std::nullopt;
}

bool TCompiledRE::TryAt(std::size_t start, TREGroups& groups, int scan, std::size_t pos) {
  std::vector<TFrame>& stack = stack_;
  std::vector<TUndo>& undo = undo_;
  TREGroups& found = found_;
  stack.clear();
  undo.clear();
  found = TREGroups{};
  const std::size_t size = input_.size();
  pos_ = pos;

  auto record = [&](std::size_t& slot) {
    if (!stack.empty()) undo.push_back({&slot, slot});
    slot = pos_;
  };
  auto push = [&](int node, std::size_t pos, std::size_t count) {
    if (stack.size() >= kMaxBacktrack) throw EREError(remsg::SErrorOutOfMemory);
    stack.push_back({node, pos, count, undo.size()});
  };
  // Resumes at the most recent choice point; false when none is left.
  auto backtrack = [&]() {
    while (!stack.empty()) {
      TFrame& frame = stack.back();
      while (undo.size() > frame.undo) {
        *undo.back().slot = undo.back().value;
        undo.pop_back();
      }
      if (program_[frame.node].kind == tnBRANCH) {
        int alternative = frame.node;
        pos_ = frame.pos;
        int following = Next(alternative);
        if (following >= 0 && program_[following].kind == tnBRANCH) {
          frame.node = following;
        } else {
          stack.pop_back();
        }
        scan = alternative + 1;
        return true;
      }
      std::optional<std::size_t> count;
      if (frame.count > 0) count = NextCount(frame.node, frame.pos, frame.count - 1);
      if (count) {
        frame.count = *count;
        pos_ = frame.pos + *count;
        scan = Next(frame.node);
        return true;
      }
      stack.pop_back();
    }
    return false;
  };

  for (;;) {
    if (scan < 0 || scan >= static_cast<int>(program_.size()))
      throw EREError(remsg::SErrorInvalidParameter);
    const TNode& node = program_[scan];
    int next = Next(scan);
    bool ok = true;
    switch (node.kind) {
      case tnBOL:
        ok = pos_ == 0;
        break;
      case tnEOL:
        ok = pos_ == size;
        break;
      case tnANY:
        ok = pos_ < size;
        if (ok) ++pos_;
        break;
      case tnEXACTLY:
        ok = input_.compare(pos_, node.operand.size(), node.operand) == 0;
        if (ok) pos_ += node.operand.size();
        break;
      case tnANYOF:
      case tnANYBUT:
        ok = pos_ < size &&
             node.set.test(static_cast<unsigned char>(input_[pos_])) == (node.kind == tnANYOF);
        if (ok) ++pos_;
        break;
      case tnNOTHING:
        break;
      case tnBRANCH:
        if (next >= 0 && program_[next].kind == tnBRANCH) push(next, pos_, 0);
        next = scan + 1;
        break;
      case tnSTAR:
      case tnPLUS: {
        std::size_t save = pos_;
        std::optional<std::size_t> count = NextCount(scan, save, Repeat(program_[scan + 1], save));
        ok = count.has_value();
        if (ok) {
          push(scan, save, *count);
          pos_ = save + *count;
        }
        break;
      }
      case tnEND:
        found[0].start = start;
        found[0].end = pos_;
        groups = found;
        return true;
      default:
        if (node.kind > tnOPEN && node.kind <= tnOPEN9) {
          record(found[node.kind - tnOPEN].start);
        } else if (node.kind > tnCLOSE && node.kind <= tnCLOSE9) {
          record(found[node.kind - tnCLOSE].end);
        } else {
          throw EREError(remsg::SErrorInvalidParameter);
        }
        break;
    }
    if (ok && next < 0 && node.kind != tnEND) throw EREError(remsg::SErrorInvalidParameter);
    if (ok) {
      scan = next;
    } else if (!backtrack()) {
      return false;
    }
  }
}

// Gives back the memory of a deep backtracking stack once a match is over.
void TCompiledRE::ReleaseStack() {
  constexpr std::size_t kKept = 4096;
  if (stack_.capacity() > kKept) std::vector<TFrame>().swap(stack_);
  if (undo_.capacity() > kKept) std::vector<TUndo>().swap(undo_);
}

bool TCompiledRE::Exec(const std::string& text, TREGroups& groups) {
  input_ = case_insensitive_ ? UpperText(text) : text;
  groups = TREGroups{};
  struct TReleaseAtEnd {
    TCompiledRE& re;
    ~TReleaseAtEnd() { re.ReleaseStack(); }
  } release_at_end{*this};
  if (!must_.Empty() && TREFinder::TScan(must_, input_).Next() == std::string::npos) return false;
  if (anchored_) return TryAt(0, groups, 0, 0);
  if (!lead_.Empty()) {
    // Only the places where the whole leading literal stands can start a match; the walk
    // resumes after the literal there.
    TREFinder::TScan scan(lead_, input_);
    for (std::size_t at = scan.Next(); at != std::string::npos; at = scan.Next()) {
      if (TryAt(at, groups, lead_next_, at + lead_.Literal().size())) return true;
    }
    return false;
  }
  for (std::size_t at = 0; at <= input_.size(); ++at) {
    if (TryAt(at, groups, 0, at)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

TRegularExpression::TRegularExpression(const std::string& pattern, TREOptions options)
    : options_(options) {
  SetPattern(pattern);
}

TRegularExpression::~TRegularExpression() {
  UnCompile();
}

void TRegularExpression::SetPattern(const std::string& pattern) {
  UnCompile();
  pattern_ = pattern;
  if (options_.Contains(reAutoMatch)) Match(std::string(text_));
}

void TRegularExpression::SetText(const std::string& text) {
  if (options_.Contains(reAutoMatch)) {
    Match(text);
  } else {
    ResetMatches();
    text_ = text;
  }
}

void TRegularExpression::SetREOptions(TREOptions options) {
  if (options == options_) return;
  UnCompile();
  options_ = options;
  if (options_.Contains(reAutoMatch)) Match(std::string(text_));
}

void TRegularExpression::CheckClassIndex(int index) {
  if (index != 0 && index != 1) throw EREError(remsg::SErrorInvalidParameter);
}

const TCharSet& TRegularExpression::GetCharSet(int index) const {
  CheckClassIndex(index);
  return char_set_[index];
}

void TRegularExpression::SetCharSet(int index, const TCharSet& set) {
  CheckClassIndex(index);
  TRECharSet bits = BitsOf(set);
  if (bits == BitsOf(char_set_[index])) return;
  UnCompile();
  char_set_[index] = set;
  char_count_[index] = CountMembers(bits);
  if (options_.Contains(reAutoMatch)) Match(std::string(text_));
}

int TRegularExpression::GetCharCount(int index) const {
  CheckClassIndex(index);
  return char_count_[index];
}

void TRegularExpression::Compile() {
  if (compiled_) return;
  match_count_ = 10;
  ResetMatches();
  const TRECharSet classes[2] = {BitsOf(char_set_[0]), BitsOf(char_set_[1])};
  compiled_ =
      std::make_unique<TCompiledRE>(pattern_, options_.Contains(reCaseInsensitive), classes);
  match_count_ = compiled_->MatchCount();
}

void TRegularExpression::UnCompile() {
  is_match_ = imUnknown;
  compiled_.reset();
}

void TRegularExpression::ResetMatches() {
  is_match_ = imUnknown;
  groups_ = TREGroups{};
}

bool TRegularExpression::Match(const std::string& text) {
  text_ = text;
  if (compiled_) {
    ResetMatches();
  } else {
    Compile();
  }
  bool matched = compiled_->Exec(text_, groups_);
  is_match_ = matched ? imYes : imNo;
  return matched;
}

bool TRegularExpression::GetIsMatch() {
  Compile();
  if (is_match_ == imUnknown) Match(std::string(text_));
  return is_match_ == imYes;
}

int TRegularExpression::GetMatchCount() {
  Compile();
  return match_count_;
}

const TREGroup& TRegularExpression::CheckedGroup(int index) {
  if (!GetIsMatch() || index < 0 || index >= match_count_) throw EREError(remsg::SErrorNotFound);
  return groups_[index];
}

std::string TRegularExpression::GetMatch(int index) {
  const TREGroup& group = CheckedGroup(index);
  if (!group.Matched()) return std::string();
  return text_.substr(group.start, group.end - group.start);
}

int TRegularExpression::GetMatchPos(int index) {
  const TREGroup& group = CheckedGroup(index);
  return group.Matched() ? static_cast<int>(group.start) : -1;
}

int TRegularExpression::GetMatchLen(int index) {
  const TREGroup& group = CheckedGroup(index);
  return group.Matched() ? static_cast<int>(group.end - group.start) : 0;
}

// Without reAutoMatch the positions follow the replacement: a position behind the start s of the
// replaced group moves by the change in length (not below s, for positions inside the replaced
// text). A position at s moves only where it belongs behind the new text: the end of the group
// itself and of the groups that enclose it, and both ends of a group that starts at s and comes
// after it in the pattern. A group that starts before s and ends at s lies before the new text,
// even when it comes later in the pattern (an earlier pass through a repeat).
void TRegularExpression::SetMatch(int index, const std::string& text) {
  const TREGroup replaced = CheckedGroup(index);
  if (!replaced.Matched()) throw EREError(remsg::SErrorNotFound);
  const std::size_t s = replaced.start;
  const std::size_t old_len = replaced.end - replaced.start;
  text_.replace(s, old_len, text);
  if (options_.Contains(reAutoMatch)) {
    Match(std::string(text_));
    return;
  }
  auto shift = [&](std::size_t& p, bool at_start_moves) {
    if (p > s) {
      p = p + text.size() < s + old_len ? s : p + text.size() - old_len;
    } else if (p == s && at_start_moves) {
      p += text.size();
    }
  };
  for (int k = 0; k < match_count_; ++k) {
    TREGroup& group = groups_[k];
    if (!group.Matched()) continue;
    bool after = compiled_->Precedes(index, k) && group.start == s;
    bool encloses = compiled_->Encloses(k, index);
    shift(group.start, after);
    shift(group.end, after || encloses);
  }
}
