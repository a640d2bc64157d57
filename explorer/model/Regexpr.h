// Regular expressions: the pattern object TRegularExpression that callers use to match, read and
// replace groups, the compiled node program TCompiledRE with its backtracking matcher, the
// exception EREError and its message table.
//
// Syntax: literals, "." any character, "^" and "$" the beginning and end of the whole text,
// "[set]" / "[^set]" with ranges, "\_" and "\w" (= "\W") two redefinable character classes,
// "\c" a literal c, "(...)" groups 1 to 9, "|" alternatives, and the greedy repeats "*", "+", "?".
// Matching is leftmost-first with backtracking: at the first start position where the program
// matches, the first alternative and the longest repeat that let the rest match win.
//
// The matcher keeps its choice points on a heap stack, never on the machine stack. A match that
// needs more than kMaxBacktrack pending choice points at once raises "Out of memory". Compiling
// takes time linear in the pattern; finding the literal that every match starts with, or must
// contain, takes time linear in the text (TREFinder), however the literal's prefixes recur.
#pragma once

#include "platform/Exception.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/model/Strutil.h"
#include "platform/EnumSet.h"

// Messages of EREError.
namespace remsg {
inline constexpr char SErrorNotFound[] = "No match found for regular expression";
inline constexpr char SErrorInvalidParameter[] = "Invalid parameter";
inline constexpr char SErrorOutOfMemory[] = "Out of memory";
inline constexpr char SErrorTooManySubExps[] = "Too many sub-expressions";
inline constexpr char SErrorUnmatchedParens[] = "Unmatched \"(\"";
inline constexpr char SErrorInvalidRepeat[] = "Invalid use of a repeat";
inline constexpr char SErrorNestedRepeat[] = "Nested repeats not allowed";
inline constexpr char SErrorInvalidRange[] = "Invalid range specifier";
inline constexpr char SErrorUnmatchedBracket[] = "Unmatched \"[\"";
inline constexpr char SErrorTrailingBackslash[] = "Trailing \"\\\" not allowed";
inline constexpr char SErrorInternal[] = "*** internal RE error ***";
}  // namespace remsg

// Raised for a pattern that does not compile, a group asked for without a match, or a match that
// exceeds the backtracking limit.
KVL_EXCEPTION(EREError, Exception);

enum TREOption {
  reCaseInsensitive,  // match without regard to letter case
  reAutoMatch,        // match again whenever the pattern, text, options or a class change
};

using TREOptions = TEnumSet<TREOption>;

enum TIsMatch { imUnknown, imNo, imYes };

// The members of a character class or set, as the compiled program holds them.
using TRECharSet = std::bitset<256>;

// Node types of the compiled program. tnOPEN + n and tnCLOSE + n mark group n (1 to 9).
enum TNodeKind : std::uint8_t {
  tnEND,      // the match succeeds
  tnBOL,      // the beginning of the text
  tnEOL,      // the end of the text
  tnANY,      // any one character
  tnANYOF,    // one character of the operand
  tnANYBUT,   // one character not in the operand
  tnBRANCH,   // one alternative; the alternatives of a choice are linked through `next`
  tnEXACTLY,  // the operand's characters
  tnNOTHING,  // the empty text; with a negative `next` it loops back to a repeated item
  tnSTAR,     // the simple node after it, zero or more times, greedy
  tnPLUS,     // the simple node after it, one or more times, greedy
  tnOPEN,
  tnOPEN1,
  tnOPEN2,
  tnOPEN3,
  tnOPEN4,
  tnOPEN5,
  tnOPEN6,
  tnOPEN7,
  tnOPEN8,
  tnOPEN9,
  tnCLOSE,
  tnCLOSE1,
  tnCLOSE2,
  tnCLOSE3,
  tnCLOSE4,
  tnCLOSE5,
  tnCLOSE6,
  tnCLOSE7,
  tnCLOSE8,
  tnCLOSE9,
};

// Properties of a compiled item, gathered while parsing.
enum TNodeFlag : std::uint8_t {
  nfHasWidth = 1,  // never matches the empty text
  nfSimple = 2,    // matches exactly one character
  nfSPStart = 4,   // starts with a "*" or "+" repeat
};
using TNodeFlags = std::uint8_t;

// One node of the program.
struct TNode {
  TNodeKind kind;
  int next = 0;         // signed distance to the following node; 0: none
  std::string operand;  // tnEXACTLY: the characters; tnANYOF/tnANYBUT: the members of the set
  TRECharSet set;       // tnANYOF/tnANYBUT: the operand as a set, for the matcher
};

// Start and end of one group in the text; npos for a group that did not take part.
struct TREGroup {
  static constexpr std::size_t npos = std::size_t(-1);
  std::size_t start = npos;
  std::size_t end = npos;
  bool Matched() const { return start != npos && end != npos; }
};
using TREGroups = std::array<TREGroup, 10>;

// A literal prepared for finding all its occurrences in a text, from left to right, in time
// linear in the text and the literal together (Knuth-Morris-Pratt).
class TREFinder {
 public:
  TREFinder() = default;
  explicit TREFinder(std::string literal);

  const std::string& Literal() const { return literal_; }
  bool Empty() const { return literal_.empty(); }

