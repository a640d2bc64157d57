/*
 * A scanner over Text with a 1-based Pos, where the look-ahead helpers go through Within so that
 * positions outside the text read as '\0' instead of failing. ScanQuoted and ScanComment pass
 * whole strings and comments, and GetStmt relies on them so that a terminator or separator line
 * inside one does not end a statement. ScanUntil, beneath GetText and GetToken, deletes escape
 * characters from Text while reading it. SetText must come first, since Pos starts at 0 and
 * GetStmt treats a Pos below 1 as finished.
 */
#include "explorer/model/Scanner.h"

#include <algorithm>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"

namespace {

bool IsQuoteChar(char c) {
  return c == '"' || c == '\'';
}
bool IsLineEndChar(char c) {
  return c == '\r' || c == '\n';
}

// The 1-based range first..last-1 of `text`, empty where it lies outside.
std::string Slice(const std::string& text, int first, int last) {
  int from = std::max(first, 1);
  int to = std::min(last, static_cast<int>(text.size()) + 1);
  if (to <= from) return std::string();
  return text.substr(from - 1, to - from);
}

// `text` without leading and trailing blanks and control characters.
std::string TrimControls(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

void TScanner::SetComments(const TStringList& list) {
  // An unchanged list keeps its split markers; a style without a comma gets an empty end marker
  // and acts as a line comment.
  if (list.Text() == comments_.Text()) return;
  comments_.Assign(list);
  comment_starts_.clear();
  comment_ends_.clear();
  for (int i = 0; i < comments_.Count(); ++i) {
    comment_starts_.push_back(LeftOfFirst(comments_[i], ','));
    comment_ends_.push_back(RightOfFirst(comments_[i], ','));
  }
}

void TScanner::SetText(const std::string& text) {
  Text = text;
  Pos = 1;
}

char TScanner::At(int offset) const {
  return Within(offset) ? Text[Pos + offset - 1] : '\0';
}

bool TScanner::Within(int offset) const {
  int at = Pos + offset;
  return at >= 1 && at <= static_cast<int>(Text.size());
}

bool TScanner::IsChars(int offset, const TCharSet& set) const {
  return Within(offset) && set.Contains(At(offset));
}

bool TScanner::IsChar(int offset, char c) const {
  return Within(offset) && At(offset) == c;
}

bool TScanner::MatchChars(const TCharSet& set) {
  if (!IsChars(0, set)) return false;
  Next();
  return true;
}

bool TScanner::IsEscaped() const {
  return Escape != '\0' && IsChar(-1, Escape);
}

bool TScanner::IsQuoted() const {
  return Within(0) && IsQuoteChar(At(0));
}

bool TScanner::IsLineEnd(int offset) const {
  return Within(offset) && IsLineEndChar(At(offset));
}

char TScanner::GetChar(bool advance) {
  char c = At(0);
  if (advance) Next();
  return c;
}

int TScanner::CommentType() const {
  for (size_t i = 0; i < comment_starts_.size(); ++i) {
    if (!comment_starts_[i].empty() && Match(comment_starts_[i], Text, Pos, false)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool TScanner::EscapedSince(int from) const {
  if (Escape == '\0') return false;
  int run = 0;
  // Counts the escape characters right before Pos, never going below `from` or the text start;
  // with Escape '\', two before Pos give an even run and the character at Pos is not escaped,
  // while three give an odd run and it is.
  for (int at = Pos - 1; at >= from && at >= 1 && Text[at - 1] == Escape; --at) ++run;
  return run % 2 == 1;
}

void TScanner::ScanQuoted() {
  char quote = At(0);
  int start = Pos;
  Next();
  while (Within(0)) {
    // Counting from start+1 keeps characters before the string from escaping its closing quote;
    // with EscapeQuote a doubled quote is skipped as a pair and the string goes on.
    if (At(0) == quote && !EscapedSince(start + 1)) {
      if (EscapeQuote && IsChar(1, quote)) {
        Pos += 2;
        continue;
      }
      Next();
      return;
    }
    Next();
  }
  MrqErrorFmt(SErrorMissingStringAt, {std::string(1, quote), start});
}

void TScanner::ScanComment(int index) {
  int start = Pos;
  const std::string& end = comment_ends_.at(index);
  Pos += static_cast<int>(comment_starts_.at(index).size());
  // A block comment ends right after its end marker; a line comment also passes every line-end
  // character that follows, blank lines included.
  if (!end.empty()) {
    while (Within(0)) {
      if (Match(end, Text, Pos, false)) {
        Pos += static_cast<int>(end.size());
        return;
      }
      Next();
    }
    MrqErrorFmt(SErrorMissingStringAt, {end, start});
  }
  while (Within(0) && !IsLineEnd(0)) Next();
  while (IsLineEnd(0)) Next();
}

void TScanner::ScanUntil(const TCharSet& set) {
  // After an escape character is removed, the character now before Pos is literal even when it
  // is itself the escape character.
  bool literal_before = false;
  while (true) {
    // Erasing the escape at Pos-1 moves the escaped character to just before Pos, so it stays in
    // Text without being tested against `set`: with Escape '\' and set {','}, the text `a\,b`
    // becomes `a,b` and the scan runs on to the end.
    if (!literal_before && Within(0) && IsEscaped()) {
      Text.erase(static_cast<size_t>(Pos) - 2, 1);
      literal_before = true;
      continue;
    }
    literal_before = false;
    if (!Within(0) || set.Contains(At(0))) return;
    Next();
  }
}

std::string TScanner::GetText(const TCharSet& set) {
  int start = Pos;
  ScanUntil(set);
  bool optional_stop = set.Contains('\0');
  if (!Within(0) && !optional_stop) MrqErrorCxt(SErrorMapping, "Token not found: " + Text);
  std::string result = Slice(Text, start, Pos);
  if (Within(0) && !optional_stop) Next();
  return result;
}

std::string TScanner::GetToken(const TCharSet& set) {
  while (Within(0) && (At(0) == ' ' || IsLineEndChar(At(0)))) Next();
  return GetText(set);
}

std::string TScanner::GetQuoted() {
  int start = Pos;
  ScanQuoted();
  return Slice(Text, start + 1, Pos - 1);
}

std::string TScanner::GetStmt() {
  if (Pos < 1) {
    Pos = -1;
    return std::string();
  }
  int start = Pos;
  int consume = 0;
  int separator = static_cast<int>(LineDelimit.size());
  while (Within(0)) {
    if (EscapedSince(start)) {
      Next();
      continue;
    }
    char c = At(0);
    if (StmtDelimit != '\0' && c == StmtDelimit) {
      consume = 1;
      break;
    }
    // A separator line counts only at a line start, compared ignoring ASCII case, with a line end
    // or the text end after it; consume then passes it and one line-end character, so "GO" before
    // CR LF leaves the LF for the next statement's trim.
    if (separator > 0 && (Pos == 1 || IsLineEnd(-1)) && Match(LineDelimit, Text, Pos, true) &&
        (IsLineEnd(separator) || !Within(separator))) {
      consume = separator + 1;
      break;
    }
    if (IsQuoteChar(c)) {
      ScanQuoted();
      continue;
    }
    int comment = CommentType();
    if (comment >= 0) {
      ScanComment(comment);
      continue;
    }
    Next();
  }
  std::string statement = TrimControls(Slice(Text, start, Pos));
  // Running off the end sets Pos to -1: for "select 1;\nselect 2" with ';' as terminator, the
  // first call returns "select 1" and the second "select 2".
  Pos = Within(0) ? Pos + consume : -1;
  return statement;
}
