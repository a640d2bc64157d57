// The character scanner: positions, quoted strings, comments, escapes and script statements.
#include <gtest/gtest.h>

#include "explorer/model/Mrqerror.h"
#include "explorer/model/Scanner.h"
#include "tests/support/RaisedError.h"

namespace {

// All statements of `script` read with terminator ';', separator "---", the block comment
// "/*,*/" and the line comment "--".
std::vector<std::string> Statements(const std::string& script, char escape = '\0') {
  TScanner scanner;
  TStringList comments{"/*,*/", "--"};
  scanner.SetComments(comments);
  scanner.StmtDelimit = ';';
  scanner.LineDelimit = "---";
  scanner.Escape = escape;
  scanner.SetText(script);
  std::vector<std::string> result;
  // GetStmt sets Pos to -1 after the last statement, and the guard ends the loop after 100
  // statements if that never happens. As the case table shows, an empty script still yields one
  // empty statement.
  for (int guard = 0; scanner.Pos != -1 && guard < 100; ++guard) {
    result.push_back(scanner.GetStmt());
  }
  return result;
}

TEST(Scanner, NewScannerIsEmpty) {
  TScanner scanner;
  EXPECT_EQ(scanner.Pos, 0);
  EXPECT_EQ(scanner.Text, "");
  EXPECT_EQ(scanner.Escape, '\0');
  EXPECT_EQ(scanner.StmtDelimit, '\0');
  EXPECT_FALSE(scanner.EscapeQuote);
  EXPECT_EQ(scanner.Comments().Count(), 0);
  EXPECT_FALSE(scanner.Within(0));
}

TEST(Scanner, PositionAndCharacterTests) {
  TScanner scanner;
  scanner.SetText("ab\r\n'x'");
  // SetText places Pos at 1, and the offsets given to Within, IsChar, IsChars and IsLineEnd count
  // from Pos: Within(0) is 'a', Within(6) is the closing quote (the seventh character), and
  // Within(-1) lies before the text.
  EXPECT_EQ(scanner.Pos, 1);
  EXPECT_TRUE(scanner.Within(0));
  EXPECT_FALSE(scanner.Within(-1));
  EXPECT_TRUE(scanner.Within(6));
  EXPECT_FALSE(scanner.Within(7));
  EXPECT_TRUE(scanner.IsChar(1, 'b'));
  EXPECT_FALSE(scanner.IsChar(-1, '\0'));
  EXPECT_TRUE(scanner.IsChars(0, "ab"));
  // MatchChars moves past a match, so the first call consumes 'a' and the second call compares
  // against 'b' and fails.
  EXPECT_TRUE(scanner.MatchChars("a"));
  EXPECT_FALSE(scanner.MatchChars("a"));
  // GetChar(true) returns the current character and advances, leaving Pos on '\r'; IsLineEnd(0)
  // and IsLineEnd(1) then see '\r' and '\n'.
  EXPECT_EQ(scanner.GetChar(true), 'b');
  EXPECT_TRUE(scanner.IsLineEnd(0));
  EXPECT_TRUE(scanner.IsLineEnd(1));
  EXPECT_FALSE(scanner.IsQuoted());
  scanner.Next();
  scanner.Next();
  // The two Next calls move Pos from '\r' onto the opening quote.
  EXPECT_TRUE(scanner.IsQuoted());
  scanner.Previous();
  // Previous stepped back to '\n', and GetChar(false) reads it without moving.
  EXPECT_EQ(scanner.GetChar(false), '\n');
  scanner.Pos = 100;
  // A Pos beyond the text reads as '\0'.
  EXPECT_EQ(scanner.GetChar(true), '\0');
}

TEST(Scanner, GetTextStopsAtTheSet) {
  TScanner scanner;
  scanner.SetText("name=value");
  EXPECT_EQ(scanner.GetText("="), "name");
  EXPECT_EQ(scanner.Pos, 6);  // the required stop character is consumed
  // The string_view with an explicit length puts the NUL character into the set. With #0 present,
  // the end of the text also ends the token, and a stop character that is found is not consumed.
  TCharSet optional = TCharSet(std::string_view("=\0", 2));
  EXPECT_EQ(scanner.GetText(optional), "value");  // #0: the end is allowed
  EXPECT_FALSE(scanner.Within(0));

  scanner.SetText("a:b");
  EXPECT_EQ(scanner.GetText(TCharSet(std::string_view(":\0", 2))), "a");
  EXPECT_EQ(scanner.Pos, 2);  // with #0 the stop character stays
}

TEST(Scanner, GetTextWithoutRequiredStopRaises) {
  TScanner scanner;
  scanner.SetText("abc");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { scanner.GetText("="); }),
            "Mapping error: Token not found: abc");
}

