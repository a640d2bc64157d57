// The SQL editor: its line-number margin, the bracket marks and the completion popup.
#include "explorer/window/Sqleditor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <algorithm>

#include "explorer/databases/Dbexplif.h"
#include "explorer/engine/Eobjects.h"
#include "explorer/window/Sqlhighlight.h"
#include "platform/Exception.h"

namespace {

// The room left and right of the line numbers, in pixels.
constexpr int kMarginPadding = 4;

// The bracket of `block` at `offset` in it, or nullptr.
const TSqlBracket* BracketAt(const QTextBlock& block, int offset) {
  // The brackets come from the data the highlighter stores on each block, so a block that has not
  // been highlighted yet has no user data and reports no bracket.
  auto* data = dynamic_cast<TSqlBlockData*>(block.userData());
  if (!data) return nullptr;
  for (const TSqlBracket& bracket : data->brackets) {
    // The pointer points into the block data's vector, so it is only good until the highlighter
    // scans that block again and replaces the list.
    if (bracket.position == offset) return &bracket;
  }
  return nullptr;
}

}  // namespace

// The margin left of the text that shows the line numbers; the editor paints it.
class TLineNumberArea : public QWidget {
 public:
  explicit TLineNumberArea(TSqlEditor* editor) : QWidget(editor), editor_(editor) {
    setObjectName("LineNumberArea");
  }

  // Only the width matters; the height is 0 because UpdateMargin sets the area's geometry to the
  // full height of the contents rectangle.
  QSize sizeHint() const override { return {editor_->LineNumberAreaWidth(), 0}; }

 protected:
  // The editor paints the margin because it holds the block geometry and the scroll offset that
  // the numbers must line up with.
  void paintEvent(QPaintEvent* event) override { editor_->PaintLineNumbers(event); }

 private:
  TSqlEditor* editor_;  // the editor whose lines are numbered
};

const QColor TSqlEditor::kMatchColor(0xB4, 0xEE, 0xB4);
const QColor TSqlEditor::kMismatchColor(0xFF, 0xB0, 0xB0);

// The completion model is created after the completer because the completer is its parent; the
// header declares completer_ before completion_model_, which gives this order.
TSqlEditor::TSqlEditor(QWidget* parent)
    : QPlainTextEdit(parent),
      highlighter_(new TSqlHighlighter(document())),
      line_number_area_(new TLineNumberArea(this)),
      completer_(new QCompleter(this)),
      completion_model_(new QStringListModel(completer_)) {
  completer_->setModel(completion_model_);
  completer_->setWidget(this);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // This sort mode lets the completer search the list by bisection, so the list given to the model
  // must really be sorted without regard to case, or some names will not be found.
  completer_->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
  completer_->setWrapAround(false);
  // Choosing a name in the popup replaces the word before the cursor through InsertCompletion.
  connect(completer_, QOverload<const QString&>::of(&QCompleter::activated), this,
          &TSqlEditor::InsertCompletion);
  // A new line can need one more digit, so the margin is resized whenever the block count changes.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargin(); });
  // The viewport reports a scroll (dy) or a repainted strip, and ScrollMargin passes it on to the
  // margin.
  connect(this, &QPlainTextEdit::updateRequest, this, &TSqlEditor::ScrollMargin);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TSqlEditor::MarkBrackets);
  // An edit can move brackets or change whether they count, even when the cursor stays where it
  // is, so the marks are redone on content changes as well.
  connect(document(), &QTextDocument::contentsChanged, this, &TSqlEditor::MarkBrackets);
  UpdateMargin();
}

// --- the database and its dialect ---

TDb* TSqlEditor::DatabaseOf(TExploreObject* object) {
  auto* node = dynamic_cast<TEObjects*>(object);
  // The database is the root of the object's tree; the result is nullptr when the object is no
  // TEObjects or its root is no TDb.
  return node ? dynamic_cast<TDb*>(node->Root()) : nullptr;
}

void TSqlEditor::DatabaseChanged() {
  TDb* database = OnGetDatabase ? OnGetDatabase() : nullptr;
  SetDialect(database ? SqlDialectOfDriver(QString::fromStdString(database->GetDriverName()))
                      : sdGeneric);
  // Resetting the names together with names_word_ = -1 makes the next ShowCompletions gather the
  // new database's names, even when the word starts at the same place.
  names_.Reset();
  names_word_ = -1;
}

TSqlDialect TSqlEditor::Dialect() const {
  return highlighter_->Dialect();
}

