// libFuzzer target: opens each input as an archive and extracts it into a private folder, through
// the component and through the zlb command's list, test and extract. Errors of the component are
// expected; a crash, a sanitizer report, a hang, a huge allocation, a control character on the
// command's output or anything written outside the destination folder is a finding. The last
// input byte chooses the options; unless it asks otherwise the trailer checksum is corrected
// first, so that mutations reach the registry and the data blocks instead of stopping at the
// checksum.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "apps/zlb/ZlbCommand.h"
#include "archive/ZLBError.h"
#include "archive/ZLBFormat.h"
#include "archive/ZLIBArchive.h"

#include "tests/support/FuzzScratch.h"

namespace fs = std::filesystem;

namespace {

const std::string& Root() {
  return FuzzScratchFolder("zlbfuzz");
}

// Text the command wrote to a terminal: no control character but line ends (and the listing's
// tabs where Tabs is set).
void CheckTerminalText(const std::string& Text, bool Tabs) {
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 || u == 0x7f) && c != '\n' && !(Tabs && c == '\t')) {
      std::fprintf(stderr, "control character 0x%02x on the command's output\n", u);
      abort();
    }
  }
}

void RunCommand(const std::vector<std::string>& Args) {
  std::ostringstream out, err;
  RunZlb(Args, out, err, false);
  CheckTerminalText(out.str(), Args[0] == "list");
  CheckTerminalText(err.str(), false);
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
  } catch (const EZLBError&) {
  }
  RunCommand({"list", archive});
  RunCommand({"test", archive});
  std::vector<std::string> extract = {"extract"};
  if ((options & 8) != 0) extract.push_back("--with-paths");
  if ((options & 16) != 0) extract.push_back("--check");
  extract.insert(extract.end(), {archive, dest});
  RunCommand(extract);
  for (const auto& item : fs::directory_iterator(box)) {
    if (item.path().filename() != "dest") {
      std::fprintf(stderr, "written outside the destination: %s\n", item.path().c_str());
      abort();
    }
  }
  fs::remove_all(box);
  return 0;
}
