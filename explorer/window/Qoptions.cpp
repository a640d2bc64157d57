/*
 * Runs the query options dialog for an explorer window's DbQuery. Clicked is the add-on handler
 * that StartQoptions registers: it builds the dialog, fills it with ReadFrom and, after OK, stores
 * it back with WriteTo. The statement delimiter and escape fields each hold one character in text
 * form. CharOf turns a field's text into its character and TextOfChar turns it back; Normalise
 * rewrites a field after each user edit. accept refuses to close while either field names no
 * character, and ShowError, called only inside a catch block, shows the error.
 */
#include "explorer/window/Qoptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "explorer/databases/Queryscript.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Dbfmmisc.h"
#include "platform/DateTime.h"

namespace {

// The character that `edit`'s text names; EMrqError "%s cannot have a value of %s" with the
// caption of `label` (without '&' and ':') and the text when it names none.
char CharOf(const QLineEdit* edit, const QLabel* label) {
  std::string text = edit->text().toStdString();
  try {
    // StrToChar raises EConvertError for a text that names no character; that error is turned into
    // one that names the field by its label.
    return StrToChar(text);
  } catch (const EConvertError&) {
    // Strip drops every '&' and ':', so the caption "&Stmt delimiter:" becomes "Stmt delimiter".
    std::string caption = Strip(label->text().toStdString(), TCharSet("&:"));
    MrqErrorFmt(SErrorBadValue, {caption, text});
  }
}

QString TextOfChar(char c) {
  return QString::fromStdString(CharToStr(c));
}

void StartQoptions() {
  RegisterMrqAddOn("MQuery", &TQueryOptionsForm::Clicked);
}

void EndQoptions() {
  UnregisterMrqAddOns("MQuery");
}

}  // namespace

// Names StartQoptions and EndQoptions as this unit's start and end procedures, at order uoWindow +
// 50.
MRQ_UNIT(Qoptions, uoWindow + 50, StartQoptions, EndQoptions);

TQueryOptionsForm::TQueryOptionsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QueryOptionsForm");
  setWindowTitle("Query Options");
  setProperty("helpContext", 2050);
  auto* column = new QVBoxLayout(this);

  auto* script = new QGroupBox("Query script", this);
  auto* script_form = new QFormLayout(script);
  // Adds a labelled row. The buddy lets the label's '&' key move the focus to the editor, and the
  // returned label is kept for the one-character fields so that their errors can name them.
  auto field = [&](const QString& caption, QWidget* editor) {
    auto* label = new QLabel(caption, script);
    label->setBuddy(editor);
    script_form->addRow(label, editor);
    return label;
  };
  LineDelimitEdit = new QLineEdit(script);
  LineDelimitEdit->setObjectName("LineDelimitEdit");
  field("&Line delimiter:", LineDelimitEdit);
  StmtDelimitEdit = new QLineEdit(script);
  StmtDelimitEdit->setObjectName("StmtDelimitEdit");
  StmtDelimitEdit->setMaxLength(4);
  StmtDelimitLabel = field("&Stmt delimiter:", StmtDelimitEdit);
  EscapeCharEdit = new QLineEdit(script);
  EscapeCharEdit->setObjectName("EscapeCharEdit");
  EscapeCharEdit->setMaxLength(4);
  EscapeCharLabel = field("&Escape char:", EscapeCharEdit);
  EscapeQuoteBox = new QCheckBox("Escaped &quotes", script);
  EscapeQuoteBox->setObjectName("EscapeQuoteBox");
  EscapeQuoteBox->setLayoutDirection(Qt::RightToLeft);
  script_form->addRow(EscapeQuoteBox);
  CommentsList = new QPlainTextEdit(script);
  CommentsList->setObjectName("CommentsList");
  // Tab leaves the comment styles instead of typing a tab into them.
  CommentsList->setTabChangesFocus(true);
  field("&Comment styles:", CommentsList);
  column->addWidget(script);

  auto* results = new QGroupBox("Query results", this);
  auto* results_column = new QVBoxLayout(results);
  LiveQueryBox = new QCheckBox("&Request live queries", results);
  LiveQueryBox->setObjectName("LiveQueryBox");
  results_column->addWidget(LiveQueryBox);
  column->addWidget(results);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  // The help file is not part of the explorer yet.
  HelpBtn->setEnabled(false);
  for (QPushButton* button : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(button);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKBtn, &QPushButton::clicked, this, &TQueryOptionsForm::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &TQueryOptionsForm::reject);
  // textEdited fires only for the user's typing, not for setText, so neither the rewrite in
  // Normalise nor the filling in ReadFrom starts another round.
  connect(StmtDelimitEdit, &QLineEdit::textEdited, this, [this] { StmtDelimitEditChange(); });
  connect(EscapeCharEdit, &QLineEdit::textEdited, this, [this] { EscapeCharEditChange(); });
}