void TSqlEditor::SetDialect(TSqlDialect dialect) {
  highlighter_->SetDialect(dialect);
  // The new dialect can change which characters are brackets (square brackets quote names in
  // SQLite), so the marks are redone.
  MarkBrackets();
}

// --- line numbers ---

int TSqlEditor::LineNumberAreaWidth() const {
  // For example, 120 lines need 3 digits, so the width is 2 × 4 + 3 × the width of '9'; std::max
  // keeps at least one digit when the document is empty.
  int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
  return 2 * kMarginPadding + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void TSqlEditor::UpdateMargin() {
  int width = LineNumberAreaWidth();
  // The viewport margin moves the text right by the width, and the area fills that strip at the
  // left of the contents rectangle.
  setViewportMargins(width, 0, 0, 0);
  QRect contents = contentsRect();
  line_number_area_->setGeometry(contents.left(), contents.top(), width, contents.height());
  line_number_area_->update();
}

void TSqlEditor::ScrollMargin(const QRect& rect, int dy) {
  // A scroll moves the numbers already painted; otherwise only the strip that the viewport
  // repaints is painted again.
  if (dy != 0) {
    line_number_area_->scroll(0, dy);
  } else {
    line_number_area_->update(0, rect.y(), line_number_area_->width(), rect.height());
  }
}

void TSqlEditor::PaintLineNumbers(QPaintEvent* event) {
  QPainter painter(line_number_area_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.setFont(font());
  int width = line_number_area_->width() - kMarginPadding;
  QTextBlock block = firstVisibleBlock();
  // The first visible block's top is converted into viewport coordinates by adding the content
  // offset, so the numbers line up with the text.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  // Painting stops past the bottom of the dirty rectangle, and blocks that end above its top are
  // skipped.
  while (block.isValid() && top <= event->rect().bottom()) {
    int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top()) {
      // Block numbers start at 0 and line numbers at 1.
      painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    // Each block starts where the one before it ended, so the heights add up instead of being
    // measured again.
    top = bottom;
  }
}

void TSqlEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  UpdateMargin();
}

void TSqlEditor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  // A new font changes the width of a digit, so the margin is resized.
  if (event->type() == QEvent::FontChange) UpdateMargin();
}

// --- brackets ---

int TSqlEditor::MatchingBracket(int position) const {
  QTextBlock block = document()->findBlock(position);
  const TSqlBracket* start = BracketAt(block, position - block.position());
  if (!start) return -1;
  QChar bracket = start->bracket;
  QChar partner = SqlBracketPartner(bracket);
  // Opening brackets look forward and closing brackets look backward for their partner.
  bool forward = bracket == '(' || bracket == '[';
  int depth = 0;
  int offset = start->position;
  // depth counts the same bracket as +1 and its partner as -1, and the start bracket itself makes
  // it 1; other kinds are ignored. Example: in "(a[(b)])" from position 0, depth goes 1, 2, 1, 0
  // at the ')' in position 7, which is returned.
  for (; block.isValid(); block = forward ? block.next() : block.previous()) {
    auto* data = dynamic_cast<TSqlBlockData*>(block.userData());
    if (!data) continue;
    const std::vector<TSqlBracket>& brackets = data->brackets;
    auto step = [&](const TSqlBracket& b) {
      // On the start line, brackets before the start (forward) or after it (backward) are skipped;
      // later lines have offset -1 and count all their brackets.
      if (offset >= 0 && (forward ? b.position < offset : b.position > offset)) return false;
      if (b.bracket == bracket) ++depth;
      if (b.bracket == partner) --depth;
      return depth == 0;
    };
    if (forward) {
      for (const TSqlBracket& b : brackets) {
        if (step(b)) return block.position() + b.position;
      }
    } else {
      for (auto b = brackets.rbegin(); b != brackets.rend(); ++b) {
        if (step(*b)) return block.position() + b->position;
      }
    }
    // Only the bracket's own line starts at the bracket.
    offset = -1;
  }
  // The text ran out before depth came back to 0, so the bracket has no partner.
  return -1;
}

