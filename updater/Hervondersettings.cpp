/*
 * Reads the updater's settings from the settings store and writes back the scrambled server
 * address. Load fills one THervonderSettings entry by entry, with a default for each missing
 * entry. It refuses a stored password when the store's file is open to group or others, or belongs
 * to another user. The two time and speed limits go through PositiveSetting, which accepts only a
 * whole number from 1 up to INT32_MAX.
 */
#include "updater/Hervondersettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "platform/Settings.h"
#include "updater/Scramble.h"
#include "updater/Textnum.h"

namespace {

// A setting that must be a whole number above 0.
long PositiveSetting(const TRegIniFile& store, const char* name, long fallback) {
  // A missing or empty entry gives the fallback. Otherwise "600" gives 600, while "0", "-5", "abc"
  // or "3000000000" raise ESettingsError naming the file and the text found.
  std::string text = store.ReadString(THervonderSettings::kSection, name, "");
  if (text.empty()) return fallback;
  auto value = DecimalInt(text);
  if (!value || *value <= 0 || *value > INT32_MAX)
    throw ESettingsError("De instelling " + std::string(name) + " in \"" + store.FileName() +
                         "\" moet een geheel getal boven 0 zijn, niet \"" + text + "\"");
  return static_cast<long>(*value);
}

}  // namespace

std::string ProgramFolder() {
  std::error_code error;
  // /proc/self/exe links to the running binary, so its parent is the program's folder; when the
  // link can't be read, "." is used.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

THervonderSettings THervonderSettings::Load() {
  TRegIniFile store(kKey);
  THervonderSettings settings;
  settings.DatabasePassword = store.ReadString(kSection, "DatabasePassword", "");
  if (!settings.DatabasePassword.empty()) {
    struct stat info;
    // Any group or other permission bit refuses the file, as does an owner other than the current
    // user: mode 0640 fails, 0600 owned by the user passes. When stat itself fails, the password
    // is kept as read.
    if (::stat(store.FileName().c_str(), &info) == 0 &&
        ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::getuid())) {
      settings.DatabasePassword.clear();
      throw ESettingsError("Het instellingenbestand \"" + store.FileName() +
                           "\" bevat een wachtwoord en is ook voor anderen leesbaar. Maak het "
                           "alleen voor de eigenaar leesbaar met: chmod 600 \"" +
                           store.FileName() + "\"");
    }
  }
  std::string stored = store.ReadString(kSection, "ServerAddress", "");
  // Only a non-empty stored value is descrambled; an empty one leaves the address empty.
  settings.ServerAddress = stored.empty() ? std::string() : DescrambleAddress(stored);
  settings.DatabaseUser = store.ReadString(kSection, "DatabaseUser", "");
  settings.InstallFolder = store.ReadString(kSection, "InstallFolder", "");
  // An empty InstallFolder entry counts as missing and falls back to the updater's own folder.
  if (settings.InstallFolder.empty()) settings.InstallFolder = ProgramFolder();
  settings.MainProgram = store.ReadString(kSection, "MainProgram", "Kvl.exe");
  settings.CaFile = store.ReadString(kSection, "CaFile", "");
  settings.DownloadTimeout = PositiveSetting(store, "DownloadTimeout", kDefaultDownloadTimeout);
  settings.MinimumSpeed = PositiveSetting(store, "MinimumSpeed", kDefaultMinimumSpeed);
  return settings;
}

void THervonderSettings::StoreServerAddress(const std::string& address) {
  TRegIniFile(kKey).WriteString(kSection, "ServerAddress", ScrambleAddress(address));
}
