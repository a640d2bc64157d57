// Test fixture: a fresh temporary folder for each test, removed with everything in it afterwards.
// TempHomeTest also makes it $XDG_CONFIG_HOME for the duration of the test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // `name` inside the folder.
  std::string PathOf(const std::string& name) const;

  std::string folder_;  // the folder, without a trailing slash
};

class TempHomeTest : public TempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<std::string> saved_home_;  // XDG_CONFIG_HOME before the test, if it was set
};
