/*
 * Each test gets a fresh folder from CreateTempFolder. TempHomeTest also points XDG_CONFIG_HOME at
 * that folder, then restores the old value, or unsets it, before the folder is removed.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>

#include "platform/Folders.h"

void TempFolderTest::SetUp() { folder_ = CreateTempFolder("kvl_tests_"); }

void TempFolderTest::TearDown() {
  // The error_code overload keeps a failed removal from throwing during teardown.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TempFolderTest::PathOf(const std::string& name) const { return folder_ + "/" + name; }

void TempHomeTest::SetUp() {
  TempFolderTest::SetUp();
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_home_ = old;
  setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

void TempHomeTest::TearDown() {
  if (saved_home_) {
    setenv("XDG_CONFIG_HOME", saved_home_->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  TempFolderTest::TearDown();
}
