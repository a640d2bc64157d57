// What the tests of the Enter SQL page and of the edit and transaction commands share, on top of
// the window fixture: a real SQLite database "LITE" (a table "item" with three rows), the SQL page
// made current, typing into its memo, and answers to message boxes and file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Queryscript.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Dbfmmisc.h"
#include "tests/explorer/window/ExplorerFixture.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Session.h"

// Answers to the modal widgets of one action. Each kind has a timer of its own, because a timer
// does not fire again while its handler runs, and a handler may open a message box.
struct TAnswers {
  std::unique_ptr<QTimer> dialogs;  // answers the dialogs
  std::unique_ptr<QTimer> boxes;    // answers the message boxes
};

// Answers every message box with Yes, or OK when it has no Yes, its text kept in `messages` when
// given.
inline std::unique_ptr<QTimer> AnswerBoxes(std::vector<std::string>* messages) {
  return AnswerModals([messages](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    if (messages) messages->push_back(box->text().toStdString());
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      yes->click();
    } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->accept();
    }
  });
}

// Chooses `path` in the file dialog that shows and answers the message boxes (a question whether
// to replace the file: Yes), whose texts go to `messages` when given.
inline TAnswers ChooseInFileDialog(const std::string& path,
                                   std::vector<std::string>* messages = nullptr) {
  TAnswers answers;
  answers.dialogs = AnswerModals([path](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
    }
  });
  answers.boxes = AnswerBoxes(messages);
  return answers;
}

class DatabaseWindowTest : public ExplorerWindowTest {
 protected:
  void SetUp() override {
    ExplorerWindowTest::SetUp();
    AddAlias("LITE", "lite.db", "CREATE");
    Run("LITE",
        "CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT NOT NULL)\n---\n"
        "INSERT INTO item (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')\n");
  }

  void TearDown() override {
    root_.reset();
    FormStateKey().clear();
    ExplorerWindowTest::TearDown();
  }

  // The first column of the first row that `sql` gives on `alias`.
  static std::string FirstValue(const std::string& alias, const std::string& sql) {
    TQueryScript query;
    query.SetDatabaseName(alias);
    query.SQL().SetText(sql);
    query.Open();
    return query.Fields()[0]->AsString();
  }

  // Expands the nodes along `names` and selects the last one, leaving the focus where it is.
  static QTreeWidgetItem* Walk(TDbExplorerForm* window, const std::vector<std::string>& names) {
    return ExplorerWindowTest::Walk(window, names, false);
  }

  // Opens a window on the LITE database's tables with the Enter SQL page current.
  TDbExplorerForm* OpenSqlPage() {
    TDbExplorerForm* window = Open();
    Walk(window, {"LITE", "Tables"});
    window->InfoPages->setCurrentWidget(window->TabSQL);
    QApplication::processEvents();
    return window;
  }

  // Replaces the memo's text with `text` as typing does (the memo becomes modified).
  static void Type(TDbExplorerForm* window, const std::string& text) {
    window->QueryMemo->setFocus();
    window->QueryMemo->selectAll();
    window->QueryMemo->insertPlainText(QString::fromStdString(text));
  }

  static std::string MemoText(TDbExplorerForm* window) {
    return window->QueryMemo->toPlainText().toStdString();
  }

  static std::vector<std::string> History(TDbExplorerForm* window) {
    std::vector<std::string> texts;
    for (const QString& text : window->QueryHistory()) texts.push_back(text.toStdString());
    return texts;
  }
};
