// TSqlEditor: the editor of the "Enter SQL" page, a plain text editor for SQL that colours the
// text in the dialect of the page's database, numbers its lines in a margin on the left, marks
// the bracket that matches the one at the cursor, and completes the names of tables and columns
// from the database's tree (TSqlCompletionNames) in a popup: on Ctrl+Space, and while a word of
// at least kCompletionPrefix characters is typed. Everything else is the plain text editor's, so
// that the page's text, undo and the edit commands work on it as on any memo.
//
// Invariants:
//   1. The margin is as wide as the highest line number needs (at least one digit) and the
//      text starts right of it.
//   2. The extra selections are exactly the bracket marks: both brackets of a matching pair, or
//      one bracket without a partner in the unmatched colour.
//   3. The names offered are gathered when a completion starts, never on every key.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <functional>

#include "explorer/window/Sqlcompletion.h"
#include "explorer/window/Sqldialect.h"

class QCompleter;
class QStringListModel;
class TDb;
class TExploreObject;
class TSqlHighlighter;

class TSqlEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The length of a typed word from which the popup opens by itself.
  static constexpr int kCompletionPrefix = 3;
  // The colours of a matching pair of brackets and of a bracket without a partner.
  static const QColor kMatchColor;
  static const QColor kMismatchColor;

  explicit TSqlEditor(QWidget* parent = nullptr);

  // The database of the page now, asked whenever the editor needs it (so that no node is kept
  // beyond its life); nullptr or unset: none.
  std::function<TDb*()> OnGetDatabase;
  // Called inside the catch block of a failed read of the database's table list; the completion
  // then offers what the tree has loaded. Unset: the failure leaves only the tree's names.
  std::function<void()> OnError;
  // Takes up the database that OnGetDatabase gives now: its dialect, and its table list fetched
  // anew at the next completion.
  void DatabaseChanged();
  // The database of `object` (nullptr when it belongs to none).
  static TDb* DatabaseOf(TExploreObject* object);

  TSqlDialect Dialect() const;
  void SetDialect(TSqlDialect dialect);
  TSqlHighlighter* Highlighter() const { return highlighter_; }

  // The line-number margin.
  QWidget* LineNumberArea() const { return line_number_area_; }
  int LineNumberAreaWidth() const;

  // The place of the bracket that matches the bracket at `position` (counted over the whole
  // text), or -1 when there is none there or it has no partner.
  int MatchingBracket(int position) const;

  QCompleter* Completer() const { return completer_; }
  // Opens the popup with the names that start with the word before the cursor (Ctrl+Space).
  void Complete();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TLineNumberArea;

  void PaintLineNumbers(QPaintEvent* event);
  void UpdateMargin();
  void ScrollMargin(const QRect& rect, int dy);
  void MarkBrackets();
  // The word of name characters that ends at the cursor.
  QString WordBeforeCursor() const;
  // Shows the popup with the names that start with the word before the cursor, or hides it when
  // none does; the names are gathered anew when the word is another than the last one's.
  void ShowCompletions();
  void InsertCompletion(const QString& name);

  TSqlHighlighter* highlighter_;
  QWidget* line_number_area_;
  QCompleter* completer_;
  QStringListModel* completion_model_;
  TSqlCompletionNames names_;
  int names_word_ = -1;  // where the word began for which the names were gathered; -1 none
};
