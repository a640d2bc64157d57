// The dialects' keywords, the driver names that pick a dialect, quoting names and the line lexer.
#include "explorer/window/Sqldialect.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <initializer_list>

namespace {

// Splits each group at spaces, skipping empty parts, so doubled or trailing spaces add no empty
// word; a word that appears in several groups is held once.
QSet<QString> Words(std::initializer_list<const char*> groups) {
  QSet<QString> words;
  for (const char* group : groups) {
    for (const QString& word : QString::fromLatin1(group).split(' ', Qt::SkipEmptyParts)) {
      words.insert(word);
    }
  }
  return words;
}

// The keywords of SQLite's parser.
const QSet<QString>& SQLiteKeywords() {
  // The set is built on the first call and shared by every later call.
  static const QSet<QString> words = Words({
      "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE",
      "BEGIN BETWEEN BY CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT",
      "CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT",
      "DEFERRABLE DEFERRED DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT",
      "EXCLUDE EXCLUSIVE EXISTS EXPLAIN FAIL FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL",
      "GENERATED GLOB GROUP GROUPS HAVING IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER",
      "INSERT INSTEAD INTERSECT INTO IS ISNULL JOIN KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED",
      "NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF OFFSET ON OR ORDER OTHERS OUTER OVER",
      "PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE RANGE RECURSIVE REFERENCES REGEXP",
      "REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT",
      "SELECT SET TABLE TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER UNBOUNDED UNION UNIQUE",
      "UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN WHERE WINDOW WITH WITHOUT",
  });
  return words;
}

// PostgreSQL's reserved key words, the words of its statements and its built-in type names.
const QSet<QString>& PostgreSQLKeywords() {
  static const QSet<QString> words = Words({
      "ALL ANALYSE ANALYZE AND ANY ARRAY AS ASC ASYMMETRIC AUTHORIZATION BINARY BOTH CASE CAST",
      "CHECK COLLATE COLLATION COLUMN CONCURRENTLY CONSTRAINT CREATE CROSS CURRENT_CATALOG",
      "CURRENT_DATE CURRENT_ROLE CURRENT_SCHEMA CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER",
      "DEFAULT DEFERRABLE DESC DISTINCT DO ELSE END EXCEPT FALSE FETCH FOR FOREIGN FREEZE FROM",
      "FULL GRANT GROUP HAVING ILIKE IN INITIALLY INNER INTERSECT INTO IS ISNULL JOIN LATERAL",
      "LEADING LEFT LIKE LIMIT LOCALTIME LOCALTIMESTAMP NATURAL NOT NOTNULL NULL OFFSET ON ONLY",
      "OR ORDER OUTER OVERLAPS PLACING PRIMARY REFERENCES RETURNING RIGHT SELECT SESSION_USER",
      "SIMILAR SOME SYMMETRIC SYSTEM_USER TABLE TABLESAMPLE THEN TO TRAILING TRUE UNION UNIQUE",
      "USER USING VARIADIC VERBOSE WHEN WHERE WINDOW WITH",
      "ABORT ADD ALTER BEGIN BETWEEN BY CALL CASCADE CHECKPOINT CLUSTER COMMENT COMMIT CONFLICT",
      "COPY CURSOR DATABASE DEALLOCATE DECLARE DELETE DISCARD DOMAIN DROP EACH ESCAPE EXCLUDE",
      "EXECUTE EXISTS EXPLAIN EXTENSION FIRST FOLLOWING FUNCTION IF INDEX INHERITS INSERT",
      "INSTEAD LANGUAGE LAST LISTEN LOCK MATERIALIZED MERGE NOTHING NOTIFY NULLS OVER OWNED",
      "OWNER PARTITION PRECEDING PREPARE PROCEDURE RANGE REASSIGN RECURSIVE REFRESH REINDEX",
      "RELEASE RENAME REPLACE RESET RESTRICT RETURNS REVOKE ROLE ROLLBACK ROW ROWS RULE",
      "SAVEPOINT SCHEMA SEQUENCE SET SHOW START TEMP TEMPORARY TRANSACTION TRIGGER TRUNCATE",
      "UNBOUNDED UNLISTEN UNLOGGED UPDATE VACUUM VALUES VIEW",
      "BIGINT BIT BOOLEAN CHAR CHARACTER DEC DECIMAL DOUBLE FLOAT INT INTEGER INTERVAL NUMERIC",
      "PRECISION REAL SMALLINT TIME TIMESTAMP VARCHAR VARYING ZONE",
  });
  return words;
}

// Firebird's reserved words and the words of its statements and procedure language.
const QSet<QString>& FirebirdKeywords() {
  static const QSet<QString> words = Words({
      "ADD ADMIN ALL ALTER AND ANY AS AT AVG BEGIN BETWEEN BIGINT BIT_LENGTH BLOB BOOLEAN BOTH",
      "BY CASE CAST CHAR CHAR_LENGTH CHARACTER CHARACTER_LENGTH CHECK CLOSE COLLATE COLUMN",
      "COMMIT CONNECT CONSTRAINT COUNT CREATE CROSS CURRENT CURRENT_CONNECTION CURRENT_DATE",
      "CURRENT_ROLE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_TRANSACTION CURRENT_USER CURSOR DATE",
      "DAY DEC DECIMAL DECLARE DEFAULT DELETE DELETING DETERMINISTIC DISCONNECT DISTINCT",
      "DOUBLE DROP ELSE END ESCAPE EXECUTE EXISTS EXTERNAL EXTRACT FALSE FETCH FILTER FLOAT",
      "FOR FOREIGN FROM FULL FUNCTION GDSCODE GLOBAL GRANT GROUP HAVING HOUR IN INDEX INNER",
      "INSENSITIVE INSERT INSERTING INT INTEGER INTO IS JOIN LEADING LEFT LIKE LONG LOWER MAX",
      "MERGE MIN MINUTE MONTH NATIONAL NATURAL NCHAR NO NOT NULL NUMERIC OCTET_LENGTH OF OFFSET",
      "ON ONLY OPEN OR ORDER OUTER OVER PARAMETER PLAN POSITION POST_EVENT PRECISION PRIMARY",
      "PROCEDURE RDB$DB_KEY RDB$RECORD_VERSION REAL RECORD_VERSION RECREATE RECURSIVE",
      "REFERENCES RELEASE RETURN RETURNING_VALUES RETURNS REVOKE RIGHT ROLLBACK ROW_COUNT ROWS",
      "SAVEPOINT SCROLL SECOND SELECT SENSITIVE SET SIMILAR SMALLINT SOME SQLCODE SQLSTATE",
      "START SUM TABLE THEN TIME TIMESTAMP TO TRAILING TRIGGER TRIM TRUE UNION UNIQUE UNKNOWN",
      "UPDATE UPDATING UPPER USER USING VALUE VALUES VARCHAR VARIABLE VARYING VIEW WHEN WHERE",
      "WHILE WITH YEAR",
      "ACTIVE AFTER ASC AUTONOMOUS BEFORE BLOCK CASCADE COALESCE COMPUTED CONTAINING DESC DO",
      "DOMAIN EXCEPTION EXIT FIRST GENERATOR IF IIF INACTIVE KEY LAST LIST NULLS PASSWORD",
      "RESTRICT RETURNING ROLE SEQUENCE SKIP STARTING SUSPEND TRANSACTION TYPE",
  });
  return words;
}

// The reserved words of standard SQL that every server knows.
const QSet<QString>& GenericKeywords() {
  static const QSet<QString> words = Words({
      "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BEGIN BETWEEN BIGINT BY CASCADE CASE CAST",
      "CHAR CHARACTER CHECK CLOSE COLLATE COLUMN COMMIT CONSTRAINT CREATE CROSS CURRENT",
      "CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR DATE DECIMAL DECLARE",
      "DEFAULT DELETE DESC DISTINCT DOUBLE DROP ELSE END ESCAPE EXCEPT EXECUTE EXISTS FALSE",
      "FETCH FLOAT FOR FOREIGN FROM FULL FUNCTION GRANT GROUP HAVING IN INDEX INNER INSERT INT",
      "INTEGER INTERSECT INTO IS JOIN KEY LEFT LIKE NATURAL NOT NULL NUMERIC OF ON OPEN OR",
      "ORDER OUTER PRECISION PRIMARY PROCEDURE REAL REFERENCES RESTRICT REVOKE RIGHT ROLLBACK",
      "SCHEMA SELECT SET SMALLINT SOME TABLE THEN TIME TIMESTAMP TO TRANSACTION TRIGGER TRUE",
      "UNION UNIQUE UPDATE USER USING VALUES VARCHAR VARYING VIEW WHEN WHERE WITH",
  });
  return words;
}

// sdGeneric, and any value that matches no case, falls through to the generic words.
const QSet<QString>& KeywordsOf(TSqlDialect dialect) {
  switch (dialect) {
    case sdSQLite:
      return SQLiteKeywords();
    case sdPostgreSQL:
      return PostgreSQLKeywords();
    case sdFirebird:
      return FirebirdKeywords();
    case sdGeneric:
      break;
  }
  return GenericKeywords();
}

bool IsWordStart(QChar c) {
  return c.isLetter() || c == '_';
}

// The characters of the unquoted name that starts at `start`.
int WordEnd(const QString& line, int start) {
  // The first character is not checked here; callers call this only at a word start or after a
  // '$'.
  int i = start;
  while (i < line.size() && IsSqlWordChar(line[i])) ++i;
  return i;
}

// The end of the number that starts at `start`: digits with a decimal point and an exponent, or
// a hexadecimal number after 0x.
int NumberEnd(const QString& line, int start) {
  int n = static_cast<int>(line.size());
  int i = start;
  auto digits = [&](auto is_digit) {
    while (i < n && is_digit(line[i])) ++i;
  };
  auto decimal = [](QChar c) { return c.isDigit(); };
  auto hexadecimal = [](QChar c) {
    return c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
  };
  // The hexadecimal form needs at least one hex digit after the x. "0x1F" at start ends 4 further
  // on, while "0xg" fails the test and returns after the "0" as a decimal number.
  if (line[i] == '0' && i + 2 < n && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
      hexadecimal(line[i + 2])) {
    i += 2;
    digits(hexadecimal);
    return i;
  }
  // Covers "12", "1.5" and, when called at a '.', ".5"; an 'e' counts only when a digit follows it
  // or its sign. "1.5e+3" takes all 6 characters, while "2e" ends after the "2".
  digits(decimal);
  if (i < n && line[i] == '.') {
    ++i;
    digits(decimal);
  }
  if (i < n && (line[i] == 'e' || line[i] == 'E')) {
    int e = i + 1;
    if (e < n && (line[e] == '+' || line[e] == '-')) ++e;
    if (e < n && line[e].isDigit()) {
      i = e;
      digits(decimal);
    }
  }
  return i;
}

// The dollar-quote delimiter "$tag$" that starts at `start`, or empty.
QString DollarTag(const QString& line, int start) {
  // "$$" is returned as is. A tag must start with a letter or '_' and end with '$', so "$fn$x"
  // gives "$fn$", while "$1" and an unclosed "$fn" give empty.
  int i = start + 1;
  if (i < line.size() && line[i] == '$') return QStringLiteral("$$");
  if (i >= line.size() || !IsWordStart(line[i])) return QString();
  while (i < line.size() && (line[i].isLetterOrNumber() || line[i] == '_')) ++i;
  if (i >= line.size() || line[i] != '$') return QString();
  return line.mid(start, i - start + 1);
}

// Scans the text of an open construct from `start`; the position after its end, or -1 when it
// stays open past the line (`state` then holds what stays open).
int CloseOpen(TSqlDialect dialect, const QString& line, int start, TSqlLexState& state) {
  int n = static_cast<int>(line.size());
  int i = start;
  switch (state.open) {
    case soComment:
      while (i < n) {
        if (line[i] == '*' && i + 1 < n && line[i + 1] == '/') {
          i += 2;
          if (--state.depth == 0) return i;
        } else if (dialect == sdPostgreSQL && line[i] == '/' && i + 1 < n && line[i + 1] == '*') {
          i += 2;
          ++state.depth;
        } else {
          ++i;
        }
      }
      return -1;
    case soString:
    case soEscapeString:
      while (i < n) {
        // A backslash skips the character after it, so \' does not close an escape string; at the
        // end of the line the skip runs past it and the string stays open.
        if (state.open == soEscapeString && line[i] == '\\') {
          i += 2;
        } else if (line[i] == '\'') {
          // A doubled quote stands for one quote inside the string and does not close it.
          if (i + 1 < n && line[i + 1] == '\'') {
            i += 2;
          } else {
            return i + 1;
          }
        } else {
          ++i;
        }
      }
      return -1;
    case soIdentifier:
    case soBackquoted:
    case soBracketed: {
      QChar close = state.open == soIdentifier ? '"' : state.open == soBackquoted ? '`' : ']';
      while (i < n) {
        if (line[i] != close) {
          ++i;
        } else if (close != ']' && i + 1 < n && line[i + 1] == close) {
          i += 2;
        } else {
          return i + 1;
        }
      }
      return -1;
    }
    case soDollarString: {
      // A dollar string closes only at the same tag, on this line or a later one; the result lies
      // just past that tag.
      qsizetype end = line.indexOf(state.tag, i);
      return end < 0 ? -1 : static_cast<int>(end + state.tag.size());
    }
    case soNone:
      break;
  }
  // With nothing open, the scan goes on from start.
  return i;
}

// Gives the colour class of the span that an open construct produces.
TSqlToken TokenOf(TSqlOpen open) {
  switch (open) {
    case soComment:
      return stComment;
    case soIdentifier:
    case soBackquoted:
    case soBracketed:
      return stIdentifier;
    case soString:
    case soEscapeString:
    case soDollarString:
      return stString;
    case soNone:
      break;
  }
  return stNone;
}

}  // namespace

