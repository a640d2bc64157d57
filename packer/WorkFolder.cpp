/*
 * Finds the packer's work folder: it uses the stored WorkFolder setting when that is non-empty,
 * and otherwise KvlAdmin/Temp joined to DataHome().
 */
#include "packer/WorkFolder.h"

#include "platform/Folders.h"
#include "platform/Settings.h"

namespace {

constexpr const char* kKey = "Software\\Kavelon\\Krimpel";

}  // namespace

std::string DefaultKrimpelWorkFolder() {
  return JoinPath(DataHome(), "KvlAdmin/Temp");
}

std::string KrimpelWorkFolder() {
  const TRegIniFile settings(kKey);
  const std::string folder = settings.ReadString("Settings", "WorkFolder", "");
  return folder.empty() ? DefaultKrimpelWorkFolder() : folder;
}
