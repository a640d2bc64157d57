// TVerInfoRes: the version block of a program file, read without running it.
//
// Two forms are read:
//  - ELF programs of this toolset carry the block in the section ".kvlversion" (written by the
//    build, see kvl_version_block in updater/CMakeLists.txt): "name=value" lines of text.
//    "Translation" holds the language and code page as eight hex digits, "FileFlags" and
//    "FileFlagsMask" stand for the fixed file information, every other name is a version string.
//  - Windows PE files: the RT_VERSION resource (VS_VERSIONINFO with its VS_FIXEDFILEINFO, the
//    string tables of StringFileInfo and the translations of VarFileInfo).
// A file without a block raises ENoVerInfoError, one without translation EVerInfoError, one
// without fixed information eNoFixeVerInfo; callers treat any of them as version "0.0.0.0".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Exception.h"

KVL_EXCEPTION(EVerInfoError, Exception);
KVL_EXCEPTION(ENoVerInfoError, Exception);
KVL_EXCEPTION(eNoFixeVerInfo, Exception);

// The name of the ELF section that holds the version block.
inline constexpr const char* kVersionSection = ".kvlversion";

class TVerInfoRes {
 public:
  // The version block of the running program.
  TVerInfoRes();
  // The version block of `FileName`.
  explicit TVerInfoRes(const std::string& file_name);

  // The string of key `Index` (0 "CompanyName" ... 10 "IntegerVersion") for the first
  // translation; empty when the file has no such string or the index names no key.
  std::string GetVersionString(uint8_t index) const;
  // "Pre-release", "Private build", "Special build", "Debug", as the file's flags say.
  const std::vector<std::string>& Flags() const { return flags_; }
  uint16_t Language() const { return language_; }
  uint16_t CodePage() const { return code_page_; }

 private:
  void LoadVersionInfo();
  void LoadFixedInfo();
  void LoadFlags();

  std::string file_name_;                       // the file read
  std::string raw_;                             // the version block as stored
  bool is_pe_ = false;                          // raw_ is a VS_VERSIONINFO, else ELF text
  uint16_t language_ = 0;                       // language of the first translation
  uint16_t code_page_ = 0;                      // code page of the first translation
  bool has_translation_ = false;                // a first translation was found
  bool has_fixed_ = false;                      // fixed information of 52 bytes was found
  uint32_t file_flags_ = 0;                     // fixed information: flags
  uint32_t file_flags_mask_ = 0;                // fixed information: flags mask
  std::map<std::string, std::string> strings_;  // version strings of the first translation
  std::vector<std::string> flags_;              // flag texts
};

// "FileVersion" of `FileName`, or "0.0.0.0" when it has no readable version block.
std::string FileVersionOrZero(const std::string& file_name);
