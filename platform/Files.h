// Whole-file reading and writing: a file's bytes in, and bytes out through a temporary file that
// replaces the target only once it is complete.
#pragma once

#include "platform/Exception.h"

#include <stdexcept>
#include <string>

// Raised when a file cannot be opened or read: "Cannot open file \"%s\". %s" (the system's reason).
KVL_EXCEPTION(EFOpenError, Exception);

// Raised when a file cannot be written: "Cannot create file \"%s\". %s".
KVL_EXCEPTION(EFCreateError, Exception);

std::string ReadFileBytes(const std::string& path);
// Writes `data` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so that readers see the old content or the new one, never a part.
void WriteFileBytes(const std::string& path, const std::string& data);
