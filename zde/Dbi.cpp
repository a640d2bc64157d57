// The call interface: each function turns engine exceptions into results on the error stack.
#include "zde/Dbi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

#include "zde/DriverRegistry.h"
#include "zde/EngineObjects.h"
#include "zde/LongCalls.h"
#include "zde/config/ConfigStore.h"

namespace {

// Runs body and turns its failure into a result.
template <class F>
DBIResult Guard(F body) {
  // Errors are cleared before the body, so whatever DbiFail records during this call is not mixed
  // with those of an earlier call.
  try {
    DbiClearErrors();
    return body();
  } catch (const EDBEngineError& e) {
    // An engine error keeps its own code; any other std::exception becomes DBIERR_INTERNAL
    // carrying its message. Exceptions of other types are not caught here.
    return DbiFail(e);
  } catch (const std::exception& e) {
    return DbiFail(DBIERR_INTERNAL, e.what());
  }
}

// Copies text into a buffer of size bytes, cut to fit, with its terminating zero; the bytes
// written, terminator included.
std::size_t CopyText(std::string_view text, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  // One byte is kept for the terminator: "abcdef" with size 4 writes "abc" plus the zero and
  // returns 4.
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n + 1;
}

// Hands a property value out in the caller's buffer: a text cut to fit, a number whole or not
// at all.
DBIResult PutValue(const zde::TPropValue& property, void* value, std::uint16_t max_len,
                   std::uint16_t* len) {
  return std::visit(
      [&](const auto& item) -> DBIResult {
        using T = std::decay_t<decltype(item)>;
        // A text is cut to fit and len gets the bytes written, terminator included. A number needs
        // sizeof item bytes or nothing is written: an int32 with max_len 2 fails with
        // DBIERR_BUFFTOOSMALL.
        if constexpr (std::is_same_v<T, std::string>) {
          if (!value || max_len == 0)
            return DbiFail(DBIERR_BUFFTOOSMALL, "No buffer for the property");
          std::size_t written = CopyText(item, static_cast<char*>(value), max_len);
          if (len) *len = static_cast<std::uint16_t>(written);
        } else {
          if (!value || max_len < sizeof item)
            return DbiFail(DBIERR_BUFFTOOSMALL, "The buffer is too small for the property");
          std::memcpy(value, &item, sizeof item);
          if (len) *len = sizeof item;
        }
        return DBIERR_NONE;
      },
      property);
}

DBIResult NoSuchProp(std::uint32_t prop) {
  // 64 bytes hold the fixed message plus up to eight hex digits.
  char text[64];
  std::snprintf(text, sizeof text, "The object has no property 0x%X", prop);
  return DbiFail(DBIERR_NOSUCHPROP, text);
}

DBIResult BadHandle() {
  return DbiFail(DBIERR_INVALIDHNDL, "Invalid handle");
}

zde::TDbiSession* SessionOf(hDBIObj h) {
  // The callers treat a null result as "no live object of this kind", which lets them try one kind
  // after another.
  return static_cast<zde::TDbiSession*>(TDbiObject::Live(h, TDbiKind::kSession));
}

zde::TDbiCursor* CursorOf(hDBICur h) {
  return static_cast<zde::TDbiCursor*>(TDbiObject::Live(h, TDbiKind::kCursor));
}

zde::TDbiStatement* StatementOf(hDBIStmt h) {
  return static_cast<zde::TDbiStatement*>(TDbiObject::Live(h, TDbiKind::kStatement));
}

zde::TDbiDatabase* DatabaseOf(hDBIDb h) {
  return static_cast<zde::TDbiDatabase*>(TDbiObject::Live(h, TDbiKind::kDatabase));
}

std::optional<zde::TPropValue> SessionProperty(const zde::TDbiSession& s, std::uint32_t prop) {
  switch (prop) {
    case sesCFGNOTSETTLED:
      return s.not_settled;
    case sesDRNAME:
      return s.dictionary_name;
    case sesCFGMODE:
      // The session's mode set is handed out as its bit mask, the form in which DbiSetProp takes
      // it back.
      return static_cast<std::int32_t>(s.config_mode.Bits());
  }
  return std::nullopt;
}

std::optional<zde::TPropValue> DatabaseProperty(zde::TDbiDatabase& db, std::uint32_t prop) {
  switch (prop) {
    case dbDATABASENAME:
      return db.name;
    case dbDRIVERNAME:
      return db.driver.Name();
    case dbINTRANSACTION:
      // The transaction state is reported as -1 for true and 0 for false.
      return std::int32_t{db.connection->InTransaction() ? -1 : 0};
    case dbUSERNAME:
      // For a driver that is not SQL based, dbUSERNAME falls through to the connection, like every
      // property not handled here.
      if (db.driver.IsSQLBased()) return db.connection->UserName();
      break;
  }
  return db.connection->Property(prop);
}

std::optional<zde::TPropValue> CursorProperty(const zde::TDbiCursor& c, std::uint32_t prop) {
  switch (prop) {
    case curXLTMODE:
      return c.translate_mode;
    case curNUMFIELDS:
      return static_cast<std::int32_t>(c.Columns().size());
    case curTABLENAME:
      // An empty table name or type counts as no such property, so DbiGetProp reports
      // DBIERR_NOSUCHPROP for it.
      if (c.table_name.empty()) break;
      return c.table_name;
    case curTABLETYPE:
      if (c.table_type.empty()) break;
      return c.table_type;
  }
  return std::nullopt;
}

}  // namespace