TSqlDialect SqlDialectOfDriver(const QString& driver_name) {
  // The name is matched upper-cased and by substring, SQLite first; "sqlite3" gives sdSQLite,
  // while "RAVELSQL" must match whole.
  QString driver = driver_name.toUpper();
  if (driver.contains("SQLITE")) return sdSQLite;
  if (driver.contains("POSTGRES")) return sdPostgreSQL;
  if (driver == "RAVELSQL" || driver.contains("FIREBIRD") || driver.contains("INTERBASE")) {
    return sdFirebird;
  }
  return sdGeneric;
}

bool IsSqlKeyword(TSqlDialect dialect, const QString& word) {
  // The word lists are upper case, so upper-casing the word makes the lookup ignore case.
  return KeywordsOf(dialect).contains(word.toUpper());
}

QString QuoteSqlIdentifier(TSqlDialect dialect, const QString& name) {
  // A name stays unquoted only if it is non-empty, starts with a letter or '_', is no keyword and
  // every character is an ASCII letter, digit, '_' or '$' that the dialect does not fold. "Orders"
  // is quoted on PostgreSQL, "orders" on Firebird, and "ORDERS" is plain on Firebird.
  bool plain = !name.isEmpty() && IsWordStart(name[0]) && !IsSqlKeyword(dialect, name);
  for (QChar c : name) {
    // An unquoted name folds to lower case on PostgreSQL and to upper case on Firebird.
    bool folds = (dialect == sdPostgreSQL && c.isUpper()) || (dialect == sdFirebird && c.isLower());
    if (!plain || folds || !(c.isLetterOrNumber() || c == '_' || c == '$') || c.unicode() > 127) {
      plain = false;
      break;
    }
  }
  if (plain) return name;
  QString quoted = name;
  // Each '"' inside the name is doubled, so a"b becomes "a""b"; an empty name becomes "".
  quoted.replace('"', QStringLiteral("\"\""));
  return '"' + quoted + '"';
}

