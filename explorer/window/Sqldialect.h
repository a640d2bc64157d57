// The SQL dialects that the SQL editor knows: which dialect a database's driver speaks, each
// dialect's keywords, the lexer that cuts one line of SQL into the tokens the editor colours and
// the brackets it matches, and how a name is written into a statement of the dialect.
//
// Lexer rules:
//   1. A line is scanned from the state the line before it ended in; a block comment, a string
//      or a quoted identifier may span lines, and the state says which one is open.
//   2. Brackets count only outside comments, strings and quoted identifiers.
//   3. Keywords ignore letter case; a word that is no keyword of the dialect is a plain name and
//      gets no token.
#pragma once

#include <QChar>
#include <QString>
#include <vector>

// The dialect of a kind of database.
enum TSqlDialect { sdGeneric, sdSQLite, sdPostgreSQL, sdFirebird };

// What a piece of SQL text is.
enum TSqlToken { stNone, stKeyword, stString, stIdentifier, stNumber, stComment };

// The dialect of the engine driver `driver_name`: the SQLite, PostgreSQL and Firebird drivers and
// the ODBC drivers for those servers speak their own; every other driver the generic one.
TSqlDialect SqlDialectOfDriver(const QString& driver_name);

// Whether `word` is a keyword of `dialect`, ignoring letter case.
bool IsSqlKeyword(TSqlDialect dialect, const QString& word);

// `name` as it is written into a statement of `dialect`: as it is when the dialect reads it back
// unquoted as the same name, otherwise in double quotes with inner quotes doubled.
QString QuoteSqlIdentifier(TSqlDialect dialect, const QString& name);

// A construct that is open at the end of a line.
enum TSqlOpen {
  soNone,          // nothing: the next line starts plain
  soComment,       // a block comment, `depth` deep
  soString,        // a string in single quotes
  soEscapeString,  // a string in single quotes with backslash escapes (PostgreSQL E'...')
  soIdentifier,    // an identifier in double quotes
  soBackquoted,    // an identifier in back quotes
  soBracketed,     // an identifier in square brackets (SQLite)
  soDollarString,  // a dollar-quoted string, closed by `tag` (PostgreSQL $tag$...$tag$)
};

// Where the lexer stands at the end of a line.
struct TSqlLexState {
  TSqlOpen open = soNone;  // what is open
  int depth = 0;           // the nesting depth of an open block comment
  QString tag;             // the closing delimiter of an open dollar-quoted string, "$tag$"

  // A number that differs between different states (up to a hash of the tag).
  int Code() const;
};

// A run of text of one token.
struct TSqlSpan {
  int start;        // its first character in the line
  int length;       // its number of characters
  TSqlToken token;  // what it is
};

// A bracket outside comments, strings and quoted identifiers.
struct TSqlBracket {
  int position;   // its place in the line
  QChar bracket;  // one of ( ) [ ]
};

// What the lexer finds in one line.
struct TSqlLine {
  std::vector<TSqlSpan> spans;        // the tokens, in order; plain text is left out
  std::vector<TSqlBracket> brackets;  // the brackets, in order
  TSqlLexState end;                   // the state at the end of the line
};

// Cuts `line` of `dialect` into tokens, starting in `start`.
TSqlLine ScanSqlLine(TSqlDialect dialect, const QString& line, const TSqlLexState& start);

// Whether `c` may stand inside an unquoted name.
bool IsSqlWordChar(QChar c);

// The bracket that closes or opens `bracket` (')' for '(', '[' for ']'), or a null character.
QChar SqlBracketPartner(QChar bracket);
