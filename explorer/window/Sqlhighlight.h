// TSqlHighlighter: colours the SQL of a text document in one dialect (keywords, strings, quoted
// identifiers, numbers and comments) and keeps with each line the brackets that count, for the
// editor's bracket matching. Each coloured run's format carries its token in kTokenProperty.
//
// Invariants:
//   1. Every line that has been highlighted holds a TSqlBlockData with the state it ended in and
//      its brackets; a line carries on from the full state (with a dollar quote's tag) of the
//      line before it.
//   2. A change of dialect highlights the whole document again.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <vector>

#include "explorer/window/Sqldialect.h"

// What the highlighter keeps with each line.
class TSqlBlockData : public QTextBlockUserData {
 public:
  TSqlLexState end;                   // the state at the end of the line
  std::vector<TSqlBracket> brackets;  // the line's brackets, in order
};

class TSqlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // The format property that holds a coloured run's TSqlToken.
  static constexpr int kTokenProperty = QTextFormat::UserProperty + 1;

  explicit TSqlHighlighter(QTextDocument* document);

  TSqlDialect Dialect() const { return dialect_; }
  void SetDialect(TSqlDialect dialect);
  // The format of `token`'s runs.
  QTextCharFormat FormatOf(TSqlToken token) const;
  // The token of the run at `position` of `block` (stNone for plain text).
  static TSqlToken TokenAt(const QTextBlock& block, int position);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  TSqlDialect dialect_ = sdGeneric;
};
