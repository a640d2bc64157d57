// DbiTypes: the types of the engine's call interface: the result type and its error codes,
// the opaque handles, the property numbers and the records that calls fill.
//
// Error codes are built as category * 256 + subcode, so that a code's category and subcode
// can always be taken apart again (DbiErrorCategory, DbiErrorSubcode).
#pragma once

#include <cstdint>

#include "zde/Records.h"

using DBIResult = std::uint16_t;

// One handle type for every engine object: sessions, databases, cursors, statements.
// Every call checks that a handle is alive and of the kind it needs.
struct TDbiObject;
using hDBIObj = TDbiObject*;
using hDBISes = hDBIObj;
using hDBIDb = hDBIObj;
using hDBICur = hDBIObj;
using hDBIStmt = hDBIObj;

// A locale (language driver) handle. Texts are UTF-8 throughout, so a locale only names the
// character set a database declares.
using TLocale = void*;

constexpr DBIResult DbiErrorCode(unsigned category, unsigned subcode) {
  return static_cast<DBIResult>(category * 256 + subcode);
}
constexpr unsigned DbiErrorCategory(DBIResult code) {
  return code >> 8;
}
constexpr unsigned DbiErrorSubcode(DBIResult code) {
  return code & 0xFF;
}

// Categories.
constexpr unsigned ERRCAT_SYSTEM = 0x21;       // the engine itself failed
constexpr unsigned ERRCAT_NOTFOUND = 0x22;     // an alias, driver, table, field ... is unknown
constexpr unsigned ERRCAT_IO = 0x23;           // a file could not be read or written
constexpr unsigned ERRCAT_INVALIDREQ = 0x24;   // a call with wrong arguments
constexpr unsigned ERRCAT_INTEGRITY = 0x25;    // a key or constraint refused a change
constexpr unsigned ERRCAT_CAPABILITY = 0x26;   // the driver cannot do this
constexpr unsigned ERRCAT_CONFIG = 0x27;       // configuration store
constexpr unsigned ERRCAT_QUERY = 0x28;        // statements, parameters, expressions
constexpr unsigned ERRCAT_SECURITY = 0x29;     // log-in and passwords
constexpr unsigned ERRCAT_CONNECT = 0x2A;      // connections to servers
constexpr unsigned ERRCAT_TRANSACTION = 0x2B;  // transaction state
constexpr unsigned ERRCAT_SERVER = 0x2C;       // an error the server reported
constexpr unsigned ERRCAT_CONTEXT = 0x2D;      // the object is not in a state for this call
constexpr unsigned ERRCAT_LOCKCONFLICT = 0x2E; // another process holds a lock

constexpr DBIResult DBIERR_NONE = 0;

constexpr DBIResult DBIERR_INTERNAL = DbiErrorCode(ERRCAT_SYSTEM, 1);

constexpr DBIResult DBIERR_UNKNOWNALIAS = DbiErrorCode(ERRCAT_NOTFOUND, 1);
constexpr DBIResult DBIERR_UNKNOWNDRIVER = DbiErrorCode(ERRCAT_NOTFOUND, 2);
constexpr DBIResult DBIERR_TABLENOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 3);
constexpr DBIResult DBIERR_FIELDNOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 4);
constexpr DBIResult DBIERR_RECNOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 5);
constexpr DBIResult DBIERR_INDEXNOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 6);
constexpr DBIResult DBIERR_CFGPATHNOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 7);
constexpr DBIResult DBIERR_UNKNOWNDATABASE = DbiErrorCode(ERRCAT_NOTFOUND, 8);

constexpr DBIResult DBIERR_CFGREAD = DbiErrorCode(ERRCAT_IO, 1);
constexpr DBIResult DBIERR_CFGWRITE = DbiErrorCode(ERRCAT_IO, 2);
constexpr DBIResult DBIERR_FILEOPEN = DbiErrorCode(ERRCAT_IO, 3);
constexpr DBIResult DBIERR_FILECORRUPT = DbiErrorCode(ERRCAT_IO, 4);  // a damaged table file
constexpr DBIResult DBIERR_FILEWRITE = DbiErrorCode(ERRCAT_IO, 5);    // a table file not written
constexpr DBIResult DBIERR_TABLEEXISTS = DbiErrorCode(ERRCAT_IO, 6);  // the file is there already

