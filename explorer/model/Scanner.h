// TScanner: a character scanner over one text with a 1-based position, aware of quoted strings,
// comment styles, an escape character, a statement terminator and a separator line. Object
// paths, definition entries, templates and SQL scripts are read with it.
#pragma once

#include <string>
#include <vector>

#include "explorer/model/Strutil.h"
#include "platform/StringList.h"

class TScanner {
 public:
  TScanner() = default;

  int Pos = 0;               // current position, 1 = first character; -1 after the last statement
  std::string LineDelimit;   // separator line: alone at a line start it ends a statement
  std::string Text;          // the text scanned; removing escape characters changes it
  char Escape = '\0';        // makes the next character literal; #0 for none
  char StmtDelimit = '\0';   // statement terminator; #0 for none
  bool EscapeQuote = false;  // a doubled quote inside a quoted string stands for itself

  const TStringList& Comments() const { return comments_; }
  // Comment styles, one per line: start marker "," end marker (empty end: ends at the line end).
  void SetComments(const TStringList& list);

  void SetText(const std::string& text);

  bool Within(int offset) const;
  bool IsChars(int offset, const TCharSet& set) const;
  bool IsChar(int offset, char c) const;
  bool MatchChars(const TCharSet& set);
  bool IsEscaped() const;
  bool IsQuoted() const;
  bool IsLineEnd(int offset) const;
  void Next() { ++Pos; }
  void Previous() { --Pos; }
  char GetChar(bool advance);
  // Index of the first comment style whose start marker stands at Pos, or -1.
  int CommentType() const;

  // Passes the quoted string at Pos; EMrqError when it is not closed.
  void ScanQuoted();
  // Passes the comment of style `index` that starts at Pos; EMrqError for an open block comment.
  void ScanComment(int index);
  // Advances to the end or to a character of `set`, removing escape characters on the way.
  void ScanUntil(const TCharSet& set);
  // The text up to the first character of `set`. With #0 in `set` the end of the text is an
  // allowed stop and the stop character stays; otherwise the end raises EMrqError and the stop
  // character is consumed.
  std::string GetText(const TCharSet& set);
  // GetText after skipping spaces and line ends.
  std::string GetToken(const TCharSet& set);
  // The characters between the quote at Pos and its closing quote, as they stand.
  std::string GetQuoted();
  // The next statement of a script, trimmed; Pos becomes -1 after the last one.
  std::string GetStmt();

 private:
  char At(int offset) const;
  // True when an odd run of escape characters, none before position `from`, precedes Pos.
  bool EscapedSince(int from) const;

  TStringList comments_;                     // comment styles as set
  std::vector<std::string> comment_starts_;  // start marker of each style
  std::vector<std::string> comment_ends_;    // end marker of each style (empty: line comment)
};