void TQueryOptionsForm::Clicked(QObject* sender) {
  TDbExplorerForm* window = MrqSenderForm(sender);
  // The dialog is built, run and stored inside the window's Guarded, so an error from DbQuery or
  // WriteTo does not leave this handler unhandled.
  window->Guarded([window] {
    TQueryScript& query = *window->DbQuery();
    TQueryOptionsForm dialog;
    dialog.ReadFrom(query);
    if (dialog.exec() == QDialog::Accepted) dialog.WriteTo(query);
  });
}

void TQueryOptionsForm::ReadFrom(TQueryScript& query) {
  const TScanner& scanner = query.Scanner();
  LiveQueryBox->setChecked(query.RequestLive());
  LineDelimitEdit->setText(QString::fromStdString(scanner.LineDelimit));
  SetStmtDelimit(scanner.StmtDelimit);
  SetEscapeChar(scanner.Escape);
  EscapeQuoteBox->setChecked(scanner.EscapeQuote);
  QStringList comments;
  for (const std::string& style : scanner.Comments().ToVector()) {
    comments << QString::fromStdString(style);
  }
  CommentsList->setPlainText(comments.join('\n'));
}

void TQueryOptionsForm::WriteTo(TQueryScript& query) const {
  // Both characters are read before any setting is written, so a field that names no character
  // raises here and the query keeps all its settings.
  char stmt_delimit = GetStmtDelimit();
  char escape = GetEscapeChar();
  TStringList comments;
  // A blank line is no comment style: an empty start marker would stand everywhere.
  for (const QString& line : CommentsList->toPlainText().split('\n')) {
    // Only the blank test trims; a kept line is stored as typed, spaces included.
    if (!line.trimmed().isEmpty()) comments.Add(line.toStdString());
  }
  TScanner& scanner = query.Scanner();
  query.SetRequestLive(LiveQueryBox->isChecked());
  scanner.LineDelimit = LineDelimitEdit->text().toStdString();
  scanner.StmtDelimit = stmt_delimit;
  scanner.Escape = escape;
  scanner.EscapeQuote = EscapeQuoteBox->isChecked();
  scanner.SetComments(comments);
}

char TQueryOptionsForm::GetStmtDelimit() const {
  return CharOf(StmtDelimitEdit, StmtDelimitLabel);
}

void TQueryOptionsForm::SetStmtDelimit(char c) {
  StmtDelimitEdit->setText(TextOfChar(c));
}

char TQueryOptionsForm::GetEscapeChar() const {
  return CharOf(EscapeCharEdit, EscapeCharLabel);
}

void TQueryOptionsForm::SetEscapeChar(char c) {
  EscapeCharEdit->setText(TextOfChar(c));
}

void TQueryOptionsForm::StmtDelimitEditChange() {
  Normalise(StmtDelimitEdit, StmtDelimitLabel);
}

void TQueryOptionsForm::EscapeCharEditChange() {
  Normalise(EscapeCharEdit, EscapeCharLabel);
}

void TQueryOptionsForm::Normalise(QLineEdit* edit, QLabel* label) {
  try {
    // Reads the field's character and writes its text form back. The text is set only when it
    // differs, so a field already in that form keeps its cursor while the user types.
    QString form = TextOfChar(CharOf(edit, label));
    if (form != edit->text()) edit->setText(form);
  } catch (...) {
    // Any error is shown, and the field keeps what was typed.
    ShowError();
  }
}

void TQueryOptionsForm::accept() {
  try {
    // The characters are read only so that a field naming none raises; the values themselves are
    // dropped.
    GetStmtDelimit();
    GetEscapeChar();
  } catch (...) {
    ShowError();
    // Returning without QDialog::accept keeps the dialog open so the field can be corrected.
    return;
  }
  QDialog::accept();
}

void TQueryOptionsForm::ShowError() {
  QString message;
  try {
    // Rethrows the exception being handled to reach its message; an exception not derived from
    // Exception passes on out of ShowError.
    throw;
  } catch (const Exception& error) {
    message = QString::fromStdString(error.Message());
  }
  QMessageBox::critical(this, windowTitle(), message);
}