DBIResult DbiGetProp(hDBIObj obj, std::uint32_t prop, void* value, std::uint16_t max_len,
                     std::uint16_t* len) {
  return Guard([&]() -> DBIResult {
    std::optional<zde::TPropValue> property;
    // Handles are tried as session, then database, then cursor; a statement handle matches none of
    // these and is reported as invalid.
    if (auto* s = SessionOf(obj))
      property = SessionProperty(*s, prop);
    else if (auto* db = DatabaseOf(obj))
      property = DatabaseProperty(*db, prop);
    else if (auto* c = CursorOf(obj))
      property = CursorProperty(*c, prop);
    else
      return BadHandle();
    if (!property) return NoSuchProp(prop);
    return PutValue(*property, value, max_len, len);
  });
}

DBIResult DbiSetProp(hDBIObj obj, std::uint32_t prop, std::intptr_t value) {
  return Guard([&]() -> DBIResult {
    if (auto* s = SessionOf(obj)) {
      if (prop == sesCFGNOTSETTLED) {
        s->not_settled = static_cast<std::int32_t>(value);
        return DBIERR_NONE;
      }
      if (prop == sesCFGMODE) {
        // The given bits are combined with AllConfigModes() through operator*.
        s->config_mode =
            TConfigModes::FromBits(static_cast<std::uint32_t>(value)) * AllConfigModes();
        return DBIERR_NONE;
      }
      // The dictionary name is a text, so only the string_view overload of DbiSetProp sets it.
      if (prop == sesDRNAME) return DbiFail(DBIERR_TYPEMISMATCH, "Property 0x20009 takes a text");
      return NoSuchProp(prop);
    }
    if (auto* c = CursorOf(obj)) {
      if (prop == curXLTMODE) {
        c->translate_mode = static_cast<std::int32_t>(value);
        return DBIERR_NONE;
      }
      if (prop == curNUMFIELDS || prop == curTABLENAME || prop == curTABLETYPE)
        return DbiFail(DBIERR_READONLYPROP, "The property is read only");
      return NoSuchProp(prop);
    }
    // A database has no property settable through this overload, so a valid database handle gets
    // DBIERR_NOSUCHPROP instead of an invalid-handle error.
    if (DatabaseOf(obj)) return NoSuchProp(prop);
    return BadHandle();
  });
}

DBIResult DbiSetProp(hDBIObj obj, std::uint32_t prop, std::string_view value) {
  return Guard([&]() -> DBIResult {
    if (auto* s = SessionOf(obj)) {
      if (prop == sesDRNAME) {
        // At most 31 characters are accepted: a 32-character name is refused and the old name
        // stays.
        if (value.size() > 31)
          return DbiFail(DBIERR_INVALIDPARAM, "A dictionary name has at most 31 characters");
        s->dictionary_name = std::string(value);
        return DBIERR_NONE;
      }
      return NoSuchProp(prop);
    }
    if (CursorOf(obj) || DatabaseOf(obj)) return NoSuchProp(prop);
    return BadHandle();
  });
}

DBIResult DbiGetDatabaseDesc(const char* alias, DBIDatabaseDesc* desc) {
  return Guard([&]() -> DBIResult {
    if (!alias || !desc) return DbiFail(DBIERR_INVALIDPARAM, "No alias name or record given");
    zde::TDbiSession& session = zde::EngineSession();
    zde::TAliasEntry entry = session.Config().Alias(alias, session.config_mode);
    // desc is zeroed first, so the fields that are not filled read as empty texts. An unknown
    // driver leaves szText and szPhyName empty.
    std::memset(desc, 0, sizeof *desc);
    CopyText(entry.name, desc->szName, sizeof desc->szName);
    zde::TDriver* driver = zde::FindDriver(entry.driver);
    std::string physical;
    if (driver) {
      CopyText(driver->Description(), desc->szText, sizeof desc->szText);
      physical = entry.params.Get(driver->PhysicalNameParam());
    }
    CopyText(physical, desc->szPhyName, sizeof desc->szPhyName);
    CopyText(entry.driver, desc->szDbType, sizeof desc->szDbType);
    return DBIERR_NONE;
  });
}