constexpr DBIResult DBIERR_INVALIDHNDL = DbiErrorCode(ERRCAT_INVALIDREQ, 1);
constexpr DBIResult DBIERR_INVALIDPARAM = DbiErrorCode(ERRCAT_INVALIDREQ, 2);
constexpr DBIResult DBIERR_NOSUCHPROP = DbiErrorCode(ERRCAT_INVALIDREQ, 3);
constexpr DBIResult DBIERR_BUFFTOOSMALL = DbiErrorCode(ERRCAT_INVALIDREQ, 4);
constexpr DBIResult DBIERR_READONLYPROP = DbiErrorCode(ERRCAT_INVALIDREQ, 5);
constexpr DBIResult DBIERR_INVALIDNAME = DbiErrorCode(ERRCAT_INVALIDREQ, 6);
constexpr DBIResult DBIERR_TYPEMISMATCH = DbiErrorCode(ERRCAT_INVALIDREQ, 7);

constexpr DBIResult DBIERR_KEYVIOL = DbiErrorCode(ERRCAT_INTEGRITY, 1);
constexpr DBIResult DBIERR_CONSTRAINT = DbiErrorCode(ERRCAT_INTEGRITY, 2);
constexpr DBIResult DBIERR_REQUIRED = DbiErrorCode(ERRCAT_INTEGRITY, 3);
constexpr DBIResult DBIERR_RECCHANGED = DbiErrorCode(ERRCAT_INTEGRITY, 4);

constexpr DBIResult DBIERR_NOTSUPPORTED = DbiErrorCode(ERRCAT_CAPABILITY, 1);
constexpr DBIResult DBIERR_READONLY = DbiErrorCode(ERRCAT_CAPABILITY, 2);
constexpr DBIResult DBIERR_NOUPDATEKEY = DbiErrorCode(ERRCAT_CAPABILITY, 3);

constexpr DBIResult DBIERR_CFGDAMAGED = DbiErrorCode(ERRCAT_CONFIG, 1);
constexpr DBIResult DBIERR_ALIASEXISTS = DbiErrorCode(ERRCAT_CONFIG, 2);
constexpr DBIResult DBIERR_ALIASREADONLY = DbiErrorCode(ERRCAT_CONFIG, 3);
constexpr DBIResult DBIERR_CFGNOMODE = DbiErrorCode(ERRCAT_CONFIG, 4);
constexpr DBIResult DBIERR_CFGNOTLOADED = DbiErrorCode(ERRCAT_CONFIG, 5);

constexpr DBIResult DBIERR_QRYSYNTAX = DbiErrorCode(ERRCAT_QUERY, 1);
constexpr DBIResult DBIERR_PARAMNOTSET = DbiErrorCode(ERRCAT_QUERY, 2);
constexpr DBIResult DBIERR_PARAMTYPE = DbiErrorCode(ERRCAT_QUERY, 3);
constexpr DBIResult DBIERR_FILTERSYNTAX = DbiErrorCode(ERRCAT_QUERY, 4);
// A statement stopped by a cancel request before it ended.
constexpr DBIResult DBIERR_CANCELLED = DbiErrorCode(ERRCAT_QUERY, 5);

constexpr DBIResult DBIERR_LOGINFAILED = DbiErrorCode(ERRCAT_SECURITY, 1);
constexpr DBIResult DBIERR_NOPASSWORD = DbiErrorCode(ERRCAT_SECURITY, 2);  // 10498
constexpr DBIResult DBIERR_LOGINCANCELLED = DbiErrorCode(ERRCAT_SECURITY, 3);

constexpr DBIResult DBIERR_CONNECTFAILED = DbiErrorCode(ERRCAT_CONNECT, 1);
constexpr DBIResult DBIERR_CONNECTIONLOST = DbiErrorCode(ERRCAT_CONNECT, 2);

constexpr DBIResult DBIERR_ACTIVETRAN = DbiErrorCode(ERRCAT_TRANSACTION, 1);
constexpr DBIResult DBIERR_NOACTIVETRAN = DbiErrorCode(ERRCAT_TRANSACTION, 2);

