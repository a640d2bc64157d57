// The updater's settings, kept in the settings store under the key "Software\Kavelon\Hervonder"
// (section "Hervonder"):
//
//   ServerAddress     the update server's base address (scheme and host, no trailing "/"),
//                     stored scrambled
//   DatabaseUser      log-in of the application database
//   DatabasePassword  its password (may be left out when the driver has a password file)
//   InstallFolder     the installation folder; default: the folder that holds the updater
//   MainProgram       the main program's file in that folder; default "Kvl.exe"
//   CaFile            extra trusted certificates for an https server; default: the system's
//   DownloadTimeout   the longest one download may take, in seconds; default 3600
//   MinimumSpeed      the bytes a second a download must keep up over a minute; default 1024
//
// A settings file that holds a password must be readable by its owner only; otherwise Load
// refuses it with ESettingsError.
#pragma once

#include <string>

#include "platform/Exception.h"

KVL_EXCEPTION(ESettingsError, Exception);

struct THervonderSettings {
  std::string ServerAddress;                       // descrambled base address of the update server
  std::string DatabaseUser;                        // database log-in user
  std::string DatabasePassword;                    // database log-in password; never logged
  std::string InstallFolder;                       // installation folder
  std::string MainProgram;                         // main program file name
  std::string CaFile;                              // extra trusted certificates
  long DownloadTimeout = kDefaultDownloadTimeout;  // seconds one download may take
  long MinimumSpeed = kDefaultMinimumSpeed;        // bytes a second a download must keep up

  static constexpr long kDefaultDownloadTimeout = 3600;
  static constexpr long kDefaultMinimumSpeed = 1024;

  static constexpr const char* kKey = "Software\\Kavelon\\Hervonder";
  static constexpr const char* kSection = "Hervonder";

  // Reads the settings; ESettingsError for a password in a file others can read.
  static THervonderSettings Load();
  // Stores `address` scrambled as the server address.
  static void StoreServerAddress(const std::string& address);
};

// The folder that holds the running program.
std::string ProgramFolder();