DBIResult DbiGetDriverDesc(const char* driver, DBIDriverDesc* desc) {
  return Guard([&]() -> DBIResult {
    if (!driver || !desc) return DbiFail(DBIERR_INVALIDPARAM, "No driver name or record given");
    zde::TDriver* d = zde::FindDriver(driver);
    if (!d) return DbiFail(DBIERR_UNKNOWNDRIVER, std::string("Unknown driver: ") + driver);
    std::memset(desc, 0, sizeof *desc);
    CopyText(d->Name(), desc->szType, sizeof desc->szType);
    CopyText(d->Description(), desc->szText, sizeof desc->szText);
    CopyText(d->IsSQLBased() ? "SQL" : "FILE", desc->szDbType, sizeof desc->szDbType);
    desc->bSQLBased = d->IsSQLBased() ? DbiTrue : DbiFalse;
    return DBIERR_NONE;
  });
}

DBIResult DbiCfgGetHelp(const char* path, const char* param, char* help, std::uint16_t max_len) {
  return Guard([&]() -> DBIResult {
    // The help buffer is emptied first, so every failure below leaves an empty text in it.
    if (help && max_len) help[0] = '\0';
    if (!path || !param) return DbiFail(DBIERR_INVALIDPARAM, "No path or parameter given");
    std::string p = path;
    std::string driver;
    const std::string prefix = "\\DRIVERS\\";
    // The prefix is matched without regard to case, but the driver name is taken from the path as
    // given: "\Drivers\Foo\Init" gives "Foo", and a path without a further backslash takes all of
    // the rest.
    if (AsciiUpperCase(p).rfind(prefix, 0) == 0) {
      std::string rest = p.substr(prefix.size());
      driver = rest.substr(0, rest.find('\\'));
    }
    if (driver.empty() || !zde::FindDriver(driver))
      return DbiFail(DBIERR_CFGPATHNOTFOUND, "Configuration path not found: " + p);
    CopyText(zde::EngineSession().Config().ParamHelp(driver, param), help, max_len);
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenDatabase(const char* alias, const char* user, const char* password, hDBIDb* db) {
  return Guard([&]() -> DBIResult {
    if (!alias || !db) return DbiFail(DBIERR_INVALIDPARAM, "No alias or handle given");
    *db = nullptr;
    zde::TDbiSession& session = zde::EngineSession();
    zde::TAliasEntry entry = session.Config().Alias(alias, session.config_mode);
    zde::TDriver& driver = zde::DriverByName(entry.driver);
    zde::TNameValues login;
    // Only the login values the caller passes are added to the alias parameters; ConnectParams
    // combines them with the driver.
    if (user) login.Set("USER NAME", user);
    if (password) login.Set("PASSWORD", password);
    zde::TNameValues params = session.Config().ConnectParams(driver, entry.params, login);
    *db = new zde::TDbiDatabase(driver, driver.Connect(params), entry.name);
    return DBIERR_NONE;
  });
}

DBIResult DbiCloseDatabase(hDBIDb* db) {
  return Guard([&]() -> DBIResult {
    if (!db) return BadHandle();
    zde::TDbiDatabase* d = DatabaseOf(*db);
    // A handle that is not a live database is left unchanged. Only a successful close sets the
    // caller's handle to null.
    if (!d) return BadHandle();
    delete d;
    *db = nullptr;
    return DBIERR_NONE;
  });
}

DBIResult DbiQAlloc(hDBIDb db, std::uint16_t language, hDBIStmt* stmt) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase* d = DatabaseOf(db);
    if (!d || !stmt) return BadHandle();
    // The new statement starts unprepared; DbiQPrepare must run before DbiQExec.
    if (language != qrylangSQL)
      return DbiFail(DBIERR_NOTSUPPORTED, "Only query language 2 (SQL) is supported");
    *stmt = new zde::TDbiStatement(*d, nullptr);
    return DBIERR_NONE;
  });
}

DBIResult DbiQPrepare(hDBIStmt stmt, const char* sql) {
  return Guard([&]() -> DBIResult {
    zde::TDbiStatement* s = StatementOf(stmt);
    if (!s) return BadHandle();
    if (!sql) return DbiFail(DBIERR_INVALIDPARAM, "No statement text given");
    // The old statement is released before Prepare. If Prepare throws, the handle stays unprepared
    // and DbiQExec reports DBIERR_NOTPREPARED.
    s->statement.reset();
    s->statement = s->db.connection->Prepare(sql);
    return DBIERR_NONE;
  });
}