TEST(Scanner, GetTokenSkipsBlanksAndLineEnds) {
  TScanner scanner;
  scanner.SetText(" \r\n  word;rest");
  EXPECT_EQ(scanner.GetToken(";"), "word");
  EXPECT_EQ(scanner.GetChar(false), 'r');
}

TEST(Scanner, ScanUntilHonoursEscapes) {
  TScanner scanner;
  scanner.Escape = '\\';
  scanner.SetText("a\\;b;c");
  EXPECT_EQ(scanner.GetText(";"), "a;b");  // escaped stop does not stop; escape is removed
  // The escape is removed from Text itself, so the scanned text changes, not only the returned
  // token.
  EXPECT_EQ(scanner.Text, "a;b;c");

  scanner.SetText("a\\;;c");
  EXPECT_EQ(scanner.GetText(";"), "a;");  // a stop right after the escaped one still stops

  scanner.SetText("a\\\\;c");
  EXPECT_EQ(scanner.GetText(";"), "a\\");  // an escaped escape character is literal

  scanner.SetText("ab\\");
  // An escape character with nothing after it stays as it is.
  EXPECT_EQ(scanner.GetText(TCharSet(std::string_view("\0", 1))), "ab\\");
}

TEST(Scanner, IsEscapedLooksAtThePreviousCharacter) {
  TScanner scanner;
  scanner.SetText("a\\b");
  // Pos 3 is 'b', and IsEscaped checks whether the character before Pos is the Escape character.
  scanner.Pos = 3;
  EXPECT_FALSE(scanner.IsEscaped());  // no escape character set
  scanner.Escape = '\\';
  EXPECT_TRUE(scanner.IsEscaped());
  // At Pos 1 there is no previous character.
  scanner.Pos = 1;
  EXPECT_FALSE(scanner.IsEscaped());
}

TEST(Scanner, GetQuotedReturnsTheInnerText) {
  TScanner scanner;
  scanner.SetText("\"a b\"x");
  // GetQuoted leaves Pos just past the closing quote.
  EXPECT_EQ(scanner.GetQuoted(), "a b");
  EXPECT_EQ(scanner.GetChar(false), 'x');

  scanner.EscapeQuote = true;
  scanner.SetText("'it''s' next");
  EXPECT_EQ(scanner.GetQuoted(), "it''s");  // doubled quotes are kept as they stand
  // The quoted text fills positions 1 to 7, so Pos 8 is the blank after it.
  EXPECT_EQ(scanner.Pos, 8);

  scanner.EscapeQuote = false;
  scanner.SetText("'it''s'");
  // Without EscapeQuote, the doubled quote closes the first string, and the next GetQuoted starts
  // at the second quote.
  EXPECT_EQ(scanner.GetQuoted(), "it");
  EXPECT_EQ(scanner.GetQuoted(), "s");
}

TEST(Scanner, UnclosedQuoteRaisesWithItsPosition) {
  TScanner scanner;
  scanner.SetText("ab 'open");
  // Pos 4 is the opening quote, which is the position the message reports.
  scanner.Pos = 4;
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { scanner.ScanQuoted(); }),
            "A closing ' is missing after character 4");
}

