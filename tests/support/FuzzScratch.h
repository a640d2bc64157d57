// The scratch folder of a libFuzzer target: made once per process under the system's temporary
// folder, removed when the process exits. Header-only, for the fuzz builds that link nothing of
// the test support library.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The folder, named <prefix>-XXXXXX; the first call makes it.
inline const std::string& FuzzScratchFolder(const char* prefix) {
  static const std::string root = [prefix] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  static const bool cleanup = std::atexit([] {
                                std::error_code error;
                                std::filesystem::remove_all(root, error);
                              }) == 0;
  (void)cleanup;
  return root;
}