  // The occurrences of the literal in one text.
  class TScan {
   public:
    TScan(const TREFinder& finder, const std::string& text) : finder_(finder), text_(text) {}
    // The start of the next occurrence (occurrences may overlap); npos when there is none.
    std::size_t Next();

   private:
    const TREFinder& finder_;
    const std::string& text_;
    std::size_t pos_ = 0;      // the next character of the text to read
    std::size_t matched_ = 0;  // how much of the literal ends just before pos_
  };

 private:
  std::string literal_;
  std::vector<std::size_t> border_;  // border_[i]: the longest proper border of literal_[0..i]
};

// The program compiled from one pattern, and the matcher that runs it over a text. The operand
// of tnSTAR, tnPLUS and tnBRANCH is the node that follows it.
class TCompiledRE {
 public:
  // The most choice points that a match may keep pending at once.
  static constexpr std::size_t kMaxBacktrack = std::size_t(1) << 20;

  // Compiles `pattern`; `classes` are the members of class 0 and 1 (empty: their defaults).
  // Raises EREError when the pattern is not valid.
  TCompiledRE(const std::string& pattern, bool case_insensitive, const TRECharSet (&classes)[2]);
  ~TCompiledRE();
  TCompiledRE(const TCompiledRE&) = delete;
  TCompiledRE& operator=(const TCompiledRE&) = delete;

  // 1 plus the number of groups.
  int MatchCount() const { return group_count_ + 1; }
  // The leftmost match in `text`, with the positions of its groups; false when there is none.
  bool Exec(const std::string& text, TREGroups& groups);
  // Whether group `outer` (0 to 9) contains group `inner` in the pattern (a group contains
  // itself; group 0 contains every group).
  bool Encloses(int outer, int inner) const;
  // Whether group `before` ends in the pattern before group `after` begins.
  bool Precedes(int before, int after) const;

  const std::vector<TNode>& Program() const { return program_; }

 private:
  class TParser;
  struct TFrame;
  struct TUndo;

  // Walks the program from node `scan` at position `pos` for a match that starts at `start`.
  bool TryAt(std::size_t start, TREGroups& groups, int scan, std::size_t pos);
  void ReleaseStack();
  std::size_t Repeat(const TNode& item, std::size_t pos) const;
  std::optional<std::size_t> NextCount(int repeat_node, std::size_t save, std::size_t count) const;
  int Next(int node) const;
  void Analyse(TNodeFlags flags);

  bool case_insensitive_;
  std::string pattern_;            // as compiled (upper-cased for case-insensitive matching)
  std::vector<TNode> program_;     // node 0 is the first node
  int group_count_ = 0;            // groups 1 .. groupCount_
  std::size_t group_open_[10]{};   // pattern index of each group's "("
  std::size_t group_close_[10]{};  // pattern index of each group's ")"
  TREFinder lead_;                 // the literal that every match starts with; empty when none
  int lead_next_ = -1;             // the node after that literal
  bool anchored_ = false;          // every match starts at the beginning of the text
  TREFinder must_;                 // a literal that every match contains; empty when none
  std::string input_;              // while matching: the text (upper-cased when case-insensitive)
  std::size_t pos_ = 0;            // while matching: the current position
  std::vector<TFrame> stack_;      // while matching: the pending choice points
  std::vector<TUndo> undo_;        // while matching: group positions to restore on backtracking
  TREGroups found_;                // while matching: the groups of the current attempt
};

// A pattern with options and character classes, the text it is matched against and the groups of
// the last match. Positions are 0-based offsets into Text().
class TRegularExpression {
 public:
  explicit TRegularExpression(const std::string& pattern = "", TREOptions options = {});
  ~TRegularExpression();
  TRegularExpression(const TRegularExpression&) = delete;
  TRegularExpression& operator=(const TRegularExpression&) = delete;

  const std::string& Pattern() const { return pattern_; }
  void SetPattern(const std::string& pattern);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  TREOptions Options() const { return options_; }
  void SetREOptions(TREOptions options);
  // Class 0 ("\_") or 1 ("\w"); an empty set stands for the class's default. Another index raises
  // "Invalid parameter".
  const TCharSet& GetCharSet(int index) const;
  void SetCharSet(int index, const TCharSet& set);
  // The number of members of the class among the characters 1 to 255.
  int GetCharCount(int index) const;

  void Compile();
  void UnCompile();
  bool GetCompiled() const { return compiled_ != nullptr; }
  void ResetMatches();
  bool Match(const std::string& text);
  bool GetIsMatch();
  int GetMatchCount();
  // Group `index` of the match (0: the whole match). A group that did not take part has an empty
  // text, position -1 and length 0. Without a match or with an index outside 0 ..
  // GetMatchCount()-1 these raise "No match found for regular expression".
  std::string GetMatch(int index);
  int GetMatchPos(int index);
  int GetMatchLen(int index);
  // Replaces the text of group `index` inside Text(); the positions of the other groups follow.
  void SetMatch(int index, const std::string& text);

 private:
  const TREGroup& CheckedGroup(int index);
  static void CheckClassIndex(int index);

  std::string pattern_;
  std::string text_;
  TREOptions options_;
  int char_count_[2] = {0, 0};
  TCharSet char_set_[2];
  TIsMatch is_match_ = imUnknown;
  int match_count_ = 10;
  TREGroups groups_;
  std::unique_ptr<TCompiledRE> compiled_;
};