constexpr DBIResult DBIERR_SERVER = DbiErrorCode(ERRCAT_SERVER, 1);

constexpr DBIResult DBIERR_NOCURRREC = DbiErrorCode(ERRCAT_CONTEXT, 1);
constexpr DBIResult DBIERR_CURSORBUSY = DbiErrorCode(ERRCAT_CONTEXT, 2);
constexpr DBIResult DBIERR_NOTPREPARED = DbiErrorCode(ERRCAT_CONTEXT, 3);
// A long call made while the thread waits for another one to end (LongCalls.h, rule 3).
constexpr DBIResult DBIERR_ENGINEBUSY = DbiErrorCode(ERRCAT_CONTEXT, 4);

// A table that another process has open for writing (or is reading while this one would write).
constexpr DBIResult DBIERR_FILELOCKED = DbiErrorCode(ERRCAT_LOCKCONFLICT, 1);

// Property numbers. The high word names the object kind, the low word the property.
constexpr std::uint32_t sesCFGNOTSETTLED = 0x2000F;        // session, 4-byte integer, no effect
constexpr std::uint32_t sesDRNAME = 0x20009;               // session, text (32), dictionary name
constexpr std::uint32_t sesCFGMODE = 0x20010;              // session, 4-byte integer, mode bits
constexpr std::uint32_t curTABLETYPE = 0x50002;            // cursor, text (260), table type
constexpr std::uint32_t curXLTMODE = 0x50005;              // cursor, 4-byte integer, translate mode
constexpr std::uint32_t curNUMFIELDS = 0x50006;            // cursor, 4-byte integer, field count
constexpr std::uint32_t curTABLENAME = 0x50007;            // cursor, text (260), table name
constexpr std::uint32_t dbDATABASENAME = 0x40001;          // database, text (260), alias or name
constexpr std::uint32_t dbDRIVERNAME = 0x40002;            // database, text (32), driver name
constexpr std::uint32_t dbINTRANSACTION = 0x40003;         // database, 4-byte flag
constexpr std::uint32_t dbSERVERVERSION = 0x04040005;      // database, 2-byte integer
constexpr std::uint32_t dbUSERNAME = 0x04040008;           // database, text (31)
constexpr std::uint32_t dbONLINE = 0x0404000B;             // database, 4-byte flag
constexpr std::uint32_t dbLOGGING = 0x0404000C;            // database, 4-byte flag
constexpr std::uint32_t dbANSIMODE = 0x0404000D;           // database, 4-byte flag
constexpr std::uint32_t dbSERVERVERSIONTEXT = 0x0404000E;  // database, text (255)

// Translate modes of a cursor (curXLTMODE).
constexpr std::int32_t xltNONE = 0;   // field descriptors give the driver's physical types
constexpr std::int32_t xltFIELD = 1;  // field descriptors give the logical field types

// Engine Booleans: true is all bits set; any non-zero value reads as true.
constexpr std::int16_t DbiTrue = -1;
constexpr std::int16_t DbiFalse = 0;

// Database description (DbiGetDatabaseDesc).
struct DBIDatabaseDesc {
  char szName[32];      // alias name
  char szText[128];     // description: the driver's text
  char szPhyName[260];  // physical path: "PATH" of file drivers, else "DATABASE NAME"
  char szDbType[32];    // driver name, "STANDARD" for desktop tables
};

// Driver description (DbiGetDriverDesc).
struct DBIDriverDesc {
  char szType[32];         // driver name
  char szText[128];        // description
  char szDbType[32];       // "SQL" for servers, "FILE" for file-based drivers
  std::int16_t bSQLBased;  // engine Boolean
};

// Cursor properties (DbiGetCursorProps).
struct DBICursorProps {
  char szName[260];              // table name, empty for a query result
  char szTableType[32];          // the driver's table type, empty for a query result
  std::uint16_t iFields;         // number of fields
  std::int16_t bUpdatable;       // engine Boolean: the cursor accepts changes
  std::int16_t bUniDirectional;  // engine Boolean
};
