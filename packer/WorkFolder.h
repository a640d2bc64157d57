// The packer's work folder: a setting (key "Software\Kavelon\Krimpel", section "Settings",
// name "WorkFolder") whose default is KvlAdmin/Temp below the user's data folder.
#pragma once

#include <string>

// The work folder from the settings, or the default.
std::string KrimpelWorkFolder();
// The default work folder: $XDG_DATA_HOME/KvlAdmin/Temp.
std::string DefaultKrimpelWorkFolder();
