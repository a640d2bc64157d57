// What the object commands of the explorer window share with its dialogs: the help pages and the
// dialogs' button row. The
// commands themselves are members of TDbExplorerForm (Dbexplfm.h, section "object commands"),
// implemented in Objcmds.cpp.
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;
class QString;

// The help page of help context `context` (0: the contents): "<context>.html" in the folder
// share/schemascope/help beside the program's folder, else the contents "index.html" there; empty
// when neither is installed.
QString HelpPage(int context);

// Opens HelpPage(context) in the desktop's browser; false when there is no page.
bool OpenHelp(int context);

// The button row of a command's dialog, by the buttons' designer names.
struct TDialogButtons {
  QPushButton* help;    // HelpBtn: opens the help page of the dialog's help context
  QPushButton* ok;      // OKBtn: the default button; its caller connects what it does
  QPushButton* cancel;  // CancelBtn: rejects the dialog
};
// Adds Help, a stretch, OK and Cancel as the last row of `column` in `dialog`.
TDialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* column, int help_context);
