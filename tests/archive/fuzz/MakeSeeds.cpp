// Writes a few small archives of different shapes into the folder given as argument, as the
// starting corpus of the fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so nested names such as data/update.sql can be written; the
// file is truncated, so a rerun overwrites it.
void Write(const fs::path& Name, const std::string& Content) {
  fs::create_directories(Name.parent_path());
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Content;
}

}  // namespace

// Exits with 2 unless exactly one folder is given.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zlb_fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path out = argv[1];
  // The source files live in a src subfolder of the output and are removed at the end, leaving
  // only the seed archives.
  const fs::path src = out / "src";
  fs::create_directories(out);
  std::string text;
  // 300 lines cycling through 17 numbers give repetitive text that compresses well.
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of the update\n";
  Write(src / "data" / "update.sql", text);
  Write(src / "empty.dat", "");
  // The explicit length of 7 keeps the embedded zero byte that a plain C string would end at.
  Write(src / "bytes.bin", std::string("\x01\xff\x10\x80\x7f\x00\x33", 7));

  const struct {
    const char* name;
    TFileCompressionLevel level;
    bool paths;
    std::vector<std::string> files;
  } seeds[] = {
      {"paths.zlb", fcMaximum, true, {"data/update.sql", "empty.dat", "bytes.bin"}},
      {"flat.zlb", fcFastest, false, {"data/update.sql", "bytes.bin"}},
      {"stored.zlb", fcNone, true, {"data/update.sql"}},
      {"empty.zlb", fcDefault, false, {}},
  };
  for (const auto& seed : seeds) {
    const fs::path name = out / seed.name;
    // Removes any earlier seed of that name first, so a rerun starts each archive from no file.
    fs::remove(name);
    TZLBArchive zlb;
    zlb.CompressionLevel = seed.level;
    zlb.SavePaths = seed.paths;
    zlb.CreateArchive(name.string());
    std::vector<std::string> list;
    // Each name is joined to src; empty.zlb has no files, so AddFiles gets an empty list.
    for (const std::string& f : seed.files) list.push_back((src / f).string());
    zlb.AddFiles(list);
  }
  fs::remove_all(src);
  return 0;
}
