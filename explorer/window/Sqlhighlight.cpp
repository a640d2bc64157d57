// Colouring SQL line by line, and the brackets each line keeps.
#include "explorer/window/Sqlhighlight.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextLayout>

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TSqlHighlighter::SetDialect(TSqlDialect dialect) {
  // The same dialect is skipped because rehighlight scans the whole document again.
  if (dialect == dialect_) return;
  dialect_ = dialect;
  rehighlight();
}

QTextCharFormat TSqlHighlighter::FormatOf(TSqlToken token) const {
  QTextCharFormat format;
  switch (token) {
    case stKeyword:
      format.setForeground(QColor(0x00, 0x00, 0xA0));
      format.setFontWeight(QFont::Bold);
      break;
    case stString:
      format.setForeground(QColor(0xA0, 0x20, 0x00));
      break;
    case stIdentifier:
      format.setForeground(QColor(0x80, 0x00, 0x80));
      break;
    case stNumber:
      format.setForeground(QColor(0x00, 0x70, 0x70));
      break;
    case stComment:
      format.setForeground(QColor(0x60, 0x80, 0x60));
      format.setFontItalic(true);
      break;
    case stNone:
      return format;
  }
  // The token is stored on the format so that TokenAt can read it back from the block layout;
  // stNone returns a bare format with no such property.
  format.setProperty(kTokenProperty, static_cast<int>(token));
  return format;
}

TSqlToken TSqlHighlighter::TokenAt(const QTextBlock& block, int position) {
  if (!block.isValid() || !block.layout()) return stNone;
  // The highlighter's formats are kept in the layout's format ranges; the first range that covers
  // the position and carries the token property decides.
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (position >= range.start && position < range.start + range.length &&
        range.format.hasProperty(kTokenProperty)) {
      return static_cast<TSqlToken>(range.format.intProperty(kTokenProperty));
    }
  }
  return stNone;
}

void TSqlHighlighter::highlightBlock(const QString& text) {
  TSqlLexState start;
  QTextBlock previous = currentBlock().previous();
  if (previous.isValid()) {
    // A line starts in the state the previous line ended in; the first line, or a previous line
    // with no data, starts plain.
    if (auto* data = dynamic_cast<TSqlBlockData*>(previous.userData())) start = data->end;
  }
  TSqlLine line = ScanSqlLine(dialect_, text, start);
  for (const TSqlSpan& span : line.spans) setFormat(span.start, span.length, FormatOf(span.token));
  auto* data = dynamic_cast<TSqlBlockData*>(currentBlockUserData());
  // The data stays on the block across scans and is reused, so the highlighter only creates it the
  // first time a block is scanned.
  if (!data) {
    data = new TSqlBlockData;
    setCurrentBlockUserData(data);
  }
  data->end = line.end;
  data->brackets = std::move(line.brackets);
  // A changed state makes the highlighter scan the next block as well, so an opened or closed
  // comment or string carries on down the lines.
  setCurrentBlockState(line.end.Code());
}