void TSqlEditor::MarkBrackets() {
  QList<QTextEdit::ExtraSelection> marks;
  int position = textCursor().position();
  // The bracket after the cursor goes first, then the one before it.
  for (int at : {position, position - 1}) {
    // At position 0 there is no character before the cursor. Because of the break below, only the
    // first of the two places that holds a bracket gets marked.
    if (at < 0) continue;
    QTextBlock block = document()->findBlock(at);
    if (!BracketAt(block, at - block.position())) continue;
    int match = MatchingBracket(at);
    auto mark = [&](int place, const QColor& color) {
      QTextEdit::ExtraSelection selection;
      selection.cursor = QTextCursor(document());
      selection.cursor.setPosition(place);
      // Each mark selects exactly one character, the bracket.
      selection.cursor.setPosition(place + 1, QTextCursor::KeepAnchor);
      selection.format.setBackground(color);
      marks.append(selection);
    };
    if (match < 0) {
      mark(at, kMismatchColor);
    } else {
      // The two marks are added in text order.
      mark(std::min(at, match), kMatchColor);
      mark(std::max(at, match), kMatchColor);
    }
    break;
  }
  // This replaces all extra selections, so when no bracket is next to the cursor the old marks are
  // removed.
  setExtraSelections(marks);
}

// --- completion ---

QString TSqlEditor::WordBeforeCursor() const {
  QTextCursor cursor = textCursor();
  QString text = cursor.block().text();
  int end = cursor.positionInBlock();
  int start = end;
  while (start > 0 && IsSqlWordChar(text[start - 1])) --start;
  return text.mid(start, end - start);
}

void TSqlEditor::Complete() {
  // Setting -1 makes Ctrl+Space always gather the names again.
  names_word_ = -1;
  ShowCompletions();
}

void TSqlEditor::ShowCompletions() {
  QString word = WordBeforeCursor();
  int word_start = textCursor().position() - static_cast<int>(word.size());
  // The start of the word is the key for the gathered list: further letters of the same word only
  // narrow the prefix, and a new word gathers again.
  if (word_start != names_word_) {
    TDb* database = OnGetDatabase ? OnGetDatabase() : nullptr;
    QStringList names;
    try {
      names = names_.Names(database);
    } catch (const Exception&) {
      if (OnError) OnError();
      // The failed list is not read again until the database changes.
      names = names_.Names(database);
    }
    completion_model_->setStringList(names);
    names_word_ = word_start;
  }
  completer_->setCompletionPrefix(word);
  QAbstractItemView* popup = completer_->popup();
  if (completer_->completionCount() == 0) {
    popup->hide();
    return;
  }
  // The first name is preselected so that Enter or Tab takes it at once.
  popup->setCurrentIndex(completer_->completionModel()->index(0, 0));
  // cursorRect is in viewport coordinates; adding the viewport's position gives coordinates in the
  // editor, which is the completer's widget.
  QRect rect = cursorRect().translated(viewport()->pos());
  // The popup is as wide as its widest name plus a vertical scroll bar.
  rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
  completer_->complete(rect);
}

void TSqlEditor::InsertCompletion(const QString& name) {
  QTextCursor cursor = textCursor();
  int end = cursor.position();
  int start = end - static_cast<int>(WordBeforeCursor().size());
  // A name begun with its opening quote is replaced together with the quote.
  if (start > 0 && document()->characterAt(start - 1) == '"') --start;
  // One step of the undo.
  cursor.beginEditBlock();
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  // The chosen name is written the way the dialect needs, so a name that must be quoted gets its
  // quotes even when only its first letters were typed.
  cursor.insertText(QuoteSqlIdentifier(Dialect(), name));
  cursor.endEditBlock();
  // Setting the cursor back on the editor puts the caret after the inserted name.
  setTextCursor(cursor);
}

void TSqlEditor::keyPressEvent(QKeyEvent* event) {
  QAbstractItemView* popup = completer_->popup();
  if (popup->isVisible()) {
    switch (event->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // The completer takes these: they choose a name or close the popup.
        event->ignore();
        return;
      default:
        break;
    }
  }
  // Only Ctrl alone with Space opens completion; other modifiers pass the key on.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
    Complete();
    return;
  }
  // The base class inserts the key first, so the word before the cursor already holds the typed
  // character.
  QPlainTextEdit::keyPressEvent(event);
  QString text = event->text();
  // With Ctrl or Alt the key is a shortcut, not typing, and does not open the popup.
  bool typed = !text.isEmpty() && IsSqlWordChar(text.back()) &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Backspace only keeps a popup that is already open.
  bool erased = event->key() == Qt::Key_Backspace && popup->isVisible();
  // Example: typing "se" keeps the popup hidden, and the third letter of "sel" opens it.
  if ((!typed && !erased) || WordBeforeCursor().size() < kCompletionPrefix) {
    popup->hide();
    return;
  }
  ShowCompletions();
}
