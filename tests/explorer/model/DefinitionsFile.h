// A test fixture for the definitions file next to the package module: it takes the built-in
// resource away for the time of a test and writes the file. Test processes that run at the same
// time take turns through a lock on the module's folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqmodule.h"
#include "explorer/model/Mrqunits.h"

class DefinitionsFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::open(ModuleFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    ASSERT_EQ(::flock(folder_, LOCK_EX), 0);
    resource_ = *FindModuleResource(kRTRCData, kMDResourceName);
    UnregisterModuleResource(kRTRCData, kMDResourceName);
    path_ = ModuleFolder() + kMDFileName;
    ASSERT_FALSE(std::filesystem::exists(path_)) << path_;
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    RegisterModuleResource(kRTRCData, kMDResourceName, resource_);
    RequiresMDManager().Load();
    ReportStartupError("");
    if (folder_ >= 0) ::close(folder_);
  }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  int folder_ = -1;
  std::string_view resource_;  // the built-in bytes, alive as long as the module
  std::string path_;
};
