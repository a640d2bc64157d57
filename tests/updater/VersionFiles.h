// Program files with a version block, for tests: ELF files with the ".kvlversion" section (as
// the build writes it) and Windows PE files with an RT_VERSION resource.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Writes an ELF object whose version section holds `lines` ("name=value\n" text).
void WriteElfWithVersion(const std::string& path, const std::string& lines);
// The usual block of a main program of level `level` and file version `version`.
std::string VersionLines(int level, const std::string& version);

// What goes into a PE version resource.
struct TPEVersion {
  std::map<std::string, std::string> strings;  // version strings (ASCII) of the one table
  uint16_t language = 0x0413;                  // translation: language
  uint16_t code_page = 0x04E4;                 // translation: code page
  bool translation = true;                     // write VarFileInfo\Translation
  bool fixed = true;                           // write VS_FIXEDFILEINFO
  uint32_t flags = 0;                          // fixed info: file flags (mask 0x3F)
};
// Writes a minimal PE32 file whose only resource is the version block `version`.
void WritePEWithVersion(const std::string& path, const TPEVersion& version);