DBIResult DbiQExec(hDBIStmt stmt, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    zde::TDbiStatement* s = StatementOf(stmt);
    if (!s) return BadHandle();
    if (!s->statement) return DbiFail(DBIERR_NOTPREPARED, "The statement is not prepared");
    if (cursor) *cursor = nullptr;
    zde::TStatement& statement = *s->statement;
    std::unique_ptr<zde::TCursor> c =
        zde::RunLongCall(s->db.Connection(), [&] { return statement.Execute(); });
    // No cursor comes back when the statement yields no result set; DbiQGetRowsAffected then gives
    // its count. The statement handle keeps ownership of the prepared statement.
    if (c && cursor) *cursor = new zde::TDbiCursor(s->db, std::move(c));
    return DBIERR_NONE;
  });
}

DBIResult DbiQExecDirect(hDBIDb db, std::uint16_t language, const char* sql, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase* d = DatabaseOf(db);
    if (!d) return BadHandle();
    if (language != qrylangSQL)
      return DbiFail(DBIERR_NOTSUPPORTED, "Only query language 2 (SQL) is supported");
    if (!sql) return DbiFail(DBIERR_INVALIDPARAM, "No statement text given");
    if (cursor) *cursor = nullptr;
    std::unique_ptr<zde::TStatement> st;
    std::unique_ptr<zde::TCursor> c = zde::RunLongCall(d->Connection(), [&] {
      st = d->connection->Prepare(sql);
      return st->Execute();
    });
    if (c && cursor) {
      auto* handle = new zde::TDbiCursor(*d, std::move(c));
      // No statement handle owns this statement, so the cursor keeps it alive; without a cursor it
      // is destroyed when the call returns.
      handle->statement = std::move(st);
      *cursor = handle;
    }
    return DBIERR_NONE;
  });
}

DBIResult DbiQFree(hDBIStmt* stmt) {
  return Guard([&]() -> DBIResult {
    if (!stmt) return BadHandle();
    zde::TDbiStatement* s = StatementOf(*stmt);
    *stmt = nullptr;
    if (!s) return BadHandle();
    delete s;
    return DBIERR_NONE;
  });
}

DBIResult DbiQGetRowsAffected(hDBIStmt stmt, std::int32_t* rows) {
  return Guard([&]() -> DBIResult {
    zde::TDbiStatement* s = StatementOf(stmt);
    // Rows affected is -1 while the statement is unprepared.
    if (!s || !rows) return BadHandle();
    *rows = s->statement ? static_cast<std::int32_t>(s->statement->RowsAffected()) : -1;
    return DBIERR_NONE;
  });
}

DBIResult DbiGetCursorProps(hDBICur cursor, DBICursorProps* props) {
  return Guard([&]() -> DBIResult {
    zde::TDbiCursor* c = CursorOf(cursor);
    if (!c || !props) return BadHandle();
    std::memset(props, 0, sizeof *props);
    CopyText(c->table_name, props->szName, sizeof props->szName);
    CopyText(c->table_type, props->szTableType, sizeof props->szTableType);
    props->iFields = static_cast<std::uint16_t>(c->Columns().size());
    props->bUpdatable = c->updatable ? DbiTrue : DbiFalse;
    props->bUniDirectional = c->uni_directional ? DbiTrue : DbiFalse;
    return DBIERR_NONE;
  });
}

DBIResult DbiGetFieldDescs(hDBICur cursor, DBIFieldDesc* descs) {
  return Guard([&]() -> DBIResult {
    zde::TDbiCursor* c = CursorOf(cursor);
    // descs must have room for one entry per column, for example the iFields count from
    // DbiGetCursorProps. Field numbers start at 1.
    if (!c || !descs) return BadHandle();
    const auto& columns = c->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const zde::TColumn& col = columns[i];
      DBIFieldDesc& d = descs[i];
      std::memset(&d, 0, sizeof d);
      d.iFldNum = static_cast<std::uint16_t>(i + 1);
      CopyText(col.name, d.szName, sizeof d.szName);
      d.iFldType =
          static_cast<std::uint16_t>(c->translate_mode == xltNONE ? col.physical_type : col.type);
      d.iUnits1 = col.size;
      d.iUnits2 = col.scale;
      CopyText(col.type_name, d.szTypeName, sizeof d.szTypeName);
      d.bRequired = col.required ? DbiTrue : DbiFalse;
    }
    return DBIERR_NONE;
  });
}

DBIResult DbiCloseCursor(hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    if (!cursor) return BadHandle();
    zde::TDbiCursor* c = CursorOf(*cursor);
    *cursor = nullptr;
    if (!c) return BadHandle();
    delete c;
    return DBIERR_NONE;
  });
}
