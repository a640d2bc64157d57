#include "explorer/databases/Queryscript.h"

#include <algorithm>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "zde/Dbi.h"

KVL_CLASS_IMPL(TQueryScript)

TQueryScript::TQueryScript() {
  // A script's statements go to the server as they stand: ":name" in a procedure's or a
  // trigger's body is a variable of the body, never a parameter to bind.
  SetParamCheck(false);
  scanner_.StmtDelimit = ';';
  scanner_.LineDelimit = "---";
  query_changed_ = SQL().OnChange;
  SQL().OnChange = [this](TStringList&) { ScriptChanged(); };
}

void TQueryScript::ScriptChanged() {
  scanner_.Text.clear();
  if (query_changed_) query_changed_(SQL());
}

std::string TQueryScript::GetScriptText() const {
  return scanner_.Text.empty() ? const_cast<TQueryScript*>(this)->SQL().Text() : scanner_.Text;
}

int TQueryScript::MessageStatement(const TStringList& messages, int index) {
  return static_cast<int>(reinterpret_cast<intptr_t>(messages.GetObject(index)));
}

void TQueryScript::AddMessage(TStringList& messages, const std::string& text) const {
  messages.AddObject(text, reinterpret_cast<TObject*>(static_cast<intptr_t>(statement_count_)));
}

// Each statement becomes SQL's only line and runs as the query's own statement; SQL's own
// handler (which drops the prepared statement) stays installed while the run changes SQL.
hDBICur TQueryScript::CreateHandle() {
  CheckInactive();
  bool own_flag = !DBFlag(dbfExecSQL);
  if (own_flag) SetDBFlag(dbfExecSQL, true);
  if (scanner_.Text.empty()) {
    std::string text = SQL().Text();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    scanner_.SetText(text);
  } else {
    scanner_.Pos = 1;
  }
  statement_count_ = 0;
  aborted_ = false;
  SQL().OnChange = query_changed_;
  SQL().Clear();
  SQL().Add("");
  if (Messages) {
    Messages->Clear();
    Messages->BeginUpdate();
  }
  hDBICur cursor = nullptr;
  int cursor_statement = 0;  // the statement whose rows the cursor holds
  auto finish = [&] {
    if (Messages) Messages->EndUpdate();
    SQL().OnChange = [this](TStringList&) { ScriptChanged(); };
    if (own_flag) SetDBFlag(dbfExecSQL, false);
  };
  try {
    while (scanner_.Pos >= 0) {
      std::string statement = scanner_.GetStmt();
      ++statement_count_;
      if (statement.empty()) continue;
      if (cursor) {
        if (!Messages) MrqError(SErrorResultWithMoreActions);
        Messages->AddObject(SErrorResultWithMoreActions,
                            reinterpret_cast<TObject*>(static_cast<intptr_t>(cursor_statement)));
        DbiCloseCursor(&cursor);
      }
      SQL().SetText(statement);
      try {
        cursor = TQuery::CreateHandle();
        cursor_statement = statement_count_;
      } catch (const Exception& error) {
        if (OnException) {
          TExceptAction action = eaNone;
          OnException(this, error, action);
          if (action == eaRaise) throw;
          if (action == eaAbort) {
            aborted_ = true;
            break;
          }
        } else if (!Messages) {
          throw;
        } else {
          AddMessage(*Messages, error.Message());
        }
      }
    }
    if (!cursor) SQL().SetText(scanner_.Text);
  } catch (...) {
    if (cursor) DbiCloseCursor(&cursor);
    finish();
    throw;
  }
  finish();
  return cursor;
}