TEST(Scanner, CommentStyles) {
  TScanner scanner;
  // An entry "begin,end" is a block comment, and an entry without a comma, such as "--", is a line
  // comment. CommentType gives the index of the entry starting at Pos, or -1 for none.
  TStringList comments{"/*,*/", "--", "{,}"};
  scanner.SetComments(comments);
  scanner.SetText("x/*/ still */--line\r\n\r\ny{z}");
  EXPECT_EQ(scanner.CommentType(), -1);
  scanner.Next();
  EXPECT_EQ(scanner.CommentType(), 0);
  scanner.ScanComment(0);
  EXPECT_EQ(scanner.CommentType(), 1);
  scanner.ScanComment(1);
  EXPECT_EQ(scanner.GetChar(true), 'y');  // past all consecutive line ends
  EXPECT_EQ(scanner.CommentType(), 2);
  scanner.ScanComment(2);
  EXPECT_FALSE(scanner.Within(0));

  // An unclosed block comment raises and names the position where it starts.
  scanner.SetText("/* open");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { scanner.ScanComment(0); }),
            "A closing */ is missing after character 1");
}

TEST(Scanner, SetCommentsSplitsAtTheFirstComma) {
  TScanner scanner;
  TStringList comments{"<,>,", "#"};
  scanner.SetComments(comments);
  // Only the first comma splits "<,>,", so the end marker is ">," and the comma in the text ends
  // the comment together with '>'.
  scanner.SetText("<a>,b");
  EXPECT_EQ(scanner.CommentType(), 0);
  scanner.ScanComment(0);  // end marker ">,"
  EXPECT_EQ(scanner.GetChar(false), 'b');
  // Comments() keeps the entries as they were given, one per line.
  EXPECT_EQ(scanner.Comments().Text(), "<,>,\n#\n");
}

struct ScriptCase {
  const char* script;
  std::vector<std::string> statements;
};

TEST(Scanner, GetStmtSplitsScripts) {
  // Terminators inside quotes and comments do not split a statement. "---" splits only on a line
  // of its own with no leading blanks, and a line comment ends before it. A trailing terminator
  // gives a final empty statement, and blanks and line ends around a statement are trimmed. "Go"
  // is no separator here because LineDelimit is "---".
  const ScriptCase cases[] = {
      {"select 1; select 2", {"select 1", "select 2"}},
      {"select 1;", {"select 1", ""}},
      {"insert into t values ('a;b'); x", {"insert into t values ('a;b')", "x"}},
      {"a /* ; */ b; c", {"a /* ; */ b", "c"}},
      {"a -- ; not\nb; c", {"a -- ; not\nb", "c"}},
      {"a\n---\nb", {"a", "b"}},
      {"a\n---x\nb", {"a\n---x\nb"}},
      {"a\n  ---\nb", {"a\n  ---\nb"}},
      {"a\r\n---\r\nb", {"a", "b"}},
      {"a\nGo\nb", {"a\nGo\nb"}},
      {"a /*\n---\n*/ b; c", {"a /*\n---\n*/ b", "c"}},
      {"a '\n---\n' b", {"a '\n---\n' b"}},
      {"a -- x\n---\nb", {"a -- x", "b"}},
      {"select 1 -- trailing comment", {"select 1 -- trailing comment"}},
      {"  \t padded \r\n;", {"padded", ""}},
      {"", {""}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Statements(c.script), c.statements);
  }
}

TEST(Scanner, SeparatorLineIgnoresCase) {
  TScanner scanner;
  scanner.LineDelimit = "go";
  // LineDelimit is compared without case, so "GO" matches "go".
  scanner.SetText("a\nGO\nb");
  EXPECT_EQ(scanner.GetStmt(), "a");
  EXPECT_EQ(scanner.GetStmt(), "b");
  // Pos -1 marks the end of the script.
  EXPECT_EQ(scanner.Pos, -1);
}

TEST(Scanner, GetStmtPassesEscapedTerminators) {
  // Unlike GetText, GetStmt keeps escape characters in the statement. An escaped escape leaves the
  // following ';' as a terminator.
  EXPECT_EQ(Statements("a\\;b;c", '\\'), (std::vector<std::string>{"a\\;b", "c"}));
  EXPECT_EQ(Statements("a\\\\;b", '\\'), (std::vector<std::string>{"a\\\\", "b"}));
}

TEST(Scanner, GetStmtRaisesForUnclosedQuote) {
  // An unclosed quote inside a statement raises rather than running on to the end.
  EXPECT_THROW(Statements("select 'abc"), EMrqError);
}

}  // namespace