int TSqlLexState::Code() const {
  // Packs the state into one int so it can be stored per line and compared: open in the low bits,
  // depth above it. The tag hash is masked to 23 bits, so shifted by 8 it still fits a
  // non-negative int.
  int code = static_cast<int>(open) | (depth << 4);
  if (open == soDollarString) code |= static_cast<int>(qHash(tag) & 0x7FFFFF) << 8;
  return code;
}

bool IsSqlWordChar(QChar c) {
  // '$' counts inside words, though never as a word start.
  return c.isLetterOrNumber() || c == '_' || c == '$';
}

QChar SqlBracketPartner(QChar bracket) {
  // Any other character gives a null QChar, which callers test with isNull.
  switch (bracket.unicode()) {
    case '(':
      return ')';
    case ')':
      return '(';
    case '[':
      return ']';
    case ']':
      return '[';
    default:
      return QChar();
  }
}

// The scan starts from the state the previous line ended in, and its end state is meant as the
// next line's start.
TSqlLine ScanSqlLine(TSqlDialect dialect, const QString& line, const TSqlLexState& start) {
  TSqlLine result;
  TSqlLexState state = start;
  int n = static_cast<int>(line.size());
  // Empty spans are not recorded.
  auto span = [&](int from, int to, TSqlToken token) {
    if (to > from) result.spans.push_back({from, to - from, token});
  };
  // Continues the construct that `state` holds open from `from`; the position after it.
  auto close = [&](int from, int opened) {
    // The token is taken from the construct before the state is reset below.
    TSqlToken token = TokenOf(state.open);
    int end = CloseOpen(dialect, line, from, state);
    if (end < 0) {
      span(opened, n, token);
      return n;
    }
    span(opened, end, token);
    state = TSqlLexState();
    return end;
  };
  // A line that begins inside an open construct continues it from column 0, spanning from 0.
  int i = state.open == soNone ? 0 : close(0, 0);
  while (i < n) {
    QChar c = line[i];
    QChar next = i + 1 < n ? line[i + 1] : QChar();
    // A "--" comment ends with the line and so leaves no state open.
    if (c == '-' && next == '-') {
      span(i, n, stComment);
      break;
    }
    if (c == '/' && next == '*') {
      state = {soComment, 1, QString()};
      i = close(i + 2, i);
    } else if (c == '\'') {
      state.open = soString;
      i = close(i + 1, i);
    } else if (c == '"') {
      state.open = soIdentifier;
      i = close(i + 1, i);
    } else if (c == '`' && (dialect == sdSQLite || dialect == sdGeneric)) {
      state.open = soBackquoted;
      i = close(i + 1, i);
    } else if (c == '[' && dialect == sdSQLite) {
      state.open = soBracketed;
      i = close(i + 1, i);
    } else if (c == '$' && dialect == sdPostgreSQL && !DollarTag(line, i).isEmpty()) {
      state.open = soDollarString;
      state.tag = DollarTag(line, i);
      i = close(i + static_cast<int>(state.tag.size()), i);
    } else if (c.isDigit() || (c == '.' && next.isDigit())) {
      int end = NumberEnd(line, i);
      span(i, end, stNumber);
      i = end;
    } else if (IsWordStart(c)) {
      int end = WordEnd(line, i);
      // A one-letter prefix makes a string of the quotes after it: E'...' (escapes), B'...',
      // X'...' and N'...'.
      QChar prefix = end == i + 1 ? c.toUpper() : QChar();
      if (end < n && line[end] == '\'' &&
          (prefix == 'E' || prefix == 'B' || prefix == 'X' || prefix == 'N')) {
        state.open = prefix == 'E' && dialect == sdPostgreSQL ? soEscapeString : soString;
        i = close(end + 1, i);
        continue;
      }
      // A word that is no keyword gets no span and is painted as plain text.
      if (IsSqlKeyword(dialect, line.mid(i, end - i))) span(i, end, stKeyword);
      i = end;
    } else if (c == '$' && next.isDigit()) {
      // A positional parameter.
      i = WordEnd(line, i + 1);
    } else {
      // SQLite quotes names in square brackets: only its parentheses are brackets.
      bool bracket = dialect == sdSQLite ? c == '(' || c == ')' : !SqlBracketPartner(c).isNull();
      if (bracket) result.brackets.push_back({i, c});
      ++i;
    }
  }
  result.end = state;
  return result;
}
