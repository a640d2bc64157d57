// TQueryOptionsForm, the "Query Options" dialog: how the explorer window's DbQuery cuts a script
// into statements (separator line, statement terminator, escape character, doubled quotes, comment
// styles) and whether it asks for live result sets. The window's hidden "&Query..." item runs it
// through the add-on that this unit registers.
//
// The two one-character fields hold their character in text form ("#0" none, "#" and the code for
// codes 1 to 32, else the character itself); each change rewrites the field in that form, so that
// typing # 5 9 leaves ";". A text that names no character keeps what was typed and shows
// "%s cannot have a value of %s" with the field's label and the text.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQueryScript;

class TQueryOptionsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TQueryOptionsForm(QWidget* parent = nullptr);

  // The add-on handler of "&Query...": runs the dialog for the DbQuery of the window that owns
  // `sender`; OK stores the fields into it, Cancel changes nothing.
  static void Clicked(QObject* sender);

  // Fills the fields from `query` and its scanner.
  void ReadFrom(TQueryScript& query);
  // Stores the fields into `query` and its scanner; EMrqError for a one-character field that
  // names no character, and then nothing is stored.
  void WriteTo(TQueryScript& query) const;

  char GetStmtDelimit() const;
  void SetStmtDelimit(char c);
  char GetEscapeChar() const;
  void SetEscapeChar(char c);

  QLineEdit* LineDelimitEdit;
  QLabel* StmtDelimitLabel;
  QLineEdit* StmtDelimitEdit;
  QLabel* EscapeCharLabel;
  QLineEdit* EscapeCharEdit;
  QCheckBox* EscapeQuoteBox;
  QPlainTextEdit* CommentsList;
  QCheckBox* LiveQueryBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  // Keeps the dialog open while a one-character field names no character.
  void accept() override;

 private:
  void StmtDelimitEditChange();
  void EscapeCharEditChange();
  // Rewrites `edit` in the text form of its character; a text that names none is shown as an
  // error and stays.
  void Normalise(QLineEdit* edit, QLabel* label);
  // Shows the error being handled; call only inside a catch block.
  void ShowError();
};
