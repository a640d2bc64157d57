// MsAccessDriver: the MSACCESS driver of Microsoft Access files (.mdb, .accdb), read-only through
// mdbtools. An alias names the file ("DATABASE NAME"); its user tables are native tables whose
// rows are read whole when a table opens; columns, indexes and relationships (the file's
// MSysRelationships) answer the metadata lists. A file that is not an Access file, or a damaged
// one, raises DBIERR_FILECORRUPT before mdbtools walks it.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreateMsAccessDriver();

}  // namespace zde
