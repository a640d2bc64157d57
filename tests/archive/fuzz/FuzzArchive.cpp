// libFuzzer target: opens each input as an archive and extracts it into a private folder.
// Errors of the component are expected; a crash, a sanitizer report, a hang, a huge allocation
// or anything written outside the destination folder is a finding. The last input byte chooses
// the options; unless it asks otherwise the trailer checksum is corrected first, so that
// mutations reach the registry and the data blocks instead of stopping at the checksum.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <zlib.h>

#include "archive/ZLBFormat.h"
#include "archive/ZLIBArchive.h"

namespace fs = std::filesystem;

namespace {

const std::string& Root() {
  static const std::string root = [] {
    std::string pattern = (fs::temp_directory_path() / "zlbfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  static const bool cleanup = std::atexit([] {
                                std::error_code error;
                                fs::remove_all(Root(), error);
                              }) == 0;
  (void)cleanup;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string archive = Root() + "/in.zlb";
  const std::string box = Root() + "/box";
  const std::string dest = box + "/dest";
  const uint8_t options = Size > 0 ? Data[Size - 1] : 0;
  std::string bytes(reinterpret_cast<const char*>(Data), Size);
  if ((options & 4) == 0 && Size >= kZLBTrailerSize) {
    const size_t body = Size - kZLBTrailerSize;
    const uLong crc = crc32_z(0, Data, body);
    for (int i = 0; i < 4; ++i) bytes[body + i] = static_cast<char>(crc >> (8 * i));
  }
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::create_directories(box);
  TZLBArchive zlb;
  zlb.ExtractWithPath = (options & 1) == 0;
  zlb.CheckCRC = (options & 2) != 0;
  try {
    if (zlb.OpenArchive(archive)) {
      zlb.FileCount();
      zlb.ExtractFiles(dest);
    }
  } catch (const std::runtime_error&) {
  }
  for (const auto& item : fs::directory_iterator(box)) {
    if (item.path().filename() != "dest") {
      std::fprintf(stderr, "written outside the destination: %s\n", item.path().c_str());
      abort();
    }
  }
  fs::remove_all(box);
  return 0;
}
